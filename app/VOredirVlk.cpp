#include "VOredirVlk.h"

#include "VLKGroupBox.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"

namespace app {

namespace {
TVLKRadioGroup* Volba(TWinControl* Group) { return static_cast<TVLKRadioGroup*>(Group); }
}  // namespace

TWinControl* NovaSkupina(TComponent* Owner, TWinControl* Parent, const String& Name,
                         const String& Caption, const TRect& Bounds) {
  auto* G = new TVLKGroupBox(Owner);
  G->SetName(Name);
  G->SetParent(Parent);
  G->SetCaption(Caption);
  G->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  return G;
}

TControl* NoveTlacitko(TComponent* Owner, TWinControl* Parent, const String& Name,
                       const String& Caption, const TRect& Bounds, TNotifyEvent OnClick) {
  auto* B = new TVLKSpeedButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetCaption(Caption);
  B->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  B->SetOnClick(std::move(OnClick));
  return B;
}

TWinControl* NovaVolba(TComponent* Owner, TWinControl* Parent, const String& Name) {
  auto* G = new TVLKRadioGroup(Owner);
  G->SetName(Name);
  G->SetParent(Parent);
  G->SetAlign(alClient);
  G->BtnAlignment()->SetAlignment(agCenterLeft);
  return G;
}

TStrings* VolbaPolozky(TWinControl* Group) { return Volba(Group)->Items(); }
Integer VolbaIndex(TWinControl* Group) { return Volba(Group)->ItemIndex(); }
void NastavVolbaIndex(TWinControl* Group, Integer Index) { Volba(Group)->SetItemIndex(Index); }
TControl* VolbaTlacitko(TWinControl* Group, Integer Index) {
  return Volba(Group)->Buttons().at(static_cast<std::size_t>(Index));
}

void VzhledVolbyOrganizaci(TWinControl* Group, const String& Caption, TColor CaptionColor) {
  TVLKRadioGroup* G = Volba(Group);
  G->SetCaption(Caption);
  G->SetCaptionOffset(60);
  G->SetCaptionParentFont(false);
  G->CaptionFont()->SetColor(CaptionColor);
  G->CaptionFont()->SetStyle({fsBold});
  G->CaptionFont()->SetHeight(-15);
  G->SetColor(clMaroon);
  if (CaptionColor == clMaroon) {
    // A caption in the group's own colour would not show: it is drawn raised, with a light edge.
    G->CaptionFont3D()->SetStyle(tdRaised);
    G->CaptionFont3D()->SetLightColor(static_cast<TColor>(0xE8FAFF));
    G->CaptionFont3D()->SetLightDepth(1);
  }
  G->SetColumns(2);
  G->Font()->SetColor(clWhite);
  G->Font()->SetStyle({fsBold});
  G->Font()->SetHeight(-16);
}

}  // namespace app

#include "VLKBrowseDlg.h"

namespace app {

TComponent* NovyVyberSlozky(TComponent* Owner, const String& Name) {
  auto* D = new TVLKBrowseDlg(Owner);
  D->SetName(Name);
  return D;
}

bool VyberSlozku(TComponent* Browser, String& Folder) {
  auto* D = static_cast<TVLKBrowseDlg*>(Browser);
  if (!D->Execute()) return false;
  Folder = D->SelectedFolder();
  return true;
}

}  // namespace app
