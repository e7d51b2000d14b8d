// What the section-finder tables read of a finder: the trimmed text of the section it reports,
// or "<none>" when it finds none (and then both positions must be -1, never a blank section);
// and the lines of a list joined by "|", as the tables write them.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Classes.h"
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

inline String Joined(TStrings& L) {
  String r;
  for (Integer i = 0; i < L.Count(); ++i) r += (i ? u"|" : u"") + L.Strings(i);
  return r;
}

}  // namespace sqltest
