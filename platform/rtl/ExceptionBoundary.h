// One exception boundary for everything the event loop calls, and one report for errors a
// destructor must swallow.
//
// The event loop (window-system callbacks, timers, posted messages, home-queue items) has no
// caller to hand an exception to, so each such call runs through RunGuarded: an exception is
// passed to the boundary handler inside its catch block (std::current_exception() is set) and
// the loop goes on. The window framework installs the application's handler (it shows the
// message); without one the message goes to standard error. The data-access core uses the same
// boundary for its own callbacks.
//
// A destructor never lets an exception out. Where one must swallow an error it calls
// ReportSwallowedException (inside its catch block): the report goes to the installed hook, to
// standard error by default, never nowhere.
//
// ResetUnits (Units.h) puts both hooks back to none.
//
// Rule for new code: never write `catch (...) { Application->HandleException(...); }` or an
// empty `catch (...) {}`; use RunGuarded and ReportSwallowedException.
#pragma once

#include <utility>

#include "Events.h"
#include "System.h"

class TObject;

// Called inside a catch block with the object whose callback failed.
using TExceptionBoundaryHandler = TEvent<void(TObject* Sender)>;
// Called inside a catch block; Where names the object or routine that swallowed the error.
using TSwallowedExceptionHandler = TEvent<void(const String& Where)>;

void SetExceptionBoundaryHandler(TExceptionBoundaryHandler Handler);
const TExceptionBoundaryHandler& ExceptionBoundaryHandler();
void SetSwallowedExceptionHandler(TSwallowedExceptionHandler Handler);
const TSwallowedExceptionHandler& SwallowedExceptionHandler();

// Hands the exception being handled to the boundary handler (standard error without one). A
// handler that raises itself is reported to standard error. Call only inside a catch block.
void HandleBoundaryException(TObject* Sender) noexcept;

// Reports the exception being handled as swallowed by Where. Call only inside a catch block.
void ReportSwallowedException(const String& Where) noexcept;

// The text of the exception being handled ("Message" of an Exception, what() of others), for
// reports; call only inside a catch block.
String CurrentExceptionMessage();

// Runs Body; an exception from it goes to the boundary handler with Sender and is not passed on.
// Returns false when Body raised.
template <class F>
bool RunGuarded(TObject* Sender, F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
    return true;
  } catch (...) {
    HandleBoundaryException(Sender);
    return false;
  }
}

// Runs Body in a destructor's context: an exception is reported as swallowed by Where.
template <class F>
void RunQuietly(const String& Where, F&& Body) noexcept {
  try {
    std::forward<F>(Body)();
  } catch (...) {
    ReportSwallowedException(Where);
  }
}
