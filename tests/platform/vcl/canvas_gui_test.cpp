// Drawing geometry, pixel by pixel: rectangles exclude their right and bottom edges, LineTo
// does not draw its end point, a control's canvas is translated and clipped to the control.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "bitmap_fixture.h"
#include "ExtCtrls.h"
#include "Files.h"
#include "Forms.h"
#include "Graphics.h"
#include "Registry.h"
#include "TestSandbox.h"

namespace {
// The pixels of a canvas in a rectangle as rows of '#' (Colour) and '.' (anything else).
std::vector<std::string> Pattern(TCanvas* C, TRect R, TColor Colour) {
  std::vector<std::string> Rows;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y) {
    std::string Row;
    for (Integer X = R.Left; X < R.Right; ++X)
      Row += C->Pixels(X, Y) == ColorToRGB(Colour) ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

}  // namespace

TEST(CanvasGeometry, ShapesCoverExactlyTheirPixels) {
  struct Case {
    const char* Name;
    std::function<void(TCanvas*)> Draw;
    std::vector<std::string> Expected;  // pixels 0..5 x 0..5
  };
  const std::vector<Case> Cases = {
      {"FillRect(1,1,4,3) fills 3 x 2",
       [](TCanvas* C) {
         C->Brush()->SetColor(clBlack);
         C->FillRect({1, 1, 4, 3});
       },
       {"......", ".###..", ".###..", "......", "......", "......"}},
      {"Rectangle(0,0,5,4): outline inside, right and bottom excluded",
       [](TCanvas* C) {
         C->Pen()->SetColor(clBlack);
         C->Brush()->SetColor(clWhite);
         C->Rectangle(0, 0, 5, 4);
       },
       {"#####.", "#...#.", "#...#.", "#####.", "......", "......"}},
      {"Rectangle filled with the pen's colour brush is solid",
       [](TCanvas* C) {
         C->Brush()->SetColor(clBlack);
         C->Rectangle(1, 1, 4, 4);
       },
       {"......", ".###..", ".###..", ".###..", "......", "......"}},
      {"Rectangle without pen fills one pixel less right and bottom",
       [](TCanvas* C) {
         C->Pen()->SetStyle(psClear);
         C->Brush()->SetColor(clBlack);
         C->Rectangle(1, 1, 5, 5);
       },
       {"......", ".###..", ".###..", ".###..", "......", "......"}},
      {"Rectangle with a clear brush leaves the inside alone",
       [](TCanvas* C) {
         C->Brush()->SetStyle(bsClear);
         C->Rectangle(0, 0, 6, 6);
       },
       {"######", "#....#", "#....#", "#....#", "#....#", "######"}},
      {"LineTo excludes its end point (horizontal)",
       [](TCanvas* C) {
         C->MoveTo(0, 2);
         C->LineTo(4, 2);
       },
       {"......", "......", "####..", "......", "......", "......"}},
      {"LineTo excludes its end point (vertical, upwards)",
       [](TCanvas* C) {
         C->MoveTo(1, 5);
         C->LineTo(1, 1);
       },
       {"......", "......", ".#....", ".#....", ".#....", ".#...."}},
      {"LineTo diagonal",
       [](TCanvas* C) {
         C->MoveTo(0, 0);
         C->LineTo(4, 4);
       },
       {"#.....", ".#....", "..#...", "...#..", "......", "......"}},
      {"Polyline joins without gaps and ends short",
       [](TCanvas* C) {
         C->Polyline({{0, 0}, {3, 0}, {3, 3}});
       },
       {"####..", "...#..", "...#..", "......", "......", "......"}},
      {"FrameRect is one pixel inside",
       [](TCanvas* C) {
         C->Brush()->SetColor(clBlack);
         C->FrameRect({1, 1, 5, 4});
       },
       {"......", ".####.", ".#..#.", ".####.", "......", "......"}},
      {"SetPixels sets one pixel",
       [](TCanvas* C) { C->SetPixels(5, 5, clBlack); },
       {"......", "......", "......", "......", "......", ".....#"}},
      {"An empty rectangle draws nothing",
       [](TCanvas* C) {
         C->Brush()->SetColor(clBlack);
         C->FillRect({3, 3, 3, 5});
       },
       {"......", "......", "......", "......", "......", "......"}},
  };
  for (const Case& K : Cases) {
    auto B = WhiteBitmap(6, 6);
    B->Canvas()->Brush()->SetStyle(bsSolid);
    K.Draw(B->Canvas());
    EXPECT_EQ(Pattern(B->Canvas(), {0, 0, 6, 6}, clBlack), K.Expected) << K.Name;
  }
}

TEST(CanvasGeometry, PenModeXorInvertsTwiceToNothing) {
  auto B = WhiteBitmap(4, 1);
  B->Canvas()->Pen()->SetMode(pmXor);
  B->Canvas()->Pen()->SetColor(clWhite);
  B->Canvas()->MoveTo(0, 0);
  B->Canvas()->LineTo(3, 0);
  EXPECT_EQ(Pattern(B->Canvas(), {0, 0, 4, 1}, clBlack), std::vector<std::string>{"###."});
  B->Canvas()->MoveTo(0, 0);
  B->Canvas()->LineTo(3, 0);
  EXPECT_EQ(Pattern(B->Canvas(), {0, 0, 4, 1}, clBlack), std::vector<std::string>{"...."});
}

TEST(CanvasGeometry, SystemColoursComeFromTheFixedTable) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(ColorToRGB(clBtnShadow), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(ColorToRGB(clHighlight), RGB(0x00, 0x00, 0x80));
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  auto B = WhiteBitmap(1, 1);
  B->Canvas()->SetPixels(0, 0, clBtnFace);
  EXPECT_EQ(B->Canvas()->Pixels(0, 0), RGB(0xC0, 0xC0, 0xC0));
}

// A control's canvas is its parent's surface, moved to the control and clipped to it, also
// when it draws outside a paint.
TEST(CanvasGeometry, ControlCanvasIsTranslatedAndClipped) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(40, 30);
  auto* Box = new TPaintBox(&F);
  Box->SetParent(&F);
  Box->SetBounds(10, 5, 8, 6);
  F.Show();
  Application->ProcessMessages();
  Box->Canvas()->Brush()->SetColor(clBlack);
  Box->Canvas()->FillRect({-100, -100, 100, 100});
  // Outside the box nothing changed.
  auto Rows = Pattern(F.Canvas(), {8, 3, 20, 13}, clBlack);
  std::vector<std::string> Expected = {
      "............", "............", "..########..", "..########..", "..########..",
      "..########..", "..########..", "..########..", "............", "............"};
  EXPECT_EQ(Rows, Expected);
  EXPECT_EQ(Box->Canvas()->ClipRect(), Rect(0, 0, 8, 6));
  F.Hide();
}

