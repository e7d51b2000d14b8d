// The edit with a built-in button and the dot-leader label as reviewed pictures: the button's
// faces (ellipsis, drop-down, pressed, disabled), the text the edit draws itself when it is not
// left-aligned, and the dot leader with its suffix on either side, right-aligned, disabled and
// with a caption too wide for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DA_CustomLabel.h"
#include "DA_EditButton.h"
#include "Forms.h"
#include "ReviewedPictures.h"
#include "StdCtrls.h"
#include "TestPaths.h"

namespace {

// The data-aware edit sets the alignment of the text; the sheet sets it here.
class TSheetEditButton : public TCustomDA_EditButton {
public:
  using TCustomDA_EditButton::TCustomDA_EditButton;
  void SetTextAlignment(TAlignment Value) {
    FAlignment = Value;
    Invalidate();
  }
};

}  // namespace

TEST(DataAwareSheets, EditButtonsAndDotLeaders) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBorderStyle(bsNone);
  F->SetClientSize(380, 236);
  F->SetColor(clBtnFace);
  F->Show();
  struct TEditRow {
    TDA_EditButtonStyle Style;
    const Char* Text;
    TAlignment Alignment;
    bool Enabled;
  };
  const TEditRow Edits[] = {
      {ebsEllipsis, u"abc", taLeftJustify, true},   {ebsDropDown, u"abc", taLeftJustify, true},
      {ebsEllipsis, u"pressed", taLeftJustify, true}, {ebsEllipsis, u"off", taLeftJustify, false},
      {ebsDropDown, u"off", taLeftJustify, false},  {ebsEllipsis, u"123,45", taRightJustify, true},
      {ebsDropDown, u"mid", taCenter, true}};
  std::vector<TSheetEditButton*> E;
  Integer Y = 8;
  for (const TEditRow& R : Edits) {
    auto* Ed = new TSheetEditButton(F.get());
    Ed->SetParent(F.get());
    Ed->SetBounds(8, Y, 160, Ed->Height());
    Ed->SetText(R.Text);
    Ed->SetButtonStyle(R.Style);
    Ed->SetAlwaysShowButton(true);
    Ed->SetTextAlignment(R.Alignment);
    Ed->SetEnabled(R.Enabled);
    E.push_back(Ed);
    Y += 28;
  }
  struct TLabelRow {
    const Char* Caption;
    const Char* Suffix;
    bool Dots, SuffixBeforeDots;
    TAlignment Alignment;
    TDA_CharCase Case;
    bool Enabled;
  };
  const TLabelRow Labels[] = {
      {u"Jméno", u":", true, false, taLeftJustify, ccNormal, true},
      {u"Jméno", u":", true, true, taLeftJustify, ccNormal, true},
      {u"Jméno", u":", true, false, taRightJustify, ccNormal, true},
      {u"Jméno", u":", true, true, taRightJustify, ccNormal, true},
      {u"Jméno", u":", true, false, taLeftJustify, ccNormal, false},
      {u"Velmi dlouhý popisek sloupce s adresou", u":", true, false, taLeftJustify, ccNormal, true},
      {u"ADRESA TRVALÉHO POBYTU", u"", false, false, taLeftJustify, ccProperCase, true}};
  Y = 10;
  for (const TLabelRow& R : Labels) {
    auto* L = new TDA_CustomLabel(F.get());
    L->SetParent(F.get());
    L->SetAutoSize(false);
    L->SetBounds(184, Y, 188, 16);
    L->SetCaption(R.Caption);
    L->SetSuffix(R.Suffix);
    L->SetDotLeader(R.Dots);
    L->SetSuffixBeforeDots(R.SuffixBeforeDots);
    L->SetAlignment(R.Alignment);
    L->SetCharCase(R.Case);
    L->SetEnabled(R.Enabled);
    Y += 28;
  }
  auto* Ok = new TButton(F.get());
  Ok->SetParent(F.get());
  Ok->SetBounds(8, 204, 75, 23);
  Ok->SetCaption(u"OK");
  Ok->SetFocus();
  // The third edit's button held down (which focuses that edit).
  const TRect B = E[2]->ButtonRect();
  F->SimulateMouseDown(E[2], B.Left + 5, B.Top + 5);
  ASSERT_TRUE(E[2]->ButtonPressed());
  F->FlushPaint();
  ExpectSameAsReviewed(F->BackingImage()->copy(0, 0, F->ClientWidth(), F->ClientHeight()),
                       MORVELT_BINARY_DIR + "/gallery/dataaware_editbuttons.png",
                       MORVELT_SOURCE_DIR + "/tests/dataaware/pictures/dataaware_editbuttons.png",
                       "dataaware_editbuttons");
  F->SimulateMouseUp(E[2], 0, 0);
}
