// A stand-in server for the connection tests: the session's client-call hooks answer the attach,
// detach, information, statement and transaction calls, record what they were sent, and can be
// told to fail. The stand-in client library underneath answers isc_vax_integer and the message
// calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_Connection.h"
#include "DA_Database.h"
#include "clientlib_testutil.h"

// One information answer: item, two length bytes, value.
inline std::string InfoItem(char Item, const std::string& Value) {
  // The length goes out low byte first in two bytes, so InfoItem(14, "abc") gives 14, 3, 0, then
  // "abc".
  std::string S(1, Item);
  S += static_cast<char>(Value.size() & 0xFF);
  S += static_cast<char>((Value.size() >> 8) & 0xFF);
  return S + Value;
}
// Writes Value low byte first in Bytes bytes; Le(8192, 4) gives 0x00, 0x20, 0x00, 0x00.
inline std::string Le(unsigned Value, int Bytes) {
  std::string S;
  for (int I = 0; I < Bytes; ++I) S += static_cast<char>((Value >> (8 * I)) & 0xFF);
  return S;
}
// Prefixes one byte holding the size, so "host" becomes 4 followed by "host".
inline std::string Counted(const std::string& S) {
  return std::string(1, static_cast<char>(S.size())) + S;
}

// The constructor installs lambdas into the global monitor_ hooks, each capturing this. The
// destructor clears those hooks. A second server built later replaces the hooks, and destroying
// either one clears them. Tests set the answer fields before the session acts, then read the
// counters and the recorded buffers.
class TFakeServer {
public:
  // What was sent.
  std::vector<std::string> Dpbs;
  // The name is taken Len bytes long, not up to a terminator.
  std::vector<std::string> Names;
  int Attaches = 0, Detaches = 0, InfoCalls = 0, VerifyCalls = 0, Allocs = 0, Frees = 0;
  int CharSetQueries = 0;
  // What the next calls answer.
  ISC_STATUS AttachError = 0;  // every attach fails with this code while set
  // Consulted only while AttachError is 0. Each failing attach takes one off, so a value of 2
  // fails the first two attaches and lets the third through.
  int AttachFailures = 0;      // or: only this many attaches fail
  ISC_STATUS InfoError = 0;    // every information call fails with this code while set
  ISC_STATUS VerifyError = 0;  // only the keep-alive's information call fails
  // FBVersion is answered as item 103 only when it is not empty. Version is always answered as
  // item 12.
  std::string FBVersion = "LI-V3.0.11.33637 Firebird 3.0";
  std::string Version = "LI-V3.0.11.33637 Firebird 3.0";
  unsigned Dialect = 3;
  unsigned PageSize = 8192;
  // Given back as a two-byte value for items 101 and 70.
  int AttachedCharID = 51;
  std::string DefaultCharSet = "WIN1250";
  std::string File = "/data/x.fdb";
  std::string Site = "host";
  // When set, the item-21 answer ends with byte 2 instead of 1.
  bool Truncate = false;

