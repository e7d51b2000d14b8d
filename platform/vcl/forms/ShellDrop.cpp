/*
 * Keeps a set of window handles registered for file drops and a table of live drops keyed by small
 * integer handles. DragAcceptFiles registers a window and installs one Qt event filter on its
 * form's window. That filter turns Qt drag and drop events into DropFilesOnForm, which finds the
 * registered window under the point, records the files and the point under a new handle and sends
 * it WM_DROPFILES. The record is erased when that function returns, so the DragQuery functions
 * only see it while the message is being handled.
 */
#include "ShellDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <map>
#include <set>

#include "ExceptionBoundary.h"
#include "Forms.h"
#include "Guards.h"

namespace {
// One drop: the local file names and the point in the client coordinates of the window that got
// WM_DROPFILES.
struct TDropRecord {
  std::vector<String> Files;
  TPoint Point;
};

// Built on first use; registering a handle twice leaves a single entry.
std::set<HWND>& Registered() {
  static std::set<HWND> R;
  return R;
}
// A drop's entry lives from DropFilesOnForm until DragFinish or the end of that call, whichever
// comes first.
std::map<HDROP, TDropRecord>& Drops() {
  static std::map<HDROP, TDropRecord> D;
  return D;
}
// Handles start at 1 and grow by one per drop, so 0 never names a drop.
HDROP GNextDrop = 1;

// The deepest visible, enabled control at P (Parent's client coordinates).
TControl* ControlAt(TWinControl* Parent, TPoint P) {
  // Children are tried last to first, so the last-listed child containing P wins. For a windowed
  // child, P moves into its client coordinates through the two client origins: with PO = (10, 20),
  // O = (50, 60) and P = (45, 45) the child sees (5, 5).
  for (Integer I = Parent->ControlCount() - 1; I >= 0; --I) {
    TControl* C = Parent->Controls(I);
    if (!C->Visible() || !C->Enabled() || !C->BoundsRect().Contains(P)) continue;
    auto* W = dynamic_cast<TWinControl*>(C);
    if (!W) return C;
    TPoint O = W->ClientOrigin(), PO = Parent->ClientOrigin();
    return ControlAt(W, {P.X + PO.X - O.X, P.Y + PO.Y - O.Y});
  }
  // No child hit: Parent itself, also when a windowed child was entered and nothing inside it
  // matched.
  return Parent;
}

// The registered window taking a drop at P of Form, nullptr for none.
TWinControl* DropTarget(TCustomForm* Form, TPoint P) {
  // Climbs from the deepest control through its parents; a registered window whose handle is not
  // allocated now is passed over.
  for (TControl* C = ControlAt(Form, P); C; C = C->Parent()) {
    auto* W = dynamic_cast<TWinControl*>(C);
    if (W && W->HandleAllocated() && Registered().count(W->Handle())) return W;
  }
  return nullptr;
}

// Non-local URLs are skipped; null data or data without URLs gives an empty list. Each name's
// UTF-16 units are copied straight into the String.
std::vector<String> LocalFiles(const QMimeData* Data) {
  std::vector<String> Files;
  if (!Data || !Data->hasUrls()) return Files;
  for (const QUrl& U : Data->urls())
    if (U.isLocalFile()) {
      QString F = U.toLocalFile();
      Files.emplace_back(reinterpret_cast<const Char*>(F.utf16()), F.size());
    }
  return Files;
}

// Watches the Qt drag and drop events of a form's window.
class TDropFilter : public QObject {
public:
  // The filter's QObject parent is the window, so it is deleted together with the window.
  TDropFilter(QWidget* Window, TCustomForm* Form) : QObject(Window), FForm(Form) {}
  bool eventFilter(QObject*, QEvent* E) override {
    switch (E->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* D = static_cast<QDropEvent*>(E);
        // The event position counts from the top of the window, menu bar included; subtracting the
        // bar's height gives form client coordinates.
        QPoint P = D->position().toPoint() - QPoint(0, FForm->MenuBarHeight());
        // The drag is accepted only while it carries at least one local file and a registered
        // window lies under the pointer. Returning true keeps these events from the window itself.
        if (!LocalFiles(D->mimeData()).empty() && DropTarget(FForm, {P.x(), P.y()}))
          D->acceptProposedAction();
        else
          D->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* D = static_cast<QDropEvent*>(E);
        QPoint P = D->position().toPoint() - QPoint(0, FForm->MenuBarHeight());
        std::vector<String> Files = LocalFiles(D->mimeData());
        bool Taken = false;
        if (!Files.empty())
          RunGuarded(FForm, [&] { Taken = DropFilesOnForm(FForm, {P.x(), P.y()}, Files); });
        if (Taken)
          D->acceptProposedAction();
        else
          D->ignore();
        return true;
      }
      default: return false;
    }
  }

private:
  TCustomForm* FForm;
};
}  // namespace

// An unknown handle does nothing. Unregistering only removes the handle from the set: the filter
// stays on the form's window, and DropTarget then finds no target there.
void DragAcceptFiles(HWND Wnd, bool Accept) {
  TWinControl* C = FindControl(Wnd);
  if (!C) return;
  if (!Accept) {
    Registered().erase(Wnd);
    return;
  }
  Registered().insert(Wnd);
  TCustomForm* F = GetParentForm(C);
  if (!F) return;
  // The form's window has to exist before a filter can be put on it.
  F->HandleNeeded();
  QWidget* W = F->Window();
  // The property marks a window that already has a filter, so many registered controls on one form
  // share a single filter.
  if (!W || W->property("MorveltDropFilter").toBool()) return;
  W->setProperty("MorveltDropFilter", true);
  W->setAcceptDrops(true);
  W->installEventFilter(new TDropFilter(W, F));
}

bool DragAcceptsFiles(HWND Wnd) { return Registered().count(Wnd) != 0; }

UINT DragQueryFileCount(HDROP Drop) {
  auto It = Drops().find(Drop);
  return It == Drops().end() ? 0 : static_cast<UINT>(It->second.Files.size());
}

String DragQueryFileName(HDROP Drop, UINT Index) {
  auto It = Drops().find(Drop);
  if (It == Drops().end() || Index >= It->second.Files.size()) return String();
  return It->second.Files[Index];
}

TPoint DragQueryPoint(HDROP Drop) {
  auto It = Drops().find(Drop);
  return It == Drops().end() ? TPoint{} : It->second.Point;
}

// Erasing an unknown or already finished drop does nothing, so a handler's own DragFinish followed
// by the one at the end of DropFilesOnForm is harmless.
void DragFinish(HDROP Drop) { Drops().erase(Drop); }

bool DropFilesOnForm(TCustomForm* Form, TPoint P, const std::vector<String>& Files) {
  // No drop for a missing form, an empty list or a form whose window is disabled.
  if (!Form || Files.empty() || !Form->WindowEnabled()) return false;
  TWinControl* Target = DropTarget(Form, P);
  if (!Target) return false;
  HDROP Drop = GNextDrop++;
  TPoint O = Target->FormClientOrigin();
  // P is turned from form client coordinates into Target's: with O = (30, 40) and P = (100, 100)
  // the recorded point is (70, 60).
  Drops()[Drop] = {Files, {P.X - O.X, P.Y - O.Y}};
  // The drop is finished when this function leaves, so its handle is valid only while Perform
  // runs.
  auto Done = OnScopeExit([Drop] { DragFinish(Drop); });
  Target->Perform(WM_DROPFILES, static_cast<WPARAM>(Drop), 0);
  return true;
}
