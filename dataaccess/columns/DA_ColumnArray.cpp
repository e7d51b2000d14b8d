#include "DA_ColumnArray.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DA_BlobStream.h"
#include "DA_BlobTransfer.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_Utils.h"

TDA_ColumnArray::TDA_ColumnArray(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FBlobNode = NewBlobNode();
  ClearBlobNodeData(FBlobNode);
  FBlobNode->BlobFieldNo = AFieldNo;
  FArrayDesc_V2.array_desc_version = ARR_DESC_VERSION2;
  FIsArray = true;
  FPadChar = 0;
}

TDA_ColumnArray::~TDA_ColumnArray() {
  FreeBlobNodeData(FBlobNode);
  delete FBlobNode;
}

ISC_QUAD TDA_ColumnArray::GetArrayID() const {
  ISC_QUAD Q{};
  if (FNewColumnBuffer) std::memcpy(&Q, FNewColumnBuffer, sizeof Q);
  return Q;
}

bool TDA_ColumnArray::UseV2() const {
  return FRow && FRow->PSQLDA() && FRow->PSQLDA()->version == SQLDA_VERSION2;
}

void TDA_ColumnArray::EnsureDesc() {
  if (FDescKnown) return;
  IDA_RowStatement* St = Statement();
  // Without its bounds the column cannot size or read a single element: a failed lookup
  // raises rather than leaving an empty descriptor behind.
  if (!St || !St->LookupArrayBounds(this, UseV2() ? nullptr : &FArrayDesc_V1,
                                    UseV2() ? &FArrayDesc_V2 : nullptr))
    throw EDA_ColumnError(Sender(), Format(SDA_ArrayBoundsNotFound, {FullFieldName()}));
  {
    FDescKnown = true;
    const Byte T = UseV2() ? FArrayDesc_V2.array_desc_dtype : FArrayDesc_V1.array_desc_dtype;
    const bool Fixed = T == blr_text || T == blr_text2 || T == blr_cstring || T == blr_cstring2;
    FPadChar = Fixed && ElementCharID() != DA_CHARSET_OCTETS ? ' ' : 0;
    // The column's own descriptor stays as looked up: the slice helpers count the bytes per
    // character of the connection's set themselves. The client lays elements out by the
    // descriptor's length alone, so it is handed a copy whose text length is in those bytes.
    FClientDesc_V1 = ClientDesc(FArrayDesc_V1);
    FClientDesc_V2 = ClientDesc(FArrayDesc_V2);
  }
}

template <class D>
D TDA_ColumnArray::ClientDesc(const D& Desc) {
  D R = Desc;
  R.array_desc_length = static_cast<unsigned short>(Desc.array_desc_length * TextBytesPerChar());
  if (FDeclaredCharID == DA_CHARSET_OCTETS) {
    // Bytes of an OCTETS column travel as they are: the element names its character set (the
    // text form with a set, the set in the scale field), which the transfer describes to the
    // server itself, so that no connection's set converts, widens or refuses them. C-string
    // elements (not declared by DDL) stay with the client's array calls.
    switch (R.array_desc_dtype) {
      case blr_text: R.array_desc_dtype = blr_text2; break;
      case blr_varying: R.array_desc_dtype = blr_varying2; break;
      default: break;
    }
    if (ArrayElementNamesCharSet(R.array_desc_dtype))
      R.array_desc_scale = static_cast<signed char>(DA_CHARSET_OCTETS);
  }
  return R;
}

Integer TDA_ColumnArray::TextBytesPerChar() {
  const Integer ID = ElementCharID();
  return ID >= 0 ? std::max<Integer>(GetBytesPerChar(static_cast<Word>(ID)), 1) : 1;
}

ISC_ARRAY_DESC* TDA_ColumnArray::ArrayDesc_V1() {
  EnsureDesc();
  return &FClientDesc_V1;
}
ISC_ARRAY_DESC_V2* TDA_ColumnArray::ArrayDesc_V2() {
  EnsureDesc();
  return &FClientDesc_V2;
}

