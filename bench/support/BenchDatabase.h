// The embedded database a data-access benchmark measures against (header only: the benchmarks
// that use it link the data-access library themselves): a folder of the run's own that holds the
// database and the server's lock files, the database made there through the plain client, the
// connection the measured components use, and the median the ratio lines are taken from.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_Database.h"

// A new folder under /tmp, removed with what it holds when the run ends. The server keeps its
// lock files there unless FIREBIRD_LOCK names another place, so that runs side by side do not
// meet. Path is empty when no folder could be made.
class TBenchFolder {
public:
  explicit TBenchFolder(const std::string& Name) {
    std::string Template = "/tmp/morvelt-" + Name + "-XXXXXX";
    if (!::mkdtemp(Template.data())) return;
    Path = Template;
    const std::string Lock = Path + "/lock";
    std::filesystem::create_directories(Lock);
    if (!::getenv("FIREBIRD_LOCK")) ::setenv("FIREBIRD_LOCK", Lock.c_str(), 1);
  }
  ~TBenchFolder() {
    std::error_code Ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, Ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;

  std::string Path;
};

// Raises the client's own words for a call that did not return 0.
inline void BenchCheck(TDA_ClientLib& Lib, ISC_STATUS Rc, const ISC_STATUS* Status,
                       const char* What) {
  if (Rc == 0) return;
  std::string Text = What;
  char Buf[512];
  const ISC_STATUS* P = Status;
  while (Lib.fb_interpret(Buf, sizeof Buf, &P) > 0) Text += std::string("\n") + Buf;
  throw std::runtime_error(Text);
}

// Makes the database File in Folder (page size 8192, CharSet its default character set) through
// the plain client, runs each of Statements there in a transaction of its own and detaches.
// Returns the database's path.
inline std::string CreateBenchDatabase(TDA_ClientLib& Lib, const std::string& Folder,
                                       const std::string& File, const std::string& CharSet,
                                       const std::vector<std::string>& Statements) {
  const std::string Path = Folder + "/" + File;
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  isc_db_handle Db = 0;
  isc_tr_handle None = 0;
  const std::string Create = "CREATE DATABASE '" + Path +
                             "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT "
                             "CHARACTER SET " +
                             CharSet;
  BenchCheck(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &None, 0, Create.c_str(), 3, nullptr),
             Status, "create");
  for (const std::string& Sql : Statements) {
    isc_tr_handle Tr = 0;
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&Db, 0, nullptr};
    BenchCheck(Lib, Lib.isc_start_multiple(Status, &Tr, 1, &Teb), Status, "start");
    BenchCheck(Lib, Lib.isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Sql.c_str(), 3, nullptr),
               Status, Sql.c_str());
    BenchCheck(Lib, Lib.isc_commit_transaction(Status, &Tr), Status, "commit");
  }
  BenchCheck(Lib, Lib.isc_detach_database(Status, &Db), Status, "detach");
  return Path;
}

// A session on Lib (owning what is made on it) and a database of it connected to Path as SYSDBA
// in dialect 3, with the connection's character set CharSet, or none named when it is empty.
struct TBenchConnection {
  TDA_Session* Session = nullptr;
  TDA_Database* Db = nullptr;
};
inline TBenchConnection ConnectBenchDatabase(TDA_ClientLib* Lib, const std::string& Path,
                                             const String& CharSet) {
  TBenchConnection C;
  C.Session = new TDA_Session(nullptr);
  C.Session->SetClientLib(Lib);
  C.Db = new TDA_Database(C.Session);
  String Params = u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3";
  if (!CharSet.empty()) Params += u"\r\nCHARACTER SET=" + CharSet;
  C.Db->Params()->SetText(Params);
  C.Db->SetPath(Utf8ToString(Path));
  C.Db->Connect();
  return C;
}

// The median of V, 0 for none.
inline double BenchMedian(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}
