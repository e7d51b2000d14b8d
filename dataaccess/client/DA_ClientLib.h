// The client library: finding it on disk, loading it, binding its entry points, and the pool of
// attached database handles that connections hand back to it.
//
// Nothing links the client statically. Every client call goes through an entry-point slot of a
// TDA_ClientLib; the slots carry the client header's own function types, so the arguments and
// results are exactly those of the API. The slots are named after the API functions themselves
// (ClientLib->isc_attach_database(...)).
#pragma once

#include <ibase.h>

#include <atomic>
#include <vector>

#include "Classes.h"
#include "DynLib.h"
#include "Threads.h"

// The descriptor areas of the version-2 array and blob calls. This client does not export those
// calls; their slots stay empty and the areas are only ever passed by pointer here.
struct ISC_ARRAY_DESC_V2;
struct ISC_BLOB_DESC_V2;

class TDA_ClientLib;
class TDA_ConnectionPool;
class TDA_ConnectionPoolItem;

// A handle value with every bit set marks a handle that was lost: a connection or statement
// holding it counts as attached or allocated but makes no client call with it.
inline constexpr FB_API_HANDLE FakePointer = ~FB_API_HANDLE(0);

// The four row counts of an executed statement; -1 when the server did not report one.
struct TDA_RowsAffected {
  Integer UpdateCount = -1;
  Integer DeleteCount = -1;
  Integer SelectCount = -1;
  Integer InsertCount = -1;
};

// The client library file names, in the roles the search gives them. Firebird 3 serves local
// databases through the same libfbclient that talks to servers, so the embedded and the client
// name are one file here.
inline constexpr const Char* ZOZ_FBEMBED_DLL = u"libfbclient.so.2";
inline constexpr const Char* ZOZ_IBTOGO = u"libibtogo.so";
inline constexpr const Char* ZOZ_FBCLIENT_DLL = u"libfbclient.so.2";
inline constexpr const Char* ZOZ_IBGDS = u"libgds.so";
inline constexpr const Char* ZOZ_DefaultMessageFile = u"";

// Asked for a library file name when Filename is empty (first) and after every default name
// failed (second). The argument is always null; an empty result means "no name".
using TDA_ClientLibNameFunc = String (*)(TDA_ClientLib* AClientLib);
extern TDA_ClientLibNameFunc DA_GetClientLibNameFunc;
extern TDA_ClientLibNameFunc DA_FindClientLibNameFunc;

// Every live TDA_ClientLib, in creation order (items are TDA_ClientLib*). Null once the process
// is shutting down.
extern TThreadList* ClientLib_List;

// The process's default library: the first library alive, or a new one without owner.
TDA_ClientLib* GetDefaultClientLib();

// ---------------------------------------------------------------------------------------------
// Entry points: DA_CLIENT_ENTRY_POINTS(R, O), the one list the binding and the tests' stand-in
// client library are made from.
#include "DA_ClientLibEntries.h"

// The slot types: the client header's declarations for what it declares, the version-2 calls
// spelled out with the same arguments as their version-1 twins.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define DA_ENTRY_TYPE(name) using T##name = decltype(&::name);
#define DA_ENTRY_TYPE_NONE(name)
DA_CLIENT_ENTRY_POINTS(DA_ENTRY_TYPE, DA_ENTRY_TYPE_NONE)
// The optional calls the client header declares.
DA_ENTRY_TYPE(fb_interpret)
DA_ENTRY_TYPE(isc_service_attach)
DA_ENTRY_TYPE(isc_service_detach)
DA_ENTRY_TYPE(isc_service_query)
DA_ENTRY_TYPE(isc_service_start)
DA_ENTRY_TYPE(isc_add_user)
DA_ENTRY_TYPE(isc_delete_user)
DA_ENTRY_TYPE(isc_modify_user)
DA_ENTRY_TYPE(isc_rollback_retaining)
DA_ENTRY_TYPE(isc_portable_integer)
DA_ENTRY_TYPE(isc_decode_sql_date)
DA_ENTRY_TYPE(isc_decode_sql_time)
DA_ENTRY_TYPE(isc_decode_timestamp)
DA_ENTRY_TYPE(isc_encode_sql_date)
DA_ENTRY_TYPE(isc_encode_sql_time)
DA_ENTRY_TYPE(isc_encode_timestamp)
DA_ENTRY_TYPE(fb_cancel_operation)
#undef DA_ENTRY_TYPE
#undef DA_ENTRY_TYPE_NONE
#pragma GCC diagnostic pop

using Tisc_array_gen_sdl2 = ISC_STATUS (*)(ISC_STATUS*, const ISC_ARRAY_DESC_V2*, ISC_SHORT*,
                                           ISC_UCHAR*, ISC_SHORT*);
