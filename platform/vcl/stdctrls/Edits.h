// Edit controls on the text-editing engine: the single-line edit (TCustomEdit, TEdit) and the
// multi-line memo (TCustomMemo, TMemo). Both are drawn by the layer on the form's backing image.
//
// The edit's own behaviour lives where the window system keeps it, in the default handling of
// messages: WM_KEYDOWN moves the caret, WM_CHAR types, WM_CUT/WM_COPY/WM_PASTE/WM_CLEAR/WM_UNDO
// and the EM_ messages work on the text. Handlers of KeyDown/KeyPress that zero the key take it
// away before the edit sees it; the grid editor and the library's edits build on that.
#pragma once

#include <memory>

#include "Controls.h"
#include "EditEngine.h"
#include "Forms.h"
#include "StringLists.h"

constexpr Cardinal WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
                   WM_UNDO = 0x0304;
constexpr Cardinal EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3,
                   EM_SETRECTNP = 0x00B4, EM_SCROLL = 0x00B5, EM_LINESCROLL = 0x00B6,
                   EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
                   EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
                   EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6,
                   EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9, EM_EMPTYUNDOBUFFER = 0x00CD,
                   EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
                   EM_SETPASSWORDCHAR = 0x00CC, EM_SETMARGINS = 0x00D3, EM_GETMARGINS = 0x00D4,
                   EM_POSFROMCHAR = 0x00D6, EM_CHARFROMPOS = 0x00D7;
constexpr WPARAM EC_LEFTMARGIN = 0x0001, EC_RIGHTMARGIN = 0x0002;
// Edit notifications (WM_COMMAND's high word).
constexpr Word EN_CHANGE = 0x0300, EN_UPDATE = 0x0400;

// EM_GETRECT, EM_SETRECT, EM_SETRECTNP: the formatting rectangle (client coordinates); a null
// rectangle in EM_SETRECT/EM_SETRECTNP goes back to the default one.
struct TEMRect {
  Cardinal Msg = EM_SETRECTNP;
  Cardinal MsgFiller = 0;
  WPARAM Unused = 0;
  TRect* Rect = nullptr;
  LRESULT Result = 0;
};
static_assert(IsMessageRecord<TEMRect> && offsetof(TEMRect, Rect) == offsetof(TMessage, LParam));

// EM_REPLACESEL: the text that replaces the selection; CanUndo keeps the change undoable.
struct TEMReplaceSel {
  Cardinal Msg = EM_REPLACESEL;
  Cardinal MsgFiller = 0;
  WPARAM CanUndo = 0;
  const String* Text = nullptr;
  LRESULT Result = 0;
};
static_assert(IsMessageRecord<TEMReplaceSel> &&
              offsetof(TEMReplaceSel, Text) == offsetof(TMessage, LParam));

using TBorderStyle = TFormBorderStyle;  // bsNone or bsSingle for controls
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
MORVELT_ENUM_NAMES(TScrollStyle, u"ssNone", u"ssHorizontal", u"ssVertical", u"ssBoth")

// The edit behaviour shared by the edit, the memo and the combo box's edit part.
class TEditControl : public TWinControl {
  MORVELT_CLASS(TEditControl, TWinControl)
public:
  explicit TEditControl(TComponent* AOwner);
  ~TEditControl() override;

  String GetText() const override { return FEngine.Text(); }
  void SetText(const String& Value) override;

  Integer MaxLength() const { return FEngine.MaxLength(); }
  void SetMaxLength(Integer Value) { FEngine.SetMaxLength(Value); }
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  Char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(Char Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);

  Integer SelStart() const { return FEngine.SelStart(); }
  void SetSelStart(Integer Value);
  Integer SelLength() const { return FEngine.SelLength(); }
  void SetSelLength(Integer Value);
  String SelText() const { return FEngine.SelText(); }
  void SetSelText(const String& Value);
  void SelectAll();
  void ClearSelection() { Perform(WM_CLEAR); }
  void CopyToClipboard() { Perform(WM_COPY); }
  void CutToClipboard() { Perform(WM_CUT); }
  void PasteFromClipboard() { Perform(WM_PASTE); }
  bool CanUndo() const { return FEngine.CanUndo(); }
  void Undo() { Perform(WM_UNDO); }
  void ClearUndo() { FEngine.EmptyUndoBuffer(); }
  void Clear() { SetText(String()); }
  // The caret's place (X: column, Y: line) for a memo; the edit's caret index for a single line.
  TPoint CaretPos() const;
  void SetCaretPos(const TPoint& Value);

  // The engine, for the layer's own controls built on the edit.
  const TEditEngine& Engine() const { return FEngine; }
  TCanvas* Canvas() const { return FCanvas.get(); }

