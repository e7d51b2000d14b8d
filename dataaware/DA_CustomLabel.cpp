/*
 * Lays out and draws a form label whose caption can carry a suffix, a character case and a dot
 * leader, and relays visible property changes through DoModelPropertyChange. DoDrawText takes the
 * caption and lets DoGetLabel replace it or the canvas font, then applies DA_ApplyLabelCase. It
 * then either joins the suffix directly, or asks DA_LayoutDotLeader to split the width into
 * caption and leader and draws the leader in a copy of the same rectangle, on the side opposite
 * the caption. The label's own setters go through PropReset, which re-sizes and repaints before
 * announcing; the framework setters and notifications only add the announcement.
 */
#include "DA_CustomLabel.h"

#include "DA_LabelConsts.h"
#include "Frames.h"

namespace {
// Clearing both bits leaves DT_LEFT, which is zero, so the leader's flags can be given a side
// afresh.
constexpr UINT AlignmentBits = DT_CENTER | DT_RIGHT;
}  // namespace

// When the suffix comes before the dots it joins the caption on the side facing the leader;
// otherwise it starts the leader and so lands at the far edge. Groups are added while more than a
// pixel stays free: with Width 100, a caption of 40, a suffix of 5 and groups of 6, Free starts at
// 55 and nine groups fit, leaving 1.
TDA_DotLeader DA_LayoutDotLeader(const String& Caption, const String& Suffix, bool SuffixBeforeDots,
                                 TAlignment Alignment, Integer Width,
                                 const std::function<Integer(const String&)>& TextWidth) {
  const bool Right = Alignment == taRightJustify;
  TDA_DotLeader R;
  String Leader;
  if (SuffixBeforeDots)
    R.Caption = Right ? Suffix + Caption : Caption + Suffix;
  else {
    R.Caption = Caption;
    Leader = Suffix;
  }
  Integer Free = Width - TextWidth(R.Caption);
  // The caption alone fills the width, so Draw stays false and Leader stays empty; a suffix meant
  // to follow the dots is then dropped.
  if (Free <= 0) return R;
  Free -= TextWidth(Leader);
  const String Group = Right ? u" ." : u". ";
  const Integer GroupWidth = TextWidth(Group);
  // A font that measures the group as nothing would never fill the width.
  while (GroupWidth > 0 && Free - GroupWidth > 0) {
    // A right-aligned label draws its leader from the left edge, so groups are appended after the
    // suffix; a left-aligned one prepends them, which keeps the suffix at the right edge.
    Leader = Right ? Leader + Group : Group + Leader;
    Free -= GroupWidth;
  }
  R.Leader = Leader;
  R.Draw = true;
  return R;
}

String DA_ApplyLabelCase(const String& Text, TDA_CharCase CharCase) {
  switch (CharCase) {
    case ccUpperCase: return zozUpperCase(Text);
    case ccLowerCase: return zozLowerCase(Text);
    case ccProperCase: {
      String S = zozLowerCase(Text);
      if (S.empty()) return S;
      // Each later character is converted together with the one before it, working on the lowered
      // text rather than the original case.
      S[0] = zozUpperCase(S.substr(0, 1))[0];
      for (size_t I = 1; I < S.size(); ++I) S[I] = ConvCharCase(S[I - 1], S[I], ccProperCase);
      return S;
    }
    case ccFirstUpperCase: {
      String S = Text;
      // Only an ASCII lowercase first letter is raised, by subtracting 32; unlike ccProperCase,
      // the rest of the text keeps its case.
      if (!S.empty() && S[0] >= u'a' && S[0] <= u'z') S[0] = static_cast<Char>(S[0] - 32);
      return S;
    }
    default: return Text;
  }
}

TDA_CustomLabel::TDA_CustomLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}

// ---------------------------------------------------------------------------------------------
// Properties

void TDA_CustomLabel::PropReset() {
  // Resizing comes first so that the repaint and the announcement see the new bounds.
  if (AutoSize()) AdjustBounds();
  Invalidate();
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetDotLeader(bool Value) {
  // Equal values return early, so assigning the current value neither repaints nor announces
  // anything.
  if (Value == FDotLeader) return;
  FDotLeader = Value;
  PropReset();
}

void TDA_CustomLabel::SetSuffix(const String& Value) {
  if (Value == FSuffix) return;
  FSuffix = Value;
  PropReset();
}

void TDA_CustomLabel::SetSuffixBeforeDots(bool Value) {
  if (Value == FSuffixBeforeDots) return;
  FSuffixBeforeDots = Value;
  PropReset();
}

void TDA_CustomLabel::SetCharCase(TDA_CharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  PropReset();
}

void TDA_CustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == FocusControl()) return;
  TCustomLabel::SetFocusControl(Value);
  PropReset();
}

