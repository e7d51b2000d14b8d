// Helpers of the client-library tests: where the stand-in client libraries are built and how
// to reach the calls through which a test sets up their answers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DA_ClientLib.h"
#include "DynLib.h"
#include "Files.h"
#include "TestSandbox.h"

inline String FakeClientFolder() {
  return Utf8ToString(std::string(MORVELT_BINARY_DIR) + "/tests/dataaccess/client/fakeclient/");
}
inline String FakeClientPath() { return FakeClientFolder() + u"libmorvelt_fakeclient.so"; }
inline String FakeClientNoFetchPath() {
  return FakeClientFolder() + u"libmorvelt_fakeclient_nofetch.so";
}
// An older client: the required entry points and none of the optional ones.
inline String FakeClientRequiredOnlyPath() {
  return FakeClientFolder() + u"libmorvelt_fakeclient_required.so";
}

// A call of the stand-in library by name.
template <class F>
F FakeCall(TDA_ClientLib* Lib, const char* Name) {
  auto P = reinterpret_cast<F>(::GetProcAddress(Lib->GDS_Handle(), Name));
  if (!P) ADD_FAILURE() << "the stand-in library lacks " << Name;
  return P;
}

inline void FakeSetSqlInfo(TDA_ClientLib* Lib, const std::string& Buffer, long Result) {
  FakeCall<void (*)(const char*, int, long)>(Lib, "fake_set_sql_info")(
      Buffer.data(), static_cast<int>(Buffer.size()), Result);
}

inline void FakeSetSqlCode(TDA_ClientLib* Lib, long Code) {
  FakeCall<void (*)(long)>(Lib, "fake_set_sqlcode")(Code);
}

// A fresh empty folder under the temporary folder, removed with its files at the end; the
// shared test folder with names as the library takes them.
class TTempFolder {
public:
  const String& Path() const { return FPath; }
  String File(const String& Name) const { return FPath + u"/" + Name; }

private:
  testsupport::TempDir FDir{"morvelt-clientlib"};
  String FPath = Utf8ToString(FDir.Path());
};
