/*
 * Loads the database client shared library, either from an explicit or hooked name or by searching
 * the module folder, the program folder and then the bare system names. It records the loaded
 * file's path, size, date and version, and binds the entry-point slots. Every library registers
 * itself in ClientLib_List. GetDefaultClientLib picks or creates the default lazily under
 * GlobalCS. Open runs under GlobalCS, and the atomic FOpenDone flag lets an already open library
 * skip the lock. Close tells the bound sessions first, then empties the pool, unloads the file and
 * clears every slot, so the next Open searches again.
 */
#include "DA_ClientLib.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "DA_Parse.h"
#include "DA_Session.h"
#include "DA_SessionBaseConsts.h"
#include "PublishedProps.h"
#include "DA_ThreadUtils.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "Guards.h"
#include "SysUtils.h"
#include "Units.h"

// Both hooks are null until set, and ResetClientLibHooks puts them back to null; a null hook is
// simply skipped by SysOpen.
TDA_ClientLibNameFunc DA_GetClientLibNameFunc = nullptr;
TDA_ClientLibNameFunc DA_FindClientLibNameFunc = nullptr;
// Created by StartClientLibs and nulled by EndClientLibs; the constructor and destructor test it
// for null before adding or removing.
TThreadList* ClientLib_List = nullptr;

namespace {

// Chosen on first use by GetDefaultClientLib and cleared by the destructor of the library it
// points to, so it never outlives that object.
TDA_ClientLib* gDefaultClientLib = nullptr;

void StartClientLibs() { ClientLib_List = new TThreadList(); }

void EndClientLibs() {
  // The default goes first, while the list still exists, so its destructor can still remove it
  // from ClientLib_List.
  TDA_ClientLib* Def = gDefaultClientLib;
  if (Def) {
    try {
      delete Def;
    } catch (...) {
      ReportSwallowedException(u"EndClientLibs");
    }
  }
  // Nulled here as well, in case the destructor threw before reaching its own reset.
  gDefaultClientLib = nullptr;
  TThreadList* L = ClientLib_List;
  // The global is nulled before the list is deleted, so a library destroyed later sees null and
  // skips Remove.
  ClientLib_List = nullptr;
  delete L;
}

// The library-name hooks are the unit's process-wide settings.
void ResetClientLibHooks() {
  DA_GetClientLibNameFunc = nullptr;
  DA_FindClientLibNameFunc = nullptr;
}

TUnitRegistration Unit{
    "DA_ClientLib", {"DA_ThreadUtils"}, &StartClientLibs, &EndClientLibs, &ResetClientLibHooks};

// A library made before the units started (a tool's main that does not start them) starts the
// unit itself.
void EnsureClientLibList() { StartUnit("DA_ClientLib"); }

// Reads up to four dot-separated numbers starting at Pos; missing parts stay -1.
void ParseVersionNumbers(const std::string& Text, std::size_t Pos, Integer (&Parts)[4]) {
  for (Integer& P : Parts) P = -1;
  // Example: "3.0.11" from Pos 0 gives {3, 0, 11, -1}; "3..1" gives {3, -1, -1, -1}, because the
  // second part does not start with a digit.
  for (int I = 0; I < 4 && Pos < Text.size(); ++I) {
    if (Text[Pos] < '0' || Text[Pos] > '9') break;
    long V = 0;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
      V = V * 10 + (Text[Pos] - '0');
      // Saturates a long run of digits at INT_MAX, so the cast to Integer below stays in range.
      if (V > INT_MAX) V = INT_MAX;
      ++Pos;
    }
    Parts[I] = static_cast<Integer>(V);
    if (Pos >= Text.size() || Text[Pos] != '.') break;
    ++Pos;
  }
}

// The candidate names of the folder searches and of the system's own search, each once.
std::vector<String> UniqueNames(std::initializer_list<const Char*> Names) {
  // Keeps the first occurrence of each name in the given order. Because ZOZ_FBEMBED_DLL and
  // ZOZ_FBCLIENT_DLL are the same string, each list below ends up with three names.
  std::vector<String> R;
  for (const Char* N : Names) {
    String S(N);
    bool Seen = false;
    for (const String& E : R) Seen = Seen || E == S;
    if (!Seen) R.push_back(S);
  }
  return R;
}

