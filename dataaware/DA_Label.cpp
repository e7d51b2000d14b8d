/*
 * Gives data-aware controls their captions. Helper routines find the column behind a control, turn
 * a field name into display text and decide whether a column counts as mandatory (edit or insert
 * state, required, no default). TDA_Label takes its caption from its focus control's column, bolds
 * it when the column is mandatory, and keeps the list of automatic labels that copy it.
 * TDA_AutoLabel, held by an edit or grid, creates a TDA_Label for its owner control, places it
 * beside or above the control from its kind, position, margin and spacing, and copies the look of
 * an optional model label. The two point at each other: the automatic label's FLabel and the
 * label's FAutoLabel, and each copier sits in the model label's FModelRefs, so each side's
 * destructor clears the other's pointers.
 */
#include "DA_Label.h"

#include <algorithm>
#include <cstdlib>

#include "DA_ControlInterface.h"
#include "DA_BDataset.h"
#include "DA_BindingCursor.h"
#include "DA_Dataset.h"
#include "DA_Edit.h"
#include "DA_FieldDataLink.h"
#include "DA_Parse.h"
#include "DA_PublishedRows.h"
#include "DA_Statement.h"

// The window layer draws at one fixed logical resolution; that is the screen's answer here.
Integer DefPixelsPerInch = ScreenPixelsPerInch;

// Font shells created after this call take the new value for their Size and Height conversion;
// shells made earlier keep the resolution they were made with.
void InitPixelsPerInch() { DefPixelsPerInch = ScreenPixelsPerInch; }

