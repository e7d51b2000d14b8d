#include "DA_Memo.h"

#include "DA_ControlInterface.h"
#include "DA_MemoConsts.h"
#include "DA_PublishedRows.h"
#include "ExceptionBoundary.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "Threads.h"

namespace {
bool Editing(TDA_DatasetState S) { return S == dssSearch || S == dssEdit || S == dssInsert; }
}  // namespace

TDA_CustomMemo::TDA_CustomMemo(TComponent* AOwner) : TDA_FieldControl(AOwner) {
  TCustomMemo::SetReadOnly(true);
  FDA_FieldDataLink->SetOnEditingChanged([this](TDA_DataLink*, TDA_DataSource*) { EditingChanged(); });
}

TDA_CustomMemo::~TDA_CustomMemo() { DetachFieldLink(); }

// ---------------------------------------------------------------------------------------------
// Properties

void TDA_CustomMemo::SetAutoDisplay(bool Value) {
  if (Value == FAutoDisplay) return;
  if (Value) LoadMemo();
  FAutoDisplay = Value;
}

// ---------------------------------------------------------------------------------------------
// Loading and data

void TDA_CustomMemo::ShowFieldText() {
  const String T = FDA_FieldDataLink->GetFieldText();
  if (T != Lines()->Text()) Lines()->SetText(T);
}

void TDA_CustomMemo::LoadMemo() {
  TDA_Column* F = FDA_FieldDataLink->Field();
  if (!F || FMemoLoaded) return;
  {
    Lines()->BeginUpdate();
    ++FIgnoreChangeLevel;
    auto Done = OnScopeExit([this] {
      --FIgnoreChangeLevel;
      Lines()->EndUpdate();
    });
    const bool Read = RunGuarded(this, [&] {
      if (F->IsNull())
        Lines()->Clear();
      else
        F->AssignTo(Lines());
    });
    if (Read)
      FMemoLoaded = true;
    else
      Lines()->SetText(SDACouldNotLoadMemo);
  }
  SysStateChanged();
  SetModified(false);
}

void TDA_CustomMemo::SysDataChange(TDA_Column* Column) {
  (void)Column;
  TRestore<Integer> Ignore(FIgnoreChangeLevel, FIgnoreChangeLevel + 1);
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) SetColor(L->Color());
  // The column's length when a column is bound; without one the memo keeps its own (a stored
  // form's MaxLength would otherwise be cleared when loading ends).
  if (L->Field()) SetMaxLength(L->GetFieldMaxLength());
  FMemoLoaded = false;
  TDA_Column* F = L->Field();
  if (!F) {
    ShowFieldText();
  } else if (L->State() == dssInactive || L->State() == dssSearch) {
    ShowFieldText();
    FMemoLoaded = true;
  } else if (!F->IsBlob() && !F->IsArray()) {
    ShowFieldText();
    FMemoLoaded = true;
  } else {
    if (FAutoDisplay || F->IsNull() || F->GetIsLoaded() || F->IsArray())
      LoadMemo();
    else
      SetText(L->GetFieldText());
    FMemoLoaded = F->IsNull() || F->GetIsLoaded();
  }
  SetModified(false);
}

void TDA_CustomMemo::SysStateChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) SetColor(L->Color());
  SetAlignment(L->GetFieldAlignment());
  UpdateTabStop();
}

void TDA_CustomMemo::EditingChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  bool RO;
  if (!L->Field())
    RO = true;
  else if (L->ReadOnly())
    RO = true;
  else
    // In browse state a keystroke asks the link to start an edit first.
    RO = !Editing(L->State()) && !L->IsParamEdit() && !L->SearchAlways();
  TCustomMemo::SetReadOnly(RO);
}

void TDA_CustomMemo::SysUpdateData(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* F = L->Field();
  if (!L->ControlIsModified() || !F) return;
  const TDA_DatasetState S = L->State();
  if ((S == dssEdit || S == dssInsert) && !L->IsParamEdit()) {
    if (F->IsBlob())
      F->Assign(Lines());
    else
      L->SetFieldText(Lines()->Text());
  } else {
    L->SetFieldText(Lines()->Text());
  }
}

void TDA_CustomMemo::Change() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (FIgnoreChangeLevel == 0) {
    if (FMemoLoaded) L->Modify();
    FMemoLoaded = true;
    if (Editing(L->State()) || L->IsParamEdit()) L->SetControlIsModified(true);
  }
  if (FMemoLoaded) TCustomMemo::Change();
}

// ---------------------------------------------------------------------------------------------
// Keys and messages

void TDA_CustomMemo::KeyDown(Word& Key, TShiftState Shift) {
  if (Key == VK_RETURN && !FAllowCRLF) {
    RemovePendingChar();
    TCustomMemo::KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TCustomMemo::KeyDown(Key, Shift);
  if (Key == 0) return;
  if (FMemoLoaded) {
    if (Key == 8 || Key == 9 || Key == 10 || Key == 13 || Key == 23 || Key == 24 ||
        Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift)))
      FDA_FieldDataLink->Modify();
  } else if (Editing(FDA_FieldDataLink->State()) || FDA_FieldDataLink->IsParamEdit()) {
    LoadMemo();
  } else {
    Key = 0;
  }
}