std::vector<String> FolderNames() {
  // Folder order is libfbclient.so.2, libibtogo.so, libgds.so after removing duplicates.
  return UniqueNames({ZOZ_FBEMBED_DLL, ZOZ_IBTOGO, ZOZ_FBCLIENT_DLL, ZOZ_IBGDS});
}

std::vector<String> SystemNames() {
  // The system search puts the client name first, giving libfbclient.so.2, libgds.so,
  // libibtogo.so.
  return UniqueNames({ZOZ_FBCLIENT_DLL, ZOZ_FBEMBED_DLL, ZOZ_IBGDS, ZOZ_IBTOGO});
}

}  // namespace

TDA_ClientLib* GetDefaultClientLib() {
  // Without GlobalCS, nothing is created: the current default, possibly null, is returned as is.
  if (!GlobalCS) return gDefaultClientLib;
  std::lock_guard<TCriticalSection> Lock(*GlobalCS);
  // Without the list the unit has ended (or not started): nothing is made.
  if (!gDefaultClientLib && ClientLib_List) {
    TList* L = ClientLib_List->LockList();
    // The list is in creation order, so the oldest live library becomes the default.
    TDA_ClientLib* First = L->Count() > 0 ? static_cast<TDA_ClientLib*>(L->First()) : nullptr;
    ClientLib_List->UnlockList();
    // A new library adds itself to ClientLib_List in its constructor, so later calls find it there
    // as well.
    gDefaultClientLib = First ? First : new TDA_ClientLib(nullptr);
  }
  return gDefaultClientLib;
}

// ---------------------------------------------------------------------------------------------
TDA_ClientLib::TDA_ClientLib(TComponent* AOwner) : TComponent(AOwner) {
  FGDS_Handle = nullptr;
  // Slots start null, so GetActive is false and every call through a slot must wait for Open.
  ClearAllLibraryHooks();
  // Starts the unit if needed, so even a library built before the units started gets registered.
  EnsureClientLibList();
  if (ClientLib_List) ClientLib_List->Add(this);
}

TDA_ClientLib::~TDA_ClientLib() {
  try {
    // Close and pool errors are reported and swallowed, so the list removal and the reset of the
    // default below always run.
    Close();
  } catch (...) {
    ReportSwallowedException(u"TDA_ClientLib destructor");
  }
  if (FConnectionPool) {
    try {
      ClearConnectionPool();
    } catch (...) {
      ReportSwallowedException(u"TDA_ClientLib destructor");
    }
    delete FConnectionPool;
    FConnectionPool = nullptr;
  }
  if (ClientLib_List) ClientLib_List->Remove(this);
  if (GlobalCS) {
    std::lock_guard<TCriticalSection> Lock(*GlobalCS);
    // The default is dropped under GlobalCS, so GetDefaultClientLib cannot hand out this object
    // once it is destroyed.
    if (gDefaultClientLib == this) gDefaultClientLib = nullptr;
  } else if (gDefaultClientLib == this) {
    gDefaultClientLib = nullptr;
  }
}

bool TDA_ClientLib::GetIsDefault() const {
  // The default is chosen and dropped under GlobalCS, by any thread.
  if (!GlobalCS) return gDefaultClientLib == this;
  std::lock_guard<TCriticalSection> Lock(*GlobalCS);
  return gDefaultClientLib == this;
}

void TDA_ClientLib::SetFilename(const String& Value) {
  // Setting the same name keeps the library loaded; a new name unloads it, so the next Open loads
  // the new file.
  if (Value == FFilename) return;
  Close();
  FFilename = Value;
}

void TDA_ClientLib::Loaded() {
  TComponent::Loaded();
  // Only an owned library that is not already first is moved.
  if (Owner() && ComponentIndex() != 0) SetComponentIndex(0);
}

void TDA_ClientLib::DoBeforeClientLibOpen() {
  if (FBeforeClientLibOpen) FBeforeClientLibOpen(this);
}
void TDA_ClientLib::DoBeforeClientLibClose() {
  if (FBeforeClientLibClose) FBeforeClientLibClose(this);
}
void TDA_ClientLib::DoAfterClientLibOpen() {
  if (FAfterClientLibOpen) FAfterClientLibOpen(this);
}
void TDA_ClientLib::DoAfterClientLibClose() {
  if (FAfterClientLibClose) FAfterClientLibClose(this);
}

// ---- Opening ----------------------------------------------------------------------------