Integer TDA_ColumnArray::ElementCharID() {
  IDA_RowStatement* St = Statement();
  if (!St || !St->HasConnection()) return -1;
  const Byte T = UseV2() ? FArrayDesc_V2.array_desc_dtype : FArrayDesc_V1.array_desc_dtype;
  switch (T) {
    case blr_text:
    case blr_text2:
    case blr_varying:
    case blr_varying2:
    case blr_cstring:
    case blr_cstring2: {
      // The server converts text elements to the connection's character set, except over a
      // NONE connection, where it sends and takes the column's own bytes as it does for a plain
      // CHAR column. Taking the connection's set there sized the elements of a multi-byte
      // column too short and encoded text the server refused (a malformed string, a string
      // truncation), so over NONE the column's declared set is taken. An OCTETS column keeps
      // its own set over every connection: its elements are bytes, which no connection's set
      // holds as characters (over UTF8 the server refused bytes that are no UTF-8 and read
      // each element four times as wide); its slices name that set to the server.
      const Integer Conn = St->ConnectionCharID();
      if (FDeclaredCharID == DA_CHARSET_OCTETS) return FDeclaredCharID;
      if (FDeclaredCharID >= 0 && Conn == DA_CHARSET_NONE) return FDeclaredCharID;
      return Conn;
    }
    default: return -1;
  }
}

Integer TDA_ColumnArray::GetCharID() {
  const Integer ID = ElementCharID();
  if (ID != DA_CHARSET_OCTETS) return ID;
  // The elements of an OCTETS column are bytes, which the slices carry as they are; what else
  // asks for the column's set gets the connection's, as for any text array. The server's
  // messages about the column come in that set: decoded as OCTETS they read as nonsense.
  IDA_RowStatement* St = Statement();
  return St ? St->ConnectionCharID() : -1;
}

// The descriptors handed to the client already count text elements in bytes.
Integer TDA_ColumnArray::BytesPerChar() { return 1; }

Integer TDA_ColumnArray::ElementByteLen() {
  EnsureDesc();
  return UseV2() ? SysGetElementByteLen_V2(FArrayDesc_V2, ElementCharID())
                 : SysGetElementByteLen_V1(FArrayDesc_V1, ElementCharID());
}

bool TDA_ColumnArray::GetIsLoaded() {
  if (IsNull() || TDA_Column::GetIsModified()) return true;
  const ISC_QUAD Id = GetArrayID();
  if ((Id.gds_quad_high == 0 && Id.gds_quad_low == 0) || BlobNode()->BlobChanged) return true;
  if (BlobNode()->BlobSize >= 0 && BlobNode()->BlobID.gds_quad_high == Id.gds_quad_high &&
      BlobNode()->BlobID.gds_quad_low == Id.gds_quad_low)
    return true;
  // A read image is kept with the row (its blob-node list), where it stays across scrolls.
  TDA_BlobNode** Head = FRow ? FRow->GetPBlobHead() : nullptr;
  return Head && FindBlobNodeInList(*Head, Id, FFieldNo, false) != nullptr;
}

void TDA_ColumnArray::Clear() {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  S->Flush();
}

namespace {
// Element reader and writer over a blob stream.
TDA_SliceReader ReaderOf(TDA_BlobStream* S) {
  return [S](void* Buf, Integer Count) {
    const Integer n = S->Read(Buf, Count);
    if (n < Count) std::memset(static_cast<Byte*>(Buf) + n, 0, static_cast<std::size_t>(Count - n));
  };
}
TDA_SliceWriter BytesWriter(RawByteString& Bytes) {
  return [&Bytes](const void* Buf, Integer Count) {
    Bytes.append(static_cast<const char*>(Buf), static_cast<std::size_t>(Count));
  };
}
}  // namespace

Variant TDA_ColumnArray::GetAsVariant() {
  if (IsNull()) return Variant();
  EnsureDesc();
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  return UseV2()
             ? SysGetSliceArrayVar_V2(FArrayDesc_V2, ReaderOf(S.get()), ElementCharID(), FPadChar)
             : SysGetSliceArrayVar_V1(FArrayDesc_V1, ReaderOf(S.get()), ElementCharID(), FPadChar);
}

