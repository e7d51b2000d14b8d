#include "Program.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "Files.h"
#include "Forms.h"
#include "ThreadQueue.h"
#include "Threads.h"
#include "Units.h"

namespace app {

namespace {
// The program's body between the start and the end of the units; what escapes it is told on
// standard error and gives the error code.
int RunBody(const std::function<int()>& Body) {
  TUnitsScope Units;
  try {
    return Body();
  } catch (const EAbort& E) {
    // The silent abort of a workflow that an end signal stopped: the signal is the answer.
    if (!EndRequested()) std::fprintf(stderr, "%s\n", E.what());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "unknown error\n");
  }
  return ExitCode::Error;
}
}  // namespace

int RunProgram(const std::function<int()>& Body) {
  const int Result = RunBody(Body);
  if (EndRequested()) return ExitCode::Signalled + EndSignal();
  return Result;
}

namespace {

const int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler touches only these: a flag, a pipe and a fixed buffer (async-signal-safe).
volatile std::sig_atomic_t Requested = 0;
int WakePipe[2] = {-1, -1};
char SecretPath[PATH_MAX];
std::atomic<bool> SecretSet{false};
std::once_flag Started;

void OnEndSignal(int Signal) {
  const int SavedErrno = errno;
  if (SecretSet.load()) ::unlink(SecretPath);
  if (Requested) {
    // The first request is not being served: end now, as the signal would by default.
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
    return;
  }
  Requested = Signal;
  const char Byte = 1;
  [[maybe_unused]] ssize_t N = ::write(WakePipe[1], &Byte, 1);
  errno = SavedErrno;
}

sigset_t EndSet() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int S : EndSignals) sigaddset(&Set, S);
  return Set;
}

// Waits for the handler's byte and asks the GUI thread to end the message loop. A modal loop
// ends with it; a batch file's wait sees EndRequested itself. The end signals are delivered to
// this thread: the threads made after the start (the GUI's, the database engine's) block them,
// since a handler run on the GUI thread left the embedded engine unable to detach.
void Watch() {
  const sigset_t Set = EndSet();
  ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
  for (;;) {
    char Byte;
    ssize_t N = ::read(WakePipe[0], &Byte, 1);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    PostToThread(MainThreadID, [] {
      if (Application) Application->Terminate();
    });
  }
}

}  // namespace

void InstallEndSignals() {
  std::call_once(Started, [] {
    if (::pipe2(WakePipe, O_CLOEXEC) != 0) return;
    std::thread(Watch).detach();
  });
  if (WakePipe[1] < 0) return;
  struct sigaction A;
  std::memset(&A, 0, sizeof A);
  A.sa_handler = OnEndSignal;
  sigemptyset(&A.sa_mask);
  for (int S : EndSignals) sigaddset(&A.sa_mask, S);
  A.sa_flags = SA_RESTART;
  for (int S : EndSignals) ::sigaction(S, &A, nullptr);
  // This thread and the threads it makes from now on leave the end signals to the watcher.
  const sigset_t Set = EndSet();
  ::pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

TEndSignalsForChild::TEndSignalsForChild() {
  // A child starts with the mask of the thread that starts it: it must see the end signals.
  const sigset_t Set = EndSet();
  sigset_t Old;
  ::pthread_sigmask(SIG_UNBLOCK, &Set, &Old);
  FWasBlocked = sigismember(&Old, SIGTERM) == 1;
}

TEndSignalsForChild::~TEndSignalsForChild() {
  if (!FWasBlocked) return;
  const sigset_t Set = EndSet();
  ::pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

bool EndRequested() { return Requested != 0; }

int EndSignal() { return Requested; }

void AbortWhenEnding() {
  if (EndRequested()) Abort();
}

void NoteEndRequest(int Signal) { Requested = Signal; }

void ResetEndRequest() { Requested = 0; }

void SetSecretFile(const String& FileName) {
  SecretSet.store(false);
  if (FileName.empty()) return;
  const std::string Path = ResolvePath(FileName);
  if (Path.size() >= sizeof SecretPath) return;
  std::memcpy(SecretPath, Path.c_str(), Path.size() + 1);
  SecretSet.store(true);
}

}  // namespace app
