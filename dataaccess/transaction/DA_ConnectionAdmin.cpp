// The connection's database creation and drop, its users, account maintenance and event posting.
#include <memory>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Parse.h"
#include "DA_SecurityConsts.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "Guards.h"

// The guard pairs EndBusy with BeginBusy even when creation raises.
void TDA_Connection::CreateDatabase() {
  if (Connected()) throw EDA_ConnectionError(this, SDA_ConnectionEstablished);
  BeginBusy(false);
  auto End = OnScopeExit([this] { EndBusy(); });
  SysCreateDatabase();
}

void TDA_Connection::DropDatabase() {
  if (!Connected()) throw EDA_ConnectionError(this, SDA_ConnectionNotEstablished);
  BeginBusy(false);
  auto End = OnScopeExit([this] { EndBusy(); });
  SysDropDatabase();
}

// When not connected, the before-drop steps run and the connection is opened while the status is
// drop pending. If that raises, the guard replaces a still-pending status with connected or
// disconnected; after success it is dismissed, so the after-drop steps see the status the connect
// left.
void TDA_Connection::RemoveDatabase() {
  if (Connected()) {
    DropDatabase();
    return;
  }
  SysBeforeDropDatabase();
  auto Restore = OnScopeExit([this] {
    if (FConnectionStatus == csDropPending)
      FConnectionStatus = Connected() ? csConnected : csDisconnected;
  });
  API_Connect();
  Restore.Dismiss();
  SysAfterDropDatabase();
}

// The after-create steps run only when the connection really came up.
void TDA_Connection::SysCreateDatabase() {
  if (Connected()) return;
  SysBeforeCreateDatabase();
  API_Connect();
  if (Connected()) SysAfterCreateDatabase();
}

// The status stays create pending for API_Connect once the events succeed; if an event raises, the
// guard puts back connected or disconnected.
void TDA_Connection::SysBeforeCreateDatabase() {
  SysBeforeConnect();
  FConnectionStatus = csCreatePending;
  auto Restore =
      OnScopeExit([this] { FConnectionStatus = Connected() ? csConnected : csDisconnected; });
  FireEvent(FBeforeCreateDatabase);
  DoLinkEvent(cetBeforeCreateDatabase);
  Restore.Dismiss();
}

void TDA_Connection::SysDropDatabase() {
  if (!Connected()) return;
  SysBeforeDropDatabase();
  API_Disconnect();
  if (!Connected()) SysAfterDropDatabase();
}

// Before-disconnect handlers run only on a live connection. A raising event also clears both
// closing flags.
void TDA_Connection::SysBeforeDropDatabase() {
  if (Connected()) SysBeforeDisconnect();
  FConnectionStatus = csDropPending;
  auto Restore = OnScopeExit([this] {
    FConnectionClosing = false;
    FConnectionClosing2 = false;
    FConnectionStatus = Connected() ? csConnected : csDisconnected;
  });
  FireEvent(FBeforeDropDatabase);
  DoLinkEvent(cetBeforeDropDatabase);
  Restore.Dismiss();
}

void TDA_Connection::SysAfterDropDatabase() {
  // The dropped database's character set goes as a disconnect's does.
  ForgetAttachedCharSet();
  SysAfterDisconnect();
  DoLinkEvent(cetAfterDropDatabase);
  FireEvent(FAfterDropDatabase);
}

// The list is cleared on every call, so a closed connection gives an empty list.
TDA_StringList* TDA_Connection::GetUsers() {
  CheckSession(true);
  FUsers->Clear();
  if (!Connected()) return FUsers.get();
  const char Items[] = {isc_info_user_names, isc_info_end};
  std::unique_ptr<char[]> Result(new char[8192]());
  // The reply is a run of clusters: an item byte, a 2-byte length and data, where a user name's
  // data begins with its own length byte. The zero-filled buffer gives the parse a zero item byte
  // where the reply ends.
  API_Database_Info(Items, sizeof Items - 1, 8192 - 1, Result.get());
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) + u".GetUsers()\r\n  dbHandle=" +
                                     IntToStr(static_cast<Int64>(FdbHandle)));
  // A negative character set id decodes as no character set.
  const Word Id = static_cast<Word>(FCharID < 0 ? DA_CHARSET_NONE : FCharID);
  Integer Pos = 0;
  while (Pos + 3 <= 8192) {
    const char Item = Result[Pos];
    if (Item == isc_info_end || Item == 0) break;
    const Integer Len = FDA_Session->isc_vax_integer(Result.get() + Pos + 1, 2);
    if (Len < 0 || Pos + 3 + Len > 8192) break;
    if (Item == isc_info_user_names && Len > 0) {
      const Integer NameLen = static_cast<Byte>(Result[Pos + 3]);
      // The name's length byte must fit inside its cluster, otherwise the entry is skipped.
      if (NameLen <= Len - 1)
        FUsers->Add(zozDecodeA(
            Id, RawByteString(Result.get() + Pos + 4, static_cast<std::size_t>(NameLen))));
    }
    Pos += 3 + Len;
  }
  return FUsers.get();
}

