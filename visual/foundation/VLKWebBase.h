// The base of the library's mail and web components.
#pragma once

#include "VLKClasses.h"

class TVLKWebComponent : public TVLKCustomComponent {
  MORVELT_CLASS(TVLKWebComponent, TVLKCustomComponent)
public:
  explicit TVLKWebComponent(TComponent* AOwner) : TVLKCustomComponent(AOwner) {}
  TVLKPackageID getVLKPackage() override { return vpkMail; }
};
