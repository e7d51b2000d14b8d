// Rows of a buffered dataset as text: every row as XML (through libxml2's writer, so that text
// is escaped and element names are valid names), the diagnostic trace of the rows and the row
// buffer, and the names of the update modes.
#include <libxml/xmlwriter.h>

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

// Characters XML 1.0 cannot carry at all (most control characters, lone surrogates, U+FFFE
// and U+FFFF) become U+FFFD; everything else is escaped by the writer.
std::string XmlText(const String& S) {
  String Clean;
  Clean.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    const Char C = S[i];
    const bool High = C >= 0xD800 && C <= 0xDBFF, Low = C >= 0xDC00 && C <= 0xDFFF;
    if (High && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      Clean += C;
      Clean += S[++i];
      continue;
    }
    const bool Bad = (C < 0x20 && C != u'\t' && C != u'\n' && C != u'\r') || High || Low ||
                     C == 0xFFFE || C == 0xFFFF;
    Clean += Bad ? Char(0xFFFD) : C;
  }
  return StringToUtf8(Clean);
}

bool ValidName(const std::string& Name) {
  return xmlValidateName(reinterpret_cast<const xmlChar*>(Name.c_str()), 0) == 0;
}

// The element name of a column: its name in lower case without quotes; a character no XML name
// may hold becomes "_", and a name that may not start as it does gets a leading "_".
std::string ElementName(const String& FieldName) {
  String N = AnsiLowerCase(FieldName);
  if (N.size() >= 2 && N.front() == u'"' && N.back() == u'"') N = N.substr(1, N.size() - 2);
  std::string Out;
  for (std::size_t i = 0; i < N.size(); ++i) {
    String One(1, N[i]);
    if (N[i] >= 0xD800 && N[i] <= 0xDBFF && i + 1 < N.size()) One += N[++i];
    const std::string U = StringToUtf8(One);
    Out += ValidName("_" + U) ? U : std::string("_");
  }
  if (Out.empty() || !ValidName(Out)) Out = "_" + Out;
  return Out;
}

struct TWriterCloser {
  void operator()(xmlTextWriter* W) const { xmlFreeTextWriter(W); }
};
struct TBufferCloser {
  void operator()(xmlBuffer* B) const { xmlBufferFree(B); }
};

void Check(int Result) {
  if (Result < 0) throw EDA_Error(String(E_XmlWriterFailed));
}

const Char* const UpdateModeNames[] = {u"umAllWhereKey", u"umModWhereKey", u"umModWhereMod",
                                       u"umAllWhereAll", u"umModWhereAll", u"umAllCursorPos",
                                       u"umModCursorPos"};

}  // namespace

String TDA_BDataset::GetAsXML() {
  std::unique_ptr<xmlBuffer, TBufferCloser> Buf(xmlBufferCreate());
  if (!Buf) throw EDA_Error(this, E_XmlWriterFailed);
  std::unique_ptr<xmlTextWriter, TWriterCloser> W(xmlNewTextWriterMemory(Buf.get(), 0));
  if (!W) throw EDA_Error(this, E_XmlWriterFailed);
  // The lines of the export: each tag and each value on a line of its own, CR LF after each.
  auto Line = [&] { Check(xmlTextWriterWriteRaw(W.get(), BAD_CAST "\r\n")); };
  BufferFirst();
  TDA_Row* B = GetBufferFields();
  std::vector<std::string> Names;
  for (Integer i = 0; i < B->ColumnCount(); ++i)
    Names.push_back(ElementName(B->ColumnAt(i)->FieldName()));
  while (!GetBufferEof()) {
    Check(xmlTextWriterStartElement(W.get(), BAD_CAST "record"));
    Line();
    for (Integer i = 0; i < B->ColumnCount(); ++i) {
      Check(xmlTextWriterStartElement(W.get(), BAD_CAST Names[i].c_str()));
      Line();
      const std::string Text = XmlText(B->ColumnAt(i)->GetAsString());
      Check(xmlTextWriterWriteString(W.get(), BAD_CAST Text.c_str()));
      Line();
      Check(xmlTextWriterFullEndElement(W.get()));
      Line();
    }
    Check(xmlTextWriterFullEndElement(W.get()));
    Line();
    BufferNext();
  }
  Check(xmlTextWriterFlush(W.get()));
  const char* Data = reinterpret_cast<const char*>(xmlBufferContent(Buf.get()));
  return Utf8ToString(std::string_view(Data, static_cast<std::size_t>(xmlBufferLength(Buf.get()))));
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
  Update.End();
}
