// The routing table: every number the base classes dispatch reaches its handler, with the
// typed record's fields where the message carries a pointer, a handle or packed values.
#include <gtest/gtest.h>

#include <functional>

#include "Forms.h"

namespace {
// Each overload turns the fields of one typed record into text, and Seen's template picks the
// overload from the record type the dispatcher built. A handler that gets the wrong record, or
// fields decoded from the wrong parameter, therefore leaves text that differs from the route's
// expected string. Plain TMessage and TWMCancelMode give an empty detail, so only the handler's
// name is recorded.
std::string Detail(const TMessage&) { return ""; }
std::string Detail(const TWMCancelMode&) { return ""; }
// X comes from the low word and Y from the high word of LParam, so MakeLParam(1, 2) becomes "1,2"
// and an LParam of 0 becomes "0,0".
std::string Detail(const TWMMouse& M) {
  return std::to_string(M.XPos) + "," + std::to_string(M.YPos);
}
// Dereferences the carried String pointer. The route passes &Text holding "abc", so a dispatcher
// that drops the pointer shows "null".
std::string Detail(const TWMSetText& M) { return M.Text ? StringToUtf8(*M.Text) : "null"; }
std::string Detail(const TCMParentFontChanged& M) { return M.Font ? "font" : "none"; }
// CM_MOUSEENTER carries the probe as LParam and expects "control"; CM_MOUSELEAVE carries 0 and
// expects "self".
std::string Detail(const TCMMouseEnterLeave& M) { return M.Control ? "control" : "self"; }
// The route sends MakeLParam(-3, 4) and expects "-3,4", so X must come out sign-extended from its
// 16-bit word, not as 65533.
std::string Detail(const TCMHitTest& M) {
  return std::to_string(M.XPos) + "," + std::to_string(M.YPos);
}
std::string Detail(const TWMCaptureChanged& M) { return M.NewCapture ? "control" : "none"; }
// The route packs -120 as an unsigned 16-bit value into bits 16 and up of WParam and expects
// "-120", so WheelDelta has to be sign-extended from the high word. CM_MOUSEWHEEL with 240 checks
// the positive case.
std::string Detail(const TWMMouseWheel& M) {
  return std::to_string(M.WheelDelta) + " " + std::to_string(M.XPos) + "," + std::to_string(M.YPos);
}
// HitTest is the low word and MouseMsg the high word of LParam, so MakeLParam(HTCLIENT,
// WM_MOUSEMOVE) is expected as "1 512".
std::string Detail(const TWMSetCursor& M) {
  return std::to_string(M.HitTest) + " " + std::to_string(M.MouseMsg);
}
std::string Detail(const TCMCancelMode& M) { return M.Sender ? "sender" : "none"; }
std::string Detail(const TWMEraseBkgnd& M) { return M.DC ? "dc" : "own"; }
// ScrollCode is the low word and Pos the high word of WParam. MakeLParam(SB_THUMBTRACK, 77) is
// expected as "5 77", and SB_LINEDOWN alone as "1 0".
std::string Detail(const TWMScroll& M) {
  return std::to_string(M.ScrollCode) + " " + std::to_string(M.Pos);
}
// Reads x through the carried pointer. The route's TWindowPos has 7 as its third initializer, and
// "7" is expected, so the record must point at that very struct.
std::string Detail(const TWMWindowPosChanged& M) {
  return M.WindowPos ? std::to_string(M.WindowPos->x) : "null";
}
std::string Detail(const TCMChildKey& M) {
  return std::to_string(M.CharCode) + (M.Sender ? " sender" : "");
}
std::string Detail(const TCMFocusChanged& M) { return M.Sender ? "sender" : "none"; }
std::string Detail(const TCMEnabledChanged& M) { return M.Sender ? "sender" : "none"; }
std::string Detail(const TCMFontChanged& M) { return M.Sender ? "sender" : "none"; }
std::string Detail(const TCMTextChanged& M) { return M.Sender ? "sender" : "none"; }
std::string Detail(const TCMCtl3DChanged& M) { return M.Sender ? "sender" : "none"; }
// Both coordinates stay signed, so MakeLParam(-1, -1) gives "-1,-1". The form's handle passed in
// WParam adds " window".
std::string Detail(const TWMContextMenu& M) {
  return std::to_string(M.XPos) + "," + std::to_string(M.YPos) + (M.hWnd ? " window" : "");
}
// In the route table LParam is 0, so KeyMessage is null and no " key" suffix is expected.
// TDlgCodeProbe below covers the non-null case.
std::string Detail(const TWMGetDlgCode& M) {
  return std::to_string(M.CharCode) + (M.KeyMessage ? " key" : "");
}
// " alt" appears only when the AltMask bit is set in KeyData, which the routes pass as LParam.
std::string Detail(const TWMKey& M) {
  return std::to_string(M.CharCode) + ((M.KeyData & AltMask) ? " alt" : "");
}
std::string Detail(const TWMFocus& M) { return M.FocusedWnd ? "window" : "none"; }
// SizeType comes from WParam and the size from LParam, so MakeLParam(10, 20) is expected as "0
// 10x20".
std::string Detail(const TWMSize& M) {
  return std::to_string(M.SizeType) + " " + std::to_string(M.Width) + "x" +
         std::to_string(M.Height);
}
// ItemID is the low word and NotifyCode the high word of WParam, and a non-zero LParam sets Ctl,
// so MakeLParam(7, 3) with the form's handle gives "7 3 ctl".
std::string Detail(const TWMCommand& M) {
  return std::to_string(M.ItemID) + " " + std::to_string(M.NotifyCode) + (M.Ctl ? " ctl" : "");
}

// None of these overrides calls the inherited handler. Last therefore holds only the name and
// decoded fields of whichever handler the dispatch reached, and stays empty if the message reached
// none.
class TProbe : public TCustomControl {
public:
  explicit TProbe(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::string Last;
  // Overload resolution uses the static type of M, so each override's parameter type decides which
  // Detail runs. An empty detail leaves just the name, with no trailing space.
  template <class T>
  void Seen(const char* Name, const T& M) {
    std::string D = Detail(M);
    Last = std::string(Name) + (D.empty() ? "" : " " + D);
  }

protected:
  void WMLButtonDown(TWMMouse& M) override { Seen("WMLButtonDown", M); }
  void WMLButtonUp(TWMMouse& M) override { Seen("WMLButtonUp", M); }
  void WMLButtonDblClk(TWMMouse& M) override { Seen("WMLButtonDblClk", M); }
  void WMRButtonDown(TWMMouse& M) override { Seen("WMRButtonDown", M); }
  void WMRButtonUp(TWMMouse& M) override { Seen("WMRButtonUp", M); }
  void WMRButtonDblClk(TWMMouse& M) override { Seen("WMRButtonDblClk", M); }
  void WMMButtonDown(TWMMouse& M) override { Seen("WMMButtonDown", M); }
  void WMMButtonUp(TWMMouse& M) override { Seen("WMMButtonUp", M); }
  void WMMButtonDblClk(TWMMouse& M) override { Seen("WMMButtonDblClk", M); }
  void WMMouseMove(TWMMouse& M) override { Seen("WMMouseMove", M); }
  // WM_CANCELMODE arrives as TWMCancelMode, while CM_CANCELMODE below arrives as TCMCancelMode
  // with a Sender.
  void WMCancelMode(TWMCancelMode& M) override { Seen("WMCancelMode", M); }
  void WMSetText(TWMSetText& M) override { Seen("WMSetText", M); }
  void CMEnabledChanged(TCMEnabledChanged& M) override { Seen("CMEnabledChanged", M); }
  void CMVisibleChanged(TMessage& M) override { Seen("CMVisibleChanged", M); }
  void CMFontChanged(TCMFontChanged& M) override { Seen("CMFontChanged", M); }
  void CMColorChanged(TMessage& M) override { Seen("CMColorChanged", M); }
  void CMTextChanged(TCMTextChanged& M) override { Seen("CMTextChanged", M); }
  void CMParentFontChanged(TCMParentFontChanged& M) override { Seen("CMParentFontChanged", M); }
  void CMParentColorChanged(TMessage& M) override { Seen("CMParentColorChanged", M); }
  void CMMouseEnter(TCMMouseEnterLeave& M) override { Seen("CMMouseEnter", M); }
  void CMMouseLeave(TCMMouseEnterLeave& M) override { Seen("CMMouseLeave", M); }
  void CMHitTest(TCMHitTest& M) override { Seen("CMHitTest", M); }
  void WMCaptureChanged(TWMCaptureChanged& M) override { Seen("WMCaptureChanged", M); }
  void CMBiDiModeChanged(TMessage& M) override { Seen("CMBiDiModeChanged", M); }
  void CMParentBiDiModeChanged(TMessage& M) override { Seen("CMParentBiDiModeChanged", M); }
  void WMMouseWheel(TWMMouseWheel& M) override { Seen("WMMouseWheel", M); }
  void CMMouseWheel(TCMMouseWheel& M) override { Seen("CMMouseWheel", M); }
  void WMSetCursor(TWMSetCursor& M) override { Seen("WMSetCursor", M); }
  void CMCancelMode(TCMCancelMode& M) override { Seen("CMCancelMode", M); }
  // The table also sends CN_SYSKEYDOWN here, told apart only by its " alt" suffix. CNKeyUp and
  // CNChar share handlers with their system variants in the same way.
  void CNKeyDown(TWMKey& M) override { Seen("CNKeyDown", M); }
  void CNKeyUp(TWMKey& M) override { Seen("CNKeyUp", M); }
  void CNChar(TWMKey& M) override { Seen("CNChar", M); }
  void WMKeyDown(TWMKey& M) override { Seen("WMKeyDown", M); }
  void WMKeyUp(TWMKey& M) override { Seen("WMKeyUp", M); }
  void WMChar(TWMKey& M) override { Seen("WMChar", M); }
  void WMSysKeyDown(TWMKey& M) override { Seen("WMSysKeyDown", M); }
  void WMSysKeyUp(TWMKey& M) override { Seen("WMSysKeyUp", M); }
  void WMSysChar(TWMKey& M) override { Seen("WMSysChar", M); }
  void WMSetFocus(TWMSetFocus& M) override { Seen("WMSetFocus", M); }
  void WMKillFocus(TWMKillFocus& M) override { Seen("WMKillFocus", M); }
  void WMGetDlgCode(TWMGetDlgCode& M) override { Seen("WMGetDlgCode", M); }
  void WMEraseBkgnd(TWMEraseBkgnd& M) override { Seen("WMEraseBkgnd", M); }
  void WMPaint(TMessage& M) override { Seen("WMPaint", M); }
  void WMNCPaint(TMessage& M) override { Seen("WMNCPaint", M); }
  void WMHScroll(TWMScroll& M) override { Seen("WMHScroll", M); }
  void WMVScroll(TWMScroll& M) override { Seen("WMVScroll", M); }
  void WMSize(TWMSize& M) override { Seen("WMSize", M); }
  void WMWindowPosChanged(TWMWindowPosChanged& M) override { Seen("WMWindowPosChanged", M); }
  void WMCommand(TWMCommand& M) override { Seen("WMCommand", M); }
  void WMSetRedraw(TMessage& M) override { Seen("WMSetRedraw", M); }
  void CMDialogKey(TWMKey& M) override { Seen("CMDialogKey", M); }
  void CMDialogChar(TWMKey& M) override { Seen("CMDialogChar", M); }
  void CMCtl3DChanged(TCMCtl3DChanged& M) override { Seen("CMCtl3DChanged", M); }
  void WMContextMenu(TWMContextMenu& M) override { Seen("WMContextMenu", M); }
  void CMChildKey(TCMChildKey& M) override { Seen("CMChildKey", M); }
  void CMEnter(TMessage& M) override { Seen("CMEnter", M); }
  void CMExit(TMessage& M) override { Seen("CMExit", M); }
  void CMFocusChanged(TCMFocusChanged& M) override { Seen("CMFocusChanged", M); }
  void CMShowingChanged(TMessage& M) override { Seen("CMShowingChanged", M); }
  void CMBorderChanged(TMessage& M) override { Seen("CMBorderChanged", M); }
  // Both CM_SYSCOLORCHANGE and WM_SYSCOLORCHANGE are expected to end here.
  void CMSysColorChange(TMessage& M) override { Seen("CMSysColorChange", M); }
};

// Records only the last form-level handler reached and skips the inherited behaviour, so WM_CLOSE
// and CM_RELEASE have no effect on this form.
class TFormProbe : public TForm {
public:
  explicit TFormProbe(TComponent* AOwner) : TForm(AOwner) {}
  std::string Last;

protected:
  void WMClose(TMessage&) override { Last = "WMClose"; }
  void CMActivate(TMessage&) override { Last = "CMActivate"; }
  void CMDeactivate(TMessage&) override { Last = "CMDeactivate"; }
  void CMRelease(TMessage&) override { Last = "CMRelease"; }
  // CtlFocus comes from WParam and a non-zero LParam adds " handle". 0x8000 is expected as
  // "32768", so WParam is not read as signed.
  void WMNextDlgCtl(TWMNextDlgCtl& M) override {
    Last = "WMNextDlgCtl " + std::to_string(M.CtlFocus) + (M.Handle ? " handle" : "");
  }
  void CMBorderChanged(TMessage&) override { Last = "CMBorderChanged"; }
};

// One message number, its raw parameters, and the exact text Last must hold after Perform.
struct TRoute {
  Cardinal Msg;
  WPARAM WParam;
  LPARAM LParam;
  const char* Expected;
};
}  // namespace

TEST(MessageRouting, EveryRoutedNumberReachesItsHandler) {
  Application->Initialize();
  TForm F(nullptr);
  TProbe* P = new TProbe(&F);
  P->SetParent(&F);
  P->SetBounds(0, 0, 100, 100);
  String Text = u"abc";
  TFont Font;
  TWindowPos Pos{0, 0, 7, 8, 9, 10, 0};
  // The probe's own address stands in as the non-null Sender, Control or capture pointer that
  // several records decode.
  const LPARAM Ptr = reinterpret_cast<LPARAM>(P);
  const TRoute Routes[] = {
      {WM_LBUTTONDOWN, 0, MakeLParam(1, 2), "WMLButtonDown 1,2"},
      {WM_LBUTTONUP, 0, MakeLParam(1, 2), "WMLButtonUp 1,2"},
      {WM_LBUTTONDBLCLK, 0, MakeLParam(1, 2), "WMLButtonDblClk 1,2"},
      {WM_RBUTTONDOWN, 0, 0, "WMRButtonDown 0,0"},
      {WM_RBUTTONUP, 0, 0, "WMRButtonUp 0,0"},
      {WM_RBUTTONDBLCLK, 0, 0, "WMRButtonDblClk 0,0"},
      {WM_MBUTTONDOWN, 0, 0, "WMMButtonDown 0,0"},
      {WM_MBUTTONUP, 0, 0, "WMMButtonUp 0,0"},
      {WM_MBUTTONDBLCLK, 0, 0, "WMMButtonDblClk 0,0"},
      {WM_MOUSEMOVE, 0, 0, "WMMouseMove 0,0"},
      {WM_CANCELMODE, 0, 0, "WMCancelMode"},
      {CM_CTL3DCHANGED, 0, Ptr, "CMCtl3DChanged sender"},
      {WM_CONTEXTMENU, static_cast<WPARAM>(F.Handle()), MakeLParam(-1, -1),
       "WMContextMenu -1,-1 window"},
      {WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&Text), "WMSetText abc"},
      {CM_ENABLEDCHANGED, 0, Ptr, "CMEnabledChanged sender"},
      {CM_VISIBLECHANGED, 0, 0, "CMVisibleChanged"},
      {CM_FONTCHANGED, 0, 0, "CMFontChanged none"},
      {CM_COLORCHANGED, 0, 0, "CMColorChanged"},
      {CM_TEXTCHANGED, 0, Ptr, "CMTextChanged sender"},
      {CM_PARENTFONTCHANGED, 1, reinterpret_cast<LPARAM>(&Font), "CMParentFontChanged font"},
      {CM_PARENTCOLORCHANGED, 0, 0, "CMParentColorChanged"},
      {CM_MOUSEENTER, 0, Ptr, "CMMouseEnter control"},
      {CM_MOUSELEAVE, 0, 0, "CMMouseLeave self"},
      {CM_HITTEST, 0, MakeLParam(-3, 4), "CMHitTest -3,4"},
      {WM_CAPTURECHANGED, 0, Ptr, "WMCaptureChanged control"},
      {CM_BIDIMODECHANGED, 0, 0, "CMBiDiModeChanged"},
      {CM_PARENTBIDIMODECHANGED, 0, 0, "CMParentBiDiModeChanged"},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16, MakeLParam(5, 6),
       "WMMouseWheel -120 5,6"},
      {CM_MOUSEWHEEL, static_cast<WPARAM>(240) << 16, 0, "CMMouseWheel 240 0,0"},
      {WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE), "WMSetCursor 1 512"},
      {CM_CANCELMODE, 0, Ptr, "CMCancelMode sender"},
      {CN_KEYDOWN, VK_F2, 0, "CNKeyDown 113"},
      {CN_SYSKEYDOWN, VK_F2, AltMask, "CNKeyDown 113 alt"},
      {CN_KEYUP, VK_F2, 0, "CNKeyUp 113"},
      {CN_CHAR, 'a', 0, "CNChar 97"},
      {CN_SYSCHAR, 'a', AltMask, "CNChar 97 alt"},
      {WM_KEYDOWN, VK_F2, 0, "WMKeyDown 113"},
      {WM_KEYUP, VK_F2, 0, "WMKeyUp 113"},
      {WM_CHAR, 'a', 0, "WMChar 97"},
      {WM_SYSKEYDOWN, VK_F2, AltMask, "WMSysKeyDown 113 alt"},
      {WM_SYSKEYUP, VK_F2, AltMask, "WMSysKeyUp 113 alt"},
      {WM_SYSCHAR, 'a', AltMask, "WMSysChar 97 alt"},
      {WM_SETFOCUS, static_cast<WPARAM>(F.Handle()), 0, "WMSetFocus window"},
      {WM_KILLFOCUS, 0, 0, "WMKillFocus none"},
      {WM_GETDLGCODE, VK_TAB, 0, "WMGetDlgCode 9"},
      {WM_ERASEBKGND, 0, 0, "WMEraseBkgnd own"},
      {WM_PAINT, 0, 0, "WMPaint"},
      {WM_NCPAINT, 0, 0, "WMNCPaint"},
      {WM_HSCROLL, static_cast<WPARAM>(MakeLParam(SB_THUMBTRACK, 77)), 0, "WMHScroll 5 77"},
      {WM_VSCROLL, SB_LINEDOWN, 0, "WMVScroll 1 0"},
      {WM_SIZE, 0, MakeLParam(10, 20), "WMSize 0 10x20"},
      {WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&Pos), "WMWindowPosChanged 7"},
      {WM_SETREDRAW, 1, 0, "WMSetRedraw"},
      {WM_COMMAND, static_cast<WPARAM>(MakeLParam(7, 3)), static_cast<LPARAM>(F.Handle()),
       "WMCommand 7 3 ctl"},
      {CM_DIALOGKEY, VK_RETURN, 0, "CMDialogKey 13"},
      {CM_DIALOGCHAR, 'a', AltMask, "CMDialogChar 97 alt"},
      {CM_CHILDKEY, VK_RETURN, Ptr, "CMChildKey 13 sender"},
      {CM_ENTER, 0, 0, "CMEnter"},
      {CM_EXIT, 0, 0, "CMExit"},
      {CM_FOCUSCHANGED, 0, Ptr, "CMFocusChanged sender"},
      {CM_SHOWINGCHANGED, 0, 0, "CMShowingChanged"},
      {CM_BORDERCHANGED, 0, 0, "CMBorderChanged"},
      {CM_SYSCOLORCHANGE, 0, 0, "CMSysColorChange"},
      {WM_SYSCOLORCHANGE, 0, 0, "CMSysColorChange"},
  };
  // Last is cleared before each message, so a message that reaches no handler leaves "" and fails
  // against its expected string.
  for (const TRoute& R : Routes) {
    SCOPED_TRACE(R.Expected);
    P->Last.clear();
    P->Perform(R.Msg, R.WParam, R.LParam);
    EXPECT_EQ(P->Last, R.Expected);
  }
  SetCaptureControl(nullptr);
  // The setters' notices name the control whose property changed.
  const std::pair<std::function<void()>, const char*> Setters[] = {
      {[&] { P->SetEnabled(false); }, "CMEnabledChanged sender"},
      {[&] { P->SetText(u"x"); }, "CMTextChanged sender"},
      {[&] { P->Font()->SetHeight(-20); }, "CMFontChanged sender"},
  };
  // Each setter must send its notice to the control itself with Sender set, unlike the table's
  // CM_FONTCHANGED with LParam 0, which gives "none".
  for (const auto& [Change, Expected] : Setters) {
    SCOPED_TRACE(Expected);
    P->Last.clear();
    Change();
    EXPECT_EQ(P->Last, Expected);
  }

  TFormProbe Form(nullptr);
  const TRoute FormRoutes[] = {{WM_CLOSE, 0, 0, "WMClose"},
                               {CM_ACTIVATE, 0, 0, "CMActivate"},
                               {CM_DEACTIVATE, 0, 0, "CMDeactivate"},
                               {CM_RELEASE, 0, 0, "CMRelease"},
                               {WM_NEXTDLGCTL, 0x8000, 0, "WMNextDlgCtl 32768"},
                               {WM_NEXTDLGCTL, 7, 1, "WMNextDlgCtl 7 handle"}};
  for (const TRoute& R : FormRoutes) {
    SCOPED_TRACE(R.Expected);
    Form.Last.clear();
    Form.Perform(R.Msg, R.WParam, R.LParam);
    EXPECT_EQ(Form.Last, R.Expected);
  }
}

