// The library's classic open dialog: the framework's open dialog as a library component.
#pragma once

#include "FileDialogs.h"
#include "VLKClasses.h"

class TVLKOpenDialog : public TOpenDialog, public IVLKComponent {
  MORVELT_CLASS(TVLKOpenDialog, TOpenDialog)
public:
  explicit TVLKOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  TVLKPackageID getVLKPackage() override { return vpkDialogs; }
};