  MORVELT_EVENT(TNotifyEvent, OnChange)

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

protected:
  // The text changed (typing, the clipboard, Text, undo): Modified is set by the user's
  // changes, then OnChange.
  virtual void Change();
  void DoEnter() override;
  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void PaintWindow() override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMLButtonUp(TWMMouse& Message) override;
  void WMMouseMove(TWMMouse& Message) override;
  void WMCancelMode(TWMCancelMode& Message) override;
  void CMFontChanged(TCMFontChanged& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void WMSize(TWMSize& Message) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;

  // The edit's default key handling (WM_KEYDOWN, WM_CHAR); descendants that filter keys (the
  // mask edit) override these.
  virtual void EditKeyDown(Word Key, TShiftState Shift);
  virtual void EditChar(Char Key);
  // Replaces the selection as typing or pasting would (ReadOnly and MaxLength apply); the
  // mask edit overrides it.
  virtual void InsertText(const String& S, bool Typing);
  // The clipboard operations of WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR.
  virtual void DoCut();
  virtual void DoCopy();
  virtual void DoPaste();
  virtual void DoClear();
  // Moves the caret as the keyboard and mouse do (Extend with Shift).
  void MoveCaret(Integer Pos, bool Extend);
  // After a change of the caret or the text: scroll it into view and repaint.
  void CaretChanged();
  // The text as drawn (password characters instead of the text).
  String DisplayText(Integer Start, Integer Len) const;
  // The border: a 2-px sunken edge (Ctl3D) or a 1-px frame around the client area.
  void CreateParams(TCreateParams& Params) override;
  // The caret follows the engine's caret while this window owns it.
  void UpdateCaret();
  // The view scrolled: repaint, move the caret, set the scroll bars.
  void ViewScrolled();
  virtual void UpdateScrollBars() {}
  // Recomputes the formatting rectangle (unless one was set through EM_SETRECT/EM_SETRECTNP)
  // and the line height.
  virtual void UpdateFormatRect();
  virtual void AdjustHeight();
  TEditEngine& EngineRef() { return FEngine; }
  // Puts the text into the engine as it stands (caret at the start, Modified off, OnChange
  // when it differs).
  void SetEngineText(const String& Value);
  void InstallMeasure();
  bool FMultiLine = false;
  bool FWantReturns = true;
  bool FWantTabs = false;

private:
  TEditEngine FEngine;
  std::unique_ptr<TControlCanvas> FCanvas;
  TNotifyEvent FOnChange;
  TEditCharCase FCharCase = ecNormal;
  Char FPasswordChar = 0;
  bool FReadOnly = false;
  bool FModified = false;
  bool FAutoSelect = true;
  bool FAutoSize = true;
  bool FHideSelection = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  bool FUserRect = false;
  Integer FLeftMargin = 1;
  Integer FRightMargin = 1;
  bool FMouseSelecting = false;
  bool FMousePressed = false;
  Integer FDesiredX = -1;
  bool FSettingText = false;
};

class TCustomEdit : public TEditControl {
  MORVELT_CLASS(TCustomEdit, TEditControl)
public:
  explicit TCustomEdit(TComponent* AOwner) : TEditControl(AOwner) {}
};

class TEdit : public TCustomEdit {
  MORVELT_CLASS(TEdit, TCustomEdit)
public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TCustomMemo;

// The memo's Lines: the rows of its text (with word wrap, the rows as shown), each without its
// line break. Changes go through the memo's text.
class TMemoStrings : public TStrings {
  MORVELT_CLASS(TMemoStrings, TStrings)
public:
  explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}
  void Insert(Integer Index, const String& S) override;
  void Clear() override;
  void Delete(Integer Index) override;
  void Assign(TPersistent* Source) override;

protected:
  String Get(Integer Index) override;
  Integer GetCount() override;
  void Put(Integer Index, const String& S) override;
  String GetTextStr() override;
  void SetTextStr(const String& Value) override;
  void SetUpdateState(bool Updating) override;

private:
  TCustomMemo* FMemo;
};

class TCustomMemo : public TCustomEdit {
  MORVELT_CLASS(TCustomMemo, TCustomEdit)
public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;
  TStrings* Lines() const { return FLines.get(); }
  void SetLines(TStrings* Value) { FLines->Assign(Value); }
  bool WordWrap() const { return Engine().WordWrap(); }
  void SetWordWrap(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

protected:
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void UpdateScrollBars() override;
  void WMVScroll(TWMScroll& Message) override;
  void WMHScroll(TWMScroll& Message) override;
  friend class TMemoStrings;

private:
  bool FUpdatingBars = false;
  std::unique_ptr<TMemoStrings> FLines;
  TScrollStyle FScrollBars = ssNone;
  TAlignment FAlignment = taLeftJustify;
};

class TMemo : public TCustomMemo {
  MORVELT_CLASS(TMemo, TCustomMemo)
public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};