void TDA_CustomLabel::SetTransparent(bool Value) {
  if (Value == Transparent()) return;
  TCustomLabel::SetTransparent(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetAlignment(TAlignment Value) {
  if (Value == Alignment()) return;
  TCustomLabel::SetAlignment(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetShowAccelChar(bool Value) {
  if (Value == ShowAccelChar()) return;
  TCustomLabel::SetShowAccelChar(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetLayout(TTextLayout Value) {
  if (Value == Layout()) return;
  TCustomLabel::SetLayout(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetWordWrap(bool Value) {
  if (Value == WordWrap()) return;
  TCustomLabel::SetWordWrap(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetCaption(const String& Value) {
  if (Value == Caption()) return;
  TCustomLabel::SetCaption(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetPopupMenu(TPopupMenu* Value) {
  if (Value == PopupMenu()) return;
  TCustomLabel::SetPopupMenu(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetAutoSize(bool Value) {
  if (Value == AutoSize()) return;
  TCustomLabel::SetAutoSize(Value);
  DoModelPropertyChange();
}

void TDA_CustomLabel::CMFontChanged(TCMFontChanged& Message) {
  TCustomLabel::CMFontChanged(Message);
  DoModelPropertyChange();
}

void TDA_CustomLabel::CMColorChanged(TMessage& Message) {
  TCustomLabel::CMColorChanged(Message);
  DoModelPropertyChange();
}

void TDA_CustomLabel::CMBiDiModeChanged(TMessage& Message) {
  TCustomLabel::CMBiDiModeChanged(Message);
  DoModelPropertyChange();
}

void TDA_CustomLabel::CMShowHintChanged(TMessage& Message) {
  TCustomLabel::CMShowHintChanged(Message);
  DoModelPropertyChange();
}

void TDA_CustomLabel::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Compared before the base call, since afterwards the getters already return the new values;
  // only a real move or resize is announced.
  const bool Moved =
      ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height();
  TCustomLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (Moved) DoModelPropertyChange();
}

void TDA_CustomLabel::Click() {
  // With a handler, the base Click handles the click and the focus is not moved.
  if (OnClick()) {
    TCustomLabel::Click();
    return;
  }
  if (TWinControl* C = FocusControl(); C && C->CanFocus()) C->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TDA_CustomLabel::DoGetLabel(String& Text, TFont* Font) {
  if (FOnGetLabel) FOnGetLabel(this, Text, Font);
}

void TDA_CustomLabel::DoDrawText(TRect& R, UINT Flags) {
  String Text = GetLabelText();
  TCanvas* C = Canvas();
  // The canvas font is reset to the label's font on every draw, so a font change made by
  // OnGetLabel lasts only for this pass.
  C->SetFont(Font());
  DoGetLabel(Text, C->Font());
  // The case is applied after the handler, so replaced text is cased too.
  Text = DA_ApplyLabelCase(Text, FCharCase);
  const bool Calc = (Flags & DT_CALCRECT) != 0;
  // While measuring, an empty caption or a lone accelerator ampersand leaves nothing visible to
  // measure; the space keeps the height of one line.
  if (Calc && (Text.empty() || (ShowAccelChar() && Text == u"&"))) Text += u' ';
  if (UseRightToLeftReading()) Flags |= DT_RTLREADING;
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  // Measuring never uses the greyed drawing.
  const bool Disabled = !Enabled() && !Calc;
  // The leader needs a fixed width and a side to fill, so auto-sized, wrapped or centred labels
  // just join the suffix to the caption.
  if (!FDotLeader || AutoSize() || WordWrap() || Alignment() == taCenter) {
    Text = FSuffixBeforeDots ? FSuffix + Text : Text + FSuffix;
  } else {
    const TDA_DotLeader L =
        DA_LayoutDotLeader(Text, FSuffix, FSuffixBeforeDots, Alignment(), R.Width(),
                           [C](const String& S) { return C->TextWidth(S); });
    Text = L.Caption;
    // While measuring, only the caption goes on to DrawText, so the computed rectangle covers the
    // caption without the dots.
    if (L.Draw && !Calc) {
      // The dots hug the side opposite the caption.
      UINT LeaderFlags = Flags & ~AlignmentBits;
      if (Alignment() == taLeftJustify) LeaderFlags |= DT_RIGHT;
      // A copy, so drawing the leader cannot change R, which the caption's draw and a measuring
      // caller still use.
      TRect LR = R;
      if (Disabled)
        DrawDisabledText(C, L.Leader, LR, LeaderFlags);
      else
        DrawText(C, L.Leader, -1, LR, LeaderFlags);
    }
  }
  // At design time an otherwise empty label shows its name or a stock text so it can be found on
  // the form; a label with a dot leader is left blank.
  if (Text.empty() && !FDotLeader && ComponentState().Contains(csDesigning))
    Text = Name().empty() ? SDALabelDesignText : Name();
  if (Disabled)
    DrawDisabledText(C, Text, R, Flags);
  else
    DrawText(C, Text, -1, R, Flags);
}
