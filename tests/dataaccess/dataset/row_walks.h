// Small walks over a dataset's rows shared by the dataset db tests: the error a step raises, a
// move to a row by its ID, the rows listed as "ID:NAME," and where the dataset stands.
#pragma once

#include <string>
#include <utility>

#include "DA_Dataset.h"
#include "ExceptionText.h"

namespace rowwalks {

inline const std::string NoException = "(no exception)";

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

inline bool GoTo(TDA_Dataset* D, Integer Id) {
  for (D->First(); !D->Eof(); D->Next())
    if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
  return false;
}

inline std::string Listed(TDA_Dataset* D) {
  std::string L;
  for (D->First(); !D->Eof(); D->Next())
    L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return L;
}

// "eof", "bof" or the current row's ID.
inline std::string Where(TDA_Dataset* D) {
  if (D->Eof() && !D->Bof()) return "eof";
  if (D->Bof() && !D->Eof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString());
}

// A new row of this ID and NAME appended and posted.
inline void Add(TDA_Dataset* D, Integer Id, const String& Name) {
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(Id);
  D->FieldByName(u"NAME")->SetAsString(Name);
  D->Post();
}

// The current row renamed "e" and its ID, posted.
inline void EditHere(TDA_Dataset* D) {
  const std::string Id = StringToUtf8(D->FieldByName(u"ID")->GetAsString());
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(Utf8ToString("e" + Id));
  D->Post();
}

// "ID:NAME" of the current row, "eof", "bof" or "none".
inline std::string Here(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
}

}  // namespace rowwalks
