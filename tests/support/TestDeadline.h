// A step that must end within a time. A fault that makes it loop without end fails the test at
// once, naming the step, instead of holding the test until the runner's timeout (which names
// nothing). The step runs on the calling thread; a watcher ends the process when it overruns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

template <class F>
void EndsWithin(std::chrono::milliseconds Limit, const char* What, F&& Fn) {
  std::mutex M;
  std::condition_variable Cv;
  bool Ended = false;
  std::thread Watcher([&] {
    std::unique_lock<std::mutex> Lock(M);
    if (!Cv.wait_for(Lock, Limit, [&] { return Ended; })) {
      std::fprintf(stderr, "FAILED: %s did not end within %lld ms\n", What,
                   static_cast<long long>(Limit.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  struct Join {
    std::mutex& M;
    std::condition_variable& Cv;
    bool& Ended;
    std::thread& W;
    ~Join() {
      {
        std::lock_guard<std::mutex> Lock(M);
        Ended = true;
      }
      Cv.notify_all();
      W.join();
    }
  } J{M, Cv, Ended, Watcher};
  Fn();
}

}  // namespace testsupport
