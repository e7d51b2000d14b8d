#include "VOredirPick.h"

#include "DA_Column.h"
#include "DA_Dataset.h"
#include "Guards.h"
#include "VOredir.h"
#include "VOredirPickConsts.h"
#include "VOredirVlk.h"

namespace app {

TFrVOredirDesI* FrVOredirDesI = nullptr;
TFrVOredirOrgI* FrVOredirOrgI = nullptr;
TFrVOredirOrgP* FrVOredirOrgP = nullptr;
TFrVOredirOrgA* FrVOredirOrgA = nullptr;

std::vector<String> Polozky(TWinControl* Group) {
  std::vector<String> Out;
  TStrings* Items = VolbaPolozky(Group);
  for (Integer I = 0; I < Items->Count(); ++I) Out.push_back(Items->Strings(I));
  return Out;
}
Integer Vybrano(TWinControl* Group) { return VolbaIndex(Group); }
TControl* Polozka(TWinControl* Group, Integer Index) { return VolbaTlacitko(Group, Index); }

// ---- File kind ------------------------------------------------------------------------------

TFrVOredirDesI::TFrVOredirDesI(TFrVOredir* AOwner) : TForm(AOwner), FHlavni(AOwner) {
  SetName(u"FrVOredirDesI");
  SetCaption(SDesICaption);
  // No close button: the window is left by choosing a kind (or the system's close keystroke).
  SetBorderIcons({});
  SetClientWidth(252);
  SetClientHeight(161);
  RgDesink = NovaVolba(this, this, u"RgDesink");
  RgDesink->SetOnClick([this](TObject* S) { RgDesinkClick(S); });
  RgDesink->SetOnKeyDown(
      [this](TObject* S, Word& K, TShiftState Sh) { RgDesinkKeyDown(S, K, Sh); });
  SetOnActivate([this](TObject* S) { FormActivate(S); });
  FrVOredirDesI = this;
}

TFrVOredirDesI::~TFrVOredirDesI() {
  if (FrVOredirDesI == this) FrVOredirDesI = nullptr;
}

void TFrVOredirDesI::FormActivate(TObject*) {
  TStrings* Items = VolbaPolozky(RgDesink);
  Items->Clear();
  for (const TDruhSouboru& D : DruhySouboru) Items->Add(D.Nazev);
  NastavVolbaIndex(RgDesink, -1);
}

void TFrVOredirDesI::Dispatch(TMessage& Message) {
  // The arrow keys move the group's check from kind to kind; that check is a click of the
  // group, but only a mark here, or every kind past the second could not be reached from the
  // keyboard.
  const bool Sipka =
      Message.Msg == CM_DIALOGKEY && (Message.WParam == VK_LEFT || Message.WParam == VK_RIGHT ||
                                      Message.WParam == VK_UP || Message.WParam == VK_DOWN);
  if (!Sipka) {
    TForm::Dispatch(Message);
    return;
  }
  TRestore<bool> Oznaceni(FSipkou, true);
  TForm::Dispatch(Message);
}

void TFrVOredirDesI::RgDesinkKeyDown(TObject*, Word& Key, TShiftState) {
  if ((Key == VK_RETURN || Key == VK_SPACE) && VolbaIndex(RgDesink) >= 0) {
    Key = 0;
    RgDesinkClick(RgDesink);
  }
}

void TFrVOredirDesI::RgDesinkClick(TObject*) {
  if (FSipkou) return;
  const Integer I = VolbaIndex(RgDesink);
  if (I >= 0) {
    const String Text = VolbaPolozky(RgDesink)->Strings(I);
    for (const TDruhSouboru& D : DruhySouboru)
      if (Text == D.Nazev) {
        if (FHlavni) FHlavni->zDesCo = D.Kod;
        FZvoleno = true;
      }
  }
  Close();
}

// ---- Organisations --------------------------------------------------------------------------

TFrVOredirOrg::TFrVOredirOrg(TFrVOredir* AOwner, TDA_Dataset* Tabulka, const String& Name,
                             const String& Caption, const String& GroupName,
                             const String& GroupCaption, TColor CaptionColor, Integer Width,
                             Integer Height)
    : TForm(AOwner), FTabulka(Tabulka) {
  SetName(Name);
  SetCaption(Caption);
  SetBorderIcons({biSystemMenu});
  SetClientWidth(Width);
  SetClientHeight(Height);
  // Centred over the main window (its owner), whose button opened it: where the user looks.
  SetPosition(poOwnerFormCenter);
  Rg = NovaVolba(this, this, GroupName);
  VzhledVolbyOrganizaci(Rg, GroupCaption, CaptionColor);
  // Only a double-click chooses: a single click just marks an item.
  Rg->SetOnDblClick([this](TObject* S) { RgDblClick(S); });
  Rg->SetOnKeyDown([this](TObject* S, Word& K, TShiftState Sh) { RgKeyDown(S, K, Sh); });
  SetOnCreate([this](TObject* S) { FormCreate(S); });
  SetOnHide([this](TObject* S) { FormHide(S); });
}

void TFrVOredirOrg::FormCreate(TObject*) {
  TStrings* Items = VolbaPolozky(Rg);
  Items->Clear();
  if (FTabulka) {
    if (!FTabulka->Active()) FTabulka->Open();
    if (!FTabulka->Eof()) FRadek = FTabulka->GetBookmark();
    FTabulka->First();
    while (!FTabulka->Eof()) {
      Items->Add(FTabulka->FieldByName(u"CISLO_ORG")->AsString());
      FTabulka->Next();
    }
  }
  NastavVolbaIndex(Rg, -1);
}

void TFrVOredirOrg::RgDblClick(TObject*) {
  const Integer I = VolbaIndex(Rg);
  if (I >= 0 && FTabulka) {
    FZvoleno = true;
    const String Cislo = VolbaPolozky(Rg)->Strings(I);
    if (!FTabulka->Active()) FTabulka->Open();
    FTabulka->First();
    // The first row of the number: equal numbers choose the upper one.
    while (!FTabulka->Eof() && FTabulka->FieldByName(u"CISLO_ORG")->AsString() != Cislo)
      FTabulka->Next();
  }
  Close();
}

void TFrVOredirOrg::FormHide(TObject*) {
  // Left after the table's last row (where the listing stopped), the main window would label no
  // number and the next workflow would refuse the empty row: the row the user had stays, as
  // closing a choice without choosing should.
  if (FZvoleno || FRadek.empty() || !FTabulka || !FTabulka->Active()) return;
  FTabulka->SetBookmark(FRadek);
}

void TFrVOredirOrg::RgKeyDown(TObject*, Word& Key, TShiftState) {
  // Nothing marked yet (the focus just arrived): Enter leaves the table where it is.
  if (Key == VK_RETURN && VolbaIndex(Rg) >= 0) {
    Key = 0;
    RgDblClick(Rg);
  }
}

TFrVOredirOrgI::TFrVOredirOrgI(TFrVOredir* AOwner)
    : TFrVOredirOrg(AOwner, AOwner ? AOwner->TabPks() : nullptr, u"FrVOredirOrgI", SOrgICaption,
                    u"RgOrgInk", SRgOrgInkCaption, clMaroon, 303, 201) {
  FrVOredirOrgI = this;
}
TFrVOredirOrgI::~TFrVOredirOrgI() {
  if (FrVOredirOrgI == this) FrVOredirOrgI = nullptr;
}

TFrVOredirOrgP::TFrVOredirOrgP(TFrVOredir* AOwner)
    : TFrVOredirOrg(AOwner, AOwner ? AOwner->TabPkb() : nullptr, u"FrVOredirOrgP", SOrgPCaption,
                    u"RgOrgPkb", SRgOrgPkbCaption, clWhite, 323, 182) {
  FrVOredirOrgP = this;
}
TFrVOredirOrgP::~TFrVOredirOrgP() {
  if (FrVOredirOrgP == this) FrVOredirOrgP = nullptr;
}

TFrVOredirOrgA::TFrVOredirOrgA(TFrVOredir* AOwner)
    : TFrVOredirOrg(AOwner, AOwner ? AOwner->TabPka() : nullptr, u"FrVOredirOrgA", SOrgPCaption,
                    u"RgOrgPka", SRgOrgPkbCaption, clWhite, 309, 163) {
  // Its design places it at the screen's top-left corner, unlike the other two.
  SetPosition(poDesigned);
  SetLeft(0);
  SetTop(0);
  FrVOredirOrgA = this;
}
TFrVOredirOrgA::~TFrVOredirOrgA() {
  if (FrVOredirOrgA == this) FrVOredirOrgA = nullptr;
}

}  // namespace app