namespace {

// Left kinds put the label beside the control and the top kinds put it above or below; MakeLabel's
// align-to-model step uses these to choose between stacked and side-by-side controls.
bool IsLeftKind(TDA_AutoLabelKind K) { return K == albLeft || K == albLeftCenter; }
bool IsTopKind(TDA_AutoLabelKind K) { return K == albTop || K == albTopCenter; }

// A null component counts as not designing.
bool Designing(const TComponent* C) { return C && C->ComponentState().Contains(csDesigning); }

// The dataset a column shows: a buffered dataset's current row belongs to its binding cursor,
// whose state is not the dataset's.
TDA_Dataset* DatasetOf(TDA_Column* C) {
  // Null when the column's statement is not a TDA_Dataset; IsDAColumnMandatory then answers false.
  auto* D = dynamic_cast<TDA_Dataset*>(C->Statement());
  if (auto* B = dynamic_cast<TDA_BindingCursor*>(D); B && B->BDataset()) return B->BDataset();
  return D;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Routines

String DAFieldNameToDisplay(const String& AFieldName) {
  // When P is the dot's 1-based position, substr(P) starts just past it: in "T.NAME" P is 2 and R
  // is "NAME". With no dot found, the whole name is kept.
  const Integer P = getLitSafePos(u'.', AFieldName, 1, true, false);
  String R = P > 0 ? AFieldName.substr(static_cast<size_t>(P)) : AFieldName;
  // An empty rest is returned as it is, without the space pass.
  if (!R.empty()) R = stLitCriteria(R, u' ', true);
  return R;
}

// Looks up an attribute text by the column's full field name, first in the column list and then in
// the connection list. From the connection list it falls back to the domain name and then the SQL
// type, each only when the connection's field entry types include it. A null column gives an empty
// text.
String GetColAttrTxt(TDA_Column* ACol, TDA_StringList* AColStrings, TDA_StringList* AConStrings) {
  if (!ACol) return String();
  const String Full = ACol->FullFieldName();
  String R = AColStrings ? AColStrings->GetLinkValue(Full) : String();
  // A found column entry wins; a missing or empty connection list leaves the column list's answer,
  // empty or not, as final.
  if (!R.empty() || !AConStrings || AConStrings->Count() == 0) return R;
  R = AConStrings->GetLinkValue(Full);
  auto* St = dynamic_cast<TDA_Statement*>(ACol->Statement());
  TDA_Connection* Con = St ? St->DA_Connection() : nullptr;
  if (!Con) return R;
  if (R.empty() && Con->FieldEntryTypes().Contains(fetDomainName))
    R = AConStrings->GetLinkValue(ACol->DomainName());
  if (R.empty() && Con->FieldEntryTypes().Contains(fetSQLType))
    R = AConStrings->GetLinkValue(ACol->GetSQLTypeSource(true));
  return R;
}

// Mandatory means the dataset is in edit or insert state, the column is required and writable, and
// it has no default value. With IgnoreZero a default of "0" counts as no default, except on
// boolean columns: a required integer column with default "0" gives true, a boolean one gives
// false.
bool IsDAColumnMandatory(TDA_Column* ACol, bool IgnoreZero) {
  if (!ACol) return false;
  TDA_Dataset* D = DatasetOf(ACol);
  if (!D || (D->State() != dssEdit && D->State() != dssInsert)) return false;
  if (!ACol->Required() || ACol->ReadOnly()) return false;
  TDA_Connection* Con = D->DA_Connection();
  const String Default = GetColAttrTxt(
      ACol, D->DefaultValues(), Con ? Con->ColumnSetting(TDA_Connection::csDefaultValues) : nullptr);
  if (Default.empty()) return true;
  return IgnoreZero && Default == u"0" && !ACol->IsBoolean();
}

TDA_Column* GetDAControlColumn(TControl* AControl, String& FldName) {
  if (!AControl) return nullptr;
  // The control's answer to CM_GETDATALINK is read as an object pointer. A field data link gives
  // both the name and the field, and the field may be null while the name is set, which DoGetLabel
  // then shows as text.
  auto* Answer = reinterpret_cast<TObject*>(AControl->Perform(CM_GETDATALINK));
  if (auto* L = dynamic_cast<TDA_FieldDataLink*>(Answer)) {
    FldName = L->FieldName();
    return L->Field();
  }
  TDA_Column* Column = nullptr;
  // Controls without such a link go to the DA_ControlColumnFinder hook when one is installed.
  if (DA_ControlColumnFinder && DA_ControlColumnFinder(AControl, FldName, Column)) return Column;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TDA_FontShell

// What a form stores of the automatic label's font; the whole description once it differs from
// the framework's default font (the automatic label's stored test), Size never (Height holds it).
MORVELT_PUBLISHED(
    TDA_FontShell,
    Published<&TDA_FontShell::Charset, &TDA_FontShell::SetCharset>(u"Charset", u"TFontCharset"),
    Published<&TDA_FontShell::Color, &TDA_FontShell::SetColor>(u"Color", u"TColor"),
    Published<&TDA_FontShell::Height, &TDA_FontShell::SetHeight>(u"Height", u"Integer"),
    Published<&TDA_FontShell::Name, &TDA_FontShell::SetName>(u"Name", u"TFontName"),
    Published<&TDA_FontShell::Pitch, &TDA_FontShell::SetPitch>(u"Pitch", u"TFontPitch"),
    Published<&TDA_FontShell::Style, &TDA_FontShell::SetStyle>(u"Style", u"TFontStyles"),
    Published<&TDA_FontShell::Size, &TDA_FontShell::SetSize>(u"Size", u"Integer")
        .Stored<&TDA_FontShell::IsSizeStored>())

TDA_FontShell::TDA_FontShell() {
  // Height, pitch, style and name go through the setters, so each change fires Changed; the
  // resolution comes first because Size reads it.
  FPixelsPerInch = DefPixelsPerInch;
  TFont Default;
  SetHeight(Default.Height());
  SetPitch(Default.Pitch());
  SetStyle(Default.Style());
  SetName(Default.Name());
}

void TDA_FontShell::SetCharset(Byte Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TDA_FontShell::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TDA_FontShell::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TDA_FontShell::SetName(const String& Value) {
  // An empty name is ignored, so the shell keeps a usable font name.
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

void TDA_FontShell::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TDA_FontShell::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

// A negative height is the character height in pixels: Height -16 at 96 pixels per inch gives
// -MulDiv(-16, 72, 96) = 12 points.
Integer TDA_FontShell::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

void TDA_FontShell::SetSize(Integer Value) {
  if (Value == Size()) return;
  // The inverse of Size: 12 points at 96 pixels per inch store Height -16. A value whose current
  // Size already matches returns early and leaves the height untouched.
  FHeight = -MulDiv(Value, FPixelsPerInch, 72);
  Changed();
}

// Another shell copies every field, its resolution too; a TFont gives everything but the character
// set; any other source copies nothing.
void TDA_FontShell::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TDA_FontShell*>(Source)) {
    FCharset = S->FCharset;
    FColor = S->FColor;
    FHeight = S->FHeight;
    FName = S->FName;
    FPitch = S->FPitch;
    FStyle = S->FStyle;
    FPixelsPerInch = S->FPixelsPerInch;
  } else if (auto* F = dynamic_cast<TFont*>(Source)) {
    // The window layer's fonts carry no character set: the shell keeps its own.
    FColor = F->Color();
    FHeight = F->Height();
    FName = F->Name();
    FPitch = F->Pitch();
    FStyle = F->Style();
    FPixelsPerInch = F->PixelsPerInch();
  }
  // Reached on every source, so the change event fires even when nothing was copied.
  Changed();
}

// The target gets colour, height, name, pitch and style; character set and resolution stay the
// font's own, and a target that is not a TFont is left alone.
void TDA_FontShell::AssignTo(TPersistent* Dest) {
  auto* F = dynamic_cast<TFont*>(Dest);
  if (!F) return;
  F->SetColor(FColor);
  F->SetHeight(FHeight);
  F->SetName(FName);
  F->SetPitch(FPitch);
  F->SetStyle(FStyle);
}

// Compares against a freshly made TFont, so the answer follows the framework's default font at the
// time of the call.
bool TDA_FontShell::DiffersFromDefault() const {
  const TFont D;
  return FCharset != 1 || FColor != clWindowText || FHeight != D.Height() || FName != D.Name() ||
         FPitch != D.Pitch() || FStyle != D.Style();
}

// ---------------------------------------------------------------------------------------------
// TDA_Label

// What a form stores of a label: its two switches, then the label's own settings and the
// framework label's (each through the setter that announces the change to the labels copying
// it; the focus control and the menu are references), then the layer's look rows
// (DA_PublishedRows.h) and its placement rows (Align, Anchors, Constraints). A caption taken from the column is shown, not stored: only one set here.
MORVELT_PUBLISHED_SPLICED(
    TDA_Label,
    Published<&TDA_Label::UseZOZLabel, &TDA_Label::SetUseZOZLabel>(u"UseZOZLabel", u"Boolean")
        .Default(true),
    Published<&TDA_Label::UseZOZBold, &TDA_Label::SetUseZOZBold>(u"UseZOZBold", u"Boolean")
        .Default(true),
    Published<&TDA_Label::Alignment, &TDA_Label::SetAlignment>(u"Alignment", u"TAlignment")
        .Default(taLeftJustify),
    Published<&TDA_Label::AutoSize, &TDA_Label::SetAutoSize>(u"AutoSize", u"Boolean")
        .Default(true),
    Published<&TDA_Label::Caption, &TDA_Label::SetCaption>(u"Caption", u"TCaption")
        .Stored<&TDA_Label::HasCaption>(),
    Published<&TDA_Label::CharCase, &TDA_Label::SetCharCase>(u"CharCase", u"TDA_CharCase")
        .Default(ccNormal),
    Published<&TDA_Label::DotLeader, &TDA_Label::SetDotLeader>(u"DotLeader", u"Boolean")
        .Default(false),
    Published<&TDA_Label::FocusControl, &TDA_Label::SetFocusControl>(u"FocusControl",
                                                                     u"TWinControl"),
    Published<&TDA_Label::Layout, &TDA_Label::SetLayout>(u"Layout", u"TTextLayout")
        .Default(tlTop),
    Published<&TDA_Label::PopupMenu, &TDA_Label::SetPopupMenu>(u"PopupMenu", u"TPopupMenu"),
    Published<&TDA_Label::ShowAccelChar, &TDA_Label::SetShowAccelChar>(u"ShowAccelChar",
                                                                       u"Boolean")
        .Default(true),
    Published<&TDA_Label::ShowHint, &TDA_Label::SetShowHint>(u"ShowHint", u"Boolean")
        .Stored<&TDA_Label::IsShowHintStored>(),
    Published<&TDA_Label::ParentShowHint, &TDA_Label::SetParentShowHint>(u"ParentShowHint",
                                                                         u"Boolean")
        .Default(true),
    Published<&TDA_Label::Suffix, &TDA_Label::SetSuffix>(u"Suffix", u"String")
        .Stored<&TDA_Label::HasSuffix>(),
    Published<&TDA_Label::SuffixBeforeDots, &TDA_Label::SetSuffixBeforeDots>(u"SuffixBeforeDots",
                                                                             u"Boolean")
        .Default(false),
    Published<&TDA_Label::Transparent, &TDA_Label::SetTransparent>(u"Transparent", u"Boolean")
        .Default(false),
    Published<&TDA_Label::WordWrap, &TDA_Label::SetWordWrap>(u"WordWrap", u"Boolean")
        .Default(false),
    DA_LookRows<true>(), ControlPlacementRows())

TDA_Label::TDA_Label(TComponent* AOwner) : TDA_CustomLabel(AOwner) {}

// Each entry is popped before SetModel runs, since SetModel(nullptr) calls RemoveModelRef on this
// label; only copiers whose model label is still this one are detached.
TDA_Label::~TDA_Label() {
  // The automatic labels that copy this label lose their model.
  while (!FModelRefs.empty()) {
    TDA_AutoLabel* A = FModelRefs.back();
    FModelRefs.pop_back();
    if (A->GetModelLabel(false) == this) A->SetModel(nullptr);
  }
  // The owning automatic label's pointer is cleared only when it still points at this label.
  if (FAutoLabel && FAutoLabel->FLabel == this) FAutoLabel->FLabel = nullptr;
}

// The model receives free notifications for this label in TDA_AutoLabel::SetModel; comparing
// pointers reads nothing of the component being freed.
void TDA_Label::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_CustomLabel::Notification(AComponent, Operation);
  // The model is being freed: only the pointer is compared.
  if (FAutoLabel && Operation == opRemove && AComponent == FAutoLabel->FModel)
    FAutoLabel->FModel = nullptr;
}

// DoModelPropertyChange skips while loading, so the copiers are told once the stored settings are
// all read.
void TDA_Label::Loaded() {
  TDA_CustomLabel::Loaded();
  DoModelPropertyChange();
}

void TDA_Label::SetUseZOZLabel(bool Value) {
  if (Value == FUseZOZLabel) return;
  FUseZOZLabel = Value;
  PropReset();
}

void TDA_Label::SetUseZOZBold(bool Value) {
  if (Value == FUseZOZBold) return;
  FUseZOZBold = Value;
  PropReset();
}

void TDA_Label::DoModelPropertyChange() {
  const TComponentState S = ComponentState();
  if (S.Contains(csLoading) || S.Contains(csDestroying)) return;
  // A copy: a re-made label may change the list.
  const std::vector<TDA_AutoLabel*> Refs = FModelRefs;
  // A copier that an earlier ModelChanged took out of the list is skipped.
  for (TDA_AutoLabel* A : Refs)
    if (std::find(FModelRefs.begin(), FModelRefs.end(), A) != FModelRefs.end()) A->ModelChanged();
}

// A label owned by an automatic label hands its font back to the owner's shell; FWatchLabelFont is
// off while MakeLabel assigns the font itself, so that assignment does not come back here.
void TDA_Label::CMFontChanged(TCMFontChanged& Message) {
  TDA_CustomLabel::CMFontChanged(Message);
  if (FAutoLabel && FAutoLabel->FWatchLabelFont) FAutoLabel->OnLabelFontChange(this);
}

// Once true, it stays true only while the focus control still yields a column; MakeLabel uses it
// to skip the layout when flicker prevention is on.
bool TDA_Label::CheckCaptionInitialised() {
  if (FCaptionInitialised && FocusControl()) {
    String Name;
    FCaptionInitialised = GetDAControlColumn(FocusControl(), Name) != nullptr;
  }
  return FCaptionInitialised;
}

// MakeLabel reads the result through CaptionChanged to decide whether to redraw.
void TDA_Label::CheckCaptionChanged(const String& CurCaption) {
  FCaptionChanged = CurCaption != FLastCaption;
  FLastCaption = CurCaption;
}

// A copier is listed once, however often it registers.
void TDA_Label::AddModelRef(TDA_AutoLabel* AutoLabel) {
  if (std::find(FModelRefs.begin(), FModelRefs.end(), AutoLabel) == FModelRefs.end())
    FModelRefs.push_back(AutoLabel);
}

// The list's storage is released when the last copier leaves.
void TDA_Label::RemoveModelRef(TDA_AutoLabel* AutoLabel) {
  FModelRefs.erase(std::remove(FModelRefs.begin(), FModelRefs.end(), AutoLabel), FModelRefs.end());
  if (FModelRefs.empty()) FModelRefs.shrink_to_fit();
}

// With UseZOZLabel and a focus control, the caption comes from the control's column, or from the
// bare name when no column is found; otherwise the framework caption stands. The bold style for a
// mandatory column applies on both paths.
void TDA_Label::DoGetLabel(String& AText, TFont* AFont) {
  TWinControl* FC = FocusControl();
  auto Bold = [&](TDA_Column* Column) {
    if (FUseZOZBold && IsDAColumnMandatory(Column, DA_AutoLabel_IgnoreZeroDefault))
      AFont->SetStyle(AFont->Style() + TFontStyles{fsBold});
  };
  if (FUseZOZLabel && FC) {
    String Name;
    TDA_Column* Column = GetDAControlColumn(FC, Name);
    if (Column) {
      // Bold reads the link's own column, taken before a grid's display column replaces it.
      Bold(Column);
      if (auto* G = dynamic_cast<IDA_GridWinControl*>(FC))
        if (TDA_Column* D = G->DAG_DisplayColumn()) Column = D;
      AText = Column->GetDisplayLabel();
      if (AText.empty()) {
        AText = DAFieldNameToDisplay(Column->FieldName());
      } else if (!AutoSize() && Canvas()->TextWidth(AText) > Width()) {
        // Too wide for a fixed label: the shorter grid name, when there is one.
        const String Short = Column->GetGridDisplayName();
        if (!Short.empty()) AText = Short;
      }
      // Marks the caption as backed by a column, which CheckCaptionInitialised later checks again.
      FCaptionInitialised = true;
    } else {
      FCaptionInitialised = false;
      AText = DAFieldNameToDisplay(Name);
    }
    // At design time a control with no usable name still shows something: its component name in
    // brackets.
    if (AText.empty() && Designing(this)) AText = u"(" + FC->Name() + u")";
    TDA_CustomLabel::DoGetLabel(AText, AFont);
  } else {
    if (FC) {
      String Name;
      if (TDA_Column* Column = GetDAControlColumn(FC, Name)) Bold(Column);
    }
    TDA_CustomLabel::DoGetLabel(AText, AFont);
    FCaptionInitialised = true;
  }
  // Records the text after the base class has handled it, so the change test sees what is shown.
  CheckCaptionChanged(AText);
}

// ---------------------------------------------------------------------------------------------
// TDA_AutoLabel

// What a form stores of an automatic label: each setting only where it differs from the unit
// setting that a new automatic label takes, the caption when set, the model when there is one,
// the font when it differs from the framework's default font.
MORVELT_PUBLISHED(
    TDA_AutoLabel,
    Published<&TDA_AutoLabel::Kind, &TDA_AutoLabel::SetKind>(u"Kind", u"TDA_AutoLabelKind")
        .Stored<&TDA_AutoLabel::IsKindStored>(),
    Published<&TDA_AutoLabel::Caption, &TDA_AutoLabel::SetCaption>(u"Caption", u"String")
        .Stored<&TDA_AutoLabel::IsCaptionStored>(),
    Published<&TDA_AutoLabel::Suffix, &TDA_AutoLabel::SetSuffix>(u"Suffix", u"String")
        .Stored<&TDA_AutoLabel::IsSuffixStored>(),
    Published<&TDA_AutoLabel::RelativePosition, &TDA_AutoLabel::SetRelativePosition>(
        u"RelativePosition", u"Integer")
        .Stored<&TDA_AutoLabel::IsPositionStored>(),
    Published<&TDA_AutoLabel::Margin, &TDA_AutoLabel::SetMargin>(u"Margin", u"Integer")
        .Stored<&TDA_AutoLabel::IsMarginStored>(),
    Published<&TDA_AutoLabel::Spacing, &TDA_AutoLabel::SetSpacing>(u"Spacing", u"Integer")
        .Stored<&TDA_AutoLabel::IsSpacingStored>(),
    Published<&TDA_AutoLabel::Model, &TDA_AutoLabel::SetModel>(u"Model", u"TControl")
        .Stored<&TDA_AutoLabel::IsModelStored>(),
    Published<&TDA_AutoLabel::Options, &TDA_AutoLabel::SetOptions>(u"Options",
                                                                   u"TDA_AutoLabelOptionsSet")
        .Stored<&TDA_AutoLabel::IsOptionsStored>(),
    Published<&TDA_AutoLabel::Transparent, &TDA_AutoLabel::SetTransparent>(u"Transparent",
                                                                           u"Boolean")
        .Stored<&TDA_AutoLabel::IsTransparentStored>(),
    Published<&TDA_AutoLabel::Color, &TDA_AutoLabel::SetColor>(u"Color", u"TColor")
        .Stored<&TDA_AutoLabel::IsColorStored>(),
    Published<&TDA_AutoLabel::Font, &TDA_AutoLabel::SetFont>(u"Font", u"TDA_FontShell")
        .Stored<&TDA_AutoLabel::IsFontStored>())

TDA_AutoLabel::TDA_AutoLabel(TWinControl* AOwner)
    : FKind(DA_AutoLabel_DefaultKind),
      FSuffix(DA_AutoLabel_DefaultSuffix),
      FRelativePosition(DA_AutoLabel_DefaultPosition),
      FMargin(DA_AutoLabel_DefaultMargin),
      FSpacing(DA_AutoLabel_DefaultSpacing),
      FOptions(DA_AutoLabel_DefaultOptions),
      FTransparent(DA_AutoLabel_DefaultTransparent),
      FColor(DA_AutoLabel_DefaultColor),
      FFont(std::make_unique<TDA_FontShell>()),
      FOwner(AOwner) {
  // Every change to the font shell rebuilds the label through OnFontChange.
  FFont->SetOnChange([this](TObject* Sender) { OnFontChange(Sender); });
  // Kind albNone makes no label here; a later MakeLabel or model registration creates it.
  if (FKind != albNone) CreateLabel();
}

TDA_AutoLabel::~TDA_AutoLabel() {
  // Detaches from the model's copier list or its free notification before the label goes.
  SetModel(nullptr);
  if (FLabel) {
    // Stops the label's font changes during teardown from reaching the shell.
    FWatchLabelFont = false;
    FLabel->SetParent(nullptr);
    // Kept set while the label goes: its destructor asks this object for it.
    delete FLabel;
    FLabel = nullptr;
  }
  // Taken off before the shell is freed with this object.
  FFont->SetOnChange(nullptr);
}

bool TDA_AutoLabel::OwnerDesigning() const { return Designing(FOwner); }

// Rebuilds only when a label exists or the owner is being designed, so a setting change does not
// create a label at run time.
void TDA_AutoLabel::Remake() {
  if (FLabel || OwnerDesigning()) MakeLabel(false);
}

// Always rebuilds: a new kind may hide or destroy the label or move it to the other side.
void TDA_AutoLabel::SetKind(TDA_AutoLabelKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  MakeLabel(false);
}

void TDA_AutoLabel::SetCaption(const String& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Remake();
}

void TDA_AutoLabel::SetSuffix(const String& Value) {
  if (Value == FSuffix) return;
  FSuffix = Value;
  Remake();
}

void TDA_AutoLabel::SetRelativePosition(Integer Value) {
  if (Value == FRelativePosition) return;
  FRelativePosition = Value;
  Remake();
}

void TDA_AutoLabel::SetMargin(Integer Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  Remake();
}

void TDA_AutoLabel::SetSpacing(Integer Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Remake();
}

void TDA_AutoLabel::SetOptions(TDA_AutoLabelOptionsSet Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Remake();
}

void TDA_AutoLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Remake();
}

void TDA_AutoLabel::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Remake();
}

