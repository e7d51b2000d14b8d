#include "DA_ColumnBlob.h"

#include <cstring>
#include <memory>

#include "CodePages.h"
#include "DA_BlobStream.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnText.h"
#include "DA_ColumnsConsts.h"
#include "DA_Handlers.h"
#include "DA_RowStatement.h"
#include "DA_StringList.h"
#include "DA_Utils.h"
#include "Guards.h"
#include "StringLists.h"

namespace {
constexpr Integer CopyChunk = 1048576;
// The header some picture blobs carry before the picture: 16-bit 1, 16-bit 256, 32-bit length.
constexpr Word GraphicHeaderA = 1, GraphicHeaderB = 256;
}  // namespace

TDA_ColumnBlob::TDA_ColumnBlob(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FBlobNode = NewBlobNode();
  ClearBlobNodeData(FBlobNode);
  FBlobNode->BlobFieldNo = AFieldNo;
  FIsBlob = true;
}

TDA_ColumnBlob::~TDA_ColumnBlob() {
  FreeBlobNodeData(FBlobNode);
  delete FBlobNode;
}

TDA_ColumnMemo::TDA_ColumnMemo(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_ColumnBlob(ARow, AFieldNo, V2, V1) {
  FIsText = true;
  // A text blob names its character set like a text column; its length in characters is open.
  FCharSet = GetNativeCharSet();
  FCharLen = 0;
  GetColumnCodingInfo(FEncodingName, FEncodingKey);
}

TDA_ColumnBLR::TDA_ColumnBLR(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_ColumnBlob(ARow, AFieldNo, V2, V1) {
  FIsText = true;
}

ISC_QUAD TDA_ColumnBlob::GetBlobID() const {
  ISC_QUAD Q{};
  if (FNewColumnBuffer) std::memcpy(&Q, FNewColumnBuffer, sizeof Q);
  return Q;
}

ISC_QUAD TDA_ColumnBlob::GetOldBlobID() const {
  ISC_QUAD Q{};
  if (FOldColumnBuffer) std::memcpy(&Q, FOldColumnBuffer, sizeof Q);
  return Q;
}

namespace {
bool IsZero(const ISC_QUAD& Q) { return Q.gds_quad_high == 0 && Q.gds_quad_low == 0; }
bool Same(const ISC_QUAD& A, const ISC_QUAD& B) {
  return A.gds_quad_high == B.gds_quad_high && A.gds_quad_low == B.gds_quad_low;
}
}  // namespace

TDA_BlobNode* TDA_ColumnBlob::LoadedBlobNode() {
  if (IsNull()) return nullptr;
  const ISC_QUAD Id = GetBlobID();
  if (BlobNode()->BlobChanged || IsZero(Id) ||
      (BlobNode()->BlobSize >= 0 && Same(BlobNode()->BlobID, Id)))
    return BlobNode();
  if (FRow)
    if (TDA_BlobNode** Head = FRow->GetPBlobHead())
      return FindBlobNodeInList(*Head, Id, FFieldNo, true);
  return nullptr;
}

bool TDA_ColumnBlob::GetIsLoaded() { return IsNull() || LoadedBlobNode() != nullptr; }

bool TDA_ColumnBlob::GetIsModified() {
  if (TDA_Column::GetIsModified()) return true;
  TDA_BlobNode* N = BlobNode();
  if (N->BlobSize >= 0) return N->BlobChanged;
  // A value changed earlier may live in the row's blob-reference chain (a cached edit): the
  // chain's node for the ID and this column tells.
  if (FRow)
    if (TDA_BlobNode** Head = FRow->GetPBlobHead(); Head && *Head)
      if (TDA_BlobNode* C = FindBlobNodeInList(*Head, GetBlobID(), FFieldNo, false))
        return C->BlobChanged;
  return N->BlobChanged;
}

void TDA_ColumnBlob::SysSetIsNull(bool Value) {
  if (Value) BlobNode()->BlobChanged = false;
  TDA_Column::SysSetIsNull(Value);
}

void TDA_ColumnBlob::Clear() {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  S->Flush();
}

RawByteString TDA_ColumnBlob::ReadAll(bool Old) {
  if (Old ? OldIsNull() : IsNull()) return RawByteString();
  std::unique_ptr<TDA_BlobStream> S(
      TDA_BlobStream::CreateForColumn(this, Old ? bsmReadOld : bsmRead));
  RawByteString R;
  const TDA_BlobNode* N = S->BlobNode();
  if (N && N->BlobSize > 0)
    R.assign(reinterpret_cast<const char*>(N->BlobBuffer), static_cast<std::size_t>(N->BlobSize));
  return R;
}

void TDA_ColumnBlob::WriteAll(const RawByteString& Bytes, bool EmptyMakesNull) {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  if (!Bytes.empty()) {
    S->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  } else if (!EmptyMakesNull) {
    // An empty value that is not NULL.
    S->Write(Bytes.data(), 0);
    if (S->BlobNode()) S->BlobNode()->BlobSize = 0;
  }
  S->Flush();
}

String TDA_ColumnBlob::DecodeBytes(const RawByteString& Bytes) {
  const Integer ID = GetCharID();
  return zozDecodeA(static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID), Bytes);
}

RawByteString TDA_ColumnBlob::EncodeText(const String& Value) {
  return EncodeColumnText(this, GetCharID(), Value);
}

String TDA_ColumnBlob::GetAsString() { return IsNull() ? String() : DecodeBytes(ReadAll(false)); }

String TDA_ColumnBlob::GetOldAsString() {
  if (!GetIsModified()) return GetAsString();
  if (OldIsNull()) return String();
  return DecodeBytes(ReadAll(true));
}

RawByteString TDA_ColumnBlob::GetAsRawString() { return ReadAll(false); }

Variant TDA_ColumnBlob::GetOldAsVariant() {
  if (FIsBoolean || SQLSubType() == 1) return TDA_Column::GetOldAsVariant();
  if (OldIsNull()) return Null();
  return BytesToVariant(GetOldAsRawString());
}

RawByteString TDA_ColumnBlob::GetOldAsRawString() {
  if (!GetIsModified()) return ReadAll(false);
  return ReadAll(true);
}

String TDA_ColumnBlob::GetAsWideString() {
  if (IsNull()) return String();
  const Integer ID = GetCharID();
  return zozDecodeW(static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID), ReadAll(false));
}

