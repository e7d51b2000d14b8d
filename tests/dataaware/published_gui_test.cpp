// The data-aware edit, check box, memo, combo box, grid and lookup combo through the component
// stream, the way a form stores them: every published setting set away from its default comes
// back (the layer's usual rows among them), defaults are not written, TabStop is written only
// when it is off without the automation, and the combo box's items and stored values travel as
// their lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentStreamBytes.h"
#include "ComponentStreams.h"
#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_DataSource.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "DA_Label.h"
#include "DA_LookupCombo.h"
#include "DA_Memo.h"
#include "Forms.h"
#include "PopupWindow.h"
#include "PublishedProps.h"
#include "StringLists.h"

namespace {

using testsupport::StreamBytes;
using testsupport::StreamNames;
using testsupport::StreamRoundTrip;

// One published property of a control and the text to give it through SetPropText.
struct TSetting {
  const Char* Name;
  // After the stream is read back this text is compared with GetPropText, so it must be exactly
  // the text the getter produces: "1" or "0" for a Boolean, an identifier for an enumeration,
  // bracketed names for a set.
  const Char* Value;  // as property text, away from the default
};

// One control class under test: Class labels the trace and is matched by name against StoredForms,
// Make builds a new instance with no owner, and Settings lists the values to apply.
struct TClassCase {
  const char* Class;
  // Called once for each instance a test needs (Fresh, Out, In), so each is built independently
  // and starts at its own defaults.
  std::function<TComponent*()> Make;
  // Applied in table order, and that is also the order the StoredForms bytes were taken in.
  std::vector<TSetting> Settings;
};

// Builds a new vector on every call, so each test gets its own lambdas and setting lists; there is
// no TDA_Grid record in StoredForms, so the byte test skips the grid while every other test covers
// it.
std::vector<TClassCase> Cases() {
  return {
      {"TDA_Edit",
       [] { return new TDA_Edit(nullptr); },
       {{u"DataField", u"NAZEV"},
        {u"IgnoreColorScheme", u"1"},
        {u"SearchWithMask", u"1"},
        {u"SearchAlways", u"1"},
        {u"BorderStyle", u"bsNone"},
        {u"ParamName", u"P_NAZEV"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"ReadOnly", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"ButtonStyle", u"ebsEllipsis"},
        {u"PasswordChar", u"*"},
        {u"DataOffset", u"3"},
        {u"DataOffsetLen", u"2"},
        {u"AlwaysShowButton", u"1"},
        {u"ButtonImageIndex", u"4"},
        {u"ButtonImageIndexDisabled", u"5"},
        {u"ButtonImageIndexPressed", u"6"},
        {u"AutoSelect", u"0"},
        {u"AutoSize", u"0"},
        {u"HideSelection", u"0"},
        {u"Ctl3D", u"0"},
        {u"Align", u"alTop"},
        {u"Anchors", u"[akLeft,akTop,akRight]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"},
        {u"BiDiMode", u"bdRightToLeft"},
        {u"ParentBiDiMode", u"0"},
        {u"Color", u"65535"},
        {u"Enabled", u"0"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"}}},
      {"TDA_CheckBox",
       [] { return new TDA_CheckBox(nullptr); },
       {{u"DataField", u"POSLAT_MAIL"},
        {u"IgnoreColorScheme", u"1"},
        {u"SearchWithMask", u"1"},
        {u"SearchAlways", u"1"},
        {u"BorderStyle", u"bsNone"},
        {u"Ctl3D", u"0"},
        {u"ParamName", u"P_MAIL"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"ReadOnly", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"Alignment", u"taLeftJustify"},
        {u"Caption", u"Poslat poštou"},
        {u"AllowGrayed", u"1"},
        {u"DataOffset", u"2"},
        {u"CustomValChecked", u"A"},
        {u"CustomValUnchecked", u"B"},
        {u"CustomValGrayed", u"?"},
        {u"Align", u"alTop"},
        {u"Anchors", u"[akLeft,akTop,akRight]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"},
        {u"BiDiMode", u"bdRightToLeft"},
        {u"ParentBiDiMode", u"0"},
        {u"Color", u"65535"},
        {u"ParentColor", u"0"},
        {u"Enabled", u"0"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"}}},
      {"TDA_Memo",
       [] { return new TDA_Memo(nullptr); },
       {{u"DataField", u"POZNAMKA"},
        {u"IgnoreColorScheme", u"1"},
        {u"SearchWithMask", u"1"},
        {u"SearchAlways", u"1"},
        {u"ParamName", u"P_POZNAMKA"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"ReadOnly", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"AllowCRLF", u"0"},
        {u"AutoDisplay", u"0"},
        {u"AutoSize", u"0"},
        {u"HideSelection", u"0"},
        {u"MaxLength", u"40"},
        {u"ScrollBars", u"ssVertical"},
        {u"WantReturns", u"0"},
        {u"WantTabs", u"1"},
        {u"WordWrap", u"1"},
        {u"BorderStyle", u"bsNone"},
        {u"Ctl3D", u"0"},
        {u"AutoSelect", u"1"},
        {u"Align", u"alTop"},
        {u"Anchors", u"[akLeft,akTop,akRight]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"},
        {u"BiDiMode", u"bdRightToLeft"},
        {u"ParentBiDiMode", u"0"},
        {u"Color", u"65535"},
        {u"Enabled", u"0"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"}}},
      {"TDA_ComboBox",
       [] { return new TDA_ComboBox(nullptr); },
       {{u"DataField", u"MUJ_CERTIFIKAT"},
        {u"IgnoreColorScheme", u"1"},
        {u"SearchWithMask", u"1"},
        {u"SearchAlways", u"1"},
        {u"BorderStyle", u"bsNone"},
        {u"Ctl3D", u"0"},
        {u"ParamName", u"P_CERT"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"ReadOnly", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"Style", u"csDropDownList"},
        {u"DropDownCount", u"12"},
        {u"ItemHeight", u"21"},
        {u"Sorted", u"1"},
        {u"Align", u"alTop"},
        {u"Anchors", u"[akLeft,akTop,akRight]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"},
        {u"BiDiMode", u"bdRightToLeft"},
        {u"ParentBiDiMode", u"0"},
        {u"Color", u"65535"},
        {u"Enabled", u"0"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"}}},
      {"TDA_Grid",
       [] { return new TDA_Grid(nullptr); },
       {{u"IgnoreColorScheme", u"1"},
        {u"ReadOnly", u"1"},
        {u"PreventDeleting", u"1"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"EditLinksAuto", u"1"},
        {u"BorderRows", u"2"},
        {u"BorderCols", u"1"},
        {u"StretchColumn", u"NAZEV"},
        {u"ListBoxStyle", u"1"},
        {u"NoVertScrollBar", u"1"},
        {u"RowIndicatorColWidth", u"14"},
        {u"DefaultRowHeight", u"21"},
        {u"DefaultColWidth", u"80"},
        {u"TitleAlignment", u"gtaColumns"},
        {u"TitleHints", u"1"},
        {u"ColMoving", u"0"},
        {u"ColSizing", u"0"},
        {u"ColLines", u"0"},
        {u"FixedColLines", u"0"},
        {u"RowLines", u"0"},
        {u"FixedRowLines", u"0"},
        {u"RowSelect", u"1"},
        {u"DrawFocusSelected", u"1"},
        {u"ThumbTracking", u"1"},
        {u"TrackGridRow", u"1"},
        {u"EditorBorderStyle", u"bsSingle"},
        {u"Ctl3DShallow", u"1"},
        {u"DefDrawBefore", u"0"},
        {u"IndicateBooleans", u"0"},
        {u"IndicateOrdering", u"0"},
        {u"IndicateRow", u"0"},
        {u"IndicateSelected", u"0"},
        {u"IndicateConflicts", u"1"},
        {u"IndicateHighlight", u"0"},
        {u"IndicateTitles", u"0"},
        {u"IndicateLongTitle", u"1"},
        {u"IndicateLongCellText", u"1"},
        {u"IndicateLongCellHint", u"1"},
        {u"DrawCellTextOptions", u"[gdtEllipsis,gdtVertCenter]"},
        {u"DrawTitleTextOptions", u"[gdtEllipsis,gdtWordWrap]"},
        {u"CurrentRowColor", u"65535"},
        {u"OrderingColor", u"16776960"},
        {u"CustomGlyphsSupplied", u"[ggUp,ggDown]"},
        {u"AllowIncSearch", u"1"},
        {u"AllowTimeout", u"1"},
        {u"SearchKeyByKey", u"1"},
        {u"SeekNearest", u"1"},
        {u"IncSearchHotKey", u"16454"},
        {u"NavigateOptions", u"[gnF2Edits,gnCtrlNavigate]"},
        {u"TabMovesOut", u"1"},
        {u"AllowDropFiles", u"1"},
        {u"ToggleOnDblClick", u"1"},
        {u"BorderStyle", u"bsNone"},
        {u"Color", u"12632256"},
        {u"Ctl3D", u"0"},
        {u"DrawingStyle", u"gdsGradient"},
        {u"Enabled", u"0"},
        {u"FixedColor", u"8421504"},
        {u"GridLineWidth", u"2"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"},
        {u"Align", u"alClient"},
        {u"Anchors", u"[akRight,akBottom]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"}}},
      {"TDA_LookupCombo",
       [] { return new TDA_LookupCombo(nullptr); },
       {{u"DisplayField", u"NAZEV"},
        {u"DropDownCount", u"12"},
        {u"DropDownWidth", u"-1"},
        {u"PopupAlignment", u"puParentRight"},
        {u"AutoDropDown", u"1"},
        {u"SearchKeyByKey", u"0"},
        {u"SeekNearest", u"1"},
        {u"AllowTimeout", u"0"},
        {u"ClearSelectionOnExit", u"1"},
        {u"ShowButton", u"0"},
        {u"ReadOnly", u"1"},
        {u"PreventEditing", u"1"},
        {u"PreventInserting", u"1"},
        {u"PreventSearching", u"1"},
        {u"IgnoreColorScheme", u"1"},
        {u"TabStopAutomation", u"1"},
        {u"PopupColor", u"65535"},
        {u"PopupFixedColor", u"8421504"},
        {u"BorderStyle", u"bsNone"},
        {u"Ctl3D", u"0"},
        {u"AutoSelect", u"0"},
        {u"PreventDeleting", u"1"},
        {u"DefaultRowHeight", u"21"},
        {u"ColLines", u"1"},
        {u"RowLines", u"1"},
        {u"FixedColLines", u"0"},
        {u"FixedRowLines", u"0"},
        {u"IndicateOrdering", u"0"},
        {u"IndicateRow", u"1"},
        {u"IndicateSelected", u"1"},
        {u"IndicateTitles", u"1"},
        {u"Align", u"alTop"},
        {u"Anchors", u"[akLeft,akTop,akRight]"},
        {u"ShowHint", u"1"},
        {u"ParentShowHint", u"0"},
        {u"BiDiMode", u"bdRightToLeft"},
        {u"ParentBiDiMode", u"0"},
        {u"Color", u"65535"},
        {u"Enabled", u"0"},
        {u"ParentFont", u"0"},
        {u"Visible", u"0"}}},
  };
}

}  // namespace

// Every setting of the table is published, written once set and read back; a fresh control
// writes none but its texts (each setting is at its default), and the data source, a reference, is not
// carried.
TEST(PublishedControls, SettingsTravelThroughTheComponentStream) {
  Application->Initialize();
  // Each class runs the same write-and-read cycle; a failed ASSERT inside the loop ends the whole
  // test, not just this class.
  for (const TClassCase& C : Cases()) {
    SCOPED_TRACE(C.Class);
    TDA_DataSource Source(nullptr);  // outlives the controls that refer to it
    std::unique_ptr<TComponent> Fresh(C.Make());
    // The stream of an untouched control; it is used below to check that no non-text setting is
    // written while it still holds its default.
    const std::string Empty = StreamBytes(Fresh.get());
    // The DataSource row must exist on every class, because the later SetObjectProp and
    // GetObjectProp calls pass GetPropInfo's result on without checking it.
    EXPECT_NE(GetPropInfo(Fresh.get(), u"DataSource"), nullptr);
    // Out receives every setting and In is a second fresh instance the stream is read into, so any
    // value In shows must have come through the stream.
    std::unique_ptr<TComponent> Out(C.Make()), In(C.Make());
    for (const TSetting& S : C.Settings) {
      SCOPED_TRACE(StringToUtf8(S.Name));
      const TPropInfo* P = GetPropInfo(Out.get(), S.Name);
      // A name that is not published stops the test here instead of passing a null row to
      // SetPropText.
      ASSERT_NE(P, nullptr);
      // Texts are written whatever they hold; every other setting only away from its default.
      if (P->Kind != tkString) {
        // Checked against the untouched control's stream before Out is changed, so it tests the
        // class default and not a value set earlier in the loop.
        EXPECT_FALSE(StreamNames(Empty, S.Name)) << StringToUtf8(S.Name) << " is written at its default";
      }
      SetPropText(Out.get(), P, S.Value);
    }
    // The reference is set last, after every value setting, so the checks at the end of the loop
    // can show it neither reaches the stream nor appears on In.
    SetObjectProp(Out.get(), GetPropInfo(Out.get(), u"DataSource"), &Source);
    // Writes Out, reads the bytes into In and returns the written bytes; those bytes are searched
    // for each setting's name below.
    const std::string Stream = StreamRoundTrip(Out.get(), In.get());
    for (const TSetting& S : C.Settings) {
      const TPropInfo* P = GetPropInfo(In.get(), S.Name);
      // Compared as text, so an enumeration compares by identifier and a set by its bracketed
      // list, the same form the table uses.
      EXPECT_EQ(GetPropText(In.get(), P), String(S.Value)) << StringToUtf8(S.Name);
      EXPECT_TRUE(StreamNames(Stream, S.Name)) << StringToUtf8(S.Name);
    }
    // A standalone control stream does not carry the data source reference, so In's DataSource
    // stays null.
    EXPECT_FALSE(StreamNames(Stream, u"DataSource"));
    EXPECT_EQ(GetObjectProp(In.get(), GetPropInfo(In.get(), u"DataSource")), nullptr);
  }
}

// On a form the usual rows that need a parent travel too: each control comes back at its place in
// the tab order, with its alignment and the hint switch it had, and the lookup combo's list lines
// reach its built-in list; a control following its parent's hint switch stores none of it.
namespace {
// Builds a form that owns and parents the six data-aware windowed controls in a fixed order. Two
// instances line up index for index, so Out.Controls[i] and In.Controls[i] are always the same
// class and have the same name.
struct TPlacedForm {
  std::unique_ptr<TForm> Form{new TForm(nullptr)};
  // Raw pointers: the form is each control's owner and parent, and this vector only indexes them.
  std::vector<TWinControl*> Controls;
  TPlacedForm() {
    // The order here fixes the indexes the test uses: 0 edit, 1 check box, 2 memo, 3 combo box, 4
    // grid, 5 lookup combo.
    const std::function<TWinControl*(TComponent*)> Makes[] = {
        [](TComponent* O) { return new TDA_Edit(O); },
        [](TComponent* O) { return new TDA_CheckBox(O); },
        [](TComponent* O) { return new TDA_Memo(O); },
        [](TComponent* O) { return new TDA_ComboBox(O); },
        [](TComponent* O) { return new TDA_Grid(O); },
        [](TComponent* O) { return new TDA_LookupCombo(O); }};
    int N = 0;
    for (const auto& Make : Makes) {
      TWinControl* C = Make(Form.get());
      // N counts 0 to 5, which gives names "C0" to "C5"; every TPlacedForm produces the same
      // names.
      C->SetName(u"C" + IntToStr(N++));
      // Parenting puts each control into the form's tab order; the test asserts that a fresh form
      // has orders 0 to 5 in creation order.
      C->SetParent(Form.get());
      Controls.push_back(C);
    }
  }
};
}  // namespace

TEST(PublishedControls, UsualRowsThatNeedAParentTravelWithTheForm) {
  Application->Initialize();
  TPlacedForm Out, In;
  // Six, one entry for each lambda in Makes.
  const size_t Count = Out.Controls.size();
  for (size_t i = 0; i < Count; ++i) {
    // The reading form must start in creation order; otherwise matching orders after the read
    // would prove nothing.
    ASSERT_EQ(In.Controls[i]->TabOrder(), static_cast<Integer>(i));
    // Asks for the reverse order: with Count 6, control 0 asks for 5 and control 5 asks for 0.
    // Later the read orders are compared with Out's final orders rather than with Count-1-i, so
    // the check holds whatever orders the form ends with.
    Out.Controls[i]->SetTabOrder(static_cast<Integer>(Count - 1 - i));
  }
  // The edit gets a non-default alignment, which is checked on In.
  Out.Controls[0]->SetAlign(alBottom);
  // The check box sets its own hint switch before the form's switch changes, so it is the control
  // that stops following the form.
  Out.Controls[1]->SetShowHint(true);
  Out.Form->SetShowHint(true);  // followed by every control but the one that set its own
  // The memo turns its hint off after the form turned it on, so it also stores a switch of its
  // own, opposite to the form's.
  Out.Controls[2]->SetShowHint(false);
  // The static_cast holds because index 5 always comes from the sixth lambda in Makes.
  auto* Lookup = static_cast<TDA_LookupCombo*>(Out.Controls[5]);
  // Two lines, the first carrying ";WIDTH=20"; the text must come back exactly, trailing CRLF
  // included.
  Lookup->GridLinks()->SetText(u"NAZEV;WIDTH=20\r\nKOD\r\n");
  // The whole form is written and read into In's form, whose controls carry the same names.
  const std::string Stream = StreamRoundTrip(Out.Form.get(), In.Form.get());
  for (size_t i = 0; i < Count; ++i) {
    SCOPED_TRACE(StringToUtf8(In.Controls[i]->ClassName()));
    EXPECT_EQ(In.Controls[i]->TabOrder(), Out.Controls[i]->TabOrder());
    // Each control must come back following the form's hint switch or not, as Out had it; that
    // covers the four controls that never set a switch of their own.
    EXPECT_EQ(In.Controls[i]->ParentShowHint(), Out.Controls[i]->ParentShowHint());
  }
  EXPECT_EQ(In.Controls[0]->Align(), alBottom);
  EXPECT_TRUE(In.Controls[1]->ShowHint());
  EXPECT_FALSE(In.Controls[2]->ShowHint());
  EXPECT_EQ(static_cast<TDA_LookupCombo*>(In.Controls[5])->GridLinks()->Text(),
            u"NAZEV;WIDTH=20\r\nKOD\r\n");
  // A lookup combo with an empty GridLinks list writes no GridLinks row; that row has a stored
  // condition in the recorded lists.
  TDA_LookupCombo Plain(nullptr);
  EXPECT_FALSE(StreamNames(StreamBytes(&Plain), u"GridLinks"));
  // A form built the same way but left untouched writes none of these row names anywhere in its
  // stream, for the form itself included.
  TPlacedForm Following;
  for (const Char* Name : {u"ShowHint", u"ParentShowHint", u"Align", u"Anchors"})
    EXPECT_FALSE(StreamNames(StreamBytes(Following.Form.get()), Name)) << StringToUtf8(Name);
}

// The rows each control publishes and the bytes a form stores of it, fresh and with every setting
// of the table away from its default. Forms already stored are read by these rows, so the list
// (order, type, default, stored condition) and the bytes must stay as they are whichever class
// declares a row.
namespace {
// Renders one published row as a line: name, type name, " k" plus the kind as an integer, " ="
// plus DefaultOrd when there is a default, " stored()" when there is a stored function, and " ro"
// when read-only. Example: "ParentShowHint:Boolean k0 =1".
std::string RowText(const TPropInfo& P) {
  std::string S = StringToUtf8(P.Name) + ":" + StringToUtf8(P.TypeName) + " k" +
                  std::to_string(static_cast<int>(P.Kind));
  // DefaultOrd is printed as signed decimal, which is how a colour default reads as
  // "=-2147483643".
  if (P.HasDefault) S += " =" + std::to_string(P.DefaultOrd);
  if (P.StoredFn) S += " stored()";
  if (P.IsReadOnly()) S += " ro";
  return S;
}

// Lists a class's rows in the order GetPropList returns them, each line ending with "\n", so the
// recorded text ends with a newline and any change in order, type, default or stored condition
// shows as a mismatch.
std::string RowList(TClass AClass) {
  std::string S;
  for (const TPropInfo* P : GetPropList(AClass)) S += RowText(*P) + "\n";
  return S;
}

// Printable bytes as they are, the rest as <hh>.
std::string Readable(const std::string& Bytes) {
  // Uppercase digits, so byte 0xC5 reads "<C5>" as in the recorded strings.
  static const char Hex[] = "0123456789ABCDEF";
  std::string S;
  // Taking each byte as unsigned char keeps bytes of 0x80 and above positive, so B >> 4 stays in 0
  // to 15 and indexes Hex.
  for (unsigned char B : Bytes) {
    // Printable ASCII 0x20 to 0x7E is copied as it is. '<' is escaped as "<3C>", so every '<' in
    // the output starts an escape and a literal '<' cannot be mistaken for one.
    if (B >= 0x20 && B < 0x7F && B != '<') {
      S += static_cast<char>(B);
    } else {
      S += '<';
      // High nibble then low nibble: byte 0x0A gives '0' then 'A', which reads "<0A>".
      S += Hex[B >> 4];
      S += Hex[B & 15];
      S += '>';
    }
  }
  return S;
}

// A recorded class: Class matches TClassCase::Class, and Rows is the expected RowList text.
struct TStoredForm {
  const char* Class;
  const char* Rows;
  // Readable text of the stream of a fresh instance.
  const char* Fresh;
  // Readable text of the stream after every table setting, with DataSource set to a source.
  const char* Set;
};

// Recorded from the controls as they stood before their shared rows moved into one list; since the
// automatic label publishes its settings, its (empty) list is written too, and since the layer's
// usual rows are published they follow each table's own (the menu, a reference, written empty).
const TStoredForm StoredForms[] = {
{"TDA_Edit",
 R"(AutoLabel:TDA_AutoLabel k6
DataField:String k4
DataSource:TDA_DataSource k6
IgnoreColorScheme:Boolean k0 =0
SearchWithMask:Boolean k0 =0
SearchAlways:Boolean k0 =0
BorderStyle:TBorderStyle k2 =1
ParamName:String k4
PreventEditing:Boolean k0 =0
PreventInserting:Boolean k0 =0
PreventSearching:Boolean k0 =0
ReadOnly:Boolean k0 =0
TabStop:Boolean k0 stored()
TabStopAutomation:Boolean k0 =0
ButtonStyle:TDA_EditButtonStyle k2 =0
PasswordChar:Char k1 =0
DataOffset:Integer k0 =0
DataOffsetLen:Integer k0 =0
AlwaysShowButton:Boolean k0 =0
ButtonImageList:TCustomImageList k6
ButtonImageIndex:Integer k0 =-1
ButtonImageIndexDisabled:Integer k0 =-1
ButtonImageIndexPressed:Integer k0 =-1
AutoSelect:Boolean k0 =1
AutoSize:Boolean k0 =1
HideSelection:Boolean k0 =1
Ctl3D:Boolean k0 =1
Align:TAlign k2 =0
Anchors:TAnchors k5 =3
PopupMenu:TPopupMenu k6
ShowHint:Boolean k0 stored()
ParentShowHint:Boolean k0 =1
TabOrder:TTabOrder k0 =-1
Constraints:TSizeConstraints k6 stored()
BiDiMode:TBiDiMode k2 stored()
ParentBiDiMode:Boolean k0 =1
Color:TColor k0 =-2147483643 stored()
ParentColor:Boolean k0 =0
Enabled:Boolean k0 =1
Font:TFont k6 stored()
ParentFont:Boolean k0 =1
Visible:Boolean k0 =1
)",
 R"(MVC1<08>TDA_Edit<00><09>AutoLabel<01><00><09>DataField<07><00><00><00><00><0A>DataSource<0B><09>ParamName<07><00><00><00><00><0F>ButtonImageList<0B><09>PopupMenu<0B><00><00>)",
 R"(MVC1<08>TDA_Edit<00><09>AutoLabel<01><00><09>DataField<07><05><00><00><00>NAZEV<11>IgnoreColorScheme<02><01><0E>SearchWithMask<02><01><0C>SearchAlways<02><01><0B>BorderStyle<08><06>bsNone<09>ParamName<07><07><00><00><00>P_NAZEV<0E>PreventEditing<02><01><10>PreventInserting<02><01><10>PreventSearching<02><01><08>ReadOnly<02><01><11>TabStopAutomation<02><01><0B>ButtonStyle<08><0B>ebsEllipsis<0C>PasswordChar<02>*<0A>DataOffset<02><03><0D>DataOffsetLen<02><02><10>AlwaysShowButton<02><01><0F>ButtonImageList<0B><10>ButtonImageIndex<02><04><18>ButtonImageIndexDisabled<02><05><17>ButtonImageIndexPressed<02><06><0A>AutoSelect<02><00><08>AutoSize<02><00><0D>HideSelection<02><00><05>Ctl3D<02><00><05>Align<08><05>alTop<07>Anchors<0D><06>akLeft<05>akTop<07>akRight<00><09>PopupMenu<0B><08>ShowHint<02><01><0E>ParentShowHint<02><00><08>BiDiMode<08><0D>bdRightToLeft<0E>ParentBiDiMode<02><00><05>Color<04><FF><FF><00><00><07>Enabled<02><00><04>Font<01><06>Height<02><F5><04>Name<07><0F><00><00><00>Liberation Sans<00><0A>ParentFont<02><00><07>Visible<02><00><00><00>)"},
{"TDA_CheckBox",
 R"(DataField:String k4
DataSource:TDA_DataSource k6
IgnoreColorScheme:Boolean k0 =0
SearchWithMask:Boolean k0 =0
SearchAlways:Boolean k0 =0
BorderStyle:TBorderStyle k2 =1
Ctl3D:Boolean k0 =1
ParamName:String k4
PreventEditing:Boolean k0 =0
PreventInserting:Boolean k0 =0
PreventSearching:Boolean k0 =0
ReadOnly:Boolean k0 =0
TabStop:Boolean k0 stored()
TabStopAutomation:Boolean k0 =0
Alignment:TAlignment k2 =1
Caption:TCaption k4
AllowGrayed:Boolean k0 =0
DisplayLabelAsCaption:Boolean k0 =0
DataOffset:Integer k0 =0
CustomValChecked:String k4
CustomValUnchecked:String k4
CustomValGrayed:String k4
Align:TAlign k2 =0
Anchors:TAnchors k5 =3
PopupMenu:TPopupMenu k6
ShowHint:Boolean k0 stored()
ParentShowHint:Boolean k0 =1
TabOrder:TTabOrder k0 =-1
Constraints:TSizeConstraints k6 stored()
BiDiMode:TBiDiMode k2 stored()
ParentBiDiMode:Boolean k0 =1
Color:TColor k0 =-2147483643 stored()
ParentColor:Boolean k0 =1
Enabled:Boolean k0 =1
Font:TFont k6 stored()
ParentFont:Boolean k0 =1
Visible:Boolean k0 =1
)",
 R"(MVC1<0C>TDA_CheckBox<00><09>DataField<07><00><00><00><00><0A>DataSource<0B><09>ParamName<07><00><00><00><00><07>Caption<07><00><00><00><00><10>CustomValChecked<07><00><00><00><00><12>CustomValUnchecked<07><00><00><00><00><0F>CustomValGrayed<07><00><00><00><00><09>PopupMenu<0B><00><00>)",
 R"(MVC1<0C>TDA_CheckBox<00><09>DataField<07><0B><00><00><00>POSLAT_MAIL<11>IgnoreColorScheme<02><01><0E>SearchWithMask<02><01><0C>SearchAlways<02><01><0B>BorderStyle<08><06>bsNone<05>Ctl3D<02><00><09>ParamName<07><06><00><00><00>P_MAIL<0E>PreventEditing<02><01><10>PreventInserting<02><01><10>PreventSearching<02><01><08>ReadOnly<02><01><11>TabStopAutomation<02><01><09>Alignment<08><0D>taLeftJustify<07>Caption<07><0E><00><00><00>Poslat po<C5><A1>tou<0B>AllowGrayed<02><01><0A>DataOffset<02><02><10>CustomValChecked<07><01><00><00><00>A<12>CustomValUnchecked<07><01><00><00><00>B<0F>CustomValGrayed<07><01><00><00><00>?<05>Align<08><05>alTop<07>Anchors<0D><06>akLeft<05>akTop<07>akRight<00><09>PopupMenu<0B><08>ShowHint<02><01><0E>ParentShowHint<02><00><08>BiDiMode<08><0D>bdRightToLeft<0E>ParentBiDiMode<02><00><05>Color<04><FF><FF><00><00><0B>ParentColor<02><00><07>Enabled<02><00><04>Font<01><06>Height<02><F5><04>Name<07><0F><00><00><00>Liberation Sans<00><0A>ParentFont<02><00><07>Visible<02><00><00><00>)"},
{"TDA_Memo",
 R"(AutoLabel:TDA_AutoLabel k6
DataField:String k4
DataSource:TDA_DataSource k6
IgnoreColorScheme:Boolean k0 =0
SearchWithMask:Boolean k0 =0
SearchAlways:Boolean k0 =0
ParamName:String k4
PreventEditing:Boolean k0 =0
PreventInserting:Boolean k0 =0
PreventSearching:Boolean k0 =0
ReadOnly:Boolean k0 =0
TabStop:Boolean k0 stored()
TabStopAutomation:Boolean k0 =0
AllowCRLF:Boolean k0 =1
AutoDisplay:Boolean k0 =1
AutoSize:Boolean k0 =1
HideSelection:Boolean k0 =1
MaxLength:Integer k0 =0
ScrollBars:TScrollStyle k2 =0
WantReturns:Boolean k0 =1
WantTabs:Boolean k0 =0
WordWrap:Boolean k0 =0
BorderStyle:TBorderStyle k2 =1
Ctl3D:Boolean k0 =1
ParentBackground:Boolean k0 =0
AutoSelect:Boolean k0 =0
Align:TAlign k2 =0
Anchors:TAnchors k5 =3
PopupMenu:TPopupMenu k6
ShowHint:Boolean k0 stored()
ParentShowHint:Boolean k0 =1
TabOrder:TTabOrder k0 =-1
Constraints:TSizeConstraints k6 stored()
BiDiMode:TBiDiMode k2 stored()
ParentBiDiMode:Boolean k0 =1
Color:TColor k0 =-2147483643 stored()
ParentColor:Boolean k0 =0
Enabled:Boolean k0 =1
Font:TFont k6 stored()
ParentFont:Boolean k0 =1
Visible:Boolean k0 =1
)",
 R"(MVC1<08>TDA_Memo<00><09>AutoLabel<01><00><09>DataField<07><00><00><00><00><0A>DataSource<0B><09>ParamName<07><00><00><00><00><09>PopupMenu<0B><00><00>)",
 R"(MVC1<08>TDA_Memo<00><09>AutoLabel<01><00><09>DataField<07><08><00><00><00>POZNAMKA<11>IgnoreColorScheme<02><01><0E>SearchWithMask<02><01><0C>SearchAlways<02><01><09>ParamName<07><0A><00><00><00>P_POZNAMKA<0E>PreventEditing<02><01><10>PreventInserting<02><01><10>PreventSearching<02><01><08>ReadOnly<02><01><11>TabStopAutomation<02><01><09>AllowCRLF<02><00><0B>AutoDisplay<02><00><08>AutoSize<02><00><0D>HideSelection<02><00><09>MaxLength<02>(<0A>ScrollBars<08><0A>ssVertical<0B>WantReturns<02><00><08>WantTabs<02><01><08>WordWrap<02><01><0B>BorderStyle<08><06>bsNone<05>Ctl3D<02><00><0A>AutoSelect<02><01><05>Align<08><05>alTop<07>Anchors<0D><06>akLeft<05>akTop<07>akRight<00><09>PopupMenu<0B><08>ShowHint<02><01><0E>ParentShowHint<02><00><08>BiDiMode<08><0D>bdRightToLeft<0E>ParentBiDiMode<02><00><05>Color<04><FF><FF><00><00><07>Enabled<02><00><04>Font<01><06>Height<02><F5><04>Name<07><0F><00><00><00>Liberation Sans<00><0A>ParentFont<02><00><07>Visible<02><00><00><00>)"},
{"TDA_ComboBox",
 R"(AutoLabel:TDA_AutoLabel k6
DataField:String k4
DataSource:TDA_DataSource k6
IgnoreColorScheme:Boolean k0 =0
SearchWithMask:Boolean k0 =0
SearchAlways:Boolean k0 =0
BorderStyle:TBorderStyle k2 =1
Ctl3D:Boolean k0 =1
ParamName:String k4
PreventEditing:Boolean k0 =0
PreventInserting:Boolean k0 =0
PreventSearching:Boolean k0 =0
ReadOnly:Boolean k0 =0
TabStop:Boolean k0 stored()
TabStopAutomation:Boolean k0 =0
Style:TComboBoxStyle k2 =0
DropDownCount:Integer k0 =8
ItemHeight:Integer k0 stored()
Items:TStrings k6
ItemValues:TDA_StringList k6 stored()
Sorted:Boolean k0 =0
Align:TAlign k2 =0
Anchors:TAnchors k5 =3
PopupMenu:TPopupMenu k6
ShowHint:Boolean k0 stored()
ParentShowHint:Boolean k0 =1
TabOrder:TTabOrder k0 =-1
Constraints:TSizeConstraints k6 stored()
BiDiMode:TBiDiMode k2 stored()
ParentBiDiMode:Boolean k0 =1
Color:TColor k0 =-2147483643 stored()
ParentColor:Boolean k0 =0
Enabled:Boolean k0 =1
Font:TFont k6 stored()
ParentFont:Boolean k0 =1
Visible:Boolean k0 =1
)",
 R"(MVC1<0C>TDA_ComboBox<00><09>AutoLabel<01><00><09>DataField<07><00><00><00><00><0A>DataSource<0B><09>ParamName<07><00><00><00><00><05>Items<01><00><09>PopupMenu<0B><00><00>)",
 R"(MVC1<0C>TDA_ComboBox<00><09>AutoLabel<01><00><09>DataField<07><0E><00><00><00>MUJ_CERTIFIKAT<11>IgnoreColorScheme<02><01><0E>SearchWithMask<02><01><0C>SearchAlways<02><01><0B>BorderStyle<08><06>bsNone<05>Ctl3D<02><00><09>ParamName<07><06><00><00><00>P_CERT<0E>PreventEditing<02><01><10>PreventInserting<02><01><10>PreventSearching<02><01><08>ReadOnly<02><01><11>TabStopAutomation<02><01><05>Style<08><0E>csDropDownList<0D>DropDownCount<02><0C><0A>ItemHeight<02><15><05>Items<01><00><06>Sorted<02><01><05>Align<08><05>alTop<07>Anchors<0D><06>akLeft<05>akTop<07>akRight<00><09>PopupMenu<0B><08>ShowHint<02><01><0E>ParentShowHint<02><00><08>BiDiMode<08><0D>bdRightToLeft<0E>ParentBiDiMode<02><00><05>Color<04><FF><FF><00><00><07>Enabled<02><00><04>Font<01><06>Height<02><F5><04>Name<07><0F><00><00><00>Liberation Sans<00><0A>ParentFont<02><00><07>Visible<02><00><00><00>)"},
{"TDA_LookupCombo",
 R"(AutoLabel:TDA_AutoLabel k6
DisplayField:String k4
DropDownCount:Integer k0 =7
DropDownWidth:Integer k0 =0
PopupAlignment:TDA_PopupAlignment k2 =0
DropDownAlign:TDA_DropDownAlign k2 stored()
AutoDropDown:Boolean k0 =0
SearchKeyByKey:Boolean k0 =1
SeekNearest:Boolean k0 =0
AllowTimeout:Boolean k0 =1
ClearSelectionOnExit:Boolean k0 =0
ShowButton:Boolean k0 =1
ReadOnly:Boolean k0 =0
PreventEditing:Boolean k0 =0
PreventInserting:Boolean k0 =0
PreventSearching:Boolean k0 =0
IgnoreColorScheme:Boolean k0 =0
TabStop:Boolean k0 stored()
TabStopAutomation:Boolean k0 =0
PopupColor:TColor k0 =-2147483643
PopupFixedColor:TColor k0 =-2147483633
BorderStyle:TBorderStyle k2 =1
Ctl3D:Boolean k0 =1
AutoSelect:Boolean k0 =1
DataSource:TDA_DataSource k6
CustomPopup:TDA_CustomGrid k6
PreventDeleting:Boolean k0 =0
DefaultRowHeight:Integer k0 =17
ColLines:Boolean k0 =0
RowLines:Boolean k0 =0
FixedColLines:Boolean k0 =1
FixedRowLines:Boolean k0 =1
IndicateOrdering:Boolean k0 =1
IndicateRow:Boolean k0 =0
IndicateSelected:Boolean k0 =0
IndicateTitles:Boolean k0 =0
GridLinks:TDA_StringList k6 stored()
Align:TAlign k2 =0
Anchors:TAnchors k5 =3
PopupMenu:TPopupMenu k6
ShowHint:Boolean k0 stored()
ParentShowHint:Boolean k0 =1
TabOrder:TTabOrder k0 =-1
Constraints:TSizeConstraints k6 stored()
BiDiMode:TBiDiMode k2 stored()
ParentBiDiMode:Boolean k0 =1
Color:TColor k0 =-2147483643 stored()
ParentColor:Boolean k0 =0
Enabled:Boolean k0 =1
Font:TFont k6 stored()
ParentFont:Boolean k0 =1
Visible:Boolean k0 =1
)",
 R"(MVC1<0F>TDA_LookupCombo<00><09>AutoLabel<01><00><0C>DisplayField<07><00><00><00><00><0A>DataSource<0B><0B>CustomPopup<0B><09>PopupMenu<0B><00><00>)",
 R"(MVC1<0F>TDA_LookupCombo<00><09>AutoLabel<01><00><0C>DisplayField<07><05><00><00><00>NAZEV<0D>DropDownCount<02><0C><0D>DropDownWidth<02><FF><0E>PopupAlignment<08><0D>puParentRight<0C>AutoDropDown<02><01><0E>SearchKeyByKey<02><00><0B>SeekNearest<02><01><0C>AllowTimeout<02><00><14>ClearSelectionOnExit<02><01><0A>ShowButton<02><00><08>ReadOnly<02><01><0E>PreventEditing<02><01><10>PreventInserting<02><01><10>PreventSearching<02><01><11>IgnoreColorScheme<02><01><11>TabStopAutomation<02><01><0A>PopupColor<04><FF><FF><00><00><0F>PopupFixedColor<04><80><80><80><00><0B>BorderStyle<08><06>bsNone<05>Ctl3D<02><00><0A>AutoSelect<02><00><0B>CustomPopup<0B><0F>PreventDeleting<02><01><10>DefaultRowHeight<02><15><08>ColLines<02><01><08>RowLines<02><01><0D>FixedColLines<02><00><0D>FixedRowLines<02><00><10>IndicateOrdering<02><00><0B>IndicateRow<02><01><10>IndicateSelected<02><01><0E>IndicateTitles<02><01><05>Align<08><05>alTop<07>Anchors<0D><06>akLeft<05>akTop<07>akRight<00><09>PopupMenu<0B><08>ShowHint<02><01><0E>ParentShowHint<02><00><08>BiDiMode<08><0D>bdRightToLeft<0E>ParentBiDiMode<02><00><05>Color<04><FF><FF><00><00><07>Enabled<02><00><04>Font<01><06>Height<02><F5><04>Name<07><0F><00><00><00>Liberation Sans<00><0A>ParentFont<02><00><07>Visible<02><00><00><00>)"},
};
}  // namespace

// Pairs each class from Cases with its record by name and compares the row list and both streams
// exactly.
TEST(PublishedControls, RowsAndStoredBytesStayAsFormsHoldThem) {
  Application->Initialize();
  size_t Seen = 0;
  for (const TClassCase& C : Cases()) {
    const TStoredForm* Form = nullptr;
    for (const TStoredForm& F : StoredForms)
      if (std::string(F.Class) == C.Class) Form = &F;
    // A class with no record, the grid, is skipped.
    if (!Form) continue;
    SCOPED_TRACE(C.Class);
    // Seen counts the matched classes; the final check requires every record to have matched one,
    // so a misspelt Class in a record fails the test.
    ++Seen;
    TDA_DataSource Source(nullptr);  // outlives the controls that refer to it
    std::unique_ptr<TComponent> Fresh(C.Make()), Out(C.Make());
    for (const TSetting& S : C.Settings)
      SetPropText(Out.get(), GetPropInfo(Out.get(), S.Name), S.Value);
    // Only Out gets the source, so the fresh and set streams also differ in this reference.
    SetObjectProp(Out.get(), GetPropInfo(Out.get(), u"DataSource"), &Source);
    // Compared per class and not per instance, so the list does not depend on any setting.
    EXPECT_EQ(RowList(Fresh->ClassType()), Form->Rows);
    EXPECT_EQ(Readable(StreamBytes(Fresh.get())), Form->Fresh);
    EXPECT_EQ(Readable(StreamBytes(Out.get())), Form->Set);
  }
  // Five records, one for each class except the grid.
  EXPECT_EQ(Seen, std::size(StoredForms));
}

// TabStop: written only when it is off and the automation does not drive it; a control read
// without it keeps its own (on) tab stop.
TEST(PublishedControls, TabStopIsStoredOnlyWhenOffWithoutAutomation) {
  Application->Initialize();
  // Three combinations: off without automation must be stored, on without automation is not
  // stored, and on with automation is not stored.
  struct TCase {
    bool TabStop, Automation, Stored;
  };
  for (const TClassCase& C : Cases()) {
    SCOPED_TRACE(C.Class);
    for (const TCase& T :
         {TCase{false, false, true}, TCase{true, false, false}, TCase{true, true, false}}) {
      SCOPED_TRACE(testing::Message() << T.TabStop << T.Automation);
      std::unique_ptr<TComponent> Out(C.Make()), In(C.Make());
      // Every class in Cases is a windowed control, which the static_cast relies on.
      auto* W = static_cast<TWinControl*>(Out.get());
      // The automation switch is set first, through its property text, before TabStop is changed.
      SetPropText(Out.get(), GetPropInfo(Out.get(), u"TabStopAutomation"),
                  T.Automation ? u"1" : u"0");
      W->SetTabStop(T.TabStop);
      const std::string Stream = StreamRoundTrip(Out.get(), In.get());
      EXPECT_EQ(StreamNames(Stream, u"TabStop"), T.Stored);
      // In the two unstored cases the read control keeps its own tab stop, so this passes only
      // because In starts with TabStop on.
      EXPECT_EQ(static_cast<TWinControl*>(In.get())->TabStop(), T.TabStop);
    }
  }
}

// The combo box's item texts and stored values come back line for line, each in its list, with
// a selection by value still working after the read.
TEST(PublishedControls, ComboItemsAndValuesTravelAsLines) {
  Application->Initialize();
  TDA_ComboBox Out(nullptr), In(nullptr);
  Out.SetStyle(csDropDownList);
  // Three item texts and three values that pair up by index.
  Out.Items()->SetText(u"Alfa\r\nBeta\r\nGama\r\n");
  Out.ItemValues()->SetText(u"1\r\n2\r\n3\r\n");
  StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.Items()->Text(), u"Alfa\r\nBeta\r\nGama\r\n");
  EXPECT_EQ(In.ItemValues()->Text(), u"1\r\n2\r\n3\r\n");
  // Looks up "2" in ItemValues at index 1 and selects item 1, "Beta"; this works only if both
  // lists came back in the same order.
  In.SetValue(u"2");
  EXPECT_EQ(In.ItemIndex(), 1);
  EXPECT_EQ(In.GetValue(), u"2");
  // Without values nothing of them is written.
  TDA_ComboBox Plain(nullptr);
  // An empty value list writes no ItemValues row; that row has a stored condition in the recorded
  // list.
  EXPECT_FALSE(StreamNames(StreamBytes(&Plain), u"ItemValues"));
}

// The grid's lists travel as their lines, its tree settings and image indexes as their parts,
// and its three fonts only while it keeps fonts of its own (a grid that follows its parent's
// font writes none of them).
TEST(PublishedControls, GridListsFontsAndTreeSettingsTravel) {
  Application->Initialize();
  TDA_Grid Out(nullptr), In(nullptr);
  Out.GridLinks()->SetText(u"NAZEV;WIDTH=20\r\nCASTKA\r\n");
  Out.EditLinks()->SetText(u"POZNAMKA\r\n");
  Out.TabStopLinks()->SetText(u"CASTKA\r\n");
  // Only Root and NodeSelected are set; RootSelected, left untouched, must come back as -1.
  Out.ImageIndexes()->Root = 3;
  Out.ImageIndexes()->NodeSelected = 7;
  Out.TreeOptions()->NodeIndent = 18;
  Out.TreeOptions()->TreeColumn = u"NAZEV";
  // Turned off before the fonts change, so the grid keeps fonts of its own.
  Out.SetParentFont(false);
  // Each of the three fonts gets a different attribute, so a font read into the wrong slot would
  // fail one of the checks.
  Out.OrderingFont()->SetStyle(TFontStyles{fsBold});
  Out.FixedFont()->SetColor(clNavy);
  Out.CurrentRowFont()->SetSize(12);
  const std::string Stream = StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.GridLinks()->Text(), u"NAZEV;WIDTH=20\r\nCASTKA\r\n");
  EXPECT_EQ(In.EditLinks()->Text(), u"POZNAMKA\r\n");
  EXPECT_EQ(In.TabStopLinks()->Text(), u"CASTKA\r\n");
  EXPECT_EQ(In.ImageIndexes()->Root, 3);
  EXPECT_EQ(In.ImageIndexes()->RootSelected, -1);
  EXPECT_EQ(In.ImageIndexes()->NodeSelected, 7);
  EXPECT_EQ(In.TreeOptions()->NodeIndent, 18);
  EXPECT_EQ(In.TreeOptions()->TreeColumn, u"NAZEV");
  EXPECT_TRUE(In.OrderingFont()->Style().Contains(fsBold));
  EXPECT_EQ(In.FixedFont()->Color(), clNavy);
  EXPECT_EQ(In.CurrentRowFont()->Size(), 12);

  // Following the parent's font, no grid font is written; the colours follow the colour scheme
  // until set, so a fresh grid writes neither.
  TDA_Grid Plain(nullptr);
  // A fresh grid follows its parent's font and the colour scheme, and holds empty lists.
  const std::string Fresh = StreamBytes(&Plain);
  for (const Char* Name : {u"CurrentRowFont", u"OrderingFont", u"FixedFont", u"CurrentRowColor",
                           u"OrderingColor", u"GridLinks", u"EditLinks", u"TabStopLinks"})
    EXPECT_FALSE(StreamNames(Fresh, Name)) << StringToUtf8(Name);
}

// Every stored grid loads, whatever the order its rows are read in: border rows beside a title
// row switched off, both read before the switch (a grid read so refused its border rows,
// "Fixed row count must be less than row count", and the form did not load).
TEST(PublishedControls, GridBorderRowsAndTitlesReadInAnyCombination) {
  Application->Initialize();
  struct TCase {
    Integer BorderRows;
    bool Titles;
  };
  // Border rows from 0 to 3, with the title row both off and on; 0 border rows without titles is
  // included as well.
  for (const TCase& C : {TCase{1, false}, TCase{2, false}, TCase{1, true}, TCase{3, true},
                         TCase{0, false}}) {
    SCOPED_TRACE(testing::Message() << C.BorderRows << " border rows, titles " << C.Titles);
    // On a form with a window, with more columns and taller rows than the grid shows: growing
    // the row count changes the scroll range, and with it the window's size, while the rows
    // are read.
    TForm Host(nullptr);
    TDA_Grid Out(nullptr), In(nullptr);
    for (TDA_Grid* G : {&Out, &In}) {
      G->SetParent(&Host);
      G->SetBounds(0, 0, 120, 60);
      // Both grids get a window before streaming, so reading the rows acts on a real window.
      G->HandleNeeded();
    }
    // 90-pixel rows in a grid 60 pixels high, and 30 fixed data columns in a grid 120 pixels wide,
    // so neither fits.
    Out.SetDefaultRowHeight(90);
    Out.SetFixedDataCols(30);
    Out.SetBorderRows(C.BorderRows);
    Out.SetIndicateTitles(C.Titles);
    Out.SetBorderCols(1);
    try {
      StreamRoundTrip(&Out, &In);
    } catch (const Exception& E) {
      ADD_FAILURE() << StringToUtf8(E.Message());
      // The checks are skipped because In holds a half-read grid.
      continue;
    }
    EXPECT_EQ(In.BorderRows(), C.BorderRows);
    EXPECT_EQ(In.IndicateTitles(), C.Titles);
    EXPECT_EQ(In.BorderCols(), 1);
    EXPECT_EQ(In.DefaultRowHeight(), 90);
    EXPECT_EQ(In.FixedDataCols(), 30);
    // Compared with Out rather than with fixed numbers, because both counts are derived from the
    // other settings.
    EXPECT_EQ(In.FixedRows(), Out.FixedRows());
    EXPECT_EQ(In.RowCount(), Out.RowCount());
  }
}

// The grid's BiDiMode is stored only when the grid has a mode of its own, ParentBiDiMode only
// when it is off; read back, a stored mode ends the following as setting it did.
TEST(PublishedControls, GridBiDiModeIsStoredOnlyWhenItsOwn) {
  Application->Initialize();
  struct TCase {
    const char* What;
    bool Own;
    TBiDiMode Mode;
  } Cases[] = {{"following the parent", false, bdLeftToRight},
               {"right to left of its own", true, bdRightToLeft},
               {"left to right of its own", true, bdLeftToRight}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Grid Out(nullptr), In(nullptr);
    // Only the own-mode cases set a mode; setting it also ends following the parent, which the
    // ParentBiDiMode check confirms.
    if (C.Own) Out.SetBiDiMode(C.Mode);
    const std::string Stream = StreamRoundTrip(&Out, &In);
    // BiDiMode and ParentBiDiMode are written together or not at all.
    EXPECT_EQ(StreamNames(Stream, u"BiDiMode"), C.Own);
    EXPECT_EQ(StreamNames(Stream, u"ParentBiDiMode"), C.Own);
    EXPECT_EQ(In.BiDiMode(), C.Mode);
    EXPECT_EQ(In.ParentBiDiMode(), !C.Own);
  }
  TDA_Grid G(nullptr);
  // A fresh grid reports the left-to-right mode as its text.
  EXPECT_EQ(GetPropText(&G, GetPropInfo(&G, u"BiDiMode")), u"bdLeftToRight");
  // Setting the mode through its text also ends following and switches the grid to right-to-left
  // alignment.
  SetPropText(&G, GetPropInfo(&G, u"BiDiMode"), u"bdRightToLeft");
  EXPECT_TRUE(G.UseRightToLeftAlignment());
  EXPECT_FALSE(G.ParentBiDiMode());
}

// The automatic label, its font and the label publish their settings: the rows in the order and
// with the stored tests forms rely on, and an edit's automatic label set away from every unit
// setting comes back whole from the stream, while a fresh one writes nothing of it.
namespace {
// The expected row lists of the automatic label and of its font. Every automatic-label row has a
// stored function and no default; the font rows have no default, and only Size has a stored
// function.
const TStoredForm LabelRows[] = {
    {"TDA_AutoLabel",
     R"(Kind:TDA_AutoLabelKind k2 stored()
Caption:String k4 stored()
Suffix:String k4 stored()
RelativePosition:Integer k0 stored()
Margin:Integer k0 stored()
Spacing:Integer k0 stored()
Model:TControl k6 stored()
Options:TDA_AutoLabelOptionsSet k5 stored()
Transparent:Boolean k0 stored()
Color:TColor k0 stored()
Font:TDA_FontShell k6 stored()
)",
     nullptr, nullptr},
    {"TDA_FontShell",
     R"(Charset:TFontCharset k0
Color:TColor k0
Height:Integer k0
Name:TFontName k4
Pitch:TFontPitch k2
Style:TFontStyles k5
Size:Integer k0 stored()
)",
     nullptr, nullptr},
};
}  // namespace

// The label stores its own settings, the framework label's and the usual look rows: each set away
// from its default comes back, and a fresh label writes none of them (nor an empty caption or
// suffix).
TEST(PublishedControls, LabelSettingsTravelThroughTheComponentStream) {
  Application->Initialize();
  // Covers the label's own switches, texts including a non-ASCII caption and a ":" suffix, and the
  // usual look rows, each away from its default.
  const TSetting Settings[] = {{u"UseZOZLabel", u"0"},
                               {u"UseZOZBold", u"0"},
                               {u"Alignment", u"taRightJustify"},
                               {u"AutoSize", u"0"},
                               {u"Caption", u"Název"},
                               {u"CharCase", u"ccUpperCase"},
                               {u"DotLeader", u"1"},
                               {u"Layout", u"tlCenter"},
                               {u"ShowAccelChar", u"0"},
                               {u"ShowHint", u"1"},
                               {u"ParentShowHint", u"0"},
                               {u"Suffix", u":"},
                               {u"SuffixBeforeDots", u"1"},
                               {u"Transparent", u"1"},
                               {u"WordWrap", u"1"},
                               {u"BiDiMode", u"bdRightToLeft"},
                               {u"ParentBiDiMode", u"0"},
                               {u"Color", u"65535"},
                               {u"ParentColor", u"0"},
                               {u"Enabled", u"0"},
                               {u"ParentFont", u"0"},
                               {u"Visible", u"0"}};
  TDA_Label Fresh(nullptr), Out(nullptr), In(nullptr);
  const std::string Empty = StreamBytes(&Fresh);
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    const TPropInfo* P = GetPropInfo(&Out, S.Name);
    ASSERT_NE(P, nullptr);
    // Unlike the control test there is no exemption for text rows here: even Caption and Suffix
    // must be absent from a fresh label's stream.
    EXPECT_FALSE(StreamNames(Empty, S.Name));
    SetPropText(&Out, P, S.Value);
  }
  // FocusControl and PopupMenu are references, so the test only checks that they are published and
  // does not set them.
  EXPECT_NE(GetPropInfo(&Out, u"FocusControl"), nullptr);
  EXPECT_NE(GetPropInfo(&Out, u"PopupMenu"), nullptr);
  const std::string Stream = StreamRoundTrip(&Out, &In);
  for (const TSetting& S : Settings) {
    SCOPED_TRACE(StringToUtf8(S.Name));
    EXPECT_EQ(GetPropText(&In, GetPropInfo(&In, S.Name)), String(S.Value));
    EXPECT_TRUE(StreamNames(Stream, S.Name));
  }
}

TEST(PublishedControls, AutomaticLabelSettingsTravelWithTheirControl) {
  Application->Initialize();
  // Taken from the class, with no instance built.
  EXPECT_EQ(RowList(TDA_AutoLabel::StaticClass()), LabelRows[0].Rows);
  EXPECT_EQ(RowList(TDA_FontShell::StaticClass()), LabelRows[1].Rows);
  for (const Char* Name : {u"UseZOZLabel", u"UseZOZBold"}) {
    const TPropInfo* P = GetPropInfo(TDA_Label::StaticClass(), Name);
    ASSERT_NE(P, nullptr) << StringToUtf8(Name);
    // Both switches must read exactly, for example "UseZOZLabel:Boolean k0 =1": a default of true
    // and no stored function.
    EXPECT_EQ(RowText(*P), StringToUtf8(Name) + ":Boolean k0 =1");
  }

  TDA_Edit Fresh(nullptr);
  const std::string Empty = StreamBytes(&Fresh);
  // An edit whose automatic label is untouched writes none of these automatic-label row names.
  for (const Char* Name : {u"Kind", u"Caption", u"Margin", u"Spacing", u"Options", u"Font"})
    EXPECT_FALSE(StreamNames(Empty, Name)) << StringToUtf8(Name);

  TDA_Edit Out(nullptr), In(nullptr);
  TDA_AutoLabel* A = Out.AutoLabel();
  // Every automatic-label setting, including three font attributes, is moved away from its unit
  // value.
  A->SetKind(albTop);
  A->SetCaption(u"Jméno");
  A->SetSuffix(u":");
  A->SetRelativePosition(5);
  A->SetMargin(7);
  A->SetSpacing(9);
  A->SetOptions({albBoldIfRequired, albTrimX});
  A->SetTransparent(false);
  A->SetColor(clYellow);
  A->Font()->SetColor(clRed);
  A->Font()->SetStyle({fsBold});
  // The font is given by height; the check on the stream shows Size is not written next to it.
  A->Font()->SetHeight(-15);
  const std::string Stream = StreamRoundTrip(&Out, &In);
  EXPECT_FALSE(StreamNames(Stream, u"Size"));
  const TDA_AutoLabel* B = In.AutoLabel();
  EXPECT_EQ(B->Kind(), albTop);
  EXPECT_EQ(B->Caption(), u"Jméno");
  EXPECT_EQ(B->Suffix(), u":");
  EXPECT_EQ(B->RelativePosition(), 5);
  EXPECT_EQ(B->Margin(), 7);
  EXPECT_EQ(B->Spacing(), 9);
  EXPECT_TRUE(B->Options() == (TDA_AutoLabelOptionsSet{albBoldIfRequired, albTrimX}));
  EXPECT_FALSE(B->Transparent());
  EXPECT_EQ(B->Color(), clYellow);
  EXPECT_EQ(B->Font()->Color(), clRed);
  EXPECT_TRUE(B->Font()->Style() == TFontStyles{fsBold});
  EXPECT_EQ(B->Font()->Height(), -15);

  // The label a form holds keeps its two switches.
  TDA_Label LOut(nullptr), LIn(nullptr);
  // A fresh label leaves its switch out of the stream.
  EXPECT_FALSE(StreamNames(StreamBytes(&LOut), u"UseZOZLabel"));
  LOut.SetUseZOZLabel(false);
  LOut.SetUseZOZBold(false);
  // Both switches are turned off before the round trip, and both must read back off.
  StreamRoundTrip(&LOut, &LIn);
  EXPECT_FALSE(LIn.UseZOZLabel());
  EXPECT_FALSE(LIn.UseZOZBold());
}

// The owner-draw styles are stored by name, and the box's rows are then the program's: every
// shown row drawn through OnDrawItem, each row as high as OnMeasureItem makes it in the
// variable style; the drop-down style stays drawn by the box.
TEST(PublishedControls, ComboOwnerDrawStylesTravelAndDrawTheirRows) {
  Application->Initialize();
  struct Case {
    TComboBoxStyle Style;
    const Char* Text;
    Integer Draws, Measures;
  };
  // Three items in every case: each fixed or variable owner-drawn row is drawn once, only the
  // variable style measures, and the drop-down style uses neither handler.
  const Case Cases[] = {{csOwnerDrawFixed, u"csOwnerDrawFixed", 3, 0},
                        {csOwnerDrawVariable, u"csOwnerDrawVariable", 3, 3},
                        {csDropDown, u"csDropDown", 0, 0}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(StringToUtf8(K.Text));
    TForm Form(nullptr);
    // Both boxes are owned by the form; Out is never parented, since only its stream is needed.
    auto* Out = new TDA_ComboBox(&Form);
    Out->SetStyle(K.Style);
    auto* In = new TDA_ComboBox(&Form);
    StreamRoundTrip(Out, In);
    EXPECT_EQ(GetPropText(In, GetPropInfo(In, u"Style")), String(K.Text));
    EXPECT_EQ(In->Style(), K.Style);
    // In gets its parent, bounds and items only after the read, so the read style governs the rows
    // built later.
    In->SetParent(&Form);
    In->SetBounds(10, 10, 150, 21);
    In->Items()->SetText(u"Alfa\r\nBeta\r\nGama\r\n");
    std::vector<TRect> Rows;
    Integer Measures = 0;
    In->SetOnDrawItem([&](TWinControl*, Integer, TRect Rect, TOwnerDrawState State) {
      // The edit part of the box also reaches the handler; it is filtered out so that only list
      // rows are counted.
      if (!State.Contains(odComboBoxEdit)) Rows.push_back(Rect);
    });
    In->SetOnMeasureItem([&](TWinControl*, Integer Index, Integer& Height) {
      ++Measures;
      // The measured heights grow with the index: 20, 21 and 22 for the three items.
      Height = 20 + Index;
    });
    Form.Show();
    In->SetFocus();
    In->SetDroppedDown(true);
    ASSERT_TRUE(In->DroppedDown());
    // Draws from the drop-down itself are discarded; Measures is not reset, so measurements taken
    // while dropping down still count.
    Rows.clear();
    In->ListBox()->Invalidate();
    // Forces the invalidated list to paint now, so the rows are drawn before the counts are
    // checked.
    In->ListWindow()->FlushPaint();
    EXPECT_EQ(static_cast<Integer>(Rows.size()), K.Draws);
    EXPECT_EQ(Measures, K.Measures);
    for (size_t I = 0; I < Rows.size(); ++I)
      EXPECT_EQ(Rows[I].Height(),
                K.Style == csOwnerDrawVariable ? 20 + static_cast<Integer>(I) : In->ItemHeight());
    In->SetDroppedDown(false);
  }
}