void TDA_ColumnArray::SetAsVariant(const Variant& Value) {
  if (VarIsEmpty(Value) || VarIsNull(Value)) {
    Clear();
    return;
  }
  if (!VarIsArray(Value)) throw EDA_Error(Sender(), SDA_VariantMustBeArray);
  EnsureDesc();
  RawByteString Bytes;
  if (UseV2())
    SysPutSliceArrayVar_V2(FArrayDesc_V2, BytesWriter(Bytes), Value, ElementCharID(), FPadChar);
  else
    SysPutSliceArrayVar_V1(FArrayDesc_V1, BytesWriter(Bytes), Value, ElementCharID(), FPadChar);
  WriteConverted(Bytes);
}

String TDA_ColumnArray::GetAsString() {
  if (IsNull()) return String();
  EnsureDesc();
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  return UseV2()
             ? SysGetSliceArrayStr_V2(FArrayDesc_V2, ReaderOf(S.get()), ElementCharID(), FPadChar)
             : SysGetSliceArrayStr_V1(FArrayDesc_V1, ReaderOf(S.get()), ElementCharID(), FPadChar);
}

String TDA_ColumnArray::GetOldAsString() {
  if (OldIsNull()) return String();
  EnsureDesc();
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmReadOld));
  return UseV2()
             ? SysGetSliceArrayStr_V2(FArrayDesc_V2, ReaderOf(S.get()), ElementCharID(), FPadChar)
             : SysGetSliceArrayStr_V1(FArrayDesc_V1, ReaderOf(S.get()), ElementCharID(), FPadChar);
}

void TDA_ColumnArray::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  EnsureDesc();
  RawByteString Bytes;
  if (UseV2())
    SysPutSliceArrayStr_V2(FArrayDesc_V2, BytesWriter(Bytes), Value, ElementCharID(), FPadChar);
  else
    SysPutSliceArrayStr_V1(FArrayDesc_V1, BytesWriter(Bytes), Value, ElementCharID(), FPadChar);
  WriteConverted(Bytes);
}

// The write stream empties the value as it opens: it is opened only once the whole value
// converted, so a refused element leaves the column as it was.
void TDA_ColumnArray::WriteConverted(const RawByteString& Bytes) {
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  if (!Bytes.empty()) S->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  S->Flush();
}

String TDA_ColumnArray::GetDisplayText() {
  if (IsNull()) return String();
  if (GetIsLoaded()) return GetAsString();
  return u"( " + GetDisplayName() + u" )";
}

String TDA_ColumnArray::GetSQLTypeSource(bool BaseTypeOnly) {
  EnsureDesc();
  const bool V2 = UseV2();
  const Byte T = V2 ? FArrayDesc_V2.array_desc_dtype : FArrayDesc_V1.array_desc_dtype;
  const Integer Scale = V2 ? FArrayDesc_V2.array_desc_scale : FArrayDesc_V1.array_desc_scale;
  const Integer Len = V2 ? FArrayDesc_V2.array_desc_length : FArrayDesc_V1.array_desc_length;
  const Integer Dims =
      V2 ? FArrayDesc_V2.array_desc_dimensions : FArrayDesc_V1.array_desc_dimensions;
  const String N = IntToStr(-Scale);
  String R;
  bool Known = true;
  // Scaled integers take the largest precision their storage holds (a smaller one would
  // refuse stored values); a scaled SMALLINT only comes from NUMERIC. TIME and TIMESTAMP
  // elements are named as well: left empty, the text would not declare the column at all.
  switch (T) {
    case blr_short: R = Scale == 0 ? u"SMALLINT" : u"NUMERIC( 4, " + N + u" )"; break;
    case blr_long: R = Scale == 0 ? u"INTEGER" : u"DECIMAL( 9, " + N + u" )"; break;
    case blr_float: R = Scale == 0 ? u"FLOAT" : u"NUMERIC( 9, " + N + u" )"; break;
    case blr_d_float:
    case blr_double: R = Scale == 0 ? u"DOUBLE PRECISION" : u"NUMERIC( 15, " + N + u" )"; break;
    case blr_int64: R = Scale == 0 ? u"BIGINT" : u"DECIMAL( 18, " + N + u" )"; break;
    case blr_text:
    case blr_text2:
    case blr_cstring:
    case blr_cstring2: R = u"CHAR( " + IntToStr(Len) + u" )"; break;
    case blr_varying:
    case blr_varying2: R = u"VARCHAR( " + IntToStr(Len) + u" )"; break;
    case blr_bool: R = u"BOOLEAN"; break;
    case blr_sql_date: R = u"DATE"; break;
    case blr_sql_time: R = u"TIME"; break;
    case blr_timestamp: {
      IDA_RowStatement* St = Statement();
      R = St && St->GetSQLDialect() < 3 ? u"DATE" : u"TIMESTAMP";
      break;
    }
    default: Known = false;
  }
  R += u"[ ";
  for (Integer i = 0; i < Dims && i < 16; ++i) {
    const ISC_ARRAY_BOUND& B =
        V2 ? FArrayDesc_V2.array_desc_bounds[i] : FArrayDesc_V1.array_desc_bounds[i];
    if (i > 0) R += u", ";
    if (B.array_bound_lower != 1) R += IntToStr(B.array_bound_lower) + u":";
    R += IntToStr(B.array_bound_upper);
  }
  R += u" ]";
  if (!BaseTypeOnly) {
    R += u" ";
    if (!Known) R += TypeSourceTail();
  }
  return R;
}

