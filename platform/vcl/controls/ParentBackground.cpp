// The parent background of transparent windowed controls: the parent paints again, limited to
// the control's client area and not clipped by the control, before the control paints itself.
#include <algorithm>

#include "Controls.h"
#include "Guards.h"

namespace {
const TControl* GTarget = nullptr;
}

const TControl* ParentBackgroundTarget() { return GTarget; }

void DrawParentBackground(TWinControl* Control) {
  TWinControl* P = Control->FParent;
  if (!P) return;
  TRect R = Control->VisibleClientFormRect();
  if (Control->FPainting && !IntersectRect(R, R, Control->FPaintClip)) return;
  if (R.IsEmpty()) return;
  // The exclusion of the control from its parent's clip is part of the surfaces: new layout
  // generations on entry and on exit.
  TRestore<const TControl*> Target(GTarget, Control);
  TRestore<TRect> Clip(P->FPaintClip, R);
  TRestore<bool> Painting(P->FPainting, true);
  BumpLayoutGeneration();
  auto Done = OnScopeExit([] { BumpLayoutGeneration(); });
  P->Perform(WM_ERASEBKGND);
  P->Perform(WM_PAINT);
  // The parent's graphic controls under the control, in z-order.
  std::vector<TControl*> L = P->FControls;
  auto StillHere = [P](TControl* C) {
    return std::find(P->FControls.begin(), P->FControls.end(), C) != P->FControls.end();
  };
  for (TControl* C : L) {
    if (!StillHere(C) || dynamic_cast<TWinControl*>(C) || !C->Visible()) continue;
    TRect CR;
    if (!IntersectRect(CR, C->VisibleFormRect(), R)) continue;
    C->FPaintClip = CR;
    C->FPainting = true;
    BumpLayoutGeneration();
    auto Reset = OnScopeExit([&] {
      if (StillHere(C)) C->FPainting = false;
      BumpLayoutGeneration();
    });
    C->Perform(WM_PAINT);
  }
}