void TDA_ClientLib::Open() {
  // The handle is set before the entry points are bound, so it cannot tell another thread that
  // the binding is over; the flag can.
  if (FOpenDone.load(std::memory_order_acquire)) return;
  // Without GlobalCS, Open returns with the library still closed and the slots null.
  if (!GlobalCS) return;
  std::lock_guard<TCriticalSection> Lock(*GlobalCS);
  // A thread that waited on the lock while another thread opened the library finds the handle
  // already set and returns.
  if (GetActive()) return;
  DoBeforeClientLibOpen();
  {
    // If SysOpen throws after the file was loaded (a required entry point is missing), the flag is
    // still set so later Opens return at once. If nothing was loaded, the flag stays false and the
    // next Open searches again. In both cases the exception propagates and the after-open event is
    // not fired.
    auto Undo = OnScopeFailure([&] {
      if (GetActive()) FOpenDone.store(true, std::memory_order_release);
    });
    SysOpen();
  }
  FOpenDone.store(true, std::memory_order_release);
  DoAfterClientLibOpen();
}

String TDA_ClientLib::GetModuleFolder() {
  // The folder of the file that contains GetDefaultClientLib, which is the file holding this code.
  return ExtractFilePath(
      GetModuleFileNameOfSymbol(reinterpret_cast<const void*>(&GetDefaultClientLib)));
}

String TDA_ClientLib::GetProgramFolder() { return ExeFolder(); }

void TDA_ClientLib::SysOpen() {
  String Name = FFilename;
  // The name hook is asked only when Filename is empty.
  if (Name.empty() && DA_GetClientLibNameFunc) Name = DA_GetClientLibNameFunc(nullptr);
  // An explicit or hooked name is never searched for: OpenSpecificDir raises if that one load
  // fails.
  if (!Name.empty()) {
    OpenSpecificDir(Name);
    BindEntryPoints();
    return;
  }

  bool Loaded = false;
  String ModuleFolder = GetModuleFolder();
  String ProgramFolder = GetProgramFolder();
  const std::vector<String> InFolders = FolderNames();
  // The module folder is skipped when it equals the program folder, so the same files are not
  // tried twice.
  if (!ModuleFolder.empty() && ModuleFolder != ProgramFolder)
    for (const String& N : InFolders)
      if (!Loaded) Loaded = OpenClientLibrary(IncludeTrailingPathDelimiter(ModuleFolder) + N);
  if (!ProgramFolder.empty())
    for (const String& N : InFolders)
      if (!Loaded) Loaded = OpenClientLibrary(IncludeTrailingPathDelimiter(ProgramFolder) + N);
  for (const String& N : SystemNames())
    if (!Loaded) Loaded = OpenClientLibrary(N);

  if (!Loaded) {
    if (DA_FindClientLibNameFunc) {
      String Found = DA_FindClientLibNameFunc(nullptr);
      // An empty name from the find hook means the search failed.
      if (Found.empty()) throw Exception(SDA_UnableToLoadClientLib);
      OpenSpecificDir(Found);
    } else {
      String Names;
      // Example text after the prefix: "libfbclient.so.2 or libgds.so or libibtogo.so".
      for (const String& N : SystemNames()) Names += (Names.empty() ? u"" : u" or ") + N;
      throw Exception(SDA_UnableToLoadClientLibColon + Names);
    }
  }
  BindEntryPoints();
}

void TDA_ClientLib::OpenSpecificDir(const String& name) {
  String S = name;
  // Expands one $(NAME) per pass, at most ten passes. Pos is 1-based and 0 means not found. For
  // "$(FB)/libfbclient.so" with FB=/opt/fb: Start=1, Close=5, Var=Copy(S,3,2)="FB", giving
  // "/opt/fb/libfbclient.so". An unset variable leaves its macro in place, so later passes find it
  // again until the ten passes run out.
  for (int Pass = 0; Pass < 10; ++Pass) {
    Integer Start = Pos(u"$(", S);
    if (Start == 0) break;
    Integer Close = getLitSafePos(u')', S, Start, true, true);
    if (Close == 0) break;
    String Var = Copy(S, Start + 2, Close - Start - 2);
    String Value = GetEnvVariable(Var);
    if (!Value.empty())
      S = Copy(S, 1, Start - 1) + Value + Copy(S, Close + 1, static_cast<Integer>(S.size()));
  }
  // The library is loaded by its full name; the current folder and PATH stay as they are, as
  // neither takes part in finding libraries here and a changed PATH would redirect the
  // program's later tool calls.
  if (!OpenClientLibrary(S)) throw Exception(SDA_UnableToLoadClientLibColon + S);
}