// Inside a paint bracket every call shares one painter: a call's clip and origin hold for that
// call only, whether the canvas's clip changed between calls or a call narrowed the clip itself.
TEST(CanvasGeometry, BracketCallsDoNotInheritAnotherCallsClip) {
  Application->Initialize();
  auto B = WhiteBitmap(12, 8);
  TCanvas* C = B->Canvas();
  C->Lock();
  const TRect Small{0, 0, 3, 2};
  const std::vector<std::string> All(8, std::string(12, '#'));
  struct Step {
    const char* Name;
    std::function<void()> Narrow;
  };
  const std::vector<Step> Steps = {
      {"clipped text", [&] { C->ExtTextOut(0, 0, ETO_CLIPPED, &Small, u"W"); }},
      {"canvas clip",
       [&] {
         C->IntersectClipRect(Small);
         C->FillRect({0, 0, 12, 8});
         C->SelectClipRect(nullptr);
       }},
  };
  TColor Colour = clBlack;
  for (const Step& S : Steps) {
    Colour = Colour == clBlack ? clRed : clBlack;
    C->Brush()->SetColor(Colour);
    S.Narrow();
    C->FillRect({0, 0, 12, 8});
    EXPECT_EQ(Pattern(C, {0, 0, 12, 8}, Colour), All) << S.Name;
  }
  C->Unlock();
}

