// The client library: the search for the library file, explicit names with environment macros,
// the binding of the entry points, closing, and the statement plan and row-count queries. The
// stand-in libraries built with the tests play the client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_Session.h"
#include "Environment.h"
#include "ExceptionText.h"
#include "Files.h"
#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "SysUtils.h"
#include "clientlib_testutil.h"

namespace {

// A library whose search folders are given by the test and whose load attempts are recorded.
class TSearchLib : public TDA_ClientLib {
public:
  using TDA_ClientLib::TDA_ClientLib;
  // Returned by GetModuleFolder instead of the real module folder, so each case decides where the
  // search looks first.
  String ModuleFolder;
  String ProgramFolder;
  bool RefuseDefaults = false;  // every name but the stand-in's own fails to load
  // Every name passed to OpenClientLibrary, in call order, including the ones that fail to load.
  std::vector<String> Attempts;

protected:
  String GetModuleFolder() override { return ModuleFolder; }
  String GetProgramFolder() override { return ProgramFolder; }
  // The name is recorded before anything else, so refused and missing names still appear in
  // Attempts; with RefuseDefaults set, only paths containing morvelt_fakeclient reach the real
  // loader.
  bool OpenClientLibrary(const String& libname) override {
    Attempts.push_back(libname);
    if (RefuseDefaults && libname.find(u"morvelt_fakeclient") == String::npos) return false;
    return TDA_ClientLib::OpenClientLibrary(libname);
  }
};

// One name per line, so a mismatch prints both complete lists in the failure message.
String Joined(const std::vector<String>& V) {
  String R;
  for (const String& S : V) R += S + u"\n";
  return R;
}

// Each folder is tried with libfbclient.so.2, libibtogo.so and libgds.so, in that order, and the
// search stops at the first name that loads, so the length of Attempts shows where it stopped.
TEST(ClientLibSearchTest, FoldersThenTheSystemSearchInTheirOwnNameOrder) {
  TTempFolder Mod, Prog, Same;
  // Only libgds.so is in the module folder, so the first two names fail there and the third loads;
  // the program folder's libfbclient.so.2 is never reached.
  ASSERT_TRUE(CopyFile(FakeClientPath(), Mod.File(u"libgds.so"), false));
  ASSERT_TRUE(CopyFile(FakeClientPath(), Prog.File(u"libfbclient.so.2"), false));
  TTempFolder EmptyMod, EmptyProg;
  // libibtogo.so is the second name, so the shared-folder case stops after two attempts, and that
  // folder is tried only once.
  ASSERT_TRUE(CopyFile(FakeClientPath(), Same.File(u"libibtogo.so"), false));
  TTempFolder OnlyProg;
  ASSERT_TRUE(CopyFile(FakeClientPath(), OnlyProg.File(u"libgds.so"), false));

  auto In = [](const TTempFolder& F, const Char* N) { return F.Path() + u"/" + N; };
  struct Case {
    const char* Name;
    String ModuleFolder, ProgramFolder;
    std::vector<String> Attempts;
  };
  const Case Cases[] = {
      {"module folder first, its names in order",
       Mod.Path(),
       Prog.Path(),
       {In(Mod, u"libfbclient.so.2"), In(Mod, u"libibtogo.so"), In(Mod, u"libgds.so")}},
      {"program folder after an empty module folder",
       EmptyMod.Path(),
       OnlyProg.Path(),
       {In(EmptyMod, u"libfbclient.so.2"), In(EmptyMod, u"libibtogo.so"),
        In(EmptyMod, u"libgds.so"), In(OnlyProg, u"libfbclient.so.2"),
        In(OnlyProg, u"libibtogo.so"), In(OnlyProg, u"libgds.so")}},
      {"one folder when module and program share it",
       Same.Path(),
       Same.Path(),
       {In(Same, u"libfbclient.so.2"), In(Same, u"libibtogo.so")}},
      {"the system's search last",
       EmptyMod.Path(),
       EmptyProg.Path(),
       {In(EmptyMod, u"libfbclient.so.2"), In(EmptyMod, u"libibtogo.so"),
        In(EmptyMod, u"libgds.so"), In(EmptyProg, u"libfbclient.so.2"),
        In(EmptyProg, u"libibtogo.so"), In(EmptyProg, u"libgds.so"), u"libfbclient.so.2"}},
  };
  for (const Case& C : Cases) {
    // A fresh library for each case, so Attempts and the loaded state do not carry over.
    TSearchLib Lib(nullptr);
    Lib.ModuleFolder = C.ModuleFolder;
    Lib.ProgramFolder = C.ProgramFolder;
    Lib.Open();
    EXPECT_TRUE(Lib.GetActive()) << C.Name;
    EXPECT_EQ(Joined(Lib.Attempts), Joined(C.Attempts)) << C.Name;
    // The loaded name must end with the file name of the last attempt; in the last case that is
    // the bare libfbclient.so.2 handed to the system search.
    if (!Lib.Attempts.empty()) {
      const String Last = ExtractFileName(Lib.Attempts.back());
      const String Loaded = Lib.GDS_LibName();
      // std::min sets the start index to zero when the loaded name is shorter, which avoids an
      // unsigned underflow.
      EXPECT_EQ(Loaded.substr(Loaded.size() - std::min(Loaded.size(), Last.size())), Last)
          << C.Name;
    }
    Lib.Close();
  }
}

String FakeNameHook(TDA_ClientLib*) { return FakeClientPath(); }
String EmptyNameHook(TDA_ClientLib*) { return String(); }

TEST(ClientLibSearchTest, WhenEveryDefaultNameFails) {
  struct Case {
    const char* Name;
    TDA_ClientLibNameFunc Hook;
    const Char* Error;  // null: loads
  };
  // The error lists the three default names in a different order from the one they are tried in;
  // an empty name from the hook drops the list, and a named library loads.
  const Case Cases[] = {
      {"no fallback hook", nullptr,
       u"Unable to load client library: libfbclient.so.2 or libgds.so or libibtogo.so"},
      {"fallback hook without a name", EmptyNameHook, u"Unable to load client library"},
      {"fallback hook naming a library", FakeNameHook, nullptr},
  };
  TTempFolder Empty;
  for (const Case& C : Cases) {
    TSearchLib Lib(nullptr);
    // Both folders are the same empty folder, so every folder attempt fails.
    Lib.ModuleFolder = Lib.ProgramFolder = Empty.Path();
    Lib.RefuseDefaults = true;
    // The hook is process-wide, so it is set for each case and cleared at the end of each pass,
    // leaving later tests without a fallback.
    DA_FindClientLibNameFunc = C.Hook;
    if (C.Error) {
      try {
        Lib.Open();
        ADD_FAILURE() << C.Name << ": no exception";
      } catch (Exception& E) {
        EXPECT_EQ(E.Message(), C.Error) << C.Name;
      }
      EXPECT_FALSE(Lib.GetActive()) << C.Name;
    } else {
      Lib.Open();
      EXPECT_TRUE(Lib.GetActive()) << C.Name;
      // The hook's path is the last attempt, and it loads because it passes the RefuseDefaults
      // filter.
      EXPECT_EQ(Lib.Attempts.back(), FakeClientPath()) << C.Name;
    }
    DA_FindClientLibNameFunc = nullptr;
  }
}

TEST(ClientLibSearchTest, ExplicitNamesExpandEnvironmentMacrosAndTryNothingElse) {
  SetEnvironmentVariable(u"MVT_FAKEDIR", FakeClientFolder());
  // An unset macro makes the load fail, and the message quotes the filename as given, not
  // expanded; the third case shows that a set macro after it does not rescue the name.
  DeleteEnvironmentVariable(u"MVT_UNSET");
  struct Case {
    const Char* Filename;
    const Char* Error;  // null: loads
  };
  const Case Cases[] = {
      {u"$(MVT_FAKEDIR)libmorvelt_fakeclient.so", nullptr},
      {u"$(MVT_UNSET)libmorvelt_fakeclient.so",
       u"Unable to load client library: $(MVT_UNSET)libmorvelt_fakeclient.so"},
      {u"$(MVT_UNSET)$(MVT_FAKEDIR)libmorvelt_fakeclient.so",
       u"Unable to load client library: $(MVT_UNSET)$(MVT_FAKEDIR)libmorvelt_fakeclient.so"},
  };
  for (const Case& C : Cases) {
    TSearchLib Lib(nullptr);
    Lib.SetFilename(C.Filename);
    EXPECT_TRUE(Lib.IsFilenameStored());
    if (C.Error) {
      try {
        Lib.Open();
        ADD_FAILURE() << StringToUtf8(C.Filename) << ": no exception";
      } catch (Exception& E) {
        EXPECT_EQ(E.Message(), C.Error);
      }
    } else {
      Lib.Open();
      EXPECT_TRUE(Lib.GetActive());
    }
    // An explicit name gets exactly one load attempt, whether it loads or fails: no folders, no
    // system search.
    EXPECT_EQ(Lib.Attempts.size(), 1u) << StringToUtf8(C.Filename);
  }
  DeleteEnvironmentVariable(u"MVT_FAKEDIR");
}

TEST(ClientLibBindingTest, EveryRequiredEntryPointBindsAndTheMissingOptionalOnesStayEmpty) {
  TDA_ClientLib Lib(nullptr);
  std::vector<std::string> Events;
  // The four handlers record the order of events, and the before-open handler also checks that the
  // sender is the library itself.
  Lib.SetBeforeClientLibOpen(
      [&](TObject* S) { Events.push_back(S == &Lib ? "before open" : "?"); });
  Lib.SetAfterClientLibOpen([&](TObject*) { Events.push_back("after open"); });
  Lib.SetBeforeClientLibClose([&](TObject*) { Events.push_back("before close"); });
  Lib.SetAfterClientLibClose([&](TObject*) { Events.push_back("after close"); });
  Lib.SetFilename(FakeClientPath());
  Lib.Open();
  ASSERT_TRUE(Lib.GetActive());

  std::vector<std::string> Unbound, Bound;
#define CHECK_REQUIRED(name) \
  if (!Lib.name) Unbound.push_back(#name);
#define CHECK_OPTIONAL(name) \
  if (Lib.name) Bound.push_back(#name);
  // The list applies its first macro to each required entry point and its second to each optional
  // one.
  DA_CLIENT_ENTRY_POINTS(CHECK_REQUIRED, CHECK_OPTIONAL)
#undef CHECK_REQUIRED
#undef CHECK_OPTIONAL
  EXPECT_TRUE(Unbound.empty()) << Unbound.front();
  // The optional calls a current client exports are bound; the version-2 ones it lacks are not.
  EXPECT_EQ(Bound.size(), 17u);
  // Optional calls the fake exports are bound, while the version-2 calls it lacks stay null.
  EXPECT_NE(Lib.fb_interpret, nullptr);
  EXPECT_NE(Lib.fb_cancel_operation, nullptr);
  EXPECT_EQ(Lib.isc_array_gen_sdl2, nullptr);
  EXPECT_EQ(Lib.isc_blob_set_desc2, nullptr);

  // What was loaded, and the version the client reports of itself.
  EXPECT_EQ(Lib.GDS_LibName(), FakeClientPath());
  // The size matches the file on disk, and the version numbers come from the fake's own version
  // call, 9.8.7.6543.
  EXPECT_EQ(Lib.FileSize(), FileSize(FakeClientPath()));
  EXPECT_GT(Lib.FileDate(), 0);
  EXPECT_EQ(Lib.FileVersionMajor(), 9);
  EXPECT_EQ(Lib.FileVersionMinor(), 8);
  EXPECT_EQ(Lib.FileVersionRelease(), 7);
  EXPECT_EQ(Lib.FileVersionBuild(), 6543);
  EXPECT_EQ(Lib.ProductVersionBuild(), 6543);

  Lib.Open();  // open already: nothing happens
  Lib.Close();
  EXPECT_FALSE(Lib.GetActive());
  // After Close, every slot, required or optional, must be null, so the same macro is passed for
  // both kinds.
  std::vector<std::string> Bound2;
#define CHECK_ANY(name) \
  if (Lib.name) Bound2.push_back(#name);
  DA_CLIENT_ENTRY_POINTS(CHECK_ANY, CHECK_ANY)
#undef CHECK_ANY
  EXPECT_TRUE(Bound2.empty());
  Lib.Close();  // closed already: no events
  // Only one open pair and one close pair, despite the second Open and the second Close.
  EXPECT_EQ(Events,
            (std::vector<std::string>{"before open", "after open", "before close", "after close"}));
}

TEST(ClientLibBindingTest, AMissingRequiredEntryPointFailsTheOpenButLeavesTheLibraryLoaded) {
  TDA_ClientLib Lib(nullptr);
  bool AfterOpen = false;
  Lib.SetAfterClientLibOpen([&](TObject*) { AfterOpen = true; });
  // This client lacks isc_dsql_fetch, so binding stops with an EDA_Error naming that first missing
  // import.
  Lib.SetFilename(FakeClientNoFetchPath());
  try {
    Lib.Open();
    FAIL() << "no exception";
  } catch (EDA_Error& E) {
    EXPECT_EQ(E.Message(), u"Unable to locate DLL import isc_dsql_fetch");
  }
  // The after-open event fires only after a complete binding.
  EXPECT_FALSE(AfterOpen);
  // The file stays loaded with the slots bound so far, so the caller still has to Close it;
  // describe_bind therefore precedes isc_dsql_fetch in the binding order, and free_statement
  // follows it.
  EXPECT_TRUE(Lib.GetActive());
  EXPECT_NE(Lib.isc_dsql_describe_bind, nullptr);   // bound before the missing one
  EXPECT_EQ(Lib.isc_dsql_free_statement, nullptr);  // after it
  Lib.Close();
  // Close unloads the partly bound library and clears the slots bound before the failure.
  EXPECT_FALSE(Lib.GetActive());
  EXPECT_EQ(Lib.isc_dsql_describe_bind, nullptr);
}

// An older client exports the required calls only: it opens, its optional slots stay empty, and
// the call layer falls back or reports the call as not implemented.
TEST(ClientLibBindingTest, AClientWithExactlyTheRequiredEntryPointsOpens) {
  TDA_ClientLib Lib(nullptr);
  bool AfterOpen = false;
  Lib.SetAfterClientLibOpen([&](TObject*) { AfterOpen = true; });
  Lib.SetFilename(FakeClientRequiredOnlyPath());
  EXPECT_EQ(testsupport::MessageOf([&] { Lib.Open(); }), u"(no exception)");
  EXPECT_TRUE(AfterOpen);
  ASSERT_TRUE(Lib.GetActive());
  std::vector<std::string> Unbound, Bound;
#define CHECK_REQUIRED(name) \
  if (!Lib.name) Unbound.push_back(#name);
#define CHECK_OPTIONAL(name) \
  if (Lib.name) Bound.push_back(#name);
  DA_CLIENT_ENTRY_POINTS(CHECK_REQUIRED, CHECK_OPTIONAL)
#undef CHECK_REQUIRED
#undef CHECK_OPTIONAL
  EXPECT_TRUE(Unbound.empty()) << Unbound.front();
  // This client exports no optional call, so not one optional slot may be bound.
  EXPECT_TRUE(Bound.empty()) << Bound.front();

  TDA_SessionBase Session(nullptr);
  Session.SetClientLib(&Lib);
  // The status text comes from the older message call.
  const ISC_STATUS Vector[] = {1, 335544344, 0};
  const ISC_STATUS* Cursor = Vector;
  char Buffer[256] = {};
  // Even with no optional slot bound, isc_interprete returns text, and the old: prefix shows which
  // export produced it.
  EXPECT_GT(Session.isc_interprete(Buffer, sizeof Buffer, &Cursor), 0);
  EXPECT_STREQ(Buffer, "old:error 335544344");
  // Calls without a substitute say so.
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_svc_handle Svc = 0;
  // Service calls and isc_portable_integer have no substitute, so the session throws a message
  // naming the call, compared here exactly as written.
  EXPECT_EQ(testsupport::MessageOf([&] { Session.isc_service_detach(Status, &Svc); }),
            u"isc_service_dettach() not implemented");
  EXPECT_EQ(testsupport::MessageOf([&] { Session.isc_portable_integer(nullptr, 0); }),
            u"isc_portable_integer() not implemented");
  // The session is detached first, so Close has no bound session to notify.
  Session.SetClientLib(nullptr);
  Lib.Close();
}

// A library that pauses between loading the file and binding its entry points.
class TSlowBindingLib : public TDA_ClientLib {
public:
  using TDA_ClientLib::TDA_ClientLib;
  // Atomic because the opener thread sets it while the test thread polls it.
  std::atomic<bool> FileLoaded{false};

protected:
  bool OpenClientLibrary(const String& libname) override {
    bool Result = TDA_ClientLib::OpenClientLibrary(libname);
    // Set after the file is loaded but before Open goes on to bind, and the sleep keeps that
    // window open for the second Open.
    FileLoaded = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Result;
  }
};

TEST(ClientLibBindingTest, AnOpenMeetingAnOpenInProgressWaitsForTheBinding) {
  TSlowBindingLib Lib(nullptr);
  Lib.SetFilename(FakeClientPath());
  std::thread Opener([&] { Lib.Open(); });
  while (!Lib.FileLoaded) std::this_thread::yield();
  // This Open meets an open in progress and must block until binding finishes, not return early
  // with empty slots.
  Lib.Open();
  // Every slot is bound once Open returns, the last one in the binding order too.
  EXPECT_NE(Lib.fb_cancel_operation, nullptr);
  EXPECT_NE(Lib.isc_release_request, nullptr);
  // Joined before Lib leaves scope, because the thread still refers to it.
  Opener.join();
}

TEST(ClientLibBindingTest, ANewFilenameClosesTheLibraryAndTheSameOneDoesNot) {
  TDA_ClientLib Lib(nullptr);
  Lib.SetFilename(FakeClientPath());
  Lib.Open();
  // The same name again leaves the loaded library untouched.
  Lib.SetFilename(FakeClientPath());
  EXPECT_TRUE(Lib.GetActive());
  // A different name unloads the library and clears its slots without loading the new file.
  Lib.SetFilename(FakeClientNoFetchPath());
  EXPECT_FALSE(Lib.GetActive());
  EXPECT_EQ(Lib.isc_attach_database, nullptr);
}

TEST(ClientLibBindingTest, LoadingMovesTheLibraryToTheFrontOfItsOwner) {
  TComponent Owner(nullptr);
  // Other is created first, so before loading it comes ahead of the library among the owner's
  // components.
  auto* Other = new TComponent(&Owner);
  auto* Lib = new TDA_ClientLib(&Owner);
  Owner.BeginLoading();
  // EndLoading moves the library to index 0.
  Owner.EndLoading();
  EXPECT_EQ(Lib->ComponentIndex(), 0);
  EXPECT_EQ(Other->ComponentIndex(), 1);
}

// A session that records when its library tells it that it closes.
class TRecordingSession : public TDA_SessionBase {
public:
  TRecordingSession(std::vector<std::string>* ALog, std::string AName)
      : TDA_SessionBase(nullptr), Log(ALog), Name(std::move(AName)) {}
  // Overrides the notice the library sends to bound sessions on close, logging this session's
  // name.
  void DoClientLibClosing() override { Log->push_back(Name); }
  std::vector<std::string>* Log;
  std::string Name;
};

TEST(ClientLibBindingTest, ClosingTellsTheBoundSessionsLastFirstBeforeTheLibraryGoes) {
  TDA_ClientLib Lib(nullptr), OtherLib(nullptr);
  Lib.SetFilename(FakeClientPath());
  std::vector<std::string> Log;
  // S2 is bound to another library, so it must not be told when Lib closes.
  TRecordingSession S1(&Log, "first"), S2(&Log, "other"), S3(&Log, "third");
  S1.SetClientLib(&Lib);
  S2.SetClientLib(&OtherLib);
  S3.SetClientLib(&Lib);
  Lib.SetBeforeClientLibClose([&](TObject*) { Log.push_back("before close"); });
  // Logging from after-close shows whether the file has already been unloaded by then.
  Lib.SetAfterClientLibClose(
      [&](TObject*) { Log.push_back(Lib.GetActive() ? "still loaded" : "gone"); });
  Lib.Open();
  Lib.Close();
  // The before-close event comes first, then the sessions bound to Lib, last bound first, then the
  // unload, then the after-close event.
  EXPECT_EQ(Log, (std::vector<std::string>{"before close", "third", "first", "gone"}));
}

TEST(ClientLibBindingTest, TheMonitorLearnsWhatWasLoaded) {
  std::vector<String> Texts;
  // The global trace hook gets one text per open; it is reset right after, so later opens do not
  // write into Texts.
  monitor_ClientTrace = [&](const String& T) { Texts.push_back(T); };
  TDA_ClientLib Lib(nullptr);
  Lib.SetFilename(FakeClientPath());
  Lib.Open();
  monitor_ClientTrace = nullptr;
  ASSERT_EQ(Texts.size(), 1u);
  // The file date varies with the copy on disk, so only the head up to the date and the version
  // tail are compared.
  const String Head = u"ClientLib:\r\n  File Name = " + FakeClientPath() + u"\r\n  File Size = " +
                      IntToStr(FileSize(FakeClientPath())) + u"\r\n  File Date = ";
  EXPECT_EQ(Texts[0].substr(0, Head.size()), Head);
  const String Tail = u"\r\n  File Version = 9.8.7.6543\r\n  Product Version = 9.8.7.6543";
  ASSERT_GT(Texts[0].size(), Tail.size());
  EXPECT_EQ(Texts[0].substr(Texts[0].size() - Tail.size()), Tail);
}

TEST(ClientLibBindingTest, TheDefaultLibraryIsTheFirstOneAliveOrANewOne) {
  // The default is the first library alive, and First is made before Second.
  auto* First = new TDA_ClientLib(nullptr);
  TDA_ClientLib Second(nullptr);
  EXPECT_EQ(GetDefaultClientLib(), First);
  EXPECT_TRUE(First->GetIsDefault());
  EXPECT_FALSE(Second.GetIsDefault());
  // Once the default is deleted, the next call returns the library still alive, and later calls
  // return the same one.
  delete First;
  TDA_ClientLib* Made = GetDefaultClientLib();
  EXPECT_EQ(Made, &Second);  // the first library alive now
  EXPECT_EQ(GetDefaultClientLib(), Made);
}

TEST(ClientLibBindingTest, NoDefaultLibraryIsMadeDuringShutDown) {
  delete GetDefaultClientLib();
  // At shut-down either process-wide object may be gone first.
  struct TRestore {
    // Both process-wide pointers are saved and written back when Restore is destroyed, even after
    // a failed expectation, so later tests find them intact.
    TDA_CriticalSection* SavedCS = GlobalCS;
    TThreadList* SavedList = ClientLib_List;
    ~TRestore() {
      GlobalCS = SavedCS;
      ClientLib_List = SavedList;
    }
  } Restore;
  // Which of the lock and the library list is missing: one, the other, or both.
  const std::pair<bool, bool> Gone[] = {{true, false}, {false, true}, {true, true}};
  for (auto [LockGone, ListGone] : Gone) {
    GlobalCS = LockGone ? nullptr : Restore.SavedCS;
    ClientLib_List = ListGone ? nullptr : Restore.SavedList;
    // With either one missing, the call returns null instead of making a new default library.
    EXPECT_EQ(GetDefaultClientLib(), nullptr) << LockGone << ListGone;
  }
}

// ---------------------------------------------------------------------------------------------
class ClientLibStatementInfoTest : public ::testing::Test {
protected:
  void SetUp() override {
    Lib.SetFilename(FakeClientPath());
    Lib.Open();
  }
  TDA_ClientLib Lib{nullptr};
  // Any nonzero handle counts as a statement; zero and null handles yield the empty results
  // checked at the end of each test.
  isc_stmt_handle Stmt = 7;
};

std::string Bytes(std::initializer_list<int> B) {
  std::string S;
  for (int C : B) S += static_cast<char>(C);
  return S;
}

TEST_F(ClientLibStatementInfoTest, PlanText) {
  const std::string Plan = "\nPLAN (T NATURAL)\nPLAN (U INDEX (PK_U))\n";
  // Byte 22, then the length as two little-endian bytes; the 40-byte plan above gives 22, 40, 0.
  auto WithPlan = [](const std::string& P) {
    return Bytes({22, static_cast<int>(P.size() & 0xFF), static_cast<int>(P.size() >> 8)}) + P;
  };
  struct Case {
    const char* Name;
    std::string Buffer;
    long Result;
    String Expected;
  };
  // A nonzero result code yields PLAN ERROR! instead of the plan, and a buffer that starts with
  // another item yields an empty string.
  const Case Cases[] = {
      {"lines become CR LF, blanks trimmed", WithPlan(Plan), 0,
       u"PLAN (T NATURAL)\r\nPLAN (U INDEX (PK_U))"},
      {"UTF-8 names",
       WithPlan("PLAN (\xC4\x8C\xC3\x8D"
                "SLA NATURAL)"),
       0, u"PLAN (ČÍSLA NATURAL)"},
      {"another item first", Bytes({1, 0, 0}), 0, u""},
      {"client error", WithPlan(Plan), 335544344, u"PLAN ERROR!"},
  };
  for (const Case& C : Cases) {
    // Sets the buffer and the result code that the fake's SQL info call returns for the next
    // query.
    FakeSetSqlInfo(&Lib, C.Buffer, C.Result);
    EXPECT_EQ(Lib.GetStatementPlanFromHandle(&Stmt), C.Expected) << C.Name;
  }
  EXPECT_EQ(Lib.GetStatementPlanFromHandle(nullptr), u"");
}

TEST_F(ClientLibStatementInfoTest, AnOverlongPlanIsCutBeforeDecoding) {
  // The length bytes 64 and 156 encode 40000, more than the decoded plan keeps; only the first
  // 32757 characters remain.
  std::string Long(40000, 'A');
  FakeSetSqlInfo(&Lib, Bytes({22, 40000 & 0xFF, 40000 >> 8}) + Long, 0);
  EXPECT_EQ(Lib.GetStatementPlanFromHandle(&Stmt), String(32757, u'A'));
}

TEST_F(ClientLibStatementInfoTest, RowsAffected) {
  // tag, two-byte length, value
  auto Cluster = [](int Tag, int Value) {
    // A four-byte little-endian count with only the low two bytes filled, so 300 becomes 44, 1, 0,
    // 0.
    return Bytes({Tag, 4, 0, Value & 0xFF, (Value >> 8) & 0xFF, 0, 0});
  };
  auto Records = [](const std::string& Clusters) {
    // The body ends with byte 1, and its size fills a single length byte with the high byte 0; for
    // all four clusters that is 4 × 7 + 1 = 29.
    std::string Body = Clusters + Bytes({1});
    return Bytes({23, static_cast<int>(Body.size()), 0}) + Body;
  };
  struct Case {
    const char* Name;
    std::string Buffer;
    long Result;
    Integer Update, Delete, Select, Insert;
  };
  // In all four, tags 13, 14, 15 and 16 carry 1, 2, 3 and 300, which come back as the select,
  // insert, update and delete counts; a count that is not reported stays -1.
  const Case Cases[] = {
      {"update only", Records(Cluster(15, 5)), 0, 5, -1, -1, -1},
      {"all four", Records(Cluster(13, 1) + Cluster(14, 2) + Cluster(15, 3) + Cluster(16, 300)), 0,
       3, 300, 1, 2},
      {"client error", Records(Cluster(15, 5)), 335544344, -1, -1, -1, -1},
      {"another item first", Bytes({22, 0, 0}), 0, -1, -1, -1, -1},
  };
  for (const Case& C : Cases) {
    FakeSetSqlInfo(&Lib, C.Buffer, C.Result);
    TDA_RowsAffected R = Lib.GetRowsAffected(&Stmt);
    EXPECT_EQ(R.UpdateCount, C.Update) << C.Name;
    EXPECT_EQ(R.DeleteCount, C.Delete) << C.Name;
    EXPECT_EQ(R.SelectCount, C.Select) << C.Name;
    EXPECT_EQ(R.InsertCount, C.Insert) << C.Name;
  }

  // Either buffer makes GetRowsAffected throw: a total length read as 0 + 1 × 256 = 256, or a tag
  // outside the four known ones.
  const std::string Malformed[] = {
      Bytes({23, 0, 1, 1}),                    // total length above 255
      Records(Bytes({99, 4, 0, 1, 0, 0, 0})),  // unknown tag
  };
  for (const std::string& B : Malformed) {
    FakeSetSqlInfo(&Lib, B, 0);
    try {
      Lib.GetRowsAffected(&Stmt);
      ADD_FAILURE() << "no exception";
    } catch (EDA_Error& E) {
      EXPECT_EQ(E.Message(), u"Invalid RowsAffected buffer");
    }
  }

  // A cluster running past the buffer ends the walk with what was read.
  FakeSetSqlInfo(&Lib, Bytes({23, 10, 0}) + Cluster(15, 4) + Bytes({14, 250, 0}), 0);
  // Length 10 covers the 7-byte update cluster plus the 3-byte header of a cluster that claims 250
  // more bytes; the walk stops there and keeps the update count 4.
  EXPECT_EQ(Lib.GetRowsAffected(&Stmt).UpdateCount, 4);

  isc_stmt_handle Zero = 0;
  FakeSetSqlInfo(&Lib, Records(Cluster(15, 5)), 0);
  // A zero or null handle returns -1 even though the buffer would yield 5.
  EXPECT_EQ(Lib.GetRowsAffected(&Zero).UpdateCount, -1);
  EXPECT_EQ(Lib.GetRowsAffected(nullptr).UpdateCount, -1);
}

}  // namespace

// A stored form keeps the explicit library path (and writes none when there is none), and a
// session's library is a published reference.
TEST(ClientLibBindingTest, TheFilenameAndTheSessionsLibraryArePublished) {
  // Writes From's published properties to a stream, reads them into To, and returns the raw bytes
  // for searching by property name.
  auto RoundTrip = [](TPersistent* From, TPersistent* To) {
    TMemoryStream Stream;
    {
      // The inner block ends the writer before the stream is rewound and read back.
      TWriter W(&Stream);
      W.WriteProperties(From);
    }
    Stream.SetPosition(0);
    TReader R(&Stream);
    R.ReadProperties(To);
    return std::string(static_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.Size()));
  };
  const TPropInfo* P = GetPropInfo(TDA_ClientLib::StaticClass(), u"Filename");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Kind, tkString);
  TDA_ClientLib A(nullptr), B(nullptr), C(nullptr);
  // An empty filename is left out of the stream altogether.
  EXPECT_EQ(RoundTrip(&A, &B).find("Filename"), std::string::npos);  // empty: not written
  A.SetFilename(u"$(FB_HOME)/lib/libfbclient.so.2");
  EXPECT_NE(RoundTrip(&A, &C).find("Filename"), std::string::npos);
  // The macro text survives the round trip as written, without expansion.
  EXPECT_EQ(C.Filename(), u"$(FB_HOME)/lib/libfbclient.so.2");

  // The session's library is a class-typed published reference, so it can be set and read through
  // RTTI.
  const TPropInfo* L = GetPropInfo(TDA_SessionBase::StaticClass(), u"DA_ClientLib");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Kind, tkClass);
  TDA_SessionBase Session(nullptr);
  SetObjectProp(&Session, L, &A);
  EXPECT_EQ(Session.DA_ClientLib(), &A);
  EXPECT_EQ(GetObjectProp(&Session, L), &A);
  Session.SetClientLib(nullptr);
}
