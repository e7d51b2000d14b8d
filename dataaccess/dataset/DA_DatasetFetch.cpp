// Dataset fetching: the fetch step with its limits and end-of-data and error handling, fetching
// all rows with or without a time budget, the singleton fetch, fetch progress callbacks and the
// abort, and the bookmark and buffer forwarders of the unbuffered dataset. The record count is in
// DA_DatasetRecordCount.cpp.
#include <algorithm>
#include <cstring>

#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_NodeRecord.h"
#include "DA_Utils.h"
#include "Guards.h"
#include "TickCount.h"

#include "DA_DatasetInternal.h"

namespace {
constexpr ISC_STATUS isc_stream_eof_code = DA_isc_stream_eof;
Cardinal NowTick() { return DA_NowTick(); }
}  // namespace

// ---- The fetch step -----------------------------------------------------------------------------

void TDA_Dataset::CloseCursorAtEof() {
  FCursorEof = true;
  if (TDA_Transaction* Tr = FCursorIsOpen) {
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = API_CloseCursor(Status);
    if (Rc && CheckSession(false)) {
      try {
        DA_Session()->HandleException(this, Rc, Status, false);
      } catch (Exception& E) {
        HandleDropped(E);
      }
    }
    try {
      Tr->CheckOAT();
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
  FCursorFields.get()->ClearBuffers(rsNone);
  SysAfterFetchCursorEof(false);
  FCallbackInitTick = 0;
}

bool TDA_Dataset::SysFetchNext() {
  if (!FCursorIsOpen) throw EDA_DatasetError(this, E_CursorNotOpen);
  // The row handed to the cursor's reader, counted: kept (true), or refused, its number given back.
  const auto Handed = [this](bool Kept) {
    if (Kept) {
      // A row the cursor's reader did not take (an internal cursor's row the buffer's list
      // refused: a suppressed duplicate, a key a pending new row holds) is handed over all the
      // same, for a walk that compares every row read, but it is no row fetched: counted, a
      // bounded read stopped short of its limit and told more rows than it took.
      if (!SysFetchedRowTaken()) --FCursorRowNum;
      if (FFetching) DoCallback(1);
      return true;
    }
    --FCursorRowNum;
    if (FFetching) DoCallback(2);
    return false;
  };
  // The row read last, whose AfterFetchRow handler raised, comes before any row read on: the
  // handler's error ended the step that read it before the row was taken in. Read past, that row
  // was lost to every walk: the next Next showed the row after it. Its handler heard it once,
  // as it hears every row; a cursor closed or opened anew since has no such row.
  if (FRowHeld) {
    FRowHeld = false;
    if (FRowHeldGen == FCursorGen && !FCursorEof) {
      // The cursor row may have been written since (keys fetched, a key seek writes the key it
      // seeks there): the row goes back in as it was read. Taken as it stood, the key sought was
      // listed in the held row's place, that row missing and the sought one listed twice.
      TDA_Row* const Row = FCursorFields.get();
      if (Row->RowBuffer() && FRowHeldBytes.size() == Row->BufferLength() &&
          std::memcmp(Row->RowBuffer(), FRowHeldBytes.data(), FRowHeldBytes.size()) != 0) {
        std::memcpy(Row->RowBuffer(), FRowHeldBytes.data(), FRowHeldBytes.size());
        Row->RefreshBuffers(true, false, false);
      }
      FRowHeldBytes.clear();
      bool Taken;
      {
        TRestore<bool> Taking(FRowHeldTaking, true);
        Taken = SysAfterFetchCursorRow();
      }
      if (Handed(Taken)) return true;
      if (FCursorEof) return false;
    }
  }
  const Integer Gen = FFetchingAbortedGen;
  while (Gen == FFetchingAbortedGen) {
    // The clock is read only when something measures from it: a time budget, or a start tick
    // still to be taken (the progress callbacks read it on their own).
    const Cardinal Now = (FMaxTicks > 0 || FCallbackInitTick == 0) ? NowTick() : FCallbackInitTick;
    // A start tick "after" now (the counter wrapped meanwhile) starts the budget again.
    if (FCallbackInitTick == 0 || GetTickCountDiff(Now, FCallbackInitTick) < 0)
      FCallbackInitTick = Now;
    XSQLDA* Da = FCursorFields.get()->PSQLDA();
    ISC_STATUS Rc;
    // Filled by the fetch call; read only after it ran.
    TDA_StatusVector Status;
    if ((FMaxRows > 0 && FCursorRowNum >= FMaxRows) ||
        (FMaxTicks > 0 && GetTickCountDiff(Now, FCallbackInitTick) >= FMaxTicks) || !Da ||
        Da->sqld < 1) {
      Rc = 100;
    } else {
      Rc = API_Fetch(Status);
      if (FRegistered) FRegistered->TouchKeepAlive();
    }
    if (Rc == 100) {
      CloseCursorAtEof();
      if (FFetching) DoCallback(4);
      return false;
    }
    const TDA_ErrorKind Kind = Rc != 0 ? DA_ErrorKindOf(Status.data()) : ekOther;
    if (Kind == ekDeadlock || Kind == ekUpdateConflict) {
      // Whether an error handler suppresses the report or not, the fetch has ended here: the
      // cursor is closed and the caller learns that the rows so far are not the whole result.
      {
        auto Undo = OnScopeFailure([&] { CloseCursorAtEof(); });
        DA_Session()->HandleException(this, Rc, Status, true);
      }
      if (FFetching) DoCallback(5);
      CloseCursorAtEof();
      throw EDA_DatasetError(this, E_FetchEndedByDeadlock);
    }
    if (Rc != 0) {
      {
        auto Undo = OnScopeFailure([&] { CloseCursorAtEof(); });
        DA_Session()->HandleException(this, Rc, Status, true);
      }
      CloseCursorAtEof();
      return false;
    }
    ++FCursorRowNum;
    FCursorFields.get()->RefreshBuffers(true, false, false);
    if (Gen != FFetchingAbortedGen) {
      if (FFetching) DoCallback(3);
      return false;
    }
    bool Kept;
    {
      // A handler that raises leaves the row read for the next fetch (above); an error of the
      // step that takes the row in is no handler's, and the row is not offered again. Nor is it
      // on a binding or internal cursor, whose handler is its dataset's own take-in of the row,
      // which a row offered again without it would skip.
      FFetchHandlerRaised = false;
      const Integer ReadBy = FCursorGen;
      auto Hold = OnScopeFailure([this, ReadBy] {
        if (FFetchHandlerRaised && FCursorGen == ReadBy && FCursorIsOpen && !FCursorEof &&
            !GetIsBindingCursor()) {
          FRowHeld = true;
          FRowHeldGen = ReadBy;
          const TDA_Row* const Row = FCursorFields.get();
          if (Row->RowBuffer())
            FRowHeldBytes.assign(Row->RowBuffer(), Row->RowBuffer() + Row->BufferLength());
          else
            FRowHeldBytes.clear();
        }
        FFetchHandlerRaised = false;
      });
      Kept = SysAfterFetchCursorRow();
    }
    if (Handed(Kept)) return true;
    if (FCursorEof) return false;
  }
  return false;
}

bool TDA_Dataset::FetchNextRowInto(TDA_Node* Record) {
  if (!SysFetchNext()) return false;
  TDA_Row* Row = FCursorFields.get();
  PutRecord(Record, Row->PSQLDA(), Row->RowBuffer(), rbtNewRec);
  return true;
}

bool TDA_Dataset::SysAfterFetchCursorRow() {
  // A row held back by its handler's error (SysFetchNext) has its blobs and was heard.
  if (!FRowHeldTaking) {
    SysGetTempBlobs();
    if (FAfterFetchRow) {
      auto Raised = OnScopeFailure([this] { FFetchHandlerRaised = true; });
      FAfterFetchRow(this);
    }
  }
  // A one-way dataset tells each row it reads at once, also with its controls held: the row is
  // let go as the next one is read. Not within an edit step (a post or a delete that reads the
  // cursor again on its way back to the row, for a write heard meanwhile): the step goes on
  // working on the dataset after the fetch, and a consumer freeing it on hearing a row read
  // there left the step on a freed dataset. The change is held back with the step's own and
  // told as the step lets the controls go (EnableControls), where a freed dataset is noticed.
  if (GetUnidirectional() && ControlsDisabled()) {
    if (InEditStep())
      FWasDataChange = true;
    else
      TDA_Statement::ProcessLinkEvent(setFieldsDataChange, 0);
  }
  return true;
}

void TDA_Dataset::SysAfterFetchCursorEof(bool aCursorWasKilled) {
  if (FAfterFetchEof) FAfterFetchEof(this, aCursorWasKilled);
}

// ---- Fetching many rows ---------------------------------------------------------------------

Integer TDA_Dataset::SysFetchAll(Integer aMaxTicks, Integer aMaxRows) {
  if (!GetCanScroll() && GetUnidirectional()) return 0;
  if (GetUnidirectional() && GetNeedToPost()) CheckBrowseMode();
  const Integer Gen = FFetchingAbortedGen;
  FFetchingAborted = false;
  Integer Count = 0;
  // Counted, and measured against the row limit, are the rows taken (see SysFetchNext): an
  // internal cursor's row its dataset's list refused is read past, not counted.
  auto Going = [&] {
    return Active() && !FCursorEof && FCursorIsOpen &&
           (aMaxRows <= 0 || FCursorRowNum < aMaxRows) && Gen == FFetchingAbortedGen;
  };
  if (aMaxTicks > 0) {
    const Cardinal Start = NowTick();
    BeginCallbackFreeze();
    auto Thaw = OnScopeExit([this] { EndCallbackFreeze(); });
    while (Going() && GetTickCountDiff(NowTick(), Start) < aMaxTicks)
      if (SysFetchNext() && SysFetchedRowTaken()) ++Count;
  } else {
    BeginCallbackFetching();
    auto End = OnScopeExit([this] { EndCallbackFetching(); });
    const Integer Row = GetRowNum();
    const bool Uni = GetUnidirectional();
    while (Going() && (Uni || GetRowNum() == Row))
      if (SysFetchNext() && SysFetchedRowTaken()) ++Count;
    if (!Uni && GetRowNum() != Row) AbortFetching(true);
  }
  return Count;
}

void TDA_Dataset::FetchAll() {
  BeginBusy(true);
  auto Done = OnScopeExit([this] { EndBusy(); });
  if (!Active()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  SysFetchAll(0, 0);
}

bool TDA_Dataset::SysFetchSingle() {
  if (Active()) SysClose();
  SysPrepare();
  // The input row is made ready as for any execute: changed blob and array parameters are
  // written first, else the server would see their old (or no) ids.
  const bool Input = ParamCount() > 0;
  if (Input) SysBeforeExecuteWithInput();
  FCursorFields.get()->ClearBuffers(rsNone);
  FCursorEof = true;
  FCursorRowNum = 0;
  TDA_StatusVector Status{};
  ISC_STATUS Rc = 0;
  {
    auto Undo = OnScopeFailure([this, Input] {
      if (Input) SysExecuteFailed();
    });
    Rc = API_QuickFetch(Status);
  }
  if (Input) {
    if (Rc == 0 || Rc == 100 || Rc == isc_stream_eof_code)
      SysAfterExecuteWithInput();
    else
      SysExecuteFailed();
  }
  FActive = Rc == 0;
  if (FActive) {
    FCursorRowNum = 1;
    SetState(dssBrowse);
    FCursorFields.get()->RefreshBuffers(true, true, true);
    if (SysAfterFetchCursorRow()) {
      TDA_Statement::SysActiveChange();
    } else {
      FActive = false;
      FCursorRowNum = 0;
      SetState(dssPrepared);
      FCursorFields.get()->ClearBuffers(rsNone);
      SysAfterFetchCursorEof(false);
    }
  } else {
    const TDA_StatementType T = GetStatementType();
    if (Rc == isc_stream_eof_code && (T == stSelect || T == stSelectForUpdate) &&
        TreatSingletonEmptySetAsEof())
      Rc = 100;
    if (Rc == 100)
      SysAfterFetchCursorEof(false);
    else
      DA_Session()->HandleException(this, Rc, Status, true);
  }
  return Active();
}

// ---- Progress -----------------------------------------------------------------------------------

void TDA_Dataset::AbortFetching(bool FetchingAbortedFlagValue) {
  FFetchingAbortedGen = static_cast<Integer>(static_cast<Cardinal>(FFetchingAbortedGen) + 1u);
  FFetchingAborted = FetchingAbortedFlagValue;
}

Integer TDA_Dataset::GetCallbackFreezeLevel() {
  TDA_Session* S = BoundSession();
  return S ? S->CallbackFreezeLevel() : 0;
}

void TDA_Dataset::BeginCallbackFreeze() {
  if (TDA_Session* S = BoundSession()) S->BeginCallbackFreeze();
}

void TDA_Dataset::EndCallbackFreeze() {
  if (TDA_Session* S = BoundSession()) S->EndCallbackFreeze();
}

void TDA_Dataset::SetCallbackCaption(const String& Value) {
  if (Value != FCallbackCaption) FCallbackCaption = Value;
}

void TDA_Dataset::BeginCallbackFetching() {
  const Cardinal Now = NowTick();
  if (FCallbackFetchingLevel == 0) FCallbackInitTick = Now;
  if (!FFetching) {
    FFetching = true;
    FFetchingAborted = false;
    FCallbackRefreshTick = Now;
    const bool Callbacks = FCallbackInc >= 0 && GetCallbackFreezeLevel() == 0;
    // A period whose start raised has not begun: the dataset must not read as fetching (a
    // refresh would take it for a fetch under way and skip its scroll events, and the next
    // fetch would report no progress). A busy period the session's OnBeginBusy refused ends the
    // progress the display began to show.
    auto Undo = OnScopeFailure([&] { FFetching = false; });
    if (Callbacks) SysProcessCallback(csInit);
    auto Final = OnScopeFailure([&] {
      if (Callbacks) SysProcessCallback(csFinal);
    });
    BeginBusy(Callbacks);
  }
  ++FCallbackFetchingLevel;
}

void TDA_Dataset::EndCallbackFetching() {
  if (FCallbackFetchingLevel <= 0) return;
  if (--FCallbackFetchingLevel != 0 || !FFetching) return;
  FFetching = false;
  // Ending the busy period runs the session's OnEndBusy, which may raise: the progress display
  // still gets its final report (it would stay up otherwise) and an abort is still settled, and
  // the handler's error reaches the caller. The final report runs the application's progress
  // handler, which may raise too: a stop is settled all the same, or the dataset would read as
  // stopped until its next fetch. (Guards run in reverse: the busy end first, the settling last.)
  auto Settle = OnScopeExit([this] {
    if (!FFetchingAborted) return;
    {
      auto Undo = OnScopeFailure([&] { FFetchingAborted = false; });
      StateChanged();
    }
    FFetchingAborted = false;
  });
  auto Final = OnScopeExit([this] {
    if (FCallbackInc >= 0 && GetCallbackFreezeLevel() == 0) SysProcessCallback(csFinal);
  });
  EndBusy();
}

void TDA_Dataset::DoCallback(Integer Code) {
  if (FCallbackFetchingLevel <= 0 && FMasterDataChangeLevel <= 0) return;
  if (FCallbackInc < 0 || GetCallbackFreezeLevel() > 0 || IsDestroying()) return;
  // This runs for every fetched row: between the rows a callback is due on, with no monitor
  // listening, nothing below would act, and the owner's type test is not free.
  const bool Due = FCallbackInc == 0 || FCursorRowNum % FCallbackInc == 0 || Code == 9;
  if (!Due && !TDA_SessionBase::ClientMonitorHooksIn()) return;
  if (auto* O = dynamic_cast<TDA_Dataset*>(Owner()))
    if (O->GetCallbackFreezeLevel() > 0) return;
  if (FCallbackInc == 0) {
    DoAppCallback();
  } else if (Due) {
    const Cardinal Now = NowTick();
    // Differences, not sums: both stay right when the 32-bit counter wraps.
    if (GetTickCountDiff(Now, FCallbackInitTick) >= static_cast<Int64>(FCallbackInitInt) &&
        GetTickCountDiff(Now, FCallbackRefreshTick) >= static_cast<Int64>(FCallbackRefreshInt)) {
      FCallbackRefreshTick = Now;
      SysProcessCallback(csRefresh);
    }
    DoAppCallback();
  }
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(String(S_DoCallbackMonitor) + IntToStr(Code) + u"): " +
                                     GetFullIdentName(this, false));
}

void TDA_Dataset::DoAppCallback() {
  if (FCallbackInc < 0 || GetCallbackFreezeLevel() > 0 || FFetchingAborted || IsDestroying())
    return;
  if (CheckSession(false)) DA_Session()->DoAppCallback(this);
}

void TDA_Dataset::SysProcessCallback(TDA_CallbackStatus Status) {
  if (!FOnCallback) {
    DefaultProcessCallback(Status);
    return;
  }
  // The handler may stop the fetch, not take back a stop already made: an abort advanced the
  // abort generation, and every step running compared it and stopped already.
  bool Abort = FFetchingAborted;
  FOnCallback(this, Status, Abort, FCursorRowNum);
  if (Abort && !FFetchingAborted) AbortFetching(true);
}

// ---- Bookmarks and buffer forwarders --------------------------------------------------------

TDA_Row* TDA_Dataset::GetKeyFields() {
  return FCursorKeyFields->ColumnCount() > 0 ? FCursorKeyFields.get() : Fields();
}

void TDA_Dataset::LoadCursorKey() {
  // The current row is the cursor's row: its key goes into the key row as the key columns'
  // null indicators and data, or, without key links, as the row number.
  TDA_Row* K = FCursorKeyFields.get();
  if (FKeyLinks->Count() == 0) {
    if (K->ColumnCount() != 1) return;
    TDA_Column* C = K->Columns(0);
    const int16_t Ind = 0;
    const int32_t RowNum = FCursorRowNum;
    std::memcpy(C->NewColumnInd(), &Ind, sizeof Ind);
    std::memcpy(C->NewColumnBuffer(), &RowNum, sizeof RowNum);
    return;
  }
  for (Integer i = 0; i < K->ColumnCount() && i < FKeyLinks->Count(); ++i) {
    TDA_Column* Dst = K->Columns(i);
    TDA_Column* Src = nullptr;
    if (!FCursorFields.get()->GetByName(FKeyLinks->GetIndexName(i), Src) || !Src) continue;
    DA_CopyKeyValue(Dst, Src);
  }
}

void DA_CopyKeyValue(TDA_Column* Dst, TDA_Column* Src) {
  const std::size_t Size = Dst->DataSize();
  MORVELT_ASSERT(Src->DataSize() == Size);
  int16_t Ind;
  std::memcpy(&Ind, Src->NewColumnInd(), sizeof Ind);
  std::memcpy(Dst->NewColumnInd(), &Ind, sizeof Ind);
  std::size_t Used = Ind < 0 ? 0 : Size;
  if (Ind >= 0 && (Src->SQLType() & ~1) == SQL_VARYING) {
    uint16_t Len;
    std::memcpy(&Len, Src->NewColumnBuffer(), sizeof Len);
    Used = std::min<std::size_t>(Size, sizeof Len + Len);
  }
  std::memcpy(Dst->NewColumnBuffer(), Src->NewColumnBuffer(), Used);
  std::memset(Dst->NewColumnBuffer() + Used, 0, Size - Used);
}

RawByteString TDA_Dataset::GetBookmark() {
  // The key row's row data, which a row gives as the hex text of its buffer: the buffered
  // dataset's bookmarks and the key row's SetRowData take the same form. No position, no bookmark.
  if (!Prepared() || Fields()->RowState() == rsNone) return RawByteString();
  if (GetKeyFields() == FCursorKeyFields.get()) LoadCursorKey();
  return DA_HexToBookmark(GetKeyFields()->RowData());
}

void TDA_Dataset::SetBookmark(const RawByteString& Value) {
  (void)Value;
  throw EDA_DatasetError(this, E_NotImplemented);
}

void TDA_Dataset::SetBufferBookmark(const RawByteString& Value) {
  (void)Value;
  throw EDA_DatasetError(this, E_NotImplemented);
}

TDA_Column* TDA_Dataset::BufferFieldByName(const String& AFieldName) {
  return GetBufferFields()->ByName(AFieldName);
}

TDA_Column* TDA_Dataset::FindBufferField(const String& FieldName) {
  TDA_Column* C = nullptr;
  GetBufferFields()->GetByName(FieldName, C);
  return C;
}

TDA_Column* TDA_Dataset::FindKeyField(const String& FieldName) {
  TDA_Column* C = nullptr;
  GetKeyFields()->GetByName(FieldName, C);
  return C;
}

void TDA_Dataset::BufferFirst() {
  if (!GetBufferHasBof()) FetchAll();
  SetBufferRowNum(GetBofRowNum() + 1);
}

void TDA_Dataset::BufferLast() {
  if (!GetBufferHasEof()) FetchAll();
  SetBufferRowNum(GetEofRowNum() - 1);
}

void TDA_Dataset::BufferNext() { SetBufferRowNum(GetBufferRowNum() + 1); }
void TDA_Dataset::BufferPrior() { SetBufferRowNum(GetBufferRowNum() - 1); }

Integer TDA_Dataset::BufferMoveBy(Integer Increment) {
  const Integer Old = GetBufferRowNum();
  SetBufferRowNum(Old + Increment);
  return GetBufferRowNum() - Old;
}
