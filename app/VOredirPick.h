// The small modal windows the main window shows for a choice: the kind of collection file to
// decrypt and the current organisation or submitter of each settings table. Each is one radio
// group filling the window. They act by side effect: the kind picker sets the main window's
// zDesCo (and says whether a kind was chosen); an organisation picker leaves its table on the
// chosen row, which every workflow then reads.
#pragma once

#include <vector>

#include "Forms.h"

class TDA_Dataset;

namespace app {

class TFrVOredir;

class TFrVOredirDesI : public TForm {
  MORVELT_CLASS(TFrVOredirDesI, TForm)
public:
  explicit TFrVOredirDesI(TFrVOredir* AOwner);
  ~TFrVOredirDesI() override;

  TWinControl* RgDesink = nullptr;  // the radio group (VOredirVlk.h)
  // True once a kind was chosen in this window's life.
  bool Zvoleno() const { return FZvoleno; }

  void FormActivate(TObject* Sender);
  void RgDesinkClick(TObject* Sender);
  // The keyboard's choice: Enter or Space chooses the marked kind.
  void RgDesinkKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

protected:
  void Dispatch(TMessage& Message) override;

private:
  TFrVOredir* FHlavni;
  bool FZvoleno = false;
  bool FSipkou = false;  // set while an arrow key moves the mark
};

// The organisation pickers share their behaviour; they differ in the table, the captions and
// the placement.
class TFrVOredirOrg : public TForm {
  MORVELT_CLASS(TFrVOredirOrg, TForm)
public:
  TWinControl* Rg = nullptr;  // the radio group (VOredirVlk.h)

  void FormCreate(TObject* Sender);
  // The group's double-click: the table moves to the first row of the chosen number.
  void RgDblClick(TObject* Sender);
  // The keyboard's double-click: Enter chooses the marked number.
  void RgKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // Closed without a choice, the table goes back to the row it was on.
  void FormHide(TObject* Sender);
  TDA_Dataset* Tabulka() const { return FTabulka; }
  // True once a number was chosen in this window's life.
  bool Zvoleno() const { return FZvoleno; }

protected:
  TFrVOredirOrg(TFrVOredir* AOwner, TDA_Dataset* Tabulka, const String& Name,
                const String& Caption, const String& GroupName, const String& GroupCaption,
                TColor CaptionColor, Integer Width, Integer Height);

private:
  TDA_Dataset* FTabulka;
  RawByteString FRadek;  // the table's row when the picker came up
  bool FZvoleno = false;
};

class TFrVOredirOrgI : public TFrVOredirOrg {
  MORVELT_CLASS(TFrVOredirOrgI, TFrVOredirOrg)
public:
  explicit TFrVOredirOrgI(TFrVOredir* AOwner);
  ~TFrVOredirOrgI() override;
  TWinControl* RgOrgInk() const { return Rg; }
  void RgOrgInkDblClick(TObject* Sender) { RgDblClick(Sender); }
};

class TFrVOredirOrgP : public TFrVOredirOrg {
  MORVELT_CLASS(TFrVOredirOrgP, TFrVOredirOrg)
public:
  explicit TFrVOredirOrgP(TFrVOredir* AOwner);
  ~TFrVOredirOrgP() override;
  TWinControl* RgOrgPkb() const { return Rg; }
  void RgOrgPkbClick(TObject* Sender) { RgDblClick(Sender); }
};

class TFrVOredirOrgA : public TFrVOredirOrg {
  MORVELT_CLASS(TFrVOredirOrgA, TFrVOredirOrg)
public:
  explicit TFrVOredirOrgA(TFrVOredir* AOwner);
  ~TFrVOredirOrgA() override;
  TWinControl* RgOrgPka() const { return Rg; }
  void RgOrgPkaClick(TObject* Sender) { RgDblClick(Sender); }
};

// The instances while they are shown (nullptr otherwise).
// What a picker's group offers: its items, the checked one (-1: none) and an item's button.
std::vector<String> Polozky(TWinControl* Group);
Integer Vybrano(TWinControl* Group);
TControl* Polozka(TWinControl* Group, Integer Index);

extern TFrVOredirDesI* FrVOredirDesI;
extern TFrVOredirOrgI* FrVOredirOrgI;
extern TFrVOredirOrgP* FrVOredirOrgP;
extern TFrVOredirOrgA* FrVOredirOrgA;

}  // namespace app