bool TDA_ColumnArray::IsEqualTo(TDA_ColumnArray* AArray) {
  if (!AArray) return false;
  if (IsNull() != AArray->IsNull()) return false;
  if (IsNull()) return true;
  std::unique_ptr<TDA_BlobStream> A(TDA_BlobStream::CreateForColumn(this, bsmRead));
  std::unique_ptr<TDA_BlobStream> B(TDA_BlobStream::CreateForColumn(AArray, bsmRead));
  const TDA_BlobNode* NA = A->BlobNode();
  const TDA_BlobNode* NB = B->BlobNode();
  const Integer SA = NA ? std::max(NA->BlobSize, 0) : 0, SB = NB ? std::max(NB->BlobSize, 0) : 0;
  return SA == SB && (SA == 0 || std::memcmp(NA->BlobBuffer, NB->BlobBuffer, SA) == 0);
}

// ---------------------------------------------------------------------------------------------
// Whole arrays and slices

TDA_BlobNode* TDA_ColumnArray::GetLoadedBlobNode() {
  if (IsNull()) return nullptr;
  const ISC_QUAD Id = GetArrayID();
  TDA_BlobNode* Own = BlobNode();
  const bool ZeroId = Id.gds_quad_high == 0 && Id.gds_quad_low == 0;
  if (!TDA_Column::GetIsModified() && !ZeroId && !Own->BlobChanged && Own->BlobSize < 0 && FRow)
    if (TDA_BlobNode** Head = FRow->GetPBlobHead())
      return FindBlobNodeInList(*Head, Id, FFieldNo, false);
  return Own;
}

void TDA_ColumnArray::SliceDesc(const std::vector<Integer>& Bounds, ISC_ARRAY_DESC& D1,
                                ISC_ARRAY_DESC_V2& D2) {
  EnsureDesc();
  if (UseV2())
    D2 = SysGetSliceDescription_V2(FArrayDesc_V2, Bounds);
  else
    D1 = SysGetSliceDescription_V1(FArrayDesc_V1, Bounds);
}

Integer TDA_ColumnArray::SliceBytes(const ISC_ARRAY_DESC& D1, const ISC_ARRAY_DESC_V2& D2) {
  return UseV2() ? GetArrayBufferLength_V2(D2, TextBytesPerChar())
                 : GetArrayBufferLength_V1(D1, TextBytesPerChar());
}

