// Row node list: diagnostic traces.
//
// A trace may end up in a log file, so record bytes are printed only while tracing is switched
// on, only when the list knows the record layout (to walk it column by column), and a column
// whose name looks like a password never shows its value.
#include <atomic>

#include "DA_NodeList.h"
#include "DA_SQLDAHandle.h"
#include "DA_TraceSecrets.h"
#include "DA_Utils.h"
#include "DA_UtilsTicks.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {
// Process-wide switch shared by every node list through Tracing and SetTracing; atomic so one
// thread may switch it while another builds a trace.
std::atomic<bool> GTracing{false};
// Separator that closes each node and each section of a trace.
const String Hyphens(49, u'-');

// Widens the raw name byte by byte before the password-name test.
bool SecretName(const RawByteString& Name) {
  return IsPasswordLikeName(String(Name.begin(), Name.end()));
}
// A node is shown by its 32-bit arena reference, which is what the links hold.
String Addr(const TDA_Node* P) {
  // Nil prints as NIL; otherwise the reference is printed as at least 8 hex digits.
  return P ? IntToHex(static_cast<UInt64>(TDA_NodeArena::RefOf(P)), 8) : String(u"NIL");
}
}  // namespace

bool TDA_NodeList::Tracing() { return GTracing.load(); }
void TDA_NodeList::SetTracing(bool Value) { GTracing.store(Value); }
// Without a descriptor, TraceRecord prints only the byte count, since it cannot walk the record.
void TDA_NodeList::SetTraceDescriptor(XSQLDA* aSQLDA) { FTraceSQLDA = aSQLDA; }

String TDA_NodeList::TraceRecord(TDA_Node* aNode, const Byte* Data, Integer Len) {
  (void)aNode;
  // Nil data is reported before the tracing check, so a missing record reads <nil> even while
  // tracing is off.
  if (!Data) return u"<nil>";
  if (!Tracing() || !FTraceSQLDA) return IntToStr(Len) + u" bytes";
  String S;
  const Byte* P = Data;
  // Each pass moves P over one column in node form (the true flag), so Start..P spans exactly that
  // column's indicator and value: a NULL column spans just its 2 indicator bytes.
  for (Integer i = 0; i < FTraceSQLDA->sqln; ++i) {
    const TDA_VarRef V = TDA_VarRef::At(FTraceSQLDA, i);
    const Byte* Start = P;
    if (FTraceSQLDA->version == SQLDA_VERSION1)
      SQLVAR_MovePointer(V.V1, P, true);
    else
      SQLVAR_MovePointer(V.V2, P, true);
    // The alias is preferred for display, but the value is hidden if either the alias or the SQL
    // name looks like a password, so an innocuous alias does not expose it.
    const RawByteString Name = V.AliasName().empty() ? V.SQLName() : V.AliasName();
    // Columns are separated by one space, with none before the first.
    S += (i ? u" " : u"") + String(Name.begin(), Name.end()) + u"=";
    S += SecretName(Name) || SecretName(V.SQLName())
             ? String(u"<hidden>")
             : BinaryToHexText(Start, static_cast<Integer>(P - Start));
  }
  return S;
}

