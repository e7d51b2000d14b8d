// What the section-finder tables read of a finder: the trimmed text of the section it reports,
// or "<none>" when it finds none (and then both positions must be -1, never a blank section).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "SysUtils.h"

namespace sqltest {

using TFinderFn = std::function<bool(const String&, Integer&, Integer&)>;

inline String Section(const String& SQL, const TFinderFn& Find) {
  Integer b = 0, e = 0;
  if (!Find(SQL, b, e)) {
    EXPECT_EQ(b, -1);
    EXPECT_EQ(e, -1);
    return u"<none>";
  }
  return Trim(SubStrings(SQL, b, e));
}

}  // namespace sqltest