RawByteString TDA_ColumnArray::WholeImage() {
  EnsureDesc();
  const Integer Len = SliceBytes(FArrayDesc_V1, FArrayDesc_V2);
  // The elements of a NULL array are empty: blanks for fixed-length text (zero bytes there
  // are characters, and in a multi-byte set more of them than the element holds, so the server
  // refused the image a slice was written into), zeros for every other type.
  RawByteString R(static_cast<std::size_t>(std::max(Len, 0)),
                  IsNull() ? static_cast<char>(FPadChar) : '\0');
  if (IsNull()) return R;
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
  if (Len > 0) S->Read(R.data(), Len);
  return R;
}

std::vector<Integer> TDA_ColumnArray::SliceOffsets(const ISC_ARRAY_DESC* Desc1,
                                                   const ISC_ARRAY_DESC_V2* Desc2) {
  const Integer ElemLen = ElementByteLen();
  // The slice's own shape, walked like an odometer with the last dimension fastest.
  const Integer Dims = UseV2() ? Desc2->array_desc_dimensions : Desc1->array_desc_dimensions;
  TDA_DimTable Lower{}, Upper{}, Cur{};
  for (Integer i = 0; i < Dims && i < 16; ++i) {
    const ISC_ARRAY_BOUND& B = UseV2() ? Desc2->array_desc_bounds[i] : Desc1->array_desc_bounds[i];
    Lower[static_cast<std::size_t>(i)] = B.array_bound_lower;
    Upper[static_cast<std::size_t>(i)] = B.array_bound_upper;
    if (B.array_bound_upper < B.array_bound_lower)
      throw EDA_Error(Sender(), SDA_InvalidSliceReferences);
  }
  Cur = Lower;
  std::vector<Integer> R;
  if (Dims < 1 || Dims > 16) throw EDA_Error(Sender(), SDA_InvalidSliceReferences);
  do {
    const Integer No =
        UseV2() ? SysGetElementNo_V2(FArrayDesc_V2, Cur) : SysGetElementNo_V1(FArrayDesc_V1, Cur);
    if (No < 1) throw EDA_Error(Sender(), SDA_InvalidSliceReferences);
    R.push_back((No - 1) * ElemLen);
  } while (IncrementCurEle(Dims, Dims, Upper, Lower, Cur));
  return R;
}

namespace {
Integer ElementCount(const ISC_ARRAY_BOUND* Bounds, Integer Dims) {
  Integer N = 1;
  for (Integer i = 0; i < Dims && i < 16; ++i)
    N *= std::max<Integer>(Bounds[i].array_bound_upper - Bounds[i].array_bound_lower + 1, 0);
  return N;
}
}  // namespace

void TDA_ColumnArray::GetSlice(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                               Integer& BufferSize, void* Buffer) {
  if (IsNull()) throw EDA_ColumnError(Sender(), SDA_ArrayIsNull);
  EnsureDesc();
  if (UseV2() ? !Desc2 : !Desc1) throw Exception(SDA_InvalidSQLDAVersionCol);
  const bool V2 = UseV2();
  const Integer Wanted = V2 ? ElementCount(Desc2->array_desc_bounds, Desc2->array_desc_dimensions)
                            : ElementCount(Desc1->array_desc_bounds, Desc1->array_desc_dimensions);
  const Integer Own =
      V2 ? ElementCount(FArrayDesc_V2.array_desc_bounds, FArrayDesc_V2.array_desc_dimensions)
         : ElementCount(FArrayDesc_V1.array_desc_bounds, FArrayDesc_V1.array_desc_dimensions);
  if (Wanted == Own) {
    // The whole array: read once into the column's node, later slices come from there.
    std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmRead));
    BufferSize = static_cast<Integer>(S->Read(Buffer, BufferSize));
    return;
  }
  if (!GetIsLoaded()) {
    IDA_RowStatement* St = Statement();
    if (!St) throw EDA_Error(Sender(), SDA_InvalidSliceReferences);
    const ISC_ARRAY_DESC C1 = V2 ? ISC_ARRAY_DESC{} : ClientDesc(*Desc1);
    const ISC_ARRAY_DESC_V2 C2 = V2 ? ClientDesc(*Desc2) : ISC_ARRAY_DESC_V2{};
    St->GetArraySlice(this, GetArrayID(), V2 ? nullptr : &C1, V2 ? &C2 : nullptr, Buffer,
                      BufferSize);
    return;
  }
  const std::vector<Integer> Offsets = SliceOffsets(Desc1, Desc2);
  const Integer ElemLen = ElementByteLen();
  const Integer Need = static_cast<Integer>(Offsets.size()) * ElemLen;
  if (BufferSize < Need) throw EDA_Error(Sender(), SDA_SliceBufferTooSmall);
  const RawByteString Whole = WholeImage();
  Byte* Out = static_cast<Byte*>(Buffer);
  for (const Integer Off : Offsets) {
    if (Off + ElemLen <= static_cast<Integer>(Whole.size()))
      std::memcpy(Out, Whole.data() + Off, static_cast<std::size_t>(ElemLen));
    else
      std::memset(Out, 0, static_cast<std::size_t>(ElemLen));
    Out += ElemLen;
  }
  BufferSize = Need;
}

