// The edit box with a built-in button, offscreen: the button's width and when it shows, the text
// area it leaves, the press that clicks and the one that does not, the glyph a handler takes
// over, and the text the edit draws itself when it is not left-aligned.
#include <gtest/gtest.h>

#include <QPainter>

#include "DA_EditButton.h"
#include "Forms.h"
#include "ImgList.h"
#include "ReviewedPictures.h"
#include "StdCtrls.h"
#include "TestPaths.h"

namespace {

// The data-aware edit sets the alignment; the tests set it here.
class TTestEditButton : public TCustomDA_EditButton {
public:
  using TCustomDA_EditButton::TCustomDA_EditButton;
  void SetTextAlignment(TAlignment Value) {
    FAlignment = Value;
    Invalidate();
  }
};

class EditButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    SavedOnException = Application->OnException();
    // An error while the edit paints or handles the mouse fails the case at once: the
    // application's box would wait for a click that never comes.
    Application->SetOnException([](TObject*, Exception* E) {
      ADD_FAILURE() << "unexpected error: " << testsupport::U8(E->Message());
    });
    F = new TForm(nullptr);
    F->SetClientSize(300, 120);
    E = new TTestEditButton(F);
    E->SetParent(F);
    E->SetBounds(10, 10, 150, E->Height());
    E->SetTabOrder(0);
    Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(200, 80, 75, 23);
    Other->SetTabOrder(1);
    F->Show();
    Other->SetFocus();
  }
  void TearDown() override {
    delete F;
    // The event the program had (the data-access unit's display) is the next suite's again.
    Application->SetOnException(SavedOnException);
  }
  TRect FormatRect() {
    TRect R;
    TEMRect Get{.Msg = EM_GETRECT, .Rect = &R};
    E->Perform(Get);
    return R;
  }
  // The pointer moves to (X, Y) of the edit's client area, the left button held.
  void MoveTo(Integer X, Integer Y) {
    TPoint P = E->FormClientOrigin();
    F->HandleMouseEvent(WM_MOUSEMOVE, {P.X + X, P.Y + Y}, {ssLeft});
  }
  // How many pixels of a colour the edit's client area shows inside R.
  Integer CountPixels(const TRect& R, TColor Colour) {
    F->FlushPaint();
    Integer N = 0;
    for (Integer Y = R.Top; Y < R.Bottom; ++Y)
      for (Integer X = R.Left; X < R.Right; ++X)
        if (E->Canvas()->Pixels(X, Y) == ColorToRGB(Colour)) ++N;
    return N;
  }
  TExceptionEvent SavedOnException;
  TForm* F = nullptr;
  TTestEditButton* E = nullptr;
  TButton* Other = nullptr;
};

}  // namespace

