// Files dropped from the file manager: WM_DROPFILES to the registered window under the drop
// (or its nearest registered parent), full names however long, only local files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "Forms.h"
#include "ShellDrop.h"

namespace {
class TDropBox : public TCustomControl {
public:
  TDropBox(TComponent* AOwner, TWinControl* AParent, TRect R) : TCustomControl(AOwner) {
    SetParent(AParent);
    SetBounds(R.Left, R.Top, R.Width(), R.Height());
  }
  std::vector<String> Names;
  TPoint Point{-1, -1};
  int Drops = 0;

protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_DROPFILES) {
      ++Drops;
      HDROP D = static_cast<HDROP>(M.WParam);
      for (UINT I = 0; I < DragQueryFileCount(D); ++I) Names.push_back(DragQueryFileName(D, I));
      Point = DragQueryPoint(D);
      DragFinish(D);
      M.Result = 0;
      return;
    }
    TCustomControl::Dispatch(M);
  }
};

// As the desktop does it: the drag enters (the window accepts or refuses), then the drop.
bool QtDrop(QWidget* W, QPoint P, const QList<QUrl>& Urls) {
  QMimeData Data;
  Data.setUrls(Urls);
  QDragEnterEvent Enter(P, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &Enter);
  if (!Enter.isAccepted()) return false;
  QDropEvent Drop(QPointF(P), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(W, &Drop);
  return Drop.isAccepted();
}
}  // namespace

TEST(ShellDrop, DroppedFilesReachTheRegisteredWindowWithFullNames) {
  Application->Initialize();
  TForm F(nullptr);
  F.SetBounds(0, 0, 400, 300);
  auto* Outer = new TDropBox(&F, &F, {10, 10, 210, 210});
  auto* Inner = new TDropBox(&F, Outer, {20, 20, 120, 120});
  auto* Other = new TDropBox(&F, &F, {250, 10, 350, 110});
  F.Show();
  DragAcceptFiles(Outer->Handle(), true);
  EXPECT_TRUE(DragAcceptsFiles(Outer->Handle()));
  std::string Long = "/tmp/" + std::string(1500, 'n') + ".txt";  // beyond any 1024 buffer
  QList<QUrl> Urls{QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("http://example.org/x"),
                   QUrl::fromLocalFile(QString::fromStdString(Long))};
  // On the inner control, which is not registered: its registered parent gets the drop.
  TPoint O = Inner->FormClientOrigin();
  EXPECT_TRUE(QtDrop(F.Window(), {O.X + 5, O.Y + 6}, Urls));
  ASSERT_EQ(Outer->Drops, 1);
  EXPECT_EQ(Inner->Drops, 0);
  ASSERT_EQ(Outer->Names.size(), 2u);  // the web address is no file
  EXPECT_EQ(Outer->Names[0], u"/tmp/a b.txt");
  EXPECT_EQ(Outer->Names[1], Utf8ToString(Long));
  EXPECT_EQ(Outer->Point, (TPoint{25, 26}));
  // A window not registered takes nothing; unregistering stops the drops.
  TPoint OO = Other->FormClientOrigin();
  EXPECT_FALSE(QtDrop(F.Window(), {OO.X + 5, OO.Y + 5}, Urls));
  EXPECT_EQ(Other->Drops, 0);
  DragAcceptFiles(Outer->Handle(), false);
  EXPECT_FALSE(QtDrop(F.Window(), {O.X + 5, O.Y + 6}, Urls));
  EXPECT_EQ(Outer->Drops, 1);
  // The handle is gone after the handling.
  EXPECT_EQ(DragQueryFileCount(1), 0u);
}