  TFakeServer() {
    // The name and the DPB are recorded before any failure is decided, so failed attaches show up
    // in Names and Dpbs too.
    monitor_attach_database = [this](TDA_ClientLib*, ISC_STATUS* St, short Len, const char* Name,
                                     isc_db_handle* H, short DpbLen,
                                     const char* Dpb) -> ISC_STATUS {
      ++Attaches;
      Names.emplace_back(Name, static_cast<std::size_t>(Len));
      Dpbs.emplace_back(Dpb, static_cast<std::size_t>(DpbLen));
      ISC_STATUS Code = AttachError;
      if (!Code && AttachFailures > 0) {
        --AttachFailures;
        // The fixed code used for counted failures.
        Code = 335544344;
      }
      if (Code) return Fail(St, Code);
      *H = ++NextHandle;
      return 0;
    };
    // Always succeeds and zeroes the handle, so a detach after a detach is still counted.
    monitor_detach_database = [this](TDA_ClientLib*, ISC_STATUS*, isc_db_handle* H) -> ISC_STATUS {
      ++Detaches;
      *H = 0;
      return 0;
    };
    // Only the first requested item selects the answer; any further items in the request are
    // ignored.
    monitor_database_info = [this](TDA_ClientLib*, ISC_STATUS* St, isc_db_handle*, short,
                                   const char* Items, short BufLen, char* Buf) -> ISC_STATUS {
      ++InfoCalls;
      if (Items[0] == 52) ++VerifyCalls;
      // InfoError fails every call, including item 52, before VerifyError is looked at.
      if (InfoError) return Fail(St, InfoError);
      if (Items[0] == 52 && VerifyError) return Fail(St, VerifyError);
      std::string A;
      // Page size, dialect, a file/site list with count 2, a version list with count 1, the
      // optional FBVersion item, and then the closing byte.
      if (Items[0] == 21) {
        A = InfoItem(14, Le(PageSize, 4)) + InfoItem(62, Le(Dialect, 4)) +
            InfoItem(4, std::string(1, '\x02') + Counted(File) + Counted(Site)) +
            InfoItem(12, std::string(1, '\x01') + Counted(Version));
        if (!FBVersion.empty()) A += InfoItem(103, std::string(1, '\x01') + Counted(FBVersion));
        A += Truncate ? std::string(1, '\x02') : std::string(1, '\x01');
      } else if (Items[0] == 101 || Items[0] == 70) {
        A = InfoItem(Items[0], Le(static_cast<unsigned>(AttachedCharID), 2)) +
            std::string(1, '\x01');
      } else {
        A = InfoItem(Items[0], Le(0, 1)) + std::string(1, '\x01');
      }
      // The copy stops at BufLen, so a buffer that is too small receives the answer cut short,
      // without its closing byte.
      std::memcpy(Buf, A.data(), std::min<std::size_t>(A.size(), static_cast<std::size_t>(BufLen)));
      return 0;
    };
    // Every start hands out handle 7 and never fails.
    monitor_start_multiple = [](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle* T, short,
                                void*) -> ISC_STATUS {
      *T = 7;
      return 0;
    };
    monitor_commit_transaction = [](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle* T) -> ISC_STATUS {
      *T = 0;
      return 0;
    };
    // Answers the character-set query by writing into the first output variable.
    monitor_dsql_exec_immed2 = [this](TDA_ClientLib*, ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                      unsigned short, const char*, unsigned short, const XSQLDA*,
                                      const XSQLDA* Out) -> ISC_STATUS {
      ++CharSetQueries;
      XSQLVAR& V = const_cast<XSQLDA*>(Out)->sqlvar[0];
      // An empty DefaultCharSet is answered as SQL NULL through the indicator.
      if (DefaultCharSet.empty()) {
        *V.sqlind = -1;
      } else {
        *V.sqlind = 0;
        // Blank-filled to the full field length first, so the name arrives space-padded like a
        // fixed-width column.
        std::memset(V.sqldata, ' ', static_cast<std::size_t>(V.sqllen));
        std::memcpy(V.sqldata, DefaultCharSet.data(), DefaultCharSet.size());
      }
      return 0;
    };
    // Shares NextHandle with attach, so statement handles and database handles never coincide.
    monitor_dsql_allocate_statement = [this](TDA_ClientLib*, ISC_STATUS*, isc_db_handle*,
                                             isc_stmt_handle* S) -> ISC_STATUS {
      ++Allocs;
      *S = ++NextHandle;
      return 0;
    };
    monitor_dsql_free_statement = [this](TDA_ClientLib*, ISC_STATUS*, isc_stmt_handle* S,
                                         unsigned short) -> ISC_STATUS {
      ++Frees;
      *S = 0;
      return 0;
    };
  }
  // Clears every hook the constructor set, so no hook keeps pointing at a destroyed server.
  ~TFakeServer() {
    monitor_attach_database = nullptr;
    monitor_detach_database = nullptr;
    monitor_database_info = nullptr;
    monitor_start_multiple = nullptr;
    monitor_commit_transaction = nullptr;
    monitor_dsql_exec_immed2 = nullptr;
    monitor_dsql_allocate_statement = nullptr;
    monitor_dsql_free_statement = nullptr;
  }
  TFakeServer(const TFakeServer&) = delete;
  TFakeServer& operator=(const TFakeServer&) = delete;

  // The DPB of the last attach as numbers, for readable comparisons.
  std::vector<int> LastDpb() const {
    std::vector<int> R;
    if (Dpbs.empty()) return R;
    for (char C : Dpbs.back()) R.push_back(static_cast<unsigned char>(C));
    return R;
  }

private:
  // Fills the status vector as 1, Code, 0 and returns Code, so the hook's result and the vector
  // agree.
  static ISC_STATUS Fail(ISC_STATUS* St, ISC_STATUS Code) {
    St[0] = 1;
    St[1] = Code;
    St[2] = 0;
    return Code;
  }
  // Starts at 100, so the first handle handed out is 101.
  isc_db_handle NextHandle = 100;
};

// A session bound to the stand-in client library, with a stand-in server behind it.
class ConnectionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Lib.SetFilename(FakeClientPath());
    Lib.Open();
    Session = new TDA_Session(nullptr);
    Session->SetClientLib(&Lib);
    Cn = new TDA_Connection(Session);
    Cn->SetName(u"Cn");
  }
  void TearDown() override {
    delete Session;  // frees the connection it owns
    Session = nullptr;
  }
  // The program's own parameters: user, password, role, WIN1250, dialect 3, no login prompt.
  void ProgramParams(TDA_Connection* C, const String& Path) {
    C->Params()->SetValues(u"USER NAME", u"SYSDBA");
    C->SetPasswordStorage(psNotSecure);
    C->SetPassword(u"masterkey");
    C->Params()->SetValues(u"SQL DIALECT", u"3");
    C->Params()->SetValues(u"ROLE NAME", u"SYSDBA");
    C->Params()->SetValues(u"CHARACTER SET", u"WIN1250");
    C->Params()->SetValues(u"PATH", Path);
    C->SetLoginPrompt(false);
  }
  testsupport::TempDir Dir{"morvelt-conn"};
  // Initialised from Dir, so Dir must stay declared above it.
  testsupport::ScopedEnv Registry{"MORVELT_REGISTRY_DIR", Dir.Sub("registry")};
  TDA_ClientLib Lib{nullptr};
  // Declared after Lib, so the hooks are installed before SetUp opens the library or creates the
  // session.
  TFakeServer Server;
  TDA_Session* Session = nullptr;
  TDA_Connection* Cn = nullptr;
};