// The button is as wide as a scroll bar and a pixel, or as a picture and eight pixels; it shows
// with the focus (or always), never with a password character, and narrows the text area while
// it shows.
TEST_F(EditButtonTest, WidthVisibilityAndTextArea) {
  const Integer Plain = GetSystemMetrics(SM_CXVSCROLL) + 1;
  EXPECT_EQ(E->ButtonWidth(), Plain);
  const Integer FullRight = FormatRect().Right;

  struct Case {
    const char* Name;
    TDA_EditButtonStyle Style;
    bool Always;
    Char Password;
    bool Focus;
    bool Shown;
  };
  const Case Cases[] = {
      {"no style", ebsNone, false, 0, true, false},
      {"ellipsis, unfocused", ebsEllipsis, false, 0, false, false},
      {"ellipsis, focused", ebsEllipsis, false, 0, true, true},
      {"drop-down, always", ebsDropDown, true, 0, false, true},
      {"password, focused", ebsEllipsis, false, u'*', true, false},
      {"password, always", ebsDropDown, true, u'*', false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Other->SetFocus();
    E->SetPasswordChar(C.Password);
    E->SetButtonStyle(C.Style);
    E->SetAlwaysShowButton(C.Always);
    if (C.Focus) E->SetFocus();
    EXPECT_EQ(E->ButtonShown(), C.Shown);
    if (C.Style != ebsNone && C.Password == 0) {
      // The edit's own rectangle, narrowed by the button while it shows.
      EXPECT_EQ(FormatRect().Right, E->ClientWidth() - 2 - (C.Shown ? Plain : 0));
    } else {
      EXPECT_EQ(FormatRect().Right, FullRight);
    }
    E->SetAlwaysShowButton(false);
    E->SetPasswordChar(0);
    E->SetButtonStyle(ebsNone);
  }

  // Leaving hides the button and gives the text its room back; a resize keeps the rectangle
  // in step with the new width.
  E->SetButtonStyle(ebsEllipsis);
  E->SetFocus();
  ASSERT_TRUE(E->ButtonShown());
  Other->SetFocus();
  EXPECT_FALSE(E->ButtonShown());
  EXPECT_EQ(FormatRect().Right, E->ClientWidth() - 2);
  E->SetWidth(200);
  EXPECT_EQ(FormatRect().Right, E->ClientWidth() - 2);

  // A list of 16-pixel pictures makes the button 24 pixels wide; without it, the plain width.
  TCustomImageList Images(16, 16);
  E->SetButtonImageList(&Images);
  EXPECT_EQ(E->ButtonWidth(), 24);
  E->SetButtonImageList(nullptr);
  EXPECT_EQ(E->ButtonWidth(), Plain);
  // A list freed while set is forgotten.
  auto* Gone = new TCustomImageList(20, 20);
  E->SetButtonImageList(Gone);
  EXPECT_EQ(E->ButtonWidth(), 28);
  delete Gone;
  EXPECT_EQ(E->ButtonImageList(), nullptr);
  EXPECT_EQ(E->ButtonWidth(), Plain);
}

// A press on the button focuses the edit and clicks on release over the button; one released
// elsewhere, or on a picture without a button style, does not click. The edit never sees the
// press: the caret stays where it was.
TEST_F(EditButtonTest, PressAndRelease) {
  Integer Clicks = 0;
  Integer EditPresses = 0;
  E->SetOnButtonClick([&](TObject* Sender) {
    EXPECT_EQ(Sender, E);
    ++Clicks;
  });
  E->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++EditPresses; });
  E->SetText(u"abcdef");
  E->SetButtonStyle(ebsEllipsis);
  E->SetAlwaysShowButton(true);
  const Integer BX = E->ClientWidth() - 5, BY = 5;

  F->SimulateMouseDown(E, BX, BY);
  EXPECT_TRUE(E->Focused());
  EXPECT_TRUE(E->ButtonPressed());
  MoveTo(BX - 1, BY);
  EXPECT_TRUE(E->ButtonPressed());
  F->SimulateMouseUp(E, BX - 1, BY);
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(E->ButtonPressed());
  EXPECT_EQ(EditPresses, 0);
  EXPECT_FALSE(E->MouseCapture());

  // Out of the button while held: the look follows, the release clicks nothing.
  F->SimulateMouseDown(E, BX, BY);
  MoveTo(10, BY);
  EXPECT_FALSE(E->ButtonPressed());
  MoveTo(BX, BY);
  EXPECT_TRUE(E->ButtonPressed());
  MoveTo(10, BY);
  F->SimulateMouseUp(E, 10, BY);
  EXPECT_EQ(Clicks, 1);
  // Released outside without a move on the way: no click either.
  F->SimulateMouseDown(E, BX, BY);
  F->SimulateMouseUp(E, 10, BY);
  EXPECT_EQ(Clicks, 1);

  // A press beside the button is the edit's: the caret moves there.
  E->SetSelStart(6);
  F->SimulateClick(E, 2, BY);
  EXPECT_LE(E->SelStart(), 1);
  EXPECT_EQ(EditPresses, 1);

  // A picture without a button style shows, presses, and never clicks.
  TCustomImageList Images(16, 16);
  E->SetButtonStyle(ebsNone);
  E->SetButtonImageList(&Images);
  E->SetButtonImageIndex(0);
  ASSERT_TRUE(E->ButtonShown());
  const Integer PX = E->ClientWidth() - 5;
  F->SimulateMouseDown(E, PX, BY);
  EXPECT_TRUE(E->ButtonPressed());
  F->SimulateMouseUp(E, PX, BY);
  EXPECT_EQ(Clicks, 1);
}