// The shell's change event then rebuilds the label.
void TDA_AutoLabel::SetFont(TPersistent* Value) { FFont->Assign(Value); }

// Each setting goes through its setter, so each one that differs may rebuild the label once; a
// source that is not an automatic label, or this object itself, changes nothing.
void TDA_AutoLabel::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDA_AutoLabel*>(Source);
  if (!S || S == this) return;
  SetKind(S->Kind());
  SetCaption(S->Caption());
  SetSuffix(S->Suffix());
  SetRelativePosition(S->RelativePosition());
  SetMargin(S->Margin());
  SetSpacing(S->Spacing());
  SetModel(S->Model());
  SetOptions(S->Options());
  SetTransparent(S->Transparent());
  SetColor(S->Color());
  SetFont(S->Font());
}

void TDA_AutoLabel::OnFontChange(TObject*) {
  FFontChanged = true;
  MakeLabel(false);
}

void TDA_AutoLabel::OnLabelFontChange(TObject*) {
  if (!FLabel) return;
  {
    // The shell's handler is taken off during the copy, so the copy does not rebuild through
    // OnFontChange as well; one rebuild follows below.
    TNotifyEvent Saved = FFont->OnChange();
    FFont->SetOnChange(nullptr);
    FFont->Assign(FLabel->Font());
    FFont->SetOnChange(Saved);
  }
  FFontChanged = true;
  MakeLabel(false);
}

