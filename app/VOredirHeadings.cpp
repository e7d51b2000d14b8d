#include "VOredirHeadings.h"

#include "VLKLabels.h"

namespace app {

namespace {
constexpr TColor TextColor = static_cast<TColor>(0x404080), LightColor = static_cast<TColor>(0xE8FAFF);
constexpr Byte Depth = 4;
}  // namespace

TVLKSimpleLabel* NewHeading(TWinControl* Parent, const String& Name, const String& Caption,
                            Integer Left, Integer Top, Integer Height, Integer FontHeight) {
  auto* L = new TVLKSimpleLabel(Parent);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAutoSize(false);
  L->SetAlignment(agTopCenter);
  L->SetTransparent(false);
  L->SetColor(clMaroon);
  L->Font()->SetStyle({fsBold});
  L->Font()->SetName(u"Times New Roman");
  L->Font()->SetHeight(-FontHeight);
  if (FontHeight >= 6 * Depth) {
    // A title: the raised caption, the face copy 4 pixels below and right of its light copy.
    L->Font()->SetColor(TextColor);
    L->Font3D()->SetStyle(tdRaised);
    L->Font3D()->SetLightColor(LightColor);
    L->Font3D()->SetLightDepth(Depth);
  } else {
    // A number the user checks before every job: a raised face 4 pixels deep would cover most
    // of the light copy of glyphs this small, and the face colour hardly stands out from the
    // maroon ground. The same two colours the other way round: the light text on top, whole,
    // with the dark copy one pixel below and right of it as its edge.
    L->Font()->SetColor(LightColor);
    L->Font3D()->SetStyle(tdShadow);
    L->Font3D()->SetShadowColor(TextColor);
    L->Font3D()->SetShadowDepth(1);
  }
  L->SetBounds(Left, Top, 200, Height);
  L->SetCaption(Caption);
  return L;
}

TControl* HeadingControl(TVLKSimpleLabel* Heading) { return Heading; }

}  // namespace app