void TDA_ColumnArray::PutSlice(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                               Integer BufferSize, const void* Buffer) {
  EnsureDesc();
  if (UseV2() ? !Desc2 : !Desc1) throw Exception(SDA_InvalidSQLDAVersionCol);
  // The slice goes into the whole image, which is posted with the row. Sent to the server on
  // its own it would not do: the engine refuses a slice into a stored array ("invalid BLOB
  // ID"), and the new array it makes for a NULL one cannot be read back before the row is
  // written.
  PutSliceIntoImage(Desc1, Desc2, BufferSize, Buffer);
}

void TDA_ColumnArray::PutSliceIntoImage(const ISC_ARRAY_DESC* Desc1,
                                        const ISC_ARRAY_DESC_V2* Desc2, Integer BufferSize,
                                        const void* Buffer) {
  const std::vector<Integer> Offsets = SliceOffsets(Desc1, Desc2);
  const Integer ElemLen = ElementByteLen();
  if (BufferSize < static_cast<Integer>(Offsets.size()) * ElemLen)
    throw EDA_Error(Sender(), SDA_SliceBufferTooSmall);
  RawByteString Whole = WholeImage();
  const Byte* In = static_cast<const Byte*>(Buffer);
  for (const Integer Off : Offsets) {
    if (Off + ElemLen <= static_cast<Integer>(Whole.size()))
      std::memcpy(Whole.data() + Off, In, static_cast<std::size_t>(ElemLen));
    In += ElemLen;
  }
  std::unique_ptr<TDA_BlobStream> S(TDA_BlobStream::CreateForColumn(this, bsmWrite));
  S->Write(Whole.data(), 0);  // not NULL even when the array has no bytes
  if (!Whole.empty()) S->WriteBuffer(Whole.data(), static_cast<Int64>(Whole.size()));
  S->Flush();
}

void TDA_ColumnArray::GetArray(void* Buffer, Integer& Size) {
  EnsureDesc();
  GetSlice(&FArrayDesc_V1, &FArrayDesc_V2, Size, Buffer);
}

void TDA_ColumnArray::PutArray(const void* Buffer, Integer Size) {
  EnsureDesc();
  PutSlice(&FArrayDesc_V1, &FArrayDesc_V2, Size, Buffer);
}

namespace {
TDA_SliceReader MemoryReader(const RawByteString& Bytes, std::size_t& Pos) {
  return [&Bytes, &Pos](void* Buf, Integer Count) {
    const std::size_t n =
        std::min(static_cast<std::size_t>(Count), Bytes.size() - std::min(Pos, Bytes.size()));
    if (n) std::memcpy(Buf, Bytes.data() + Pos, n);
    if (n < static_cast<std::size_t>(Count))
      std::memset(static_cast<Byte*>(Buf) + n, 0, static_cast<std::size_t>(Count) - n);
    Pos += static_cast<std::size_t>(Count);
  };
}
TDA_SliceWriter MemoryWriter(RawByteString& Bytes) {
  return [&Bytes](const void* Buf, Integer Count) {
    Bytes.append(static_cast<const char*>(Buf), static_cast<std::size_t>(Count));
  };
}
}  // namespace

