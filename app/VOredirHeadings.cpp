#include "VOredirHeadings.h"

#include "VLKLabels.h"

namespace app {

TVLKSimpleLabel* NewHeading(TWinControl* Parent, const String& Name, const String& Caption,
                            Integer Left, Integer Top, Integer Height, Integer FontHeight) {
  auto* L = new TVLKSimpleLabel(Parent);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAutoSize(false);
  L->SetAlignment(agTopCenter);
  L->SetTransparent(false);
  L->SetColor(clMaroon);
  L->Font()->SetColor(static_cast<TColor>(0x404080));
  L->Font()->SetStyle({fsBold});
  L->Font()->SetName(u"Times New Roman");
  L->Font()->SetHeight(-FontHeight);
  L->Font3D()->SetStyle(tdRaised);
  L->Font3D()->SetLightColor(static_cast<TColor>(0xE8FAFF));
  L->Font3D()->SetLightDepth(4);
  L->SetBounds(Left, Top, 200, Height);
  L->SetCaption(Caption);
  return L;
}

TControl* HeadingControl(TVLKSimpleLabel* Heading) { return Heading; }

}  // namespace app
