/*
 * Implements the per-thread queue and a process-wide registry of queues keyed by kernel thread id.
 * Post appends under the queue's mutex, then raises the eventfd counter, wakes WaitForItems and
 * calls the wake hook once the lock is released. ProcessPending clears the counter first, then
 * pops and runs one item at a time without the lock. A non-main thread that asks for its own queue
 * gets a thread_local releaser that drops it from the registry when the thread ends.
 */
#include "ThreadQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "Exceptions.h"
#include "Guards.h"
#include "OSErrors.h"
#include "Threads.h"

THomeQueue::THomeQueue(UInt64 AThreadId) : FThreadId(AThreadId) {
  // Non-blocking, so the read in ProcessPending returns at once when the counter is already zero
  // instead of stalling the owning thread.
  FEventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FEventFd < 0)
    RaiseLastOSError(GetLastError(), u"Cannot create the wake-up of a thread queue");
}

THomeQueue::~THomeQueue() {
  if (FEventFd >= 0) ::close(FEventFd);
}

void THomeQueue::Signal() {
  const uint64_t One = 1;
  ssize_t R;
  do {
    R = ::write(FEventFd, &One, sizeof One);
  } while (R < 0 && errno == EINTR);
  // EAGAIN means the counter is at its limit: the handle is readable anyway.
}

void THomeQueue::Post(TItem Item, const void* Owner) {
  std::function<void()> Hook;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FItems.push_back(TEntry{std::move(Item), Owner});
    // The hook is copied under the lock and called after it, so a hook that posts or calls
    // SetOnWake does not deadlock on FLock.
    Hook = FOnWake;
  }
  Signal();
  FPosted.notify_all();
  if (Hook) Hook();
}

Integer THomeQueue::Cancel(const void* Owner) {
  std::lock_guard<std::mutex> Lock(FLock);
  Integer Removed = 0;
  for (auto It = FItems.begin(); It != FItems.end();) {
    if (It->Owner == Owner) {
      It = FItems.erase(It);
      ++Removed;
    } else {
      ++It;
    }
  }
  return Removed;
}

Integer THomeQueue::Count(const void* Owner) const {
  std::lock_guard<std::mutex> Lock(FLock);
  if (!Owner) return static_cast<Integer>(FItems.size());
  Integer N = 0;
  for (const TEntry& E : FItems)
    if (E.Owner == Owner) ++N;
  return N;
}

Integer THomeQueue::ProcessPending() {
  // Take the wake-up down first: a post that comes after raises it again, so nothing posted
  // during the run is left without a wake-up.
  uint64_t Counter;
  while (::read(FEventFd, &Counter, sizeof Counter) < 0 && errno == EINTR) {
  }
  Integer Ran = 0;
  for (;;) {
    TEntry Entry;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FItems.empty()) break;
      Entry = std::move(FItems.front());
      FItems.pop_front();
    }
    {
      // Runs only when the item throws: the items still waiting then get a raised wake-up again,
      // although the counter was cleared before the loop.
      auto Undo = OnScopeFailure([&] {
        bool More;
        {
          std::lock_guard<std::mutex> Lock(FLock);
          More = !FItems.empty();
        }
        if (More) Signal();
      });
      if (Entry.Item) Entry.Item();
    }
    ++Ran;
  }
  return Ran;
}

bool THomeQueue::WaitForItems(Cardinal TimeoutMs) {
  std::unique_lock<std::mutex> Lock(FLock);
  // The predicate makes spurious wake-ups harmless and answers true at once when items already
  // wait, with no notify needed.
  return FPosted.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                          [this] { return !FItems.empty(); });
}

void THomeQueue::SetOnWake(std::function<void()> Hook) {
  std::lock_guard<std::mutex> Lock(FLock);
  FOnWake = std::move(Hook);
}

namespace {

std::mutex RegistryLock;

std::map<UInt64, std::shared_ptr<THomeQueue>>& Queues() {
  static auto* Map = new std::map<UInt64, std::shared_ptr<THomeQueue>>();  // lives to the end
  return *Map;
}

// Drops the thread's queue when a thread that asked for its own queue ends.
struct TQueueReleaser {
  UInt64 Id = 0;
  ~TQueueReleaser() {
    if (Id) ReleaseHomeQueue(Id);
  }
};

}  // namespace

std::shared_ptr<THomeQueue> HomeQueueForThread(UInt64 ThreadId) {
  std::lock_guard<std::mutex> Lock(RegistryLock);
  // operator[] inserts an empty pointer for an unknown id; the queue is made then, under the
  // registry lock, so concurrent callers share one.
  auto& Q = Queues()[ThreadId];
  if (!Q) Q = std::make_shared<THomeQueue>(ThreadId);
  return Q;
}

std::shared_ptr<THomeQueue> CurrentThreadQueue() {
  // Destroyed at thread exit; its Id is set on the first call only and stays 0 on the main thread,
  // so nothing is released there.
  thread_local TQueueReleaser Releaser;
  UInt64 Id = GetCurrentThreadId();
  // The main thread's queue stays for the life of the process.
  if (!Releaser.Id && !IsMainThread()) Releaser.Id = Id;
  return HomeQueueForThread(Id);
}

void PostToThread(UInt64 ThreadId, THomeQueue::TItem Item, const void* Owner) {
  HomeQueueForThread(ThreadId)->Post(std::move(Item), Owner);
}

void ReleaseHomeQueue(UInt64 ThreadId) {
  std::shared_ptr<THomeQueue> Dropped;  // destroyed outside the lock
  std::lock_guard<std::mutex> Lock(RegistryLock);
  auto It = Queues().find(ThreadId);
  if (It == Queues().end()) return;
  Dropped = std::move(It->second);
  Queues().erase(It);
}
