// The home-thread event queue.
//
// Work that must run on one particular thread (the thread that owns a session, the GUI thread)
// is posted to that thread's queue from any thread and run there, oldest first, when the
// thread drains its queue. The thread's event loop learns of waiting items through a wake-up
// handle (an eventfd that is readable while items wait; the GUI loop watches it with a socket
// notifier) or through a wake hook called after every post. Threads without an event loop
// drain by hand (ProcessPending, WaitForItems).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "System.h"

class THomeQueue {
public:
  using TItem = std::function<void()>;

  explicit THomeQueue(UInt64 AThreadId);
  THomeQueue(const THomeQueue&) = delete;
  THomeQueue& operator=(const THomeQueue&) = delete;
  ~THomeQueue();  // waiting items are dropped without running

  UInt64 ThreadId() const { return FThreadId; }

  // Appends an item; any thread. Owner tags the item so that its owner can take back what is
  // still waiting (Cancel) before it goes away; null for none.
  void Post(TItem Item, const void* Owner = nullptr);
  // Removes the waiting items of Owner without running them; returns how many.
  Integer Cancel(const void* Owner);
  // Waiting items (of Owner, or all when Owner is null).
  Integer Count(const void* Owner = nullptr) const;

  // Runs every waiting item on the calling thread, oldest first, without holding the queue's
  // lock, so an item may post further items, which run in the same call. Returns how many ran.
  // An exception from an item leaves the call (the item is gone); the rest stay waiting and
  // the wake-up is raised again so the event loop comes back for them.
  Integer ProcessPending();
  // Blocks until an item waits or the time is up; true when an item waits.
  bool WaitForItems(Cardinal TimeoutMs);

  // The eventfd: readable while items wait (it may stay readable for a moment after they ran).
  int WakeupHandle() const { return FEventFd; }
  // Called on the posting thread after every post (the event loop's own wake-up); empty for
  // none. Set it before other threads post.
  void SetOnWake(std::function<void()> Hook);

private:
  struct TEntry {
    TItem Item;
    const void* Owner;
  };
  void Signal();

  const UInt64 FThreadId;
  int FEventFd = -1;
  mutable std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<TEntry> FItems;
  std::function<void()> FOnWake;
};

// The queue of a thread, made on first use (also before that thread asks for it).
std::shared_ptr<THomeQueue> HomeQueueForThread(UInt64 ThreadId);
// The calling thread's queue. It is dropped, with whatever still waits, when the thread ends.
std::shared_ptr<THomeQueue> CurrentThreadQueue();
// Posts an item to a thread's queue.
void PostToThread(UInt64 ThreadId, THomeQueue::TItem Item, const void* Owner = nullptr);
// Forgets a thread's queue (for threads that never asked for their own queue).
void ReleaseHomeQueue(UInt64 ThreadId);
