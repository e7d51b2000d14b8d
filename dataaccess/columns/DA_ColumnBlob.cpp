#include "DA_ColumnBlob.h"

#include <cstring>
#include <memory>

#include "DA_BlobStream.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnErrors.h"
#include "DA_Utils.h"

namespace {
constexpr Integer CopyChunk = 1048576;
}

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
  return BlobNode()->BlobChanged;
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
  const Integer ID = GetCharID();
  return zozEncodeA(static_cast<Word>(ID < 0 ? DA_CHARSET_NONE : ID), Value);
}

String TDA_ColumnBlob::GetAsString() { return IsNull() ? String() : DecodeBytes(ReadAll(false)); }

String TDA_ColumnBlob::GetOldAsString() {
  if (!GetIsModified()) return GetAsString();
  if (OldIsNull()) return String();
  return DecodeBytes(ReadAll(true));
}

RawByteString TDA_ColumnBlob::GetAsRawString() { return ReadAll(false); }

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
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  return static_cast<Integer>(S->Size());
}

String TDA_ColumnBlob::GetDisplayText() {
  if (IsNull()) return String();
  if (FIsText && GetIsLoaded()) return GetAsString();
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
  TFileStream F(FileName, fmCreate);
  SaveToStream(&F);
}

void TDA_ColumnBlob::LoadFromBlob(TDA_ColumnBlob* Source) {
  if (!Source || Source->IsNull()) {
    Clear();
    return;
  }
  WriteAll(Source->ReadAll(false), false);
}

bool TDA_ColumnBlob::IsEqualTo(TDA_ColumnBlob* ABlob) {
  if (!ABlob) return false;
  if (IsNull() != ABlob->IsNull()) return false;
  if (IsNull()) return true;
  return ReadAll(false) == ABlob->ReadAll(false);
}