// A plain or data-aware label is its own model label; an edit or grid gives its automatic label's
// label, made on request when MakeIt is set; any other control gives null.
TCustomLabel* TDA_AutoLabel::GetModelLabel(bool MakeIt) {
  if (!FModel) return nullptr;
  if (auto* L = dynamic_cast<TLabel*>(FModel)) return L;
  if (auto* L = dynamic_cast<TDA_CustomLabel*>(FModel)) return L;
  TDA_AutoLabel* A = nullptr;
  if (auto* E = dynamic_cast<TDA_CustomEdit*>(FModel))
    A = E->AutoLabel();
  else if (auto* G = dynamic_cast<IDA_GridWinControl*>(FModel))
    A = G->DAG_GetAutoLabel();
  if (!A) return nullptr;
  if (!A->FLabel && MakeIt) A->CreateLabel();
  return A->FLabel;
}

void TDA_AutoLabel::SetModel(TControl* M) {
  // No cycles: a label others copy copies nothing, and nothing copies itself.
  if (M && ((FLabel && FLabel->ModelRefCount() > 0) || M == FLabel || M == FOwner)) return;
  if (M == FModel) return;
  // Read while FModel still names the old model: a TDA_Label model has this object in its copier
  // list, any other one sends free notifications to FLabel.
  TCustomLabel* Old = GetModelLabel(false);
  if (auto* OL = dynamic_cast<TDA_Label*>(Old))
    OL->RemoveModelRef(this);
  else if (FModel && FLabel)
    FModel->RemoveFreeNotification(FLabel);
  FModel = M;
  // Passing true may create the model's label so this object can register with it.
  TCustomLabel* New = GetModelLabel(true);
  if (auto* NL = dynamic_cast<TDA_Label*>(New)) {
    NL->AddModelRef(this);
  } else if (M) {
    // The label hears of the model's release and clears Model then.
    CreateLabel();
    M->FreeNotification(FLabel);
  }
  Remake();
}