void TDA_CustomMemo::KeyPress(Char& Key) {
  TCustomMemo::KeyPress(Key);
  if (Key == 0) return;
  if (!FMemoLoaded) {
    if (Key == VK_RETURN) LoadMemo();
    Key = 0;
    return;
  }
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  // Typed text is every character from the blank up (UTF-16 goes past the single-byte 255);
  // DEL is a control key, not text.
  const bool Printable = DA_IsTypedChar(Key);
  if (L->Field() && Printable && !L->FieldIsValidChar(Key)) {
    Beep();
    Key = 0;
    return;
  }
  if (Key == 22 || Key == 24 || Printable) {
    L->Modify();
  } else if (Key == VK_ESCAPE) {
    // The typed text goes; the column's text comes back, and nothing is left to write.
    SysDataChange(nullptr);
    L->SetControlIsModified(false);
  }
}

void TDA_CustomMemo::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CUT:
      if (!FMemoLoaded || !FDA_FieldDataLink->Modify()) return;
      break;
    case WM_PASTE:
      if (!FDA_FieldDataLink->Modify()) return;
      // The short text of a blob not loaded is replaced, not pasted into.
      if (!FMemoLoaded) Lines()->Clear();
      break;
    default: break;
  }
  TDA_FieldControl::Dispatch(Message);
}

void TDA_CustomMemo::WMSetFocus(TWMSetFocus& Message) {
  TCustomMemo::WMSetFocus(Message);
  FDA_FieldDataLink->SetFocus();
}

void TDA_CustomMemo::CMExit(TMessage& Message) {
  {
    // A text the column refuses keeps the focus here.
    auto Refused = OnScopeFailure([this] {
      if (CanFocus()) SetFocus();
    });
    FDA_FieldDataLink->UpdateData();
  }
  TCustomMemo::CMExit(Message);
}

void TDA_CustomMemo::WMLButtonDblClk(TWMMouse& Message) {
  if (FMemoLoaded)
    TCustomMemo::WMLButtonDblClk(Message);
  else
    LoadMemo();
}

// ---- Published properties ---------------------------------------------------------------------
// What a form stores of the memo: the field controls' binding and restriction rows
// (DA_FieldControl.h), then the memo's own, its frame and the layer's usual rows
// (DA_PublishedRows.h, which names the framework memo's rows the layer cannot carry). The events
// are wired in code.
MORVELT_PUBLISHED_SPLICED(
    TDA_Memo, TDA_Memo::BindingRows(), TDA_Memo::RestrictionRows(),
    Published<&TDA_Memo::AllowCRLF, &TDA_Memo::SetAllowCRLF>(u"AllowCRLF", u"Boolean")
        .Default(true),
    Published<&TDA_Memo::AutoDisplay, &TDA_Memo::SetAutoDisplay>(u"AutoDisplay", u"Boolean")
        .Default(true),
    Published<&TDA_Memo::AutoSize, &TDA_Memo::SetAutoSize>(u"AutoSize", u"Boolean").Default(true),
    Published<&TDA_Memo::HideSelection, &TDA_Memo::SetHideSelection>(u"HideSelection",
                                                                     u"Boolean")
        .Default(true),
    Published<&TDA_Memo::MaxLength, &TDA_Memo::SetMaxLength>(u"MaxLength", u"Integer").Default(0),
    Published<&TDA_Memo::ScrollBars, &TDA_Memo::SetScrollBars>(u"ScrollBars", u"TScrollStyle")
        .Default(ssNone),
    Published<&TDA_Memo::WantReturns, &TDA_Memo::SetWantReturns>(u"WantReturns", u"Boolean")
        .Default(true),
    Published<&TDA_Memo::WantTabs, &TDA_Memo::SetWantTabs>(u"WantTabs", u"Boolean")
        .Default(false),
    Published<&TDA_Memo::WordWrap, &TDA_Memo::SetWordWrap>(u"WordWrap", u"Boolean")
        .Default(false),
    Published<&TDA_Memo::BorderStyle, &TDA_Memo::SetBorderStyle>(u"BorderStyle", u"TBorderStyle")
        .Default(bsSingle),
    Published<&TDA_Memo::Ctl3D, &TDA_Memo::SetCtl3D>(u"Ctl3D", u"Boolean").Default(true),
    Published<&TDA_Memo::ParentBackground, &TDA_Memo::SetParentBackground>(u"ParentBackground",
                                                                           u"Boolean")
        .Default(false),
    // A memo selects nothing on entry unless asked to.
    Published<&TDA_Memo::AutoSelect, &TDA_Memo::SetAutoSelect>(u"AutoSelect", u"Boolean")
        .Default(false),
    DA_PlacementRows(), DA_LookRows<false>())
