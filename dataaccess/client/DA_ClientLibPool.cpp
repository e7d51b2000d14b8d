// The pool of attached database handles that connections hand back to their client library.
//
// A pooled handle is keyed by database, user, password, role and character set, compared
// exactly. The password is held only in a jumbled form of its UTF-8 bytes (with the pool's key,
// a setting of the jumble key store), and matched in that form.
#include <algorithm>
#include <memory>
#include <mutex>

#include "DA_ClientLib.h"
#include "DA_Utils.h"
#include "DA_UtilsJumble.h"
#include "ExceptionBoundary.h"

namespace {

// The jumbled form is made of the password's UTF-8 bytes, so every character counts: two
// passwords match only when they are the same text. (Jumbled through the system's one-byte code
// page, as a stored password is, every character outside that page would become the same '?',
// and a wrong password would take a handle pooled under another one of the same length.)
String PoolPassword(const String& aPassword) {
  const RawByteString Key = GetConnectionPoolJumbleKey();
  RawByteString Bytes = StringToUtf8(aPassword);
  if (!Key.empty())
    for (std::size_t i = 0; i < Bytes.size(); ++i)
      Bytes[i] = static_cast<char>(Bytes[i] ^ Key[i % Key.size()]);
  return RawStringToHexText(Bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDA_ClientLib: the pool operations

void TDA_ClientLib::SaveHandleIntoConnectionPool(const String& aDatabase, const String& aUsername,
                                                 const String& aPassword, const String& aRolename,
                                                 const String& aCharset, isc_db_handle aDBHandle) {
  const String Password = PoolPassword(aPassword);
  // Connections save from their session's home thread, so the first save is not raced.
  if (!FConnectionPool) FConnectionPool = new TDA_ConnectionPool(this);
  std::unique_ptr<TDA_ConnectionPoolItem> Item(new TDA_ConnectionPoolItem(FConnectionPool));
  Item->FdbHandle = aDBHandle;
  Item->FDatabase = aDatabase;
  Item->FUsername = aUsername;
  Item->FPassword = Password;
  Item->FRolename = aRolename;
  Item->FCharSet = aCharset;
  // When the append fails the item goes (detaching the handle) and the error passes on.
  std::lock_guard<TCriticalSection> Lock(FConnectionPool->FPoolLock);
  FConnectionPool->FPoolItems.push_back(Item.get());
  Item.release();
}

void TDA_ClientLib::GrabHandleFromConnectionPool(const String& aDatabase, const String& aUsername,
                                                 const String& aPassword, const String& aRolename,
                                                 const String& aCharset, isc_db_handle& aDBHandle) {
  aDBHandle = 0;
  TDA_ConnectionPool* Pool = FConnectionPool;
  if (!Pool) return;
  const String Password = PoolPassword(aPassword);
  TDA_ConnectionPoolItem* Found = nullptr;
  {
    std::lock_guard<TCriticalSection> Lock(Pool->FPoolLock);
    auto It = std::find_if(
        Pool->FPoolItems.begin(), Pool->FPoolItems.end(), [&](const TDA_ConnectionPoolItem* I) {
          return I->FDatabase == aDatabase && I->FUsername == aUsername &&
                 I->FPassword == Password && I->FRolename == aRolename && I->FCharSet == aCharset;
        });
    if (It == Pool->FPoolItems.end()) return;
    Found = *It;
    Pool->FPoolItems.erase(It);
  }
  aDBHandle = Found->FdbHandle;
  Found->FdbHandle = 0;  // handed back: freeing the item must not detach it
  delete Found;
}

void TDA_ClientLib::ClearConnectionPool() {
  // Saves, grabs and clears may run on any thread: the pool object stays for the library's
  // life and is only emptied, under its lock, so a grab running meanwhile never meets a pool
  // freed under it. The library's destructor frees it.
  if (TDA_ConnectionPool* Pool = FConnectionPool) Pool->ClearHandles();
}

// ---------------------------------------------------------------------------------------------
// TDA_ConnectionPool

TDA_ConnectionPool::TDA_ConnectionPool(TDA_ClientLib* aClientLib) : FDA_ClientLib(aClientLib) {}

TDA_ConnectionPool::~TDA_ConnectionPool() {
  try {
    ClearHandles();
  } catch (...) {
    // Emptying the pool on the way out must not stop the destruction.
    ReportSwallowedException(u"TDA_ConnectionPool destructor");
  }
}

void TDA_ConnectionPool::ClearHandles() {
  std::vector<TDA_ConnectionPoolItem*> Items;
  {
    std::lock_guard<TCriticalSection> Lock(FPoolLock);
    Items.swap(FPoolItems);
  }
  // Detaching talks to the server; the list is already empty, so other threads need not wait.
  for (TDA_ConnectionPoolItem* Item : Items) delete Item;
}

// ---------------------------------------------------------------------------------------------
// TDA_ConnectionPoolItem

TDA_ConnectionPoolItem::TDA_ConnectionPoolItem(TDA_ConnectionPool* aConnectionPool)
    : FConnectionPool(aConnectionPool) {}

TDA_ConnectionPoolItem::~TDA_ConnectionPoolItem() {
  if (FdbHandle == 0) return;
  TDA_ClientLib* Lib = FConnectionPool ? FConnectionPool->FDA_ClientLib : nullptr;
  // Without a bound detach entry the library is already unloaded and the handle gone with it.
  if (!Lib || !Lib->isc_detach_database) return;
  ISC_STATUS Status[20] = {};
  isc_db_handle Handle = FdbHandle;
  FdbHandle = 0;
  Lib->isc_detach_database(Status, &Handle);  // the outcome is not examined
}