String TDA_ColumnArray::GetStrSlice(const std::vector<Integer>& Bounds) {
  if (IsNull()) return String();
  ISC_ARRAY_DESC D1{};
  ISC_ARRAY_DESC_V2 D2{};
  SliceDesc(Bounds, D1, D2);
  Integer Len = SliceBytes(D1, D2);
  RawByteString Buf(static_cast<std::size_t>(std::max(Len, 0)), '\0');
  GetSlice(&D1, &D2, Len, Buf.data());
  std::size_t Pos = 0;
  return UseV2() ? SysGetSliceArrayStr_V2(D2, MemoryReader(Buf, Pos), ElementCharID(), FPadChar)
                 : SysGetSliceArrayStr_V1(D1, MemoryReader(Buf, Pos), ElementCharID(), FPadChar);
}

Variant TDA_ColumnArray::GetVarSlice(const std::vector<Integer>& Bounds) {
  if (IsNull()) return Variant();
  ISC_ARRAY_DESC D1{};
  ISC_ARRAY_DESC_V2 D2{};
  SliceDesc(Bounds, D1, D2);
  Integer Len = SliceBytes(D1, D2);
  RawByteString Buf(static_cast<std::size_t>(std::max(Len, 0)), '\0');
  GetSlice(&D1, &D2, Len, Buf.data());
  std::size_t Pos = 0;
  return UseV2() ? SysGetSliceArrayVar_V2(D2, MemoryReader(Buf, Pos), ElementCharID(), FPadChar)
                 : SysGetSliceArrayVar_V1(D1, MemoryReader(Buf, Pos), ElementCharID(), FPadChar);
}

void TDA_ColumnArray::PutStrSlice(const std::vector<Integer>& Bounds, const String& Text) {
  ISC_ARRAY_DESC D1{};
  ISC_ARRAY_DESC_V2 D2{};
  SliceDesc(Bounds, D1, D2);
  RawByteString Buf;
  if (UseV2())
    SysPutSliceArrayStr_V2(D2, MemoryWriter(Buf), Text, ElementCharID(), FPadChar);
  else
    SysPutSliceArrayStr_V1(D1, MemoryWriter(Buf), Text, ElementCharID(), FPadChar);
  PutSlice(&D1, &D2, static_cast<Integer>(Buf.size()), Buf.data());
}

void TDA_ColumnArray::PutVarSlice(const Variant& Value) {
  if (!VarIsArray(Value)) throw EDA_Error(Sender(), SDA_VariantMustBeArray);
  EnsureDesc();
  const Integer Dims =
      UseV2() ? FArrayDesc_V2.array_desc_dimensions : FArrayDesc_V1.array_desc_dimensions;
  if (VarArrayDimCount(Value) != Dims) throw EDA_Error(Sender(), SDA_InvalidDimensions);
  // The slice takes the variant's bounds; the column's own descriptor keeps the declared ones.
  std::vector<Integer> Bounds;
  for (Integer d = 1; d <= Dims; ++d) {
    const ISC_ARRAY_BOUND& B =
        UseV2() ? FArrayDesc_V2.array_desc_bounds[d - 1] : FArrayDesc_V1.array_desc_bounds[d - 1];
    const Integer Lo = VarArrayLowBound(Value, d), Hi = VarArrayHighBound(Value, d);
    if (Lo < B.array_bound_lower) throw EDA_Error(Sender(), SDA_LowerDimOutOfBounds);
    if (Hi > B.array_bound_upper) throw EDA_Error(Sender(), SDA_UpperDimOutOfBounds);
    Bounds.push_back(Lo);
    Bounds.push_back(Hi);
  }
  ISC_ARRAY_DESC D1{};
  ISC_ARRAY_DESC_V2 D2{};
  SliceDesc(Bounds, D1, D2);
  RawByteString Buf;
  if (UseV2())
    SysPutSliceArrayVar_V2(D2, MemoryWriter(Buf), Value, ElementCharID(), FPadChar);
  else
    SysPutSliceArrayVar_V1(D1, MemoryWriter(Buf), Value, ElementCharID(), FPadChar);
  PutSlice(&D1, &D2, static_cast<Integer>(Buf.size()), Buf.data());
}