// The button's picture for its state, as reviewed: the normal picture, then the pressed one
// (a picture of its own, one pixel down and right), then the normal one with the edit disabled
// and its disabled picture. Each picture is a colour with a black corner, so that a wrong
// picture, one missing or one in the wrong place shows.
TEST_F(EditButtonTest, TheButtonsPictureForItsStateAsReviewed) {
  TCustomImageList Images(8, 8);
  for (const TColor Col : {clRed, clBlue, clGreen}) {
    TBitmap B;
    B.SetSize(8, 8);
    B.Canvas()->Brush()->SetColor(Col);
    B.Canvas()->FillRect({0, 0, 8, 8});
    B.Canvas()->Brush()->SetColor(clBlack);
    B.Canvas()->FillRect({0, 0, 3, 3});
    Images.Add(&B, nullptr);
  }
  E->SetButtonStyle(ebsEllipsis);
  E->SetAlwaysShowButton(true);
  E->SetButtonImageList(&Images);
  E->SetButtonImageIndex(0);
  E->SetButtonImageIndexPressed(1);
  E->SetButtonImageIndexDisabled(2);
  const TRect B = E->ButtonRect();
  const TPoint O = E->FormClientOrigin();
  auto Shot = [&] {
    F->FlushPaint();
    return F->BackingImage()->copy(O.X + B.Left, O.Y + B.Top, B.Width(), B.Height());
  };
  const QImage Normal = Shot();
  F->SimulateMouseDown(E, B.Left + 3, B.Top + 3);
  ASSERT_TRUE(E->ButtonPressed());
  const QImage Pressed = Shot();
  F->SimulateMouseUp(E, B.Left + 3, B.Top + 3);
  E->SetEnabled(false);
  const QImage Disabled = Shot();
  QImage All(B.Width() * 3 + 4, B.Height(), QImage::Format_RGB32);
  All.fill(Qt::white);
  {
    QPainter P(&All);
    P.drawImage(0, 0, Normal);
    P.drawImage(B.Width() + 2, 0, Pressed);
    P.drawImage(2 * B.Width() + 4, 0, Disabled);
  }
  ExpectSameAsReviewed(
      All, MORVELT_BINARY_DIR + "/gallery/dataaware_editbutton_pictures.png",
      MORVELT_SOURCE_DIR + "/tests/dataaware/pictures/dataaware_editbutton_pictures.png",
      "dataaware_editbutton_pictures");
}

// The press lands where the button is drawn: on its first column it presses the button, one
// pixel to the left of it the edit takes it.
TEST_F(EditButtonTest, TheButtonTakesPressesWhereItIsDrawn) {
  E->SetButtonStyle(ebsEllipsis);
  E->SetAlwaysShowButton(true);
  const TRect B = E->ButtonRect();
  ASSERT_GT(E->Width(), E->ClientWidth());  // a border around the client area
  F->SimulateMouseDown(E, B.Left, 5);
  EXPECT_TRUE(E->ButtonPressed());
  F->SimulateMouseUp(E, B.Left, 5);
  EXPECT_FALSE(E->ButtonPressed());
  F->SimulateMouseDown(E, B.Left - 1, 5);
  EXPECT_FALSE(E->ButtonPressed());
  F->SimulateMouseUp(E, B.Left - 1, 5);
}