// Painting order: the parent first, then its graphic controls in z-order, then windowed
// children; an invalidated area is repainted by the next message round.
TEST(CanvasGeometry, PaintOrderAndInvalidate) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(30, 10);
  F.SetColor(clWhite);
  std::vector<std::string> Log;
  auto* A = new TPaintBox(&F);
  A->SetParent(&F);
  A->SetBounds(0, 0, 20, 10);
  A->SetOnPaint([&](TObject*) {
    Log.push_back("A");
    A->Canvas()->Brush()->SetColor(clRed);
    A->Canvas()->FillRect(A->ClientRect());
  });
  auto* B = new TPaintBox(&F);
  B->SetParent(&F);
  B->SetBounds(10, 0, 20, 10);
  B->SetOnPaint([&](TObject*) {
    Log.push_back("B");
    B->Canvas()->Brush()->SetColor(clBlue);
    B->Canvas()->FillRect(B->ClientRect());
  });
  F.SetOnPaint([&](TObject*) { Log.push_back("Form"); });
  F.Show();
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"Form", "A", "B"}));
  EXPECT_EQ(F.Canvas()->Pixels(15, 5), ColorToRGB(clBlue));
  A->BringToFront();
  Log.clear();
  Application->ProcessMessages();
  EXPECT_EQ(F.Canvas()->Pixels(15, 5), ColorToRGB(clRed));
  EXPECT_EQ(Log, (std::vector<std::string>{"Form", "B", "A"}));
  // Repaint paints at once, without the message loop.
  Log.clear();
  B->Repaint();
  EXPECT_FALSE(Log.empty());
  F.Hide();
}