// In is nine UTF-16 units, all in the basic plane, so every character counts as one unit.
TEST(MessageRouting, TextMessagesCarryTheirStringThroughRecords) {
  Application->Initialize();
  TForm F(nullptr);
  auto* C = new TCustomControl(&F);
  C->SetParent(&F);
  String In = u"Žluťoučký";
  TWMSetText Set{.Text = &In};
  // WM_SETTEXT answers 1 and replaces the control's text.
  EXPECT_EQ(C->Perform(Set), 1);
  EXPECT_EQ(C->Text(), In);
  String Out;
  // A TextMax of 0 returns the whole text, and the result is its length, 9.
  TWMGetText Get{.TextMax = 0, .Text = &Out};
  EXPECT_EQ(C->Perform(Get), 9);
  EXPECT_EQ(Out, In);
  // A TextMax of 4 returns exactly four units, "Žluť", with no unit kept back for a terminator.
  TWMGetText Short{.TextMax = 4, .Text = &Out};
  EXPECT_EQ(C->Perform(Short), 4);
  EXPECT_EQ(Out, u"Žluť");
  // WM_GETTEXTLENGTH answers the same 9 as the unlimited get.
  EXPECT_EQ(C->Perform(WM_GETTEXTLENGTH), 9);
}

TEST(MessageRouting, BorderAndSystemColourNotices) {
  Application->Initialize();
  // A new border style tells the form.
  TFormProbe Form(nullptr);
  Form.SetBorderStyle(bsDialog);
  EXPECT_EQ(Form.Last, "CMBorderChanged");
  Form.Last.clear();
  // The style is already bsDialog, so the setter must send no notice and Last stays empty.
  Form.SetBorderStyle(bsDialog);
  EXPECT_EQ(Form.Last, "") << "an unchanged style sends nothing";

  // A system colour change reaches the controls inside containers, once each.
  TForm F(nullptr);
  // Box is a plain container, so Inner receives the notice only if it is passed down through a
  // nested parent, not just to the form's direct children.
  auto* Box = new TCustomControl(&F);
  Box->SetParent(&F);
  auto* Inner = new TProbe(&F);
  Inner->SetParent(Box);
  auto* Direct = new TProbe(&F);
  Direct->SetParent(&F);
  // The form answers WM_SYSCOLORCHANGE with 0.
  EXPECT_EQ(F.Perform(WM_SYSCOLORCHANGE), 0);
  EXPECT_EQ(Inner->Last, "CMSysColorChange");
  EXPECT_EQ(Direct->Last, "CMSysColorChange");
}