void TDA_ColumnBlob::SetAsWideString(const String& Value) {
  String Text = Value;
  RunSetTextHooks(Text, DA_TextWide);
  const Integer ID = GetCharID();
  WriteAll(zozEncodeW(static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID), Text), FBlankIsNull);
}

Integer TDA_ColumnBlob::SegLen() {
  if (FSegLen > 0) return FSegLen;
  IDA_RowStatement* St = Statement();
  TDA_StringList* Info = St ? St->ColumnSchemaList(cslBlobInfo) : nullptr;
  if (!Info || RelName().empty() || FSQLName.empty()) return -1;
  const String Link = St->MakeVarIdent(RelName()) + u"." + St->MakeVarIdent(FSQLName);
  Integer N = -1;
  if (!TryStrToInt(Trim(Info->GetLinkParamValue(Link, u"SL")), N)) N = -1;
  if (N > 0) FSegLen = N;
  return N;
}

bool TDA_ColumnBlob::GetBlobInfo() {
  IDA_RowStatement* St = Statement();
  Integer MaxSeg = 0, Total = 0, NumSeg = 0, Type = 0;
  if (!St || !St->GetBlobInfo(this, GetBlobID(), MaxSeg, Total, NumSeg, Type)) return false;
  FNativeMaxSegmentSize = MaxSeg;
  FNativeBlobSize = static_cast<Cardinal>(std::max(Total, 0));
  FNativeNumSegments = NumSeg;
  FNativeBlobType = Type;
  return true;
}

void TDA_ColumnBlob::SetAsString(const String& Value) {
  String Text = Value;
  RunSetTextHooks(Text, DA_TextPlain);
  WriteAll(EncodeText(Text), FBlankIsNull);
}

void TDA_ColumnBlob::SetAsRawString(const RawByteString& Value) { WriteAll(Value, FBlankIsNull); }

void TDA_ColumnBlob::SetBlobData(const void* Buffer, Integer Size) {
  WriteAll(
      RawByteString(static_cast<const char*>(Buffer), static_cast<std::size_t>(std::max(Size, 0))),
      false);
}

Integer TDA_ColumnBlob::GetBlobSize() {
  if (IsNull()) return 0;
  // A stored blob that is not loaded is measured by the server, not read. When the server
  // cannot say (its error let pass by a handler), the value is read for its size rather than
  // answering the last size the server gave for some other value.
  if (!GetIsLoaded() && GetBlobInfo()) return static_cast<Integer>(FNativeBlobSize);
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  return static_cast<Integer>(S->Size());
}