void TDA_NodeList::TraceNode(TDA_Node* aNode, TStrings* AStrings) {
  // With no target list the call does nothing; a nil node still yields one line.
  if (!AStrings) return;
  if (!aNode) {
    AStrings->Add(u"Node is unassigned");
    return;
  }
  AStrings->Add(u"Prev Node: " + Addr(aNode->Prev()));
  AStrings->Add(u"Node Address: " + Addr(aNode));
  // Keys are row data too: shown only while tracing is on.
  if (Tracing())
    DumpBuffer(AStrings, u"Key Data", aNode->KeyData(), FKeyDataLength);
  else
    AStrings->Add(u"Key Data: " + IntToStr(FKeyDataLength) + u" bytes");
  // The record and the old record both go through TraceRecord, so the same hiding rules apply to
  // each.
  AStrings->Add(u"Record Data: " + TraceRecord(aNode, aNode->RecordData(), aNode->RecordLen()));
  AStrings->Add(u"Old Rec Data: " + TraceRecord(aNode, aNode->OldRecData(), aNode->OldRecLen()));
  AStrings->Add(u"Next Node: " + Addr(aNode->Next()));
  // Row position marks come first, then the list's own Cur, Buf and Mid references, then the
  // edit-state marks, all on one line that is skipped when nothing applies.
  static const std::pair<TDA_RowFlags, const Char*> Marks[] = {
      {rfBof, u"Bof"}, {rfEof, u"Eof"}, {rfPos, u"Pos"}, {rfNeg, u"Neg"}};
  static const std::pair<TDA_RowFlags, const Char*> Marks2[] = {
      {rfEdited, u"Edited"},           {rfInserted, u"Inserted"},       {rfDeleted, u"Deleted"},
      {rfApplied, u"Applied"},         {rfSkipped, u"Skipped"},         {rfSelected, u"Selected"},
      {rfFiltered, u"Filtered"},       {rfRetainedInsert, u"R-Insert"}, {rfRetainedEdit, u"R-Edit"},
      {rfRetainedDelete, u"R-Delete"}, {rfFollowedMaster, u"Followed"}};
  String Line;
  for (auto& [F, T] : Marks)
    if (HasRF(aNode->RowFlags, F)) Line += String(u"---[ ") + T + u" ]---";
  if (FCurRef.Node == aNode) Line += u"---[ Cur ]---";
  if (FBufRef.Node == aNode) Line += u"---[ Buf ]---";
  if (FMidRef.Node == aNode) Line += u"---[ Mid ]---";
  for (auto& [F, T] : Marks2)
    if (HasRF(aNode->RowFlags, F)) Line += String(u"---[ ") + T + u" ]---";
  if (!Line.empty()) AStrings->Add(Line);
  // Every blob node in the chain gets its own line with id, size and field number.
  if (TDA_BlobNode* B = aNode->BlobHeadOrNil()) {
    for (; B; B = B->Next)
      AStrings->Add(u"  Blob Node: " + isc_quad_to_string(B->BlobID, true) + u"  BlobSize: " +
                    IntToStr(B->BlobSize) + u"  FieldNo: " + IntToStr(B->BlobFieldNo));
  } else {
    AStrings->Add(u"  No Blob Nodes");
  }
  AStrings->Add(Hyphens);
}

void TDA_NodeList::TraceNodeRef(const TDA_NodeRef& ARef, TStrings* AStrings) {
  if (!AStrings) return;
  AStrings->Add(u"Pos: " + IntToStr(ARef.Pos) + u" Del: " + IntToStr(ARef.DelCnt) + u" Fil: " +
                IntToStr(ARef.FilCnt) + u" Dbl: " + IntToStr(ARef.DblCnt) + u" Row: " +
                IntToStr(GetRowNum(ARef)));
  // For each of the list's own references that points at the same node, only counters that differ
  // from ARef are printed, which shows where two references to one node disagree.
  const std::pair<const TDA_NodeRef*, const Char*> Named[] = {{&FBofRef, u"Bof"},
                                                              {&FEofRef, u"Eof"},
                                                              {&FCurRef, u"Cur"},
                                                              {&FBufRef, u"Buf"},
                                                              {&FMidRef, u"Mid"}};
  for (auto& [R, Name] : Named) {
    if (R->Node != ARef.Node) continue;
    const String H = String(u">>>[ ") + Name;
    if (R->Pos != ARef.Pos) AStrings->Add(H + u" ]<<<: Pos: " + IntToStr(R->Pos));
    if (R->DelCnt != ARef.DelCnt) AStrings->Add(H + u" ]<<<: DelCnt: " + IntToStr(R->DelCnt));
    if (R->FilCnt != ARef.FilCnt) AStrings->Add(H + u" ]<<<: FilCnt: " + IntToStr(R->FilCnt));
    if (R->DblCnt != ARef.DblCnt) AStrings->Add(H + u" ]<<<: DblCnt: " + IntToStr(R->DblCnt));
  }
  TraceNode(ARef.Node, AStrings);
}

