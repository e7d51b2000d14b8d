// Drives a window of the program while its modal loop runs: one step per poll, on the active
// form of the type the test names. A window still open when the steps ran out is closed with
// mrAbort and reported in LeftOpen (a test never hangs on a window that did not close).
#pragma once

#include <QTimer>

#include <functional>
#include <vector>

#include "Forms.h"

template <class TWindow>
class TModalDriver {
public:
  using TStep = std::function<void(TWindow*)>;
  explicit TModalDriver(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  // Which windows of the type are driven (all when empty); others are left to their own.
  std::function<bool(TWindow*)> Accept;
  // Called with the window before the first step.
  std::function<void(TWindow*)> OnFirst;
  bool LeftOpen = false;
  std::size_t StepsRun() const { return FNext; }

private:
  void Poll() {
    auto* W = dynamic_cast<TWindow*>(Screen->ActiveForm());
    if (!W || W->ModalResult() != mrNone || (Accept && !Accept(W))) return;
    if (FNext == 0 && !FFirstSeen) {
      FFirstSeen = true;
      if (OnFirst) OnFirst(W);
    }
    if (FNext < FSteps.size()) {
      FSteps[FNext++](W);
      return;
    }
    LeftOpen = true;
    W->SetModalResult(mrAbort);
  }
  std::vector<TStep> FSteps;
  std::size_t FNext = 0;
  bool FFirstSeen = false;
  QTimer FTimer;
};
