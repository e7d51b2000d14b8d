// The program's start and end, for the program's main:
//
//   int main() { return app::RunProgram([] { /* create forms */ Application->Run(); return 0; }); }
//
// The units start first (InitializeUnits); when Body returns (or raises), the units end in
// reverse order, so Application is freed with its forms and data modules in owner order,
// their destroy handlers run and connections close while everything below them still stands,
// before any static object is destroyed.
//
// The end signals (SIGTERM, SIGINT, SIGHUP) end the program the same way: the signal only
// notes the request (and removes a batch file that holds a password at once); the GUI thread
// then ends the message loop, a running batch file is stopped and its workflow abandoned, and
// the units end as after the last window. A second end signal while the first is still being
// served ends the process at once. The signals are taken by a thread of their own: the thread
// that installs them blocks them (and so do the threads it makes later), so a program started
// from it must be started inside TEndSignalsForChild.
#pragma once

#include <functional>

#include "System.h"

namespace app {

// The program's exit status, so that a scheduler or a script can tell a job that was done from
// one that did nothing. An end signal gives 128 + the signal's number, as a shell reports it.
namespace ExitCode {
constexpr int Done = 0;
constexpr int Error = 1;           // an exception escaped the program's body
constexpr int Refused = 2;         // the job did not run: refused or declined before anything ran
constexpr int Failed = 3;          // the job ran and failed (no result, back-up or mail failed)
constexpr int NoDatabase = 4;      // the settings database could not be opened
constexpr int AlreadyRunning = 5;  // another program runs on the folder; this one did nothing
constexpr int Signalled = 128;     // + the end signal's number
}  // namespace ExitCode

// Body's result, or ExitCode::Error after an exception escaped it (reported on standard error);
// ExitCode::Signalled + the signal when an end signal came, whatever the body answered.
int RunProgram(const std::function<int()>& Body);

// Puts the program's handlers on SIGTERM, SIGINT and SIGHUP (again: a library that installed
// its own since, as the embedded database engine does when it attaches, loses them) and blocks
// them on the calling thread.
void InstallEndSignals();
// While it lives, the end signals are not blocked on this thread, so a child started meanwhile
// starts with them open.
class TEndSignalsForChild {
public:
  TEndSignalsForChild();
  ~TEndSignalsForChild();
  TEndSignalsForChild(const TEndSignalsForChild&) = delete;
  TEndSignalsForChild& operator=(const TEndSignalsForChild&) = delete;

private:
  bool FWasBlocked = false;
};
// True once an end signal came (the workflows stop waiting for their batch files).
bool EndRequested();
// The end signal that came (0: none).
int EndSignal();
// Raises the silent abort once an end signal came. A dialog's answer does not say that the
// program is ending (the end only closes the dialog), so a workflow asks after each dialog and
// before each step that starts something: nothing new starts after an end request.
void AbortWhenEnding();
// For tests: notes a request as the signal does, without waking the watcher.
void NoteEndRequest(int Signal);
// Names the file that holds a secret while it exists, so that an end signal removes it even
// before the program's own clean-up runs; empty text: none.
void SetSecretFile(const String& FileName);
// For tests: forgets a request that was served.
void ResetEndRequest();

}  // namespace app