TEST(TextDrawing, MeasuresAndWrapsWithTheFlags) {
  Application->Initialize();
  TBitmap B;
  B.SetSize(200, 100);
  TCanvas* C = B.Canvas();
  Integer LineH = C->TextHeight(u"Ag");
  ASSERT_GT(LineH, 8);
  EXPECT_EQ(C->Font()->Name(), DefaultFontName);
  EXPECT_EQ(C->Font()->Height(), -11);
  EXPECT_EQ(C->Font()->Size(), 8);

  struct Case {
    String Text;
    UINT Flags;
    Integer Width;      // of the rectangle passed in
    Integer Lines;      // expected line count
    String WidestLine;  // the text whose width the result must have
  };
  const std::vector<Case> Cases = {
      {u"Hello", DT_SINGLELINE, 100, 1, u"Hello"},
      {u"one\r\ntwo three", 0, 500, 2, u"two three"},
      {u"one two three four five six", DT_WORDBREAK, C->TextWidth(u"one two three"), 2,
       u"one two three"},
      {u"short averyveryverylongword", DT_WORDBREAK, C->TextWidth(u"short"), 2,
       u"averyveryverylongword"},
      {u"a\r\nb", DT_SINGLELINE, 500, 1, u"ab"},
      {u"&Ano", DT_SINGLELINE, 100, 1, u"Ano"},
      {u"&Ano", DT_SINGLELINE | DT_NOPREFIX, 100, 1, u"&Ano"},
      {u"R&&D", DT_SINGLELINE, 100, 1, u"R&D"},
  };
  for (const Case& K : Cases) {
    TRect R{5, 7, 5 + K.Width, 7};
    Integer H = DrawText(C, K.Text, -1, R, K.Flags | DT_CALCRECT);
    EXPECT_EQ(H, K.Lines * LineH) << StringToUtf8(K.Text);
    EXPECT_EQ(R.Bottom, 7 + K.Lines * LineH) << StringToUtf8(K.Text);
    EXPECT_EQ(R.Right - R.Left, C->TextWidth(K.WidestLine)) << StringToUtf8(K.Text);
  }
  // A count beyond the text takes the whole text (the dialog passes length + 1).
  TRect A{0, 0, 100, 0}, Bx{0, 0, 100, 0};
  DrawText(C, u"abc", 4, A, DT_CALCRECT | DT_SINGLELINE);
  DrawText(C, u"abc", -1, Bx, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(A, Bx);
  TRect Part{0, 0, 100, 0};
  DrawText(C, u"abc", 2, Part, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(Part.Right, C->TextWidth(u"ab"));
  // Tabs expand to multiples of eight average characters.
  TRect T{0, 0, 500, 0};
  DrawText(C, u"a\tb", -1, T, DT_CALCRECT | DT_EXPANDTABS);
  EXPECT_GT(T.Right, C->TextWidth(u"a") + C->TextWidth(u"b") + C->TextWidth(u"      "));
}

TEST(TextDrawing, DrawsInsideTheRectangleOnly) {
  Application->Initialize();
  TBitmap B;
  B.SetSize(60, 20);
  B.Canvas()->Brush()->SetColor(clWhite);
  B.Canvas()->FillRect({0, 0, 60, 20});
  B.Canvas()->Brush()->SetStyle(bsClear);
  TRect R{10, 2, 30, 18};
  DrawText(B.Canvas(), u"WWWWWWWWWWWW", -1, R, DT_SINGLELINE);
  bool Inside = false, Outside = false;
  for (Integer Y = 0; Y < 20; ++Y)
    for (Integer X = 0; X < 60; ++X) {
      bool Ink = B.Canvas()->Pixels(X, Y) != ColorToRGB(clWhite);
      if (Ink && R.Contains({X, Y})) Inside = true;
      if (Ink && !R.Contains({X, Y})) Outside = true;
    }
  EXPECT_TRUE(Inside);
  EXPECT_FALSE(Outside);
}

TEST(TextDrawing, RightToLeftReadingOrdersTheRunsButKeepsTheAlignment) {
  Application->Initialize();
  const Integer W = 120, H = 20;
  const String Hebrew = u"\u05D0\u05D1\u05D2 abc";     // a right-to-left word and a Latin one
  const String Reordered = u"abc \u05D0\u05D1\u05D2";  // the same as it reads from the right
  auto Draw = [&](const String& Text, UINT Format, bool Ext) {
    auto B = std::make_unique<TBitmap>();
    B->SetSize(W, H);
    B->Canvas()->Brush()->SetColor(clWhite);
    B->Canvas()->FillRect({0, 0, W, H});
    B->Canvas()->Brush()->SetStyle(bsClear);
    if (Ext) {
      B->Canvas()->ExtTextOut(2, 1, Format, nullptr, Text);
    } else {
      TRect R{2, 1, W - 2, H - 1};
      DrawText(B->Canvas(), Text, -1, R, Format | DT_SINGLELINE);
    }
    return QImage(*B->Image());
  };
  struct Case {
    const char* Name;
    String Text;
    UINT Format;
    bool Ext;
    String SameAs;     // drawn with Format less the reading flag
    bool ReorderedToo;  // whether it also differs from Text drawn left to right
  };
  const std::vector<Case> Cases = {
      {"DrawText: the Latin word moves to the left", Hebrew, DT_LEFT | DT_RTLREADING, false,
       Reordered, true},
      {"ExtTextOut: the Latin word moves to the left", Hebrew, ETO_RTLREADING, true, Reordered, true},
      {"a Latin word stays left-aligned", u"Abc", DT_LEFT | DT_RTLREADING, false, u"Abc", false},
      {"DT_RIGHT stays on the right", u"Abc", DT_RIGHT | DT_RTLREADING, false, u"Abc", false},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    const UINT Plain = K.Format & ~(K.Ext ? ETO_RTLREADING : DT_RTLREADING);
    QImage Rtl = Draw(K.Text, K.Format, K.Ext);
    EXPECT_EQ(Rtl, Draw(K.SameAs, Plain, K.Ext));
    if (K.ReorderedToo) {
      EXPECT_NE(Rtl, Draw(K.Text, Plain, K.Ext));
    }
    EXPECT_NE(Rtl, Draw(u"", Plain, K.Ext));  // something was drawn
  }
  // Measuring follows the same reading.
  auto B = std::make_unique<TBitmap>();
  B->SetSize(1, 1);
  TRect Ltr{0, 0, 0, 0}, Rtl{0, 0, 0, 0};
  DrawText(B->Canvas(), Hebrew, -1, Ltr, DT_CALCRECT | DT_SINGLELINE);
  DrawText(B->Canvas(), Hebrew, -1, Rtl, DT_CALCRECT | DT_SINGLELINE | DT_RTLREADING);
  EXPECT_GT(Rtl.Width(), 0);
  EXPECT_EQ(Rtl, Ltr);
}

TEST(WindowSystem, MulDivRoundsToNearest) {
  struct Case {
    Integer A, B, C, Expected;
  };
  const Case Cases[] = {{8, 7, 4, 14},   {8, 5, 8, 5},  {10, 7, 4, 18},         {50, 7, 4, 88},
                        {14, 13, 8, 23}, {1, 1, 2, 1},  {-1, 1, 2, -1},         {3, 1, 2, 2},
                        {-3, 1, 2, -2},  {5, 5, 0, -1}, {0x7FFFFFFF, 2, 1, -1}, {6, -1, 4, -2}};
  for (const Case& K : Cases)
    EXPECT_EQ(MulDiv(K.A, K.B, K.C), K.Expected) << K.A << "*" << K.B << "/" << K.C;
}

// An empty rectangle adds nothing, also one away from the origin (a bounding box grown from an
// empty start must not reach back to (0, 0)).
TEST(WindowSystem, UnionRectIgnoresEmptyRectangles) {
  struct Case {
    TRect A, B, Expected;
    bool NotEmpty;
  };
  const Case Cases[] = {
      {{10, 10, 20, 20}, {30, 5, 40, 15}, {10, 5, 40, 20}, true},
      {{}, {30, 5, 40, 15}, {30, 5, 40, 15}, true},
      {{30, 5, 40, 15}, {50, 50, 50, 60}, {30, 5, 40, 15}, true},
      {{70, 70, 60, 80}, {}, {}, false},
  };
  for (const Case& K : Cases) {
    TRect D{1, 2, 3, 4};
    EXPECT_EQ(UnionRect(D, K.A, K.B), K.NotEmpty);
    EXPECT_EQ(D, K.Expected) << D.Left << "," << D.Top << "," << D.Right << "," << D.Bottom;
  }
}

TEST(WindowSystem, RegisteredMessagesAndAtomsAreProcessTables) {
  UINT M1 = RegisterWindowMessage(u"commdlg_help");
  EXPECT_GE(M1, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage(u"COMMDLG_HELP"), M1);
  EXPECT_NE(RegisterWindowMessage(u"commdlg_FindReplace"), M1);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);

  ATOM A = GlobalAddAtom(u"SomeAtom");
  ASSERT_NE(A, 0);
  EXPECT_EQ(GlobalAddAtom(u"someatom"), A);  // second reference
  EXPECT_EQ(GlobalFindAtom(u"SOMEATOM"), A);
  EXPECT_EQ(GlobalGetAtomName(A), u"SomeAtom");
  EXPECT_EQ(GlobalDeleteAtom(A), 0);
  EXPECT_EQ(GlobalFindAtom(u"SomeAtom"), A);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(A), 0);
  EXPECT_EQ(GlobalFindAtom(u"SomeAtom"), 0);
  EXPECT_EQ(GlobalDeleteAtom(A), A);  // unknown now
}

