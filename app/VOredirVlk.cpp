/*
 * Builds the visual library's controls (group boxes, speed buttons, radio groups, a folder
 * browser) and hands them back as plain window types, so the windows that bind data never include
 * the visual library's headers. The radio-group helpers cast a plain group back to the library's
 * type and read or set its items, checked index and buttons. The organisation pickers' look is set
 * here in one place. The folder browser is started at a settings folder resolved through the drive
 * map, and it gives back a folder only in its drive form.
 */
#include "VOredirVlk.h"

#include "VLKGroupBox.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"

namespace app {

namespace {
// Static cast: Group must be a control made by NovaVolba, or the call is undefined.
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
  // at() throws std::out_of_range for an index outside the buttons; -1 (none checked) converts to
  // a huge size_t and throws too.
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

#include "Files.h"
#include "Guards.h"
#include "VLKBrowseDlg.h"
#include "VLKProcs.h"
#include "VOredirBatch.h"
#include "VOredirCfgConsts.h"

namespace app {

TComponent* NovyVyberSlozky(TComponent* Owner, const String& Name) {
  auto* D = new TVLKBrowseDlg(Owner);
  D->SetName(Name);
  return D;
}

bool VyberSlozku(TComponent* Browser, const String& Start, String& Folder) {
  auto* D = static_cast<TVLKBrowseDlg*>(Browser);
  // The browser walks the Linux tree: the settings' folder through the drive map. A start it
  // cannot resolve leaves the browser where it was last.
  const String Zacatek = Start.empty() ? String(u"C:\\") : Start;
  // A drive-form start such as "C:\PKB\Vstup" goes through ResolvePath, and a start beginning with
  // '/' is taken as a Linux path. Anything else gives an empty path, so no folder is preselected.
  const std::string Slozka = JeUplnaCesta(Zacatek) ? ResolvePath(Zacatek)
                             : Zacatek[0] == u'/'  ? StringToUtf8(Zacatek)
                                                   : std::string();
  if (!Slozka.empty()) D->SetSelectedFolder(Utf8ToString(Slozka));
  // Every job wants its folders written in full, so only a folder of a drive can be chosen.
  D->SetOnSelectionChanged([D](TObject*, HWND, PItemIDList, const String& Path) {
    const String NaDisku = CestaNaDisku(Path);
    if (NaDisku.empty()) {
      D->EnableOKButton(false);
      D->SetStatusText(SOutsideDrives);
    } else {
      D->SetStatusText(VLKShrunkFileName(NaDisku, VLKBrowseStatusLength));
    }
  });
  // The handler captures D; clearing it on every way out, including the early return, keeps it
  // from outliving this call.
  auto Bez = OnScopeExit([D] { D->SetOnSelectionChanged(nullptr); });
  if (!D->Execute()) return false;
  // Confirming a folder outside every mapped drive gives an empty Folder, so the result is false.
  Folder = CestaNaDisku(D->SelectedFolder());
  return !Folder.empty();
}

}  // namespace app