void TDA_Connection::AlterUser(Integer Action, const String& AUserName, const String& AUserPass,
                               const String& AGroupName, const String& AFirstName,
                               const String& AMiddleName, const String& ALastName) {
  CheckSession(true);
  // Actions outside the add-to-modify range are ignored without error.
  if (Action < uaAddUser || Action > uaModifyUser) return;
  ::AlterUser(FDA_Session, this, static_cast<TDA_AlterUserAction>(Action), Protocol(), GetPrm(3),
              GetPrm(1), Password(), AUserName, AUserPass, AGroupName, AFirstName, AMiddleName,
              ALastName);
}

void TDA_Connection::PostEvent(const String& aEventName) {
  CheckSession(true);
  if (!Connected()) Connect();
  std::unique_ptr<TDA_Transaction> Tr(new TDA_Transaction(this));
  if (Tr->GetConnectionCount() == 0) Tr->AddConnection(this);
  // The event name as a text literal in the attachment's character set.
  RawByteString Bytes;
  // Octets carry each UTF-16 character as two bytes, low byte first.
  if (FCharID == DA_CHARSET_OCTETS) {
    for (Char C : aEventName) {
      Bytes += static_cast<char>(C & 0xFF);
      Bytes += static_cast<char>(C >> 8);
    }
  } else if (FCharID < 0) {
    Bytes = StringToCodePage(aEventName, SystemAnsiCodePage());
  } else {
    Bytes = zozEncodeA(static_cast<Word>(FCharID), aEventName);
  }
  // Names longer than 253 bytes raise, with the name appended to the message.
  if (Bytes.size() > 253) throw EDA_Error(this, String(SDA_EventNameTooLong) + aEventName);
  // The request: version, begin, a post of a text literal typed with the character set id and a
  // two-byte length (low byte first), then the name bytes, end and end of command.
  RawByteString Blr;
  Blr += static_cast<char>(blr_version4);
  Blr += static_cast<char>(blr_begin);
  Blr += static_cast<char>(blr_post);
  Blr += static_cast<char>(blr_literal);
  Blr += static_cast<char>(blr_text2);
  Blr += static_cast<char>(FCharID & 0xFF);
  Blr += static_cast<char>(0);
  Blr += static_cast<char>(Bytes.size() & 0xFF);
  Blr += static_cast<char>(Bytes.size() >> 8);
  Blr += Bytes;
  Blr += static_cast<char>(blr_end);
  Blr += static_cast<char>(blr_eoc);
  TDA_StatusVector Status{};
  isc_req_handle Request = 0;
  ISC_STATUS Code = FDA_Session->isc_compile_request(Status.data(), &FdbHandle, &Request,
                                                     static_cast<short>(Blr.size()), Blr.data());
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
  // The release guard is set only after a successful compile, so it never releases an uncompiled
  // request.
  auto Release = OnScopeExit([&] {
    TDA_StatusVector St{};
    const ISC_STATUS Rc = FDA_Session->isc_release_request(St.data(), &Request);
    if (Rc != 0) FDA_Session->HandleException(this, Rc, St, false);
  });
  Tr->SetStarted(true);
  // The owner chain names the connection: two forms may each hold a connection of one name.
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) + u".PostEvent( " +
                                     mkLitCriteria(aEventName, u'#') + u" )");
  Status.fill(0);
  Code = FDA_Session->isc_start_request(Status.data(), &Request, Tr->PtrHandle(), 0);
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
  // The posted event takes effect when this transaction commits.
  Tr->Commit();
}