namespace {
// Answers the dialog-code question and remembers what it was asked.
class TDlgCodeProbe : public TCustomControl {
public:
  // A tab stop lets the control take the focus when the form is shown, so it is the one asked for
  // its dialog code.
  explicit TDlgCodeProbe(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  std::vector<std::string> Asked;

protected:
  // Records the asked character code, adding " key" only when a key record is attached and its
  // CharCode matches. It always answers DLGC_WANTTAB, so Tab is kept by the control instead of
  // moving the focus.
  void WMGetDlgCode(TWMGetDlgCode& M) override {
    Asked.push_back(std::to_string(M.CharCode) +
                    (M.KeyMessage && M.KeyMessage->CharCode == M.CharCode ? " key" : ""));
    M.Result = DLGC_WANTTAB;
  }
};
}  // namespace

TEST(MessageRouting, TheDialogCodeIsAskedWithTheKeyAtHand) {
  Application->Initialize();
  TForm F(nullptr);
  auto* A = new TDlgCodeProbe(&F);
  A->SetParent(&F);
  auto* B = new TDlgCodeProbe(&F);
  B->SetParent(&F);
  F.Show();
  ASSERT_EQ(F.ActiveControl(), A);
  // A wants Tab, so the key is handed to it and the focus does not move on to B.
  F.SimulateKey(VK_TAB);  // wanted: the focus stays
  // The expected 113 is the character 'q', not the virtual key 81 for 'Q'. So this key is asked
  // about once, as its character, while Tab is asked both as a key and as its character.
  F.SimulateKey('Q');
  EXPECT_EQ(F.ActiveControl(), A);
  // Tab is asked about as a key and as its character, the letter as its character.
  EXPECT_EQ(A->Asked, (std::vector<std::string>{"9 key", "9 key", "113 key"}));
}