bool TDA_ClientLib::OpenClientLibrary(const String& libname) {
  HMODULE H = LoadLibrary(libname);
  if (!H) return false;
  // The handle is stored at once, so the library counts as open even if reading its details or
  // binding fails later.
  FGDS_Handle = H;
  FGDS_LibName = GetModuleFileName(H);
  // Falls back to the name as given when the loader reports no path.
  if (FGDS_LibName.empty()) FGDS_LibName = libname;
  FFileSize = GetFileSize(FGDS_LibName);
  FFileDate = GetFileDate(FGDS_LibName);
  // Starts from the numbers in the file name; a version the client reports itself replaces them
  // below.
  GetVersionInfo(FGDS_LibName, FFileVersionMajor, FFileVersionMinor, FFileVersionRelease,
                 FFileVersionBuild, FProductVersionMajor, FProductVersionMinor,
                 FProductVersionRelease, FProductVersionBuild);
  // A shared object has no version block. A client that reports its own version gives all
  // four parts: "LI-V6.3.11.33637 Firebird 3.0" is release 11, build 33637 of version 3.0 (the
  // leading numbers are the API level it is compatible with, which names no product version).
  // Otherwise the numbers of the versioned file name stand.
  using TGetClientVersion = void (*)(char*);
  if (auto GetVersion =
          reinterpret_cast<TGetClientVersion>(::GetProcAddress(H, "isc_get_client_version"))) {
    // A zero-filled buffer plus strnlen keep the text inside the 256 bytes even when no terminator
    // is written.
    char Buf[256] = {};
    GetVersion(Buf);
    std::string Text(Buf, strnlen(Buf, sizeof(Buf)));
    std::size_t P = Text.find("-V");
    if (P != std::string::npos) {
      Integer Parts[4];
      ParseVersionNumbers(Text, P + 2, Parts);
      std::size_t Product = Text.find("Firebird ");
      if (Product != std::string::npos) {
        Integer Named[4];
        ParseVersionNumbers(Text, Product + 9, Named);
        if (Named[0] >= 0) {
          Parts[0] = Named[0];
          // A product name with only a major number, as in "Firebird 3", takes minor 0.
          Parts[1] = Named[1] >= 0 ? Named[1] : 0;
        }
      }
      // When no digit follows "-V", the file-name numbers stay in place.
      if (Parts[0] >= 0) {
        FFileVersionMajor = FProductVersionMajor = Parts[0];
        FFileVersionMinor = FProductVersionMinor = Parts[1];
        FFileVersionRelease = FProductVersionRelease = Parts[2];
        FFileVersionBuild = FProductVersionBuild = Parts[3];
      }
    }
  }
  // The report is built only when a monitor hook is attached.
  if (TDA_SessionBase::ClientMonitorHooksIn()) {
    auto V = [](Integer A, Integer B, Integer C, Integer D) {
      return IntToStr(A) + u"." + IntToStr(B) + u"." + IntToStr(C) + u"." + IntToStr(D);
    };
    TDA_SessionBase::OutputToMonitor(
        String(SDA_MonClientLib) + u"\r\n" + SDA_MonFileName + FGDS_LibName + u"\r\n" +
        SDA_MonFileSize + IntToStr(FFileSize) + u"\r\n" + SDA_MonFileDate +
        DateTimeToStr(FFileDate) + u"\r\n" + SDA_MonFileVersion +
        V(FFileVersionMajor, FFileVersionMinor, FFileVersionRelease, FFileVersionBuild) + u"\r\n" +
        SDA_MonProductVersion +
        V(FProductVersionMajor, FProductVersionMinor, FProductVersionRelease,
          FProductVersionBuild));
  }
  return true;
}

void TDA_ClientLib::GetProcAddr(void*& AddrPtr, const char* ProcName) {
  AddrPtr = ::GetProcAddress(FGDS_Handle, ProcName);
  // The required binding raises on the first missing name; slots bound before it keep their values
  // until Close clears them.
  if (!AddrPtr) throw EDA_Error(Format(SDA_UnableToLocateDLLImport, {ProcName}));
}

