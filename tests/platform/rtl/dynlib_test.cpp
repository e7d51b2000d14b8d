/*
 * Checks the dynamic-library wrappers against a real shared library, the database client, and
 * against the test program itself. The tests cover loading by name and by full path, resolving
 * entry points, naming the file that a handle or a code address belongs to, and the text that
 * failures leave in LastLoadError. The client library must be installed for the first test to get
 * past its opening assertion.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DynLib.h"
#include "Files.h"

namespace {

using testsupport::U8;
// A function of the test program itself, so its address must resolve to the executable's path.
int LocalFunction() { return 42; }

}  // namespace

TEST(DynLib, LoadsTheDatabaseClientAndFindsItsEntryPoint) {
  HMODULE H = LoadLibrary(u"libfbclient.so.2");
  ASSERT_NE(H, nullptr) << U8(LastLoadError());
  void* Attach = GetProcAddress(H, "isc_attach_database");
  EXPECT_NE(Attach, nullptr) << U8(LastLoadError());

  // The module's file, from the handle and from a symbol in it.
  String File = GetModuleFileName(H);
  EXPECT_EQ(File.front(), u'/');
  EXPECT_NE(File.find(u"libfbclient.so"), String::npos) << U8(File);
  EXPECT_TRUE(FileExists(File));
  EXPECT_EQ(GetModuleFileNameOfSymbol(Attach), File);

  // The same library by full path, written with the program's separators.
  String Backslashed = File;
  // Backslashes are accepted as separators, and loading an already loaded library returns the same
  // handle. Each load is matched by its own FreeLibrary.
  std::replace(Backslashed.begin(), Backslashed.end(), u'/', u'\\');
  HMODULE Again = LoadLibrary(Backslashed);
  EXPECT_EQ(Again, H);
  EXPECT_TRUE(FreeLibrary(Again));

  // A missing symbol gives null, and the error text names the symbol.
  EXPECT_EQ(GetProcAddress(H, "isc_no_such_entry"), nullptr);
  EXPECT_NE(LastLoadError().find(u"isc_no_such_entry"), String::npos) << U8(LastLoadError());
  EXPECT_TRUE(FreeLibrary(H));
}

TEST(DynLib, ReportsFailuresWithTheSystemText) {
  EXPECT_EQ(LoadLibrary(u"libmorvelt-none.so.9"), nullptr);
  EXPECT_NE(LastLoadError().find(u"libmorvelt-none.so.9"), String::npos) << U8(LastLoadError());
  EXPECT_EQ(LoadLibrary(u"/no/such/folder/libx.so"), nullptr);
  EXPECT_NE(LastLoadError().find(u"/no/such/folder/libx.so"), String::npos) << U8(LastLoadError());
  // An empty name and null arguments fail without crashing, and the empty name still leaves an
  // error text.
  EXPECT_EQ(LoadLibrary(u""), nullptr);
  EXPECT_FALSE(LastLoadError().empty());
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(DynLib, NamesTheProgramForItsOwnCode) {
  EXPECT_EQ(LocalFunction(), 42);
  EXPECT_EQ(GetModuleFileNameOfSymbol(reinterpret_cast<const void*>(&LocalFunction)), ExeName());
  EXPECT_EQ(GetModuleFileName(nullptr), ExeName());
  EXPECT_EQ(GetModuleFileNameOfSymbol(nullptr), u"");
}
