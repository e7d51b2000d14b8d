// The WK table the window tests read (rows 10 to 80 named so that their order by name is
// neither their order by ID nor by V; V runs the other way from ID), and a query set to open a
// window ordered by NAME where it is asked.
#pragma once

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"

namespace wkwindow {

inline std::string Script() {
  std::string S = "CREATE TABLE WK (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), V INTEGER);";
  const char* Names[] = {"delta", "alpha", "charlie", "bravo", "echo", "foxtrot", "golf", "hotel"};
  for (int i = 0; i < 8; ++i)
    S += "INSERT INTO WK VALUES (" + std::to_string((i + 1) * 10) + ", '" + Names[i] + "', " +
         std::to_string(90 - (i + 1) * 10) + ");";
  return S;
}

// The query ordered by its one item Order, linked by NAME for windows opened at a NAME.
inline void OrderByName(TDA_Query* Q, const String& Order = u"NAME") {
  Q->OrderingItems()->SetText(String(u"By=") + Order);
  Q->OrderingLinks()->SetText(u"NAME=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
  Q->SetOrderingLinkName(u"NAME");
  Q->SetOrderingItemNo(1);
}

// The current row's Col, or "none", "eof", "bof".
inline std::string Id(TDA_Dataset* D, const char16_t* Col = u"ID") {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return std::to_string(D->FieldByName(Col)->GetAsInteger());
}

}  // namespace wkwindow
