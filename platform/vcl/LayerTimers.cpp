/*
 * Keeps all layer timers in one process-wide map keyed by growing ids, each with its interval,
 * next due tick and handler. Starting, stopping and switching the driving mode call Reschedule,
 * which arms one single-shot Qt timer for the nearest due time; its timeout runs the due timers
 * and rearms.
 */
#include "LayerTimers.h"

#include <QTimer>

#include <algorithm>
#include <map>

#include "ExceptionBoundary.h"
#include "QtApplication.h"
#include "TickCount.h"

namespace {
struct TLayerTimer {
  Cardinal Interval = 1;
  Cardinal Due = 0;  // tick count
  std::function<void()> OnTimer;
};

struct TLayerTimers {
  std::map<TLayerTimerId, TLayerTimer> Timers;
  // Ids start at 1 and only grow, so 0 never names a timer and a stopped id is not handed out
  // again.
  TLayerTimerId NextId = 1;
  bool Manual = false;
  QTimer* Driver = nullptr;
};

TLayerTimers& State() {
  static TLayerTimers S;
  return S;
}

// Tick counts wrap: a due time is reached when the distance to it is not positive.
bool Reached(Cardinal Now, Cardinal Due) { return static_cast<std::int32_t>(Due - Now) <= 0; }

void Reschedule() {
  TLayerTimers& S = State();
  if (S.Manual) {
    if (S.Driver) S.Driver->stop();
    return;
  }
  if (S.Timers.empty()) {
    if (S.Driver) S.Driver->stop();
    return;
  }
  Cardinal Now = GetTickCount();
  // The wait is the shortest distance to any due time, clamped at 0 for timers already overdue.
  std::int64_t Wait = INT32_MAX;
  for (const auto& [Id, T] : S.Timers)
    Wait = std::min<std::int64_t>(
        Wait, std::max<std::int32_t>(0, static_cast<std::int32_t>(T.Due - Now)));
  if (!S.Driver) {
    EnsureQtApplication();
    S.Driver = new QTimer;
    S.Driver->setSingleShot(true);
    QObject::connect(S.Driver, &QTimer::timeout, [] {
      RunDueLayerTimers();
      Reschedule();
    });
  }
  S.Driver->start(static_cast<int>(Wait));
}
}  // namespace

TLayerTimerId StartLayerTimer(Cardinal Interval, std::function<void()> OnTimer) {
  TLayerTimers& S = State();
  TLayerTimer T;
  T.Interval = std::max<Cardinal>(1, Interval);
  T.Due = GetTickCount() + T.Interval;
  T.OnTimer = std::move(OnTimer);
  TLayerTimerId Id = S.NextId++;
  S.Timers.emplace(Id, std::move(T));
  Reschedule();
  return Id;
}

void StopLayerTimer(TLayerTimerId Id) {
  if (State().Timers.erase(Id) > 0) Reschedule();
}

bool LayerTimerActive(TLayerTimerId Id) { return State().Timers.count(Id) > 0; }

Integer RunDueLayerTimers() {
  TLayerTimers& S = State();
  Cardinal Now = GetTickCount();
  // The due ones, earliest first (ties by age); each runs once.
  std::vector<std::pair<std::int32_t, TLayerTimerId>> Due;
  // The due list is taken before any handler runs, so a timer a handler starts now waits for a
  // later call.
  for (const auto& [Id, T] : S.Timers)
    if (Reached(Now, T.Due)) Due.emplace_back(static_cast<std::int32_t>(T.Due - Now), Id);
  // Lags are zero or negative, so the most overdue comes first; equal lags fall back to the id,
  // which grows with each start.
  std::sort(Due.begin(), Due.end());
  Integer Ran = 0;
  for (const auto& [Lag, Id] : Due) {
    auto It = S.Timers.find(Id);
    if (It == S.Timers.end()) continue;  // stopped by an earlier handler
    TLayerTimer& T = It->second;
    // A timer that fell behind skips the missed runs: with Interval 100, Due 1000 and Now 1250,
    // Due+100 is already reached, so the next due is 1350; at Now 1050 it is 1100.
    T.Due = Reached(Now, T.Due + T.Interval) ? Now + T.Interval : T.Due + T.Interval;
    std::function<void()> Handler = T.OnTimer;  // the handler may stop its own timer
    ++Ran;
    RunGuarded(nullptr, [&] { Handler(); });
  }
  return Ran;
}

void SetManualLayerTimers(bool Manual) {
  State().Manual = Manual;
  Reschedule();
}
