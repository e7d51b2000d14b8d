// A component written the way a form stores it, for tests of what travels through the stream.
#pragma once

#include <string>

#include "ComponentStreams.h"

namespace testsupport {

// The stream's bytes of C written as a root component.
inline std::string StreamBytes(TComponent* C) {
  TMemoryStream M;
  TWriter(&M).WriteRootComponent(C);
  const auto* P = static_cast<const char*>(M.Memory());
  return std::string(P, P + M.Size());
}

// Writes Out as a root component and reads it into In; answers the stream's bytes.
inline std::string StreamRoundTrip(TComponent* Out, TComponent* In) {
  TMemoryStream M;
  TWriter(&M).WriteRootComponent(Out);
  M.SetPosition(0);
  TReader(&M).ReadRootComponent(In);
  const auto* P = static_cast<const char*>(M.Memory());
  return std::string(P, P + M.Size());
}

// Whether the stream names the property (names are written bare: a count byte, then the name).
inline bool StreamNames(const std::string& Stream, const Char* Name) {
  const std::string N = StringToUtf8(Name);
  return Stream.find(static_cast<char>(N.size()) + N) != std::string::npos;
}

}  // namespace testsupport