// The label is made with the owner control as its owner. AutoSize is off because MakeLabel sets
// its bounds; the change flags start clear for the first layout.
void TDA_AutoLabel::CreateLabel() {
  if (FLabel) return;
  FLabel = new TDA_Label(FOwner);
  FLabel->FAutoLabel = this;
  FFontChanged = false;
  FDimsChanged = false;
  FLabel->SetColor(FColor);
  FFont->AssignTo(FLabel->Font());
  FWatchLabelFont = true;
  FLabel->SetAutoSize(false);
  if (FKind == albNone) FLabel->SetVisible(false);
}

// The label is only hidden, not deleted, while another automatic label copies it or a model that
// is not a TDA_Label sends its free notifications to it.
void TDA_AutoLabel::DestroyLabel() {
  if (!FLabel) return;
  TCustomLabel* M = GetModelLabel(false);
  if (FKind != albNone || (M && !dynamic_cast<TDA_Label*>(M)) || FLabel->ModelRefCount() > 0) {
    FLabel->SetVisible(false);
    return;
  }
  FWatchLabelFont = false;
  delete FLabel;
  FLabel = nullptr;
}

// Measures the text from an empty rectangle with DT_CALCRECT; FDimsChanged tells MakeLabel whether
// the size differs from the last measure.
TRect TDA_AutoLabel::GetLabelRect() {
  TRect R{0, 0, 0, 0};
  if (FLabel) FLabel->DoDrawText(R, DT_CALCRECT | DT_EXPANDTABS);
  FDimsChanged = R.Left != FLastDims.Left || R.Top != FLastDims.Top ||
                 R.Right != FLastDims.Right || R.Bottom != FLastDims.Bottom;
  FLastDims = R;
  return R;
}