using Tisc_array_get_slice2 = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                                             const ISC_ARRAY_DESC_V2*, void*, ISC_LONG*);
using Tisc_array_lookup_bounds2 = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                                 const ISC_SCHAR*, const ISC_SCHAR*,
                                                 ISC_ARRAY_DESC_V2*);
using Tisc_array_lookup_desc2 = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                               const ISC_SCHAR*, const ISC_SCHAR*,
                                               ISC_ARRAY_DESC_V2*);
using Tisc_array_set_desc2 = ISC_STATUS (*)(ISC_STATUS*, const ISC_SCHAR*, const ISC_SCHAR*,
                                            const short*, const short*, const short*,
                                            ISC_ARRAY_DESC_V2*);
using Tisc_array_put_slice2 = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                                             const ISC_ARRAY_DESC_V2*, void*, ISC_LONG*);
using Tisc_blob_default_desc2 = void (*)(ISC_BLOB_DESC_V2*, const ISC_UCHAR*, const ISC_UCHAR*);
using Tisc_blob_lookup_desc2 = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                              const ISC_UCHAR*, const ISC_UCHAR*, ISC_BLOB_DESC_V2*,
                                              ISC_UCHAR*);
using Tisc_blob_set_desc2 = ISC_STATUS (*)(ISC_STATUS*, const ISC_UCHAR*, const ISC_UCHAR*, short,
                                           short, short, ISC_BLOB_DESC_V2*);

// ---------------------------------------------------------------------------------------------
class TDA_ClientLib : public TComponent {
  MORVELT_CLASS_PROPS(TDA_ClientLib, TComponent)
public:
  explicit TDA_ClientLib(TComponent* AOwner);
  ~TDA_ClientLib() override;

  // Loads and binds when not open yet (under GlobalCS); a no-op when open.
  void Open();
  // Tells the sessions, empties the pool, unloads and clears every slot; a no-op when closed.
  void Close();
  bool GetActive() const { return FGDS_Handle.load() != nullptr; }
  bool GetIsDefault() const;

  // Explicit library path; may hold $(NAME) environment macros. Changing it closes the library.
  // Published, stored only when set.
  String Filename() const { return FFilename; }
  void SetFilename(const String& Value);
  bool IsFilenameStored() const { return !FFilename.empty(); }

  // The library moves itself to the front of its owner's components.
  void Loaded() override;

  // The access plan of a prepared statement; "PLAN ERROR!" / "PLAN EXCEPTION!" on failure.
  String GetStatementPlanFromHandle(isc_stmt_handle* st_hnd);
  // The row counts of an executed statement.
  TDA_RowsAffected GetRowsAffected(isc_stmt_handle* st_hnd);

  // The connection pool. Save hands an attached handle over; Grab takes back the oldest handle
  // saved with the same five keys (null when none); Clear detaches and frees every pooled one.
  void SaveHandleIntoConnectionPool(const String& aDatabase, const String& aUsername,
                                    const String& aPassword, const String& aRolename,
                                    const String& aCharset, isc_db_handle aDBHandle);
  void GrabHandleFromConnectionPool(const String& aDatabase, const String& aUsername,
                                    const String& aPassword, const String& aRolename,
                                    const String& aCharset, isc_db_handle& aDBHandle);
  void ClearConnectionPool();

  // File helpers. Size -1 and date 0 when the file cannot be read. There is no version block
  // in a shared object: GetVersionInfo reads the numbers from the versioned file name the
  // soname points to ("libfbclient.so.3.0.11" -> 3.0.11); parts it lacks stay -1.
  static Int64 GetFileSize(const String& name);
  static TDateTime GetFileDate(const String& name);
  static bool GetVersionInfo(const String& name, Integer& FileMajor, Integer& FileMinor,
                             Integer& FileRelease, Integer& FileBuild, Integer& ProductMajor,
                             Integer& ProductMinor, Integer& ProductRelease, Integer& ProductBuild);

  // What was loaded.
  HMODULE GDS_Handle() const { return FGDS_Handle; }
  const String& GDS_LibName() const { return FGDS_LibName; }
  Int64 FileSize() const { return FFileSize; }
  TDateTime FileDate() const { return FFileDate; }
  Integer FileVersionMajor() const { return FFileVersionMajor; }
  Integer FileVersionMinor() const { return FFileVersionMinor; }
  Integer FileVersionRelease() const { return FFileVersionRelease; }
  Integer FileVersionBuild() const { return FFileVersionBuild; }
  Integer ProductVersionMajor() const { return FProductVersionMajor; }
  Integer ProductVersionMinor() const { return FProductVersionMinor; }
  Integer ProductVersionRelease() const { return FProductVersionRelease; }
  Integer ProductVersionBuild() const { return FProductVersionBuild; }

