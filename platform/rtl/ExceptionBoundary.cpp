#include "ExceptionBoundary.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "Exceptions.h"
#include "Objects.h"
#include "Units.h"

namespace {
// Installed at start-up (and by tests); calls read a copy under the lock, so a handler may be
// replaced while another thread reports. Function statics: the framework installs its handler
// from a global's constructor in another unit.
struct THooks {
  std::mutex Lock;
  TExceptionBoundaryHandler Boundary;
  TSwallowedExceptionHandler Swallowed;
};
THooks& Hooks() {
  static THooks* H = new THooks;  // never destroyed: reports may come during static destruction
  return *H;
}

void WriteStdErr(const String& Prefix, const String& Message) noexcept {
  try {
    std::string Text = StringToUtf8(Prefix) + StringToUtf8(Message);
    std::fprintf(stderr, "%s\n", Text.c_str());
  } catch (...) {
    std::fputs("morvelt: an error could not be reported\n", stderr);
  }
}

// Both hooks back to none (standard error), as a fresh start leaves them.
void ResetHooks() {
  std::lock_guard<std::mutex> L(Hooks().Lock);
  Hooks().Boundary = nullptr;
  Hooks().Swallowed = nullptr;
}

TUnitRegistration Unit{"ExceptionBoundary", {}, nullptr, nullptr, &ResetHooks};
}  // namespace

void SetExceptionBoundaryHandler(TExceptionBoundaryHandler Handler) {
  std::lock_guard<std::mutex> L(Hooks().Lock);
  Hooks().Boundary = std::move(Handler);
}

const TExceptionBoundaryHandler& ExceptionBoundaryHandler() { return Hooks().Boundary; }

void SetSwallowedExceptionHandler(TSwallowedExceptionHandler Handler) {
  std::lock_guard<std::mutex> L(Hooks().Lock);
  Hooks().Swallowed = std::move(Handler);
}

const TSwallowedExceptionHandler& SwallowedExceptionHandler() { return Hooks().Swallowed; }

String CurrentExceptionMessage() {
  std::exception_ptr P = std::current_exception();
  if (!P) return String();
  try {
    std::rethrow_exception(P);
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return Utf8ToString(E.what());
  } catch (...) {
    return u"unknown exception";
  }
}

void HandleBoundaryException(TObject* Sender) noexcept {
  TExceptionBoundaryHandler H;
  {
    std::lock_guard<std::mutex> L(Hooks().Lock);
    H = Hooks().Boundary;
  }
  try {
    if (H) {
      H(Sender);
      return;
    }
    if (std::current_exception()) {
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const EAbort&) {
        return;  // the silent abort stays silent
      } catch (...) {
      }
    }
    String Who = Sender ? Sender->ClassName() + u": " : String();
    WriteStdErr(Who, CurrentExceptionMessage());
  } catch (...) {
    WriteStdErr(u"exception handler failed: ", CurrentExceptionMessage());
  }
}

void ReportSwallowedException(const String& Where) noexcept {
  TSwallowedExceptionHandler H;
  {
    std::lock_guard<std::mutex> L(Hooks().Lock);
    H = Hooks().Swallowed;
  }
  try {
    if (H) {
      H(Where);
      return;
    }
    WriteStdErr(Where + u": error ignored: ", CurrentExceptionMessage());
  } catch (...) {
    WriteStdErr(u"error report failed: ", CurrentExceptionMessage());
  }
}