String TDA_ColumnBlob::GetDisplayText() {
  if (IsNull()) return String();
  // A loaded text shows as any text column does (its display format, mask and case).
  if (FIsText && GetIsLoaded()) return TDA_Column::GetDisplayText();
  return u"( " + GetDisplayName() + u" )";
}

void TDA_ColumnBlob::LoadFromStream(TStream* Source) {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  Source->SetPosition(0);
  std::unique_ptr<Byte[]> Buf(new Byte[CopyChunk]);
  S->Write(Buf.get(), 0);  // the value exists even when the source is empty
  if (S->BlobNode()) S->BlobNode()->BlobSize = 0;
  for (;;) {
    const Integer n = Source->Read(Buf.get(), CopyChunk);
    if (n <= 0) break;
    S->WriteBuffer(Buf.get(), n);
  }
  S->Flush();
}

void TDA_ColumnBlob::SaveToStream(TStream* Dest) {
  if (IsNull()) return;
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  std::unique_ptr<Byte[]> Buf(new Byte[CopyChunk]);
  for (;;) {
    const Integer n = S->Read(Buf.get(), CopyChunk);
    if (n <= 0) break;
    Dest->WriteBuffer(Buf.get(), n);
  }
}

void TDA_ColumnBlob::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead);
  LoadFromStream(&F);
}

void TDA_ColumnBlob::SaveToFile(const String& FileName) {
  // The value is loaded before the file is created, so a value that cannot be read leaves an
  // existing file as it was.
  if (IsNotNull()) std::unique_ptr<TDA_BlobStream>(TDA_BlobStream::CreateForColumn(this, bsmRead));
  TFileStream F(FileName, fmCreate);
  SaveToStream(&F);
}

void TDA_ColumnBlob::LoadFromBlob(TDA_ColumnBlob* Source) {
  if (!Source || Source->IsNull()) {
    Clear();
    return;
  }
  // An empty source leaves a BLANKISNULL column NULL, as an empty text does.
  WriteAll(Source->ReadAll(false), FBlankIsNull);
}

bool TDA_ColumnBlob::IsEqualTo(TDA_ColumnBlob* ABlob) {
  if (!ABlob) return false;
  if (IsNull() != ABlob->IsNull()) return false;
  if (IsNull()) return true;
  const TDA_VarRef VA = Var(), VB = ABlob->Var();
  if ((!VA.V1 && !VA.V2) || (!VB.V1 && !VB.V2))
    throw Exception(SDA_InvalidSQLDAVersionCol);
  // The session compares sizes first and then the contents chunk by chunk, from memory where a
  // side is loaded and from the server otherwise: neither value is loaded whole for it.
  TDA_BlobNode* NA = LoadedBlobNode();
  TDA_BlobNode* NB = ABlob->LoadedBlobNode();
  TDA_BlobSide A, B;
  IDA_RowStatement* SA = Statement();
  IDA_RowStatement* SB = ABlob->Statement();
  const bool HaveA = SA && SA->GetBlobSide(this, A);
  const bool HaveB = SB && SB->GetBlobSide(ABlob, B);
  TDA_SessionBase* S = HaveA ? A.Session : HaveB ? B.Session : nullptr;
  if (!S || (!NA && !HaveA) || (!NB && !HaveB)) {
    // Nothing to read through (values built in memory only): the values themselves.
    return ReadAll(false) == ABlob->ReadAll(false);
  }
  return BlobsEqual(S, A.Db, B.Db, A.Tr, B.Tr, VA, VB, GetBlobID(), ABlob->GetBlobID(), NA, NB,
                    A.Progress, B.Progress);
}

// ---------------------------------------------------------------------------------------------
// Lines, pictures and assignment

void TDA_ColumnBlob::LoadFromStrings(TStrings* aStrings) {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  if (aStrings) {
    S->Write("", 0);  // the value exists even when the lines are empty
    if (S->BlobNode()) S->BlobNode()->BlobSize = 0;
    aStrings->SaveToStream(S.get());
  }
  S->Flush();
}

void TDA_ColumnBlob::SaveToStrings(TStrings* aStrings) {
  if (!aStrings) return;
  if (IsNull()) {
    aStrings->Clear();
    return;
  }
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  aStrings->LoadFromStream(S.get());
}

