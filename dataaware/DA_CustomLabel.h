// A text label for form layouts in the style of a printed form: an optional suffix (such as a
// colon), a character case applied when drawing, and a dot leader that fills the free width
// between the caption and the suffix with ". " (left alignment) or " ." (right alignment)
// groups. Descendants and the program adjust the caption and font at draw time (DoGetLabel,
// OnGetLabel); every visible change is announced through DoModelPropertyChange, so labels that
// copy this one can follow it.
#pragma once

#include <functional>

#include "DA_Utils.h"
#include "StdCtrls.h"

// The case a label draws its caption in, by name for a stored form.
MORVELT_ENUM_NAMES(TDA_CharCase, u"ccNormal", u"ccUpperCase", u"ccLowerCase", u"ccProperCase",
                   u"ccFirstUpperCase")

using TDA_GetLabelEvent = TEvent<void(TObject* Sender, String& Text, TFont* Font)>;

// How a caption and its suffix share a fixed width with the dot leader. The leader is drawn in
// the same rectangle as the caption, aligned to the other side; Draw is false when the caption
// alone fills the width (then neither dots nor a suffix that follows the dots are drawn).
struct TDA_DotLeader {
  String Caption;
  String Leader;
  bool Draw = false;
};

// The measuring is given so that the arithmetic does not depend on a screen font.
TDA_DotLeader DA_LayoutDotLeader(const String& Caption, const String& Suffix, bool SuffixBeforeDots,
                                 TAlignment Alignment, Integer Width,
                                 const std::function<Integer(const String&)>& TextWidth);

// The case a label draws its caption in.
String DA_ApplyLabelCase(const String& Text, TDA_CharCase CharCase);

class TDA_CustomLabel : public TCustomLabel {
  MORVELT_CLASS(TDA_CustomLabel, TCustomLabel)
public:
  explicit TDA_CustomLabel(TComponent* AOwner);

  bool DotLeader() const { return FDotLeader; }
  void SetDotLeader(bool Value);
  const String& Suffix() const { return FSuffix; }
  void SetSuffix(const String& Value);
  bool SuffixBeforeDots() const { return FSuffixBeforeDots; }
  void SetSuffixBeforeDots(bool Value);
  TDA_CharCase CharCase() const { return FCharCase; }
  void SetCharCase(TDA_CharCase Value);
  MORVELT_EVENT(TDA_GetLabelEvent, OnGetLabel)

  // The framework's properties again, each announcing its change; the getters beside the
  // setters, so that a stored form's rows reach both through this class.
  bool Transparent() const { return TCustomLabel::Transparent(); }
  TAlignment Alignment() const { return TCustomLabel::Alignment(); }
  bool ShowAccelChar() const { return TCustomLabel::ShowAccelChar(); }
  TTextLayout Layout() const { return TCustomLabel::Layout(); }
  bool WordWrap() const { return TCustomLabel::WordWrap(); }
  String Caption() const { return TCustomLabel::Caption(); }
  TPopupMenu* PopupMenu() const { return TCustomLabel::PopupMenu(); }
  TWinControl* FocusControl() const { return TCustomLabel::FocusControl(); }
  bool AutoSize() const { return TCustomLabel::AutoSize(); }
  TBiDiMode BiDiMode() const { return TCustomLabel::BiDiMode(); }
  bool ShowHint() const { return TCustomLabel::ShowHint(); }
  // A form stores a caption, a suffix or a hint switch only where the label has one of its own.
  bool HasCaption() const { return !Caption().empty(); }
  bool HasSuffix() const { return !FSuffix.empty(); }
  bool IsShowHintStored() const { return !ParentShowHint(); }
  void SetTransparent(bool Value);
  void SetAlignment(TAlignment Value);
  void SetShowAccelChar(bool Value);
  void SetLayout(TTextLayout Value);
  void SetWordWrap(bool Value);
  void SetCaption(const String& Value);
  void SetPopupMenu(TPopupMenu* Value);
  void SetFocusControl(TWinControl* Value);
  void SetAutoSize(bool Value);
  // BiDiMode, ShowHint and ParentShowHint keep the framework's setters: their changes are
  // announced from the framework's notifications below, which also come when the label follows
  // its parent or a stored form sets the mode by name.

  // Without an OnClick handler a click moves the focus to the focus control.
  void Click() override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  // Public so that owners and tests measure or draw the text as painting does.
  void DoDrawText(TRect& R, UINT Flags) override;
  using TCustomLabel::AdjustBounds;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void DoGetLabel(String& Text, TFont* Font);
  virtual void DoModelPropertyChange() {}

protected:
  void CMFontChanged(TCMFontChanged& Message) override;
  void CMColorChanged(TMessage& Message) override;
  void CMBiDiModeChanged(TMessage& Message) override;
  void CMShowHintChanged(TMessage& Message) override;
  // Re-sizes with AutoSize, repaints and announces the change.
  void PropReset();

private:

  bool FDotLeader = false;
  String FSuffix;
  bool FSuffixBeforeDots = false;
  TDA_CharCase FCharCase = ccNormal;
  TDA_GetLabelEvent FOnGetLabel;
};