TEST(WindowSystem, MetricsAndMessageFont) {
  Application->Initialize();
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(Screen->Width(), GetSystemMetrics(SM_CXSCREEN));
  NONCLIENTMETRICS M;
  M.cbSize = 504;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &M, 0));
  EXPECT_EQ(M.lfMessageFont.lfFaceName, DefaultFontName);
  EXPECT_EQ(M.lfMessageFont.lfHeight, -11);
  NONCLIENTMETRICS Bad;
  Bad.cbSize = 12;
  EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &Bad, 0));
  EXPECT_EQ(Screen->MessageFont()->Name(), DefaultFontName);
  TFont F;
  F.SetHandle(CreateFontIndirect(M.lfCaptionFont));
  EXPECT_TRUE(F.Style().Contains(fsBold));
}

TEST(WindowSystem, SystemIconsAre32By32AndDistinct) {
  Application->Initialize();
  const Integer Ids[] = {IDI_WARNING, IDI_ERROR, IDI_INFORMATION, IDI_QUESTION};
  std::vector<std::vector<TColor>> Seen;
  for (Integer Id : Ids) {
    TIcon I;
    I.SetHandle(LoadIcon(0, Id));
    ASSERT_FALSE(I.Empty()) << Id;
    EXPECT_EQ(I.Width(), 32);
    EXPECT_EQ(I.Height(), 32);
    TBitmap B;
    B.SetSize(32, 32);
    B.Canvas()->Draw(0, 0, &I);
    std::vector<TColor> Px;
    for (Integer Y = 0; Y < 32; Y += 2)
      for (Integer X = 0; X < 32; X += 2) Px.push_back(B.Canvas()->Pixels(X, Y));
    for (const auto& Other : Seen) EXPECT_NE(Px, Other) << Id;
    Seen.push_back(Px);
  }
  EXPECT_EQ(LoadIcon(0, 12345), 0);
}