void TDA_NodeList::TraceBufferNodes(bool Ascending, bool AllowDeleted, bool AllowFiltered,
                                    TStrings* AStrings) {
  if (!AStrings) return;
  AStrings->BeginUpdate();
  // EndUpdate runs on scope exit, so an exception part way through the trace still ends the
  // update.
  auto End = OnScopeExit([&] { AStrings->EndUpdate(); });
  AStrings->Add(u"Starting trace of nodes:");
  AStrings->Add(Hyphens);
  // The walk starts at the sentinel for the chosen direction.
  TDA_NodeRef R = Ascending ? FBofRef : FEofRef;
  for (;;) {
    TraceNodeRef(R, AStrings);
    // The loop ends after tracing the node with no neighbour in that direction. Otherwise StepRef
    // moves on, skipping deleted or filtered nodes unless they are allowed, but it stops on a
    // sentinel.
    TDA_Node* Nx = Ascending ? R.Node->Next() : R.Node->Prev();
    if (!Nx) break;
    // A sentinel stops the skipping even when it would count as hidden.
    do {
      StepRef(R, Ascending);
    } while (!IsSentinel(R.Node) && Hidden(R.Node, AllowDeleted, AllowFiltered));
  }
  AStrings->Add(u"Ending trace of nodes:");
  AStrings->Add(Hyphens);
  AStrings->Add(u"Current node:");
  TraceNodeRef(FCurRef, AStrings);
  AStrings->Add(Hyphens);
  AStrings->Add(u"Buffer node:");
  TraceNodeRef(FBufRef, AStrings);
  AStrings->Add(Hyphens);
  AStrings->Add(u"Middle node:");
  TraceNodeRef(FMidRef, AStrings);
  AStrings->Add(Hyphens);
  // The far end is traced again here, after the list's own references.
  AStrings->Add(Ascending ? u"Eof node:" : u"Bof node:");
  TraceNodeRef(Ascending ? FEofRef : FBofRef, AStrings);
  AStrings->Add(Hyphens);
  AStrings->Add(u"Starting trace of nodelist properties:");
  AStrings->Add(u"FCachedEditCount = " + IntToStr(FCachedEditCount));
  AStrings->Add(u"FCachedInsertCount = " + IntToStr(FCachedInsertCount));
  AStrings->Add(u"FCachedDeleteCount = " + IntToStr(FCachedDeleteCount));
  AStrings->Add(u"FreeCount = " + IntToStr(FFreeCount));
  AStrings->Add(u"TempCount = " + IntToStr(FTempCount));
  AStrings->Add(Hyphens);
  AStrings->Add(u"Starting trace of TempList nodes:");
  // The temp list, the cached-update index and the free list are each walked in full through their
  // own links, so free nodes are traced as well.
  for (TDA_Node* N = FTempList; N; N = N->Next()) TraceNode(N, AStrings);
  AStrings->Add(u"Ending trace of TempList nodes:");
  AStrings->Add(Hyphens);
  AStrings->Add(u"Starting trace of cached update nodes:");
  for (TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It; It = It->Next)
    TraceNode(It->Node, AStrings);
  AStrings->Add(u"Ending trace of cached update nodes:");
  AStrings->Add(Hyphens);
  AStrings->Add(u"Starting trace of FreeList nodes:");
  AStrings->Add(Hyphens);
  for (TDA_Node* N = FFreeList; N; N = N->Next()) TraceNode(N, AStrings);
  AStrings->Add(u"Ending trace of FreeList nodes:");
  AStrings->Add(Hyphens);
}