// Order: own settings, then the model's settings over them, then the measure, placement, the
// model's look and the bounds. While the owner loads outside design time nothing is placed.
void TDA_AutoLabel::MakeLabel(bool CheckPreventFlag) {
  if (FKind == albNone) {
    DestroyLabel();
    return;
  }
  if (!FLabel) CreateLabel();
  TWinControl* O = FOwner;
  TDA_Label* L = FLabel;
  if (O->ComponentState().Contains(csLoading) && !OwnerDesigning()) return;
  // With flicker prevention on and the caption still backed by a column, the current layout stays.
  if (CheckPreventFlag && DA_AutoLabel_PreventFlicker && L->CheckCaptionInitialised()) return;

  // Own settings.
  L->SetParent(O->Parent());
  L->SetLayout(tlTop);
  L->SetTransparent(FTransparent);
  L->SetColor(FColor);
  L->SetSuffix(FSuffix);
  // Watching is off from here until after the measure, so neither this font assignment nor the
  // model's reaches OnLabelFontChange.
  FWatchLabelFont = false;
  FFont->AssignTo(L->Font());
  L->SetUseZOZBold(FOptions.Contains(albBoldIfRequired));
  L->SetFocusControl(O);
  L->SetEnabled(O->Enabled());
  L->SetVisible(O->Visible());
  // An explicit caption turns off the caption from the column.
  if (!FCaption.empty()) {
    L->SetUseZOZLabel(false);
    L->SetCaption(FCaption);
  } else {
    L->SetUseZOZLabel(true);
  }
  // Proper case wins when both case options are set.
  L->SetCharCase(FOptions.Contains(albOnlyFirstCharUpper) ? ccProperCase
                 : FOptions.Contains(albLowerCase)        ? ccLowerCase
                                                          : ccNormal);
  L->SetDotLeader(FOptions.Contains(albDotLeader));
  // The suffix goes before the dots only when there are dots.
  L->SetSuffixBeforeDots(FOptions.Contains(albDotLeader) && FOptions.Contains(albSuffixBeforeDots));

  // The model's settings.
  TCustomLabel* M = GetModelLabel(false);
  bool ModelUsed = false;
  // A data-aware model overrides the own settings made above, and a top kind also takes its
  // height. FFontChanged forces the redraw because the font now comes from the model.
  if (auto* DM = dynamic_cast<TDA_CustomLabel*>(M)) {
    ModelUsed = true;
    L->SetSuffix(DM->Suffix());
    if (IsTopKind(FKind)) L->SetHeight(DM->Height());
    L->SetLayout(DM->Layout());
    if (auto* LM = dynamic_cast<TDA_Label*>(DM)) {
      L->SetUseZOZBold(LM->UseZOZBold());
      L->SetUseZOZLabel(LM->UseZOZLabel());
    }
    FFontChanged = true;
    L->Font()->Assign(DM->Font());
    L->SetShowAccelChar(DM->ShowAccelChar());
    L->SetWordWrap(DM->WordWrap());
    L->SetDotLeader(DM->DotLeader());
    L->SetSuffixBeforeDots(DM->SuffixBeforeDots());
    L->SetCharCase(DM->CharCase());
  } else if (M) {
    ModelUsed = true;
    if (IsTopKind(FKind)) L->SetHeight(M->Height());
    L->SetLayout(M->Layout());
    L->Font()->Assign(M->Font());
    L->SetShowAccelChar(M->ShowAccelChar());
    L->SetWordWrap(M->WordWrap());
  }

  // Measured only after caption, case, suffix and font are all set.
  const TRect Dims = GetLabelRect();
  const Integer CurWidth = Dims.Width();
  const Integer CurHeight = Dims.Height();
  FWatchLabelFont = true;

  // Placement. P is the offset from the control's left (left kinds) or top (top kinds) edge.
  const Integer P = FRelativePosition;
  const bool TrimX = FOptions.Contains(albTrimX);
  const bool TrimY = FOptions.Contains(albTrimY);
  Integer X = L->Left(), Y = L->Top(), W = L->Width(), H = L->Height();
  TAlignment Align = L->Alignment();
  switch (FKind) {
    case albLeft:
    case albLeftCenter:
      // A negative P without TrimX fills the gap up to the control: P -80 and spacing 4 give a
      // width of 76 ending 4 pixels before the control. With P 0 the text is right-justified and
      // ends Spacing before it.
      if (P != 0) {
        X = O->Left() + P;
        W = P < 0 && !TrimX ? -P - FSpacing : CurWidth;
        Align = taLeftJustify;
      } else {
        W = CurWidth;
        Align = taRightJustify;
        X = O->Left() - W - FSpacing;
      }
      // The height follows the control unless TrimY trims it to the text with no model. In the
      // centred case, a control 21 high with text 13 high and margin 0 puts the label 4 pixels
      // below the control's top.
      H = ModelUsed || !TrimY ? O->Height() - FMargin : CurHeight;
      Y = FKind == albLeftCenter && TrimY ? O->Top() + (O->Height() - H + FMargin) / 2
                                          : O->Top() + FMargin;
      if (FKind == albLeftCenter) L->SetLayout(tlCenter);
      break;
    case albTopCenter:
      if (P != 0) {
        Y = O->Top() + P;
        if (!ModelUsed) H = !TrimY ? O->Top() - Y - FSpacing : CurHeight;
      } else {
        if (!ModelUsed) H = CurHeight;
        Y = O->Top() - H - FSpacing;
      }
      // Without a model, with TrimX and a text narrower than the control, the label is centred:
      // width 120, margin 0 and text 40 put it 40 pixels in.
      if (CurWidth < O->Width() - FMargin && !ModelUsed && TrimX) {
        W = CurWidth;
        X = O->Left() + (O->Width() - W + FMargin) / 2;
        Align = taCenter;
      } else {
        X = O->Left() + FMargin;
        W = O->Width() - FMargin < CurWidth ? CurWidth : O->Width() - FMargin;
        if (!ModelUsed) Align = taCenter;
      }
      break;
    case albTop:
      if (P != 0) {
        Y = O->Top() + P;
        if (!ModelUsed && !TrimY) {
          if (P < 0) {
            H = O->Top() - Y - FSpacing;
          } else {
            // Below the control, the text at the bottom of the label.
            L->SetLayout(tlBottom);
            // The label's bottom lands at the control's top plus P plus the text height: top 10,
            // height 21, P 40, text 13 and spacing 4 give Y 35 and H 28, ending at 63.
            H = (O->Top() + P) + CurHeight - (O->Top() + O->Height()) - FSpacing;
            Y = O->Top() + O->Height() + FSpacing;
          }
        } else if (!ModelUsed) {
          H = CurHeight;
        }
      } else {
        if (!ModelUsed) H = CurHeight;
        Y = O->Top() - H - FSpacing;
      }
      X = O->Left() + FMargin;
      if (!ModelUsed) Align = taLeftJustify;
      // The label keeps the text's width when the text is at least as wide as the control minus
      // the margin, or when trimmed with no model; otherwise it spans the control.
      W = CurWidth >= O->Width() - FMargin || (!ModelUsed && TrimX) ? CurWidth
                                                                     : O->Width() - FMargin;
      break;
    case albNone: break;
  }

  // The model's look.
  if (M) {
    // The model's alignment replaces the one the placement chose.
    Align = M->Alignment();
    L->SetBiDiMode(M->BiDiMode());
    L->SetColor(M->Color());
    // Only under the same parent, since the model's and the owner's coordinates are compared
    // directly.
    if (FOptions.Contains(albAlignToModel) && L->Parent() == M->Parent()) {
      TWinControl* MF = M->FocusControl();
      if (std::abs(Y - M->Top()) > M->Height() && M->Left() < O->Left() && IsLeftKind(FKind)) {
        // Labels of controls stacked below each other start at the model's left edge.
        X = M->Left();
        W = O->Left() - M->Left() - FSpacing;
      } else if (std::abs(X - M->Left()) > M->Width() && IsTopKind(FKind) && MF &&
                 MF->Top() == O->Top() &&
                 (!dynamic_cast<TDA_CustomLabel*>(M) || M->Top() < O->Top())) {
        // Labels of controls side by side share one top line.
        Y = M->Top();
      }
    }
    L->SetPopupMenu(M->PopupMenu());
    L->SetShowHint(M->ShowHint());
    L->SetTransparent(M->Transparent());
  }
  L->SetAlignment(Align);
  L->SetBounds(X, Y, W, H);
  // Redraws only when the size, the font or the caption changed; the font flag is cleared once the
  // redraw is asked for.
  if (FDimsChanged || FFontChanged || L->CaptionChanged()) {
    FFontChanged = false;
    L->Invalidate();
  }
}
