// Rows of a buffered dataset as text: every row as XML (through the columns' own XML routine,
// so that text is escaped and element names are valid names), the diagnostic trace of the rows
// and the row buffer, and the names of the update modes.
//
// GetAsXML: each row is its columns' GetAsXML, see the XML rule in dataaccess/README.md: text
// escaped, characters XML cannot carry become U+FFFD, column names made valid element names; the
// trace writes row bytes only while node tracing is on and never those of a password-like column.
#include <cstring>
#include <memory>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DatasetPeripheryConsts.h"
#include "DA_ParseExTrace.h"
#include "DA_TraceSecrets.h"
#include "DA_UtilsTicks.h"
#include "Guards.h"

namespace {

const Char* const UpdateModeNames[] = {u"umAllWhereKey", u"umModWhereKey", u"umModWhereMod",
                                       u"umAllWhereAll", u"umModWhereAll", u"umAllCursorPos",
                                       u"umModCursorPos"};

}  // namespace

String TDA_BDataset::GetAsXML() {
  // Each row is its columns' XML elements (the columns' own routine escapes the text and makes
  // valid element names) inside a "record" element; each tag on a line of its own, CR LF after
  // each.
  String Result;
  BufferFirst();
  TDA_Row* B = GetBufferFields();
  while (!GetBufferEof()) {
    Result += u"<record>\r\n";
    for (Integer i = 0; i < B->ColumnCount(); ++i) Result += B->ColumnAt(i)->GetAsXML();
    Result += u"</record>\r\n";
    BufferNext();
  }
  return Result;
}

String TDA_BDataset::GetUpdateModeStr(Integer Mode, const String& Unchanged) {
  const Integer M = Mode & 0x7F;
  return M >= 0 && M <= 6 ? String(UpdateModeNames[M]) : Unchanged;
}

void TDA_BDataset::SetIsTree(bool Value) {
  FIsTree = Value;
  if (Value) SetAutoFetchAll(true);
}

void TDA_BDataset::DumpRowData(TStrings* aStrings, TDA_Row* ARow, bool IsBuffer) {
  const Char* Kind = ARow == Params()         ? u"Params -----"
                     : ARow == GetKeyFields() ? u"KeyFields -----"
                                              : u"Fields -----";
  aStrings->Add(String(u"----- ") + (IsBuffer ? u"Buffer" : u"") + Kind);
  const TDA_RowState S = ARow->RowState();
  aStrings->Add(S == rsNone         ? u"RowState = rsNone"
                : S == rsUnmodified ? u"RowState = rsUnmodified"
                                    : u"RowState = rsModified");
  aStrings->Add(u"ColumnCount: " + IntToStr(ARow->ColumnCount()));
  auto Addr = [](const void* P) {
    return P ? IntToHex(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(P)) & 0xFFFFFFFFu, 8)
             : String(u"<nil>");
  };
  aStrings->Add(u"RowNode: " + Addr(ARow->RowNode()));
  TDA_BlobNode** Head = ARow->GetPBlobHead();
  aStrings->Add(u"BlobHead: " + Addr(Head ? *Head : nullptr));
  const Integer Len = static_cast<Integer>(ARow->BufferLength());
  // Row bytes are data: written only while tracing is on, and never those of a column named
  // like a password.
  auto Dump = [&](const Char* Label, const Byte* P) {
    if (!P) {
      aStrings->Add(String(Label) + u": <nil>");
      return;
    }
    if (!TDA_NodeList::Tracing()) {
      aStrings->Add(String(Label) + u": " + IntToStr(Len) + u" bytes");
      return;
    }
    std::vector<Byte> Copy(P, P + Len);
    const Byte* Base = ARow->RowBuffer();
    for (Integer i = 0; i < ARow->ColumnCount(); ++i) {
      TDA_Column* C = ARow->ColumnAt(i);
      if (!IsPasswordLikeName(C->FieldName()) && !IsPasswordLikeName(C->SQLName())) continue;
      if (C->FieldNo() < 0 || !ARow->PSQLDA() || C->FieldNo() >= ARow->PSQLDA()->sqld) continue;
      const TDA_VarRef V = ARow->Var(C->FieldNo());
      const auto* D = reinterpret_cast<const Byte*>(V.sqldata());
      if (!D || !Base || D < Base || D >= Base + Len) continue;
      const std::size_t Off = static_cast<std::size_t>(D - Base);
      std::size_t N = static_cast<std::size_t>(V.sqllen());
      if ((V.sqltype() & ~1) == SQL_VARYING) N += 2;
      std::memset(Copy.data() + Off, 0, std::min(N, Copy.size() - Off));
    }
    DumpBuffer(aStrings, Label, Copy.data(), Len);
  };
  Dump(u"RowBuffer", ARow->RowBuffer());
  Dump(u"OldBuffer", ARow->OldBuffer());
  Dump(u"CurBuffer", ARow->CurBuffer());
  aStrings->Add(u"----------------");
  aStrings->Add(u"Internal Buffers");
  aStrings->Add(u"----------------");
  aStrings->Add(GetParamBuffers(ARow->PSQLDA(), false));
  aStrings->Add(u"----------------");
}

void TDA_BDataset::TraceBufferNodes(TStrings* aStrings, bool Ascending, bool WithFiltered,
                                    bool WithDeleted) {
  if (!aStrings) return;
  TUpdateGuard Update(aStrings);
  aStrings->Add(u"-----------------");
  aStrings->Add(u"RowNum=" + IntToStr(GetRowNum()));
  aStrings->Add(u"BufferRowNum=" + IntToStr(GetBufferRowNum()));
  aStrings->Add(u"-----------------");
  DumpRowData(aStrings, Params(), false);
  DumpRowData(aStrings, GetKeyFields(), false);
  DumpRowData(aStrings, Fields(), false);
  DumpRowData(aStrings, GetBufferFields(), true);
  FNodeList->TraceBufferNodes(Ascending, WithDeleted, WithFiltered, aStrings);
}