RawByteString TDA_ColumnMemo::EncodeLines(const String& Text) {
  if (SameText(GetNativeCharSet(), u"UTF8") || GetCharID() == DA_CHARSET_UTF8)
    return StringToUtf8(Text);
  return StringToCodePage(Text, static_cast<Word>(GetCodepage()));
}

String TDA_ColumnMemo::DecodeLines(const RawByteString& Bytes) {
  if (SameText(GetNativeCharSet(), u"UTF8") || GetCharID() == DA_CHARSET_UTF8)
    return Utf8ToString(Bytes);
  return CodePageToString(Bytes, static_cast<Word>(GetCodepage()));
}

void TDA_ColumnMemo::LoadFromStrings(TStrings* aStrings) {
  if (!aStrings) {
    Clear();
    return;
  }
  WriteAll(EncodeLines(aStrings->Text()), false);
}

void TDA_ColumnMemo::SaveToStrings(TStrings* aStrings) {
  if (!aStrings) throw EDA_ColumnError(Sender(), SDA_StringsRequired);
  aStrings->SetText(IsNull() ? String() : DecodeLines(ReadAll(false)));
}

void TDA_ColumnMemo::LoadFromFile(const String& FileName) {
  TStringList L;
  L.LoadFromFile(FileName);
  LoadFromStrings(&L);
}

void TDA_ColumnMemo::SaveToFile(const String& FileName) {
  TStringList L;
  SaveToStrings(&L);
  L.SaveToFile(FileName);
}

void TDA_ColumnBlob::LoadFromGraphic(TPersistent* aGraphic) {
  // The graphic is written out before the blob is opened: one that cannot be stored raises
  // with the column as it was, not with a header alone (or nothing) written in its place.
  TMemoryStream Image;
  const bool Write = aGraphic && DA_ApplicationHandler;
  if (Write) DA_ApplicationHandler->SaveGraphicToStream(aGraphic, &Image);
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  if (Write) {
    const SmallInt Sub = SQLSubType();
    if (Sub == 22 || Sub == 24) {
      const auto Len = static_cast<Cardinal>(Image.Size());
      S->WriteBuffer(&GraphicHeaderA, 2);
      S->WriteBuffer(&GraphicHeaderB, 2);
      S->WriteBuffer(&Len, 4);
    }
    if (Image.Size() > 0) S->WriteBuffer(Image.Memory(), Image.Size());
  }
  S->Flush();
}

void TDA_ColumnBlob::SaveToGraphic(TPersistent* aGraphic) {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  if (S->Size() > 7) {
    Word A = 0, B = 0;
    Cardinal Len = 0;
    S->ReadBuffer(&A, 2);
    S->ReadBuffer(&B, 2);
    S->ReadBuffer(&Len, 4);
    if (!(A == GraphicHeaderA && B == GraphicHeaderB && static_cast<Int64>(Len) == S->Size() - 8))
      S->Seek(0, soBeginning);
  }
  if (!aGraphic || !DA_ApplicationHandler) throw EDA_ColumnError(Sender(), SDA_UnableToSaveGraphic);
  DA_ApplicationHandler->LoadGraphicFromStream(aGraphic, S.get());
}

void TDA_ColumnBlob::Assign(TObject* Source) {
  if (auto* B = dynamic_cast<TDA_ColumnBlob*>(Source)) return LoadFromBlob(B);
  if (auto* L = dynamic_cast<TStrings*>(Source)) return LoadFromStrings(L);
  if (auto* St = dynamic_cast<TStream*>(Source)) return LoadFromStream(St);
  if (auto* P = dynamic_cast<TPersistent*>(Source);
      P && DA_ApplicationHandler && DA_ApplicationHandler->IsGraphic(P))
    return LoadFromGraphic(P);
  TDA_Column::Assign(Source);
}

void TDA_ColumnBlob::AssignTo(TObject* Dest) {
  if (auto* B = dynamic_cast<TDA_ColumnBlob*>(Dest)) return SaveToBlob(B);
  if (auto* L = dynamic_cast<TStrings*>(Dest)) return SaveToStrings(L);
  if (auto* St = dynamic_cast<TStream*>(Dest)) return SaveToStream(St);
  if (auto* P = dynamic_cast<TPersistent*>(Dest);
      P && DA_ApplicationHandler && DA_ApplicationHandler->IsGraphic(P))
    return SaveToGraphic(P);
  TDA_Column::AssignTo(Dest);
}