void TDA_ClientLib::BindEntryPoints() {
#define DA_BIND_REQUIRED(name) GetProcAddr(name, #name);
#define DA_BIND_OPTIONAL(name) \
  name = reinterpret_cast<T##name>(::GetProcAddress(FGDS_Handle, #name));
  DA_CLIENT_ENTRY_POINTS(DA_BIND_REQUIRED, DA_BIND_OPTIONAL)
#undef DA_BIND_REQUIRED
#undef DA_BIND_OPTIONAL
}

void TDA_ClientLib::ClearAllLibraryHooks() {
#define DA_CLEAR_SLOT(name) name = nullptr;
  DA_CLIENT_ENTRY_POINTS(DA_CLEAR_SLOT, DA_CLEAR_SLOT)
#undef DA_CLEAR_SLOT
}

// ---- Closing ----------------------------------------------------------------------------

void TDA_ClientLib::Close() {
  // Closing a closed library fires no events.
  if (!GetActive()) return;
  DoBeforeClientLibClose();
  // Sessions are told and the pool is emptied while the slots are still bound, so detach calls can
  // still reach the library.
  SysBeforeClientLibClose();
  try {
    // An unload failure is only printed, so Close still goes on to reset the flag, the handle and
    // the slots.
    if (!FreeLibrary(FGDS_Handle)) throw Exception(LastLoadError());
  } catch (Exception& E) {
    std::printf("%s\n", E.what());
  }
  // With the flag cleared, the next Open takes the lock and loads again.
  FOpenDone.store(false, std::memory_order_release);
  FGDS_Handle = nullptr;
  ClearAllLibraryHooks();
  DoAfterClientLibClose();
}

void TDA_ClientLib::SysBeforeClientLibClose() {
  if (Session_List) {
    TList* L = Session_List->LockList();
    {
      // Unlocks the list if a session's closing throws; the normal path unlocks after the loop.
      auto Undo = OnScopeFailure([&] { Session_List->UnlockList(); });
      Integer I = L->Count() - 1;
      while (I >= 0) {
        Integer CountBefore = L->Count();
        auto* S = static_cast<TDA_SessionBase*>(L->Items(I));
        if (S->DA_ClientLib() == this) S->DoClientLibClosing();
        // If a session changed the list (for example by removing itself), the walk restarts from
        // the new last item. Example: with three sessions, index 2 removes itself, the count
        // becomes 2 and the walk resumes at index 1. Otherwise it steps down by one.
        I = L->Count() != CountBefore ? L->Count() - 1 : I - 1;
      }
    }
    Session_List->UnlockList();
  }
  ClearConnectionPool();
}

// ---- Statement information --------------------------------------------------------------

String TDA_ClientLib::GetStatementPlanFromHandle(isc_stmt_handle* st_hnd) {
  // Opens the library so the slots are bound before they are used.
  Open();
  if (!st_hnd) return String();
  constexpr std::size_t BufSize = 32761;
  // Caps the text so that the 3 header bytes plus the plan stay inside the buffer: 3 + 32757 =
  // 32760, which is less than 32761.
  constexpr std::size_t MaxPlan = 32757;
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  const ISC_SCHAR Items[2] = {isc_info_sql_get_plan, 0};
  std::vector<ISC_SCHAR> Buf(BufSize, 0);
  String Plan;
  if (!isc_dsql_sql_info) return SDA_PlanError;
  ISC_STATUS Res =
      isc_dsql_sql_info(Status, st_hnd, 2, Items, static_cast<short>(BufSize), Buf.data());
  if (Res != 0) {
    Plan = SDA_PlanError;
  } else if (static_cast<Byte>(Buf[0]) == isc_info_sql_get_plan) {
    try {
      std::size_t Len =
          static_cast<Byte>(Buf[1]) | (static_cast<std::size_t>(static_cast<Byte>(Buf[2])) << 8);
      if (Len > MaxPlan) Len = MaxPlan;
      Plan = Utf8ToString(std::string_view(Buf.data() + 3, Len));
    } catch (...) {
      Plan = SDA_PlanException;
    }
  }
  return Trim(AdjustLineBreaks(Plan, tlbsCRLF));
}

