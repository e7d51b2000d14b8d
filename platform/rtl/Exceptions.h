// The exception hierarchy. Every failure of the system is an Exception (UTF-16 message);
// EAbort is the silent one that handlers pass over without a message.
#pragma once

#include <exception>
#include <string>

#include "System.h"

class Exception : public std::exception {
public:
  explicit Exception(const String& Msg = String()) : FMessage(Msg), FUtf8(StringToUtf8(Msg)) {}
  Exception(const String& Msg, int AHelpContext)
      : FMessage(Msg), FHelpContext(AHelpContext), FUtf8(StringToUtf8(Msg)) {}
  ~Exception() override = default;

  const String& Message() const { return FMessage; }
  void SetMessage(const String& Value) {
    FMessage = Value;
    FUtf8 = StringToUtf8(Value);
  }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  // Name of the most derived class, as the platform reports it ("EConvertError").
  virtual String ClassName() const { return u"Exception"; }
  // The UTF-8 copy is made when the message is set, so what() is safe from any thread.
  const char* what() const noexcept override { return FUtf8.c_str(); }

private:
  String FMessage;
  int FHelpContext = 0;
  std::string FUtf8;
};

// Declares an exception class with the constructors of its parent.
#define MORVELT_EXCEPTION(Name, Parent)                     \
  class Name : public Parent {                              \
  public:                                                   \
    using Parent::Parent;                                   \
    String ClassName() const override { return u"" #Name; } \
  };

MORVELT_EXCEPTION(EAbort, Exception)
MORVELT_EXCEPTION(EConvertError, Exception)
MORVELT_EXCEPTION(EListError, Exception)
MORVELT_EXCEPTION(EStringListError, Exception)
MORVELT_EXCEPTION(EStreamError, Exception)
MORVELT_EXCEPTION(EFilerError, EStreamError)
MORVELT_EXCEPTION(EReadError, EFilerError)
MORVELT_EXCEPTION(EWriteError, EFilerError)
MORVELT_EXCEPTION(EFCreateError, EStreamError)
MORVELT_EXCEPTION(EFOpenError, EStreamError)
MORVELT_EXCEPTION(EAbstractError, Exception)
MORVELT_EXCEPTION(EInvalidOperation, Exception)
MORVELT_EXCEPTION(EInvalidPointer, Exception)
MORVELT_EXCEPTION(EOutOfMemory, Exception)
MORVELT_EXCEPTION(EAssertionFailed, Exception)
// A failed call into the operating system, with its error code (an errno value here, as
// GetLastError reports it). RaiseLastOSError (OSErrors.h) builds the message.
class EOSError : public Exception {
public:
  using Exception::Exception;
  EOSError(const String& Msg, Cardinal AErrorCode) : Exception(Msg), FErrorCode(AErrorCode) {}
  String ClassName() const override { return u"EOSError"; }
  Cardinal ErrorCode() const { return FErrorCode; }
  void SetErrorCode(Cardinal Value) { FErrorCode = Value; }

private:
  Cardinal FErrorCode = 0;
};
MORVELT_EXCEPTION(EInvalidCast, Exception)
MORVELT_EXCEPTION(EVariantError, Exception)
MORVELT_EXCEPTION(EComponentError, Exception)
MORVELT_EXCEPTION(EIntError, Exception)
MORVELT_EXCEPTION(ERangeError, EIntError)
MORVELT_EXCEPTION(EMathError, Exception)
MORVELT_EXCEPTION(EOverflow, EMathError)
MORVELT_EXCEPTION(EZeroDivide, EMathError)
MORVELT_EXCEPTION(EInvalidArgument, EMathError)
MORVELT_EXCEPTION(ENotSupportedException, Exception)
MORVELT_EXCEPTION(EExternalException, Exception)
MORVELT_EXCEPTION(ERegistryException, Exception)
MORVELT_EXCEPTION(EIniFileException, Exception)

// Silent abort: raises EAbort with the platform's message "Operation aborted".
[[noreturn]] void Abort();

// Assertion failure naming the unit (source file) and line, as "Assertion failure (unit, line N)".
[[noreturn]] void AssertionFailed(const String& Msg, const char* File, int Line);
#define MORVELT_ASSERT(cond)                                                  \
  do {                                                                        \
    if (!(cond)) ::AssertionFailed(u"Assertion failure", __FILE__, __LINE__); \
  } while (0)