// Over the shown button the pointer is a hand and the button hot; beside it the edit's own
// cursor again. A button that goes away (the edit is left) takes the hot look and the hand with
// it, so the pointer over the text is no hand.
TEST_F(EditButtonTest, HotLookAndCursorFollowTheButton) {
  E->SetButtonStyle(ebsEllipsis);
  const TCursor Own = E->Cursor();
  E->SetFocus();
  ASSERT_TRUE(E->ButtonShown());
  const TPoint P = E->FormClientOrigin();
  auto Hover = [&](Integer X) { F->HandleMouseEvent(WM_MOUSEMOVE, {P.X + X, P.Y + 5}, {}); };
  Hover(E->ClientWidth() - 5);
  EXPECT_TRUE(E->ButtonHot());
  EXPECT_EQ(E->Cursor(), crHandPoint);
  Hover(10);
  EXPECT_FALSE(E->ButtonHot());
  EXPECT_EQ(E->Cursor(), Own);
  Hover(E->ClientWidth() - 5);
  ASSERT_TRUE(E->ButtonHot());
  Other->SetFocus();
  EXPECT_FALSE(E->ButtonShown());
  EXPECT_FALSE(E->ButtonHot());
  EXPECT_EQ(E->Cursor(), Own);
}

// A handler that clears DefaultDraw takes the glyph away but leaves the face and its frame; a
// disabled edit draws the glyph in the shadow and highlight colours instead of black.
TEST_F(EditButtonTest, GlyphsAndTheDrawHandler) {
  E->SetAlwaysShowButton(true);
  for (TDA_EditButtonStyle Style : {ebsEllipsis, ebsDropDown}) {
    SCOPED_TRACE(Style);
    E->SetButtonStyle(Style);
    E->SetOnButtonDraw(nullptr);
    E->SetEnabled(true);
    TRect B = E->ButtonRect();
    TRect Inside = B;
    InflateRect(Inside, -2, -2);
    EXPECT_GT(CountPixels(Inside, clBlack), 0);
    EXPECT_EQ(E->Canvas()->Pixels(B.Left, B.Top), ColorToRGB(clWhite));  // the raised frame
    Integer Calls = 0;
    E->SetOnButtonDraw([&](TCanvas*, TRect R, bool Enabled, bool Pressed, bool& DefaultDraw) {
      ++Calls;
      EXPECT_TRUE(Enabled);
      EXPECT_FALSE(Pressed);
      EXPECT_EQ(R, Inside);
      DefaultDraw = false;
    });
    E->Invalidate();
    EXPECT_EQ(CountPixels(Inside, clBlack), 0);
    EXPECT_GT(Calls, 0);
    EXPECT_EQ(E->Canvas()->Pixels(B.Left, B.Top), ColorToRGB(clWhite));
    EXPECT_EQ(E->Canvas()->Pixels(B.Right - 1, B.Bottom - 1), ColorToRGB(clBlack));
    E->SetOnButtonDraw(nullptr);
    E->SetEnabled(false);
    E->Invalidate();
    EXPECT_EQ(CountPixels(Inside, clBlack), 0);
    EXPECT_GT(CountPixels(Inside, clBtnShadow), 0);
  }
}

// Without the focus a right-aligned or centred text is drawn by the edit at the right or in
// the middle of the room the button leaves; with the focus the edit engine draws it from the
// left.
TEST_F(EditButtonTest, AlignedTextWithoutFocus) {
  E->SetText(u"12345");
  E->SetButtonStyle(ebsEllipsis);
  E->SetAlwaysShowButton(true);
  const Integer Room = E->ClientWidth() - E->ButtonWidth();
  auto Extent = [&](Integer& First, Integer& Last) {
    F->FlushPaint();
    First = -1, Last = -1;
    for (Integer X = 0; X < Room; ++X)
      for (Integer Y = 0; Y < E->ClientHeight(); ++Y)
        if (E->Canvas()->Pixels(X, Y) == ColorToRGB(clBlack)) {
          if (First < 0) First = X;
          Last = X;
          break;
        }
  };
  Integer First, Last;
  E->SetTextAlignment(taRightJustify);
  Extent(First, Last);
  ASSERT_GE(First, 0);
  EXPECT_GT(First, Room / 2);
  EXPECT_GE(Last, Room - 6);
  E->SetTextAlignment(taCenter);
  Extent(First, Last);
  EXPECT_NEAR((First + Last) / 2, Room / 2, 3);
  E->SetFocus();
  Extent(First, Last);
  EXPECT_LT(First, 6);
  // The button is still drawn over the right edge.
  EXPECT_EQ(E->Canvas()->Pixels(E->ButtonRect().Left, 0), ColorToRGB(clWhite));
}
