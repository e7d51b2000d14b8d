// What a call raises, as text, so tables of cases can compare messages directly.
#pragma once

#include "Exceptions.h"

namespace testsupport {

// The message of the exception of type E that Fn raises, or "(no exception)".
template <class E = Exception, class F>
String MessageOf(F&& Fn) {
  try {
    Fn();
  } catch (const E& Ex) {
    return Ex.Message();
  }
  return u"(no exception)";
}

}  // namespace testsupport