TDA_RowsAffected TDA_ClientLib::GetRowsAffected(isc_stmt_handle* st_hnd) {
  TDA_RowsAffected R;
  // Unlike the plan query, this does not open the library. A null or zero handle, a missing slot
  // or a failed call all return the four counts at -1.
  if (!st_hnd || *st_hnd == 0) return R;
  constexpr int BufSize = 256;
  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
  ISC_SCHAR Items[11] = {isc_info_sql_records};
  ISC_SCHAR Buf[BufSize] = {};
  if (!isc_dsql_sql_info || !isc_vax_integer) return R;
  if (isc_dsql_sql_info(Status, st_hnd, sizeof(Items), Items, BufSize, Buf) != 0) return R;
  if (static_cast<Byte>(Buf[0]) != isc_info_sql_records) return R;
  ISC_LONG Total = isc_vax_integer(Buf + 1, 2);
  // The total length must fit the 256-byte buffer; a larger value raises.
  if (Total > 255) throw EDA_Error(SDA_InvalidRowsAffectedBuffer);
  // Clusters: tag, two-byte length, value. The walk stays inside the buffer; a cluster that
  // would run past it ends the walk with what was read so far.
  int P = 3;
  while (P < BufSize) {
    Byte Tag = static_cast<Byte>(Buf[P]);
    if (Tag == isc_info_end) break;
    if (P + 3 > BufSize) break;
    ISC_LONG Len = isc_vax_integer(Buf + P + 1, 2);
    if (Len < 0 || P + 3 + Len > BufSize) break;
    // Example: an insert-count cluster at P=3 with length 4 reads a 4-byte value, and the next
    // cluster starts at P=10.
    Integer Value = static_cast<Integer>(isc_vax_integer(Buf + P + 3, static_cast<short>(Len)));
    switch (Tag) {
      case isc_info_req_select_count: R.SelectCount = Value; break;
      case isc_info_req_insert_count: R.InsertCount = Value; break;
      case isc_info_req_update_count: R.UpdateCount = Value; break;
      case isc_info_req_delete_count: R.DeleteCount = Value; break;
      // A tag other than the four counts raises instead of being skipped.
      default: throw EDA_Error(SDA_InvalidRowsAffectedBuffer);
    }
    P += 3 + Len;
  }
  return R;
}

// ---- File helpers -----------------------------------------------------------------------

Int64 TDA_ClientLib::GetFileSize(const String& name) { return ::FileSize(name); }

TDateTime TDA_ClientLib::GetFileDate(const String& name) {
  TDateTime D = 0;
  // Returns 0 when the file's age cannot be read.
  if (!FileAge(name, D)) return 0;
  return D;
}

bool TDA_ClientLib::GetVersionInfo(const String& name, Integer& FileMajor, Integer& FileMinor,
                                   Integer& FileRelease, Integer& FileBuild, Integer& ProductMajor,
                                   Integer& ProductMinor, Integer& ProductRelease,
                                   Integer& ProductBuild) {
  FileMajor = FileMinor = FileRelease = FileBuild = -1;
  ProductMajor = ProductMinor = ProductRelease = ProductBuild = -1;
  // A missing file returns false with all eight parts at -1.
  if (!FileExists(name)) return false;
  // The versioned name the soname links to: "libfbclient.so.3.0.11".
  std::string Path = ResolvePath(name);
  // realpath follows the soname link to the versioned file; if it fails, the unresolved path is
  // used as is.
  if (char* Real = ::realpath(Path.c_str(), nullptr)) {
    Path = Real;
    std::free(Real);
  }
  std::size_t Slash = Path.find_last_of('/');
  std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  std::size_t P = Base.find(".so.");
  // A base name without ".so." leaves every part at -1 yet still returns true. "libfbclient.so.2"
  // with no link target gives {2, -1, -1, -1}.
  if (P != std::string::npos) {
    Integer Parts[4];
    ParseVersionNumbers(Base, P + 4, Parts);
    FileMajor = ProductMajor = Parts[0];
    FileMinor = ProductMinor = Parts[1];
    FileRelease = ProductRelease = Parts[2];
    FileBuild = ProductBuild = Parts[3];
  }
  return true;
}

// ---- Published settings ------------------------------------------------------------------------

// The explicit library path is stored only when one is set. The events are not in the table: a
// property table holds values, and handlers are set in code.
MORVELT_PUBLISHED(TDA_ClientLib,
                  Published<&TDA_ClientLib::Filename, &TDA_ClientLib::SetFilename>(u"Filename",
                                                                                    u"String")
                      .Stored<&TDA_ClientLib::IsFilenameStored>())