// Windows lie on top: drawing on a parent, on a graphic control or on a window lower in the
// z-order never covers a windowed control above it, also outside a paint.
TEST(CanvasGeometry, WindowsOnTopClipTheDrawingBelowThem) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBorderStyle(bsNone);
  F.SetClientSize(60, 40);
  F.SetColor(clWhite);
  auto* Panel = new TCustomControl(&F);  // windowed, paints nothing of its own
  Panel->SetParent(&F);
  Panel->SetBounds(0, 0, 60, 40);
  Panel->SetColor(clWhite);
  auto* Child = new TCustomControl(&F);  // a window inside the panel
  Child->SetParent(Panel);
  Child->SetBounds(10, 10, 10, 10);
  Child->SetColor(clLime);
  auto* Box = new TPaintBox(&F);  // a graphic control under the child window
  Box->SetParent(Panel);
  Box->SetBounds(5, 5, 30, 30);
  auto* Above = new TCustomControl(&F);  // a sibling window above the panel
  Above->SetParent(&F);
  Above->SetBounds(40, 0, 20, 20);
  Above->SetColor(clYellow);
  F.Show();
  Application->ProcessMessages();
  auto Fill = [](TCanvas* C, TColor Colour) {
    C->Brush()->SetColor(Colour);
    C->FillRect({-100, -100, 200, 200});
  };
  Fill(Panel->Canvas(), clBlack);
  Fill(Box->Canvas(), clRed);
  TCanvas* Form = F.Canvas();
  EXPECT_EQ(Form->Pixels(15, 15), ColorToRGB(clLime));    // the child window
  EXPECT_EQ(Form->Pixels(50, 10), ColorToRGB(clYellow));  // the sibling above
  EXPECT_EQ(Form->Pixels(6, 6), ColorToRGB(clRed));       // the box
  EXPECT_EQ(Form->Pixels(50, 30), ColorToRGB(clBlack));   // the panel itself
  Fill(Form, clBlue);
  EXPECT_EQ(Form->Pixels(50, 30), ColorToRGB(clBlack));  // the form is below the panel
  // A full repaint gives the same picture in z-order.
  F.Invalidate();
  Application->ProcessMessages();
  EXPECT_EQ(Form->Pixels(15, 15), ColorToRGB(clLime));
  EXPECT_EQ(Form->Pixels(50, 10), ColorToRGB(clYellow));
  EXPECT_EQ(Form->Pixels(50, 30), ColorToRGB(clWhite));
  F.Hide();
}

