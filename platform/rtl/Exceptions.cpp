#include "Exceptions.h"

void Abort() { throw EAbort(u"Operation aborted"); }

void AssertionFailed(const String& Msg, const char* File, int Line) {
  std::string unit = File ? File : "";
  auto slash = unit.find_last_of("/\\");
  if (slash != std::string::npos) unit = unit.substr(slash + 1);
  String text = Msg.empty() ? String(u"Assertion failure") : Msg;
  text += u" (" + Utf8ToString(unit) + u", line " + Utf8ToString(std::to_string(Line)) + u")";
  throw EAssertionFailed(text);
}