  // Events, fired with the library as sender.
  MORVELT_EVENT(TNotifyEvent, BeforeClientLibOpen)
  MORVELT_EVENT(TNotifyEvent, BeforeClientLibClose)
  MORVELT_EVENT(TNotifyEvent, AfterClientLibOpen)
  MORVELT_EVENT(TNotifyEvent, AfterClientLibClose)

  // The entry-point slots; all null while closed.
#define DA_ENTRY_SLOT(name) T##name name = nullptr;
  DA_CLIENT_ENTRY_POINTS(DA_ENTRY_SLOT, DA_ENTRY_SLOT)
#undef DA_ENTRY_SLOT

protected:
  virtual void DoBeforeClientLibOpen();
  virtual void DoBeforeClientLibClose();
  virtual void DoAfterClientLibOpen();
  virtual void DoAfterClientLibClose();

  // Looks ProcName up in the loaded library; raises "Unable to locate DLL import %s" when the
  // library lacks it.
  void GetProcAddr(void*& AddrPtr, const char* ProcName);
  template <class T>
  void GetProcAddr(T& Slot, const char* ProcName) {
    void* Addr = nullptr;
    GetProcAddr(Addr, ProcName);
    Slot = reinterpret_cast<T>(Addr);
  }
  // One load attempt by path or bare name; true on success.
  virtual bool OpenClientLibrary(const String& libname);
  // The search and the binding.
  virtual void SysOpen();
  // One load of an explicit name, with $(NAME) macros expanded; raises on failure.
  void OpenSpecificDir(const String& name);
  // Tells every session bound to this library that it closes, then empties the pool.
  virtual void SysBeforeClientLibClose();
  void ClearAllLibraryHooks();
  void BindEntryPoints();

  // Folders of the default search: the file holding this code, and the running program.
  virtual String GetModuleFolder();
  virtual String GetProgramFolder();

private:
  String FFilename;
  // Set as soon as the file is loaded (binding follows), so an open library whose binding
  // failed still counts as open.
  std::atomic<HMODULE> FGDS_Handle{nullptr};
  // Set once loading and binding have finished (also when the binding failed): an Open that
  // finds it set has nothing to wait for; one that does not waits for GlobalCS.
  std::atomic<bool> FOpenDone{false};
  String FGDS_LibName;
  Int64 FFileSize = -1;
  TDateTime FFileDate = 0;
  Integer FFileVersionMajor = -1;
  Integer FFileVersionMinor = -1;
  Integer FFileVersionRelease = -1;
  Integer FFileVersionBuild = -1;
  Integer FProductVersionMajor = -1;
  Integer FProductVersionMinor = -1;
  Integer FProductVersionRelease = -1;
  Integer FProductVersionBuild = -1;
  TDA_ConnectionPool* FConnectionPool = nullptr;  // owned
  TNotifyEvent FBeforeClientLibOpen;
  TNotifyEvent FBeforeClientLibClose;
  TNotifyEvent FAfterClientLibOpen;
  TNotifyEvent FAfterClientLibClose;

  friend class TDA_ConnectionPool;
  friend class TDA_ConnectionPoolItem;
};

// ---------------------------------------------------------------------------------------------
// The pool of attached database handles of one client library.
class TDA_ConnectionPool : public TObject {
  MORVELT_CLASS(TDA_ConnectionPool, TObject)
public:
  explicit TDA_ConnectionPool(TDA_ClientLib* aClientLib);
  // ClearHandles, ignoring any failure.
  ~TDA_ConnectionPool() override;
  // Detaches and frees the pooled handles, first to last.
  void ClearHandles();

private:
  TDA_ClientLib* FDA_ClientLib;                     // whose isc_detach_database is used
  std::vector<TDA_ConnectionPoolItem*> FPoolItems;  // owned, oldest first
  TCriticalSection FPoolLock;                       // guards FPoolItems

  friend class TDA_ClientLib;
  friend class TDA_ConnectionPoolItem;
};

// One pooled handle with the keys it was attached with. The password is kept jumbled.
class TDA_ConnectionPoolItem : public TObject {
  MORVELT_CLASS(TDA_ConnectionPoolItem, TObject)
public:
  explicit TDA_ConnectionPoolItem(TDA_ConnectionPool* aConnectionPool);
  // Detaches the handle when it still holds one; the outcome is not examined.
  ~TDA_ConnectionPoolItem() override;

private:
  TDA_ConnectionPool* FConnectionPool;
  isc_db_handle FdbHandle = 0;
  String FDatabase;
  String FUsername;
  String FPassword;
  String FRolename;
  String FCharSet;

  friend class TDA_ClientLib;
  friend class TDA_ConnectionPool;
};