// Pictures are saved under the program's own file names: a drive path lands in the folder the
// drive map gives, and the form's missing folders are made.
TEST(PictureFiles, PngFilesGoThroughThePathResolver) {
  testsupport::TempDir Dir("morvelt-vcl-test");
  {
    testsupport::ScopedEnv Store("MORVELT_REGISTRY_DIR", Dir.Sub("registry"));
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt\\Drives", true));
    Reg.WriteString(u"Q", Utf8ToString(Dir.Sub("q")));
    Reg.CloseKey();
    ReloadDriveMap();
    ASSERT_TRUE(ForceDirectories(Utf8ToString(Dir.Sub("q"))));

    auto B = WhiteBitmap(4, 3);
    EXPECT_TRUE(B->SaveToPngFile(u"Q:\\bitmap.png"));
    TForm F(nullptr);
    F.SetClientSize(40, 30);
    F.Show();
    EXPECT_TRUE(SaveFormToPng(&F, u"Q:\\shots\\form.png"));
    F.Hide();

    QImage Bitmap(QString::fromStdString(Dir.Sub("q/bitmap.png")), "PNG");
    EXPECT_EQ(Bitmap.size(), QSize(4, 3));
    QImage Form(QString::fromStdString(Dir.Sub("q/shots/form.png")), "PNG");
    EXPECT_FALSE(Form.isNull());
  }
  ReloadDriveMap();
}

// Stored forms name the classic dialog faces: they draw with the user-interface face, glyph
// for glyph; other names stand as they are.
TEST(TextDrawing, ClassicDialogFaceNamesDrawWithTheUserInterfaceFace) {
  Application->Initialize();
  const String Letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz SYSDBA Ctrl+S";
  auto Picture = [&](const String& Face) {
    auto B = WhiteBitmap(420, 16);
    TCanvas* C = B->Canvas();
    if (!Face.empty()) C->Font()->SetName(Face);
    C->Font()->SetColor(clBlack);
    C->TextOut(1, 1, Letters);
    std::vector<TColor> Px;
    for (Integer Y = 0; Y < 16; ++Y)
      for (Integer X = 0; X < 420; ++X) Px.push_back(C->Pixels(X, Y));
    return std::make_pair(C->TextWidth(Letters), Px);
  };
  const auto Own = Picture(String());
  for (const Char* Face :
       {u"MS Sans Serif", u"ms sans serif", u"Microsoft Sans Serif", u"MS Shell Dlg",
        u"MS Shell Dlg 2", u"Tahoma"}) {
    const auto Got = Picture(Face);
    EXPECT_EQ(Got.first, Own.first) << testsupport::U8(Face);
    EXPECT_TRUE(Got.second == Own.second) << testsupport::U8(Face);
  }
  EXPECT_EQ(ResolveFaceName(u"Tahoma"), DefaultFontName);
  EXPECT_EQ(ResolveFaceName(u"DejaVu Serif"), u"DejaVu Serif");
  EXPECT_NE(Picture(u"DejaVu Serif").second, Own.second);
}

TEST(TextDrawing, TheUserInterfaceFontIsTheChosenFaceAtElevenPixels) {
  Application->Initialize();
  auto B = WhiteBitmap(400, 20);
  TCanvas* C = B->Canvas();
  EXPECT_EQ(C->Font()->Name(), DefaultFontName);
  EXPECT_EQ(C->Font()->Height(), -11);
  // The 52 letters decide the dialog unit, which fixed layouts are built on.
  Integer W = C->TextWidth(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(W, 322);
  EXPECT_EQ((W / 26 + 1) / 2, 6);
  // Drawn crisp: only the text colour and the background, no blended pixels.
  C->Font()->SetColor(clBlack);
  C->TextOut(2, 2, u"Ověřit šifrování");
  for (Integer Y = 0; Y < 20; ++Y)
    for (Integer X = 0; X < 400; ++X) {
      TColor P = C->Pixels(X, Y);
      ASSERT_TRUE(P == ColorToRGB(clBlack) || P == ColorToRGB(clWhite)) << X << "," << Y;
    }
}
