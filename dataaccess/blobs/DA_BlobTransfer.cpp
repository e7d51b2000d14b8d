/*
 * Moves whole BLOB and ARRAY column values between the server and a TDA_BlobNode, and compares two
 * blob values. The public Get/Put entry points go through Dispatch, which picks the blob path
 * (segment reads or writes with progress callbacks) or the array path (slice calls) from the
 * column's sqltype. GetBlobInfo sizes a read before SysGetBlobData grows the node's buffer and
 * pulls segments into it. Array slices whose text elements carry a character set get a slice
 * description built here by SliceSDL instead of going through the client's array calls. BlobsEqual
 * reuses the same info, segment and load steps to compare two sides that may each be memory or
 * database.
 */
#include "DA_BlobTransfer.h"

#include <algorithm>
#include <cstring>

#include "DA_Utils.h"
#include "Guards.h"

namespace {

// Clearing bit 0 of sqltype lets both the nullable and the non-null form of the type match.
bool IsBlobType(ISC_SHORT T) { return (T & ~1) == SQL_BLOB; }
bool IsArrayType(ISC_SHORT T) { return (T & ~1) == SQL_ARRAY; }

// Reallocates the node's buffer from its recorded length to Size and records the new length, so
// BlobBufLen always matches the buffer; BlobsEqual passes 0 to drop the buffers it loaded.
void Grow(TDA_BlobNode* N, Integer Size) {
  void* P = N->BlobBuffer;
  DA_ReallocMem(P, N->BlobBufLen, Size);
  N->BlobBuffer = static_cast<Byte*>(P);
  N->BlobBufLen = Size;
}

// The declared segment length of the column; Fallback when the lookup fails. A version-2
// variable asks through the version-2 call (its names may be longer than version 1 holds); a
// client without that call gives the fallback.
Integer DeclaredSegmentSize(TDA_SessionBase* S, isc_db_handle* pdb, isc_tr_handle* ptr,
                            TDA_VarRef V, Integer Fallback, bool Report, TObject* Sender) {
  TDA_StatusVector St{};
  RawByteString Rel = V.RelName(), Col = V.SQLName();
  const auto* RelP = reinterpret_cast<const ISC_UCHAR*>(Rel.c_str());
  const auto* ColP = reinterpret_cast<const ISC_UCHAR*>(Col.c_str());
  unsigned char Global[METADATALENGTH_V2] = {};
  ISC_STATUS Code;
  Integer Size;
  if (V.V2) {
    // A client library without the version-2 lookup gives the fallback without calling anything or
    // reporting.
    if (!S->DA_ClientLib() || !S->DA_ClientLib()->isc_blob_lookup_desc2) return Fallback;
    ISC_BLOB_DESC_V2 Desc{};
    Desc.blob_desc_version = BLB_DESC_VERSION2;
    Code = S->isc_blob_lookup_desc2(St.data(), pdb, ptr, RelP, ColP, &Desc, Global);
    Size = Desc.blob_desc_segment_size;
  } else {
    ISC_BLOB_DESC Desc{};
    Code = S->isc_blob_lookup_desc(St.data(), pdb, ptr, RelP, ColP, &Desc, Global);
    Size = Desc.blob_desc_segment_size;
  }
  // Only when Report is set does a failed lookup reach HandleException: SysGetBlobData reports,
  // BlobsEqual does not, and both then go on with the fallback.
  if (Code != 0) {
    if (Report) S->HandleException(Sender, Code, St, false);
    return Fallback;
  }
  return Size;
}

// Sub-type 2 (BLR) read as text.
constexpr char BlrAsTextBPB[] = {
    isc_bpb_version1, isc_bpb_target_type, 1, 1, isc_bpb_source_type, 1, 2};

// Binds the column to its event so the blob code can call a plain TDA_BlobProgress. It captures
// the event by reference, so the result must not outlive the call it is built for, as in Dispatch.
// An unassigned event gives an empty callback.
template <class Ev, class Var>
TDA_BlobProgress Progress(const Ev& E, Var* V) {
  if (!E) return nullptr;
  return [&E, V](TDA_BlobCallbackStatus St, Integer& Seg, Integer Count) { E(V, St, Seg, Count); };
}

}  // namespace

// Parses the info reply as a run of items, each an item byte, a two-byte length read by
// isc_vax_integer and that many value bytes. For example, a four-byte total length advances Pos by
// 7. Parsing stops at isc_info_end, at a length that would pass the buffer, or at any item it did
// not ask for.
void GetBlobInfo(TDA_SessionBase* S, Integer& MaxSegmentSize, Integer& TotalSize,
                 Integer& NumSegments, Integer& BlobType, isc_blob_handle* PBlob_Handle,
                 TDA_VarRef AVAR) {
  MaxSegmentSize = TotalSize = NumSegments = BlobType = 0;
  const char Items[] = {isc_info_blob_max_segment, isc_info_blob_total_length,
                        isc_info_blob_num_segments, isc_info_blob_type, isc_info_end};
  char Answer[32] = {};
  TDA_StatusVector St{};
  const ISC_STATUS Code =
      S->isc_blob_info(St.data(), PBlob_Handle, sizeof Items, Items, sizeof Answer, Answer);
  if (Code != 0) S->HandleException(S, Code, St, true);
  Integer Pos = 0;
  while (Pos + 3 <= static_cast<Integer>(sizeof Answer)) {
    const char Item = Answer[Pos];
    if (Item == isc_info_end) break;
    const Integer Len = S->isc_vax_integer(Answer + Pos + 1, 2);
    if (Len < 0 || Pos + 3 + Len > static_cast<Integer>(sizeof Answer)) break;
    const Integer Value = S->isc_vax_integer(Answer + Pos + 3, static_cast<short>(Len));
    switch (Item) {
      case isc_info_blob_num_segments: NumSegments = Value; break;
      case isc_info_blob_max_segment: MaxSegmentSize = Value; break;
      case isc_info_blob_total_length: TotalSize = Value; break;
      case isc_info_blob_type: BlobType = Value; break;
      default: Pos = static_cast<Integer>(sizeof Answer); continue;
    }
    Pos += 3 + Len;
  }
  // SysGetBlobData appends a two-byte line end after each BLR segment, so room is added for it.
  // For example, 3 segments of 100 bytes in all, longest 40, become a total of 106 and a maximum
  // of 42.
  if (AVAR.sqlsubtype() == 2 && TotalSize > 0) {
    TotalSize += 2 * NumSegments;
    MaxSegmentSize += 2;
  }
}

// Opens the blob with the BLR-as-text filter for sub-type 2 and reads it whole into the node. The
// node's BlobSize is the info total, and the buffer ends exactly that long when the total is
// positive. Code is left as the last segment read's status, which the caller checks.
void SysGetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                    TDA_VarRef AVAR, TDA_BlobNode* BlobNode, const TDA_BlobProgress& AEv,
                    ISC_STATUS& Code, TDA_StatusVector& Status) {
  const bool Blr = AVAR.sqlsubtype() == 2;
  isc_blob_handle H = 0;
  TDA_StatusVector St{};
  ISC_STATUS Rc = S->isc_open_blob2(
      St.data(), pdbHndl, ptrHndl, &H, &BlobNode->BlobID, Blr ? sizeof BlrAsTextBPB : 0,
      Blr ? reinterpret_cast<const ISC_UCHAR*>(BlrAsTextBPB) : nullptr);
  if (Rc != 0) S->HandleException(S, Rc, St, true);
  bool Closed = false;
  auto Close = [&] {
    if (Closed) return;
    Closed = true;
    TDA_StatusVector Cs{};
    const ISC_STATUS C = S->isc_close_blob(Cs.data(), &H);
    if (C != 0) S->HandleException(S, C, Cs, true);
  };
  // Covers exits by exception, closing quietly. On the normal path Close has already set Closed,
  // so the blob is never closed twice.
  auto CloseOnThrow = OnScopeExit([&] {
    if (!Closed) {
      Closed = true;
      TDA_StatusVector Cs{};
      S->isc_close_blob(Cs.data(), &H);
    }
  });
  Integer MaxSeg = 0, Total = 0, NumSeg = 0, Type = 0;
  GetBlobInfo(S, MaxSeg, Total, NumSeg, Type, &H, AVAR);
  BlobNode->BlobSize = Total;
  Code = 0;
  // An empty blob leaves the buffer as it was and fires no progress events.
  if (Total > 0) {
    if (AEv) {
      // The handler may only shrink the read size; 0 or less asks for the column's declared
      // segment size, with 4000 when the lookup fails. A larger answer is ignored because the
      // buffer's spare room is one MaxSeg.
      Integer Seg = MaxSeg;
      AEv(bcsInitGet, Seg, Total);
      if (Seg <= 0) Seg = DeclaredSegmentSize(S, pdbHndl, ptrHndl, AVAR, 4000, true, S);
      if (Seg >= 1 && Seg < MaxSeg) MaxSeg = Seg;
    }
    // isc_get_segment takes an unsigned short length, so the read size is kept within 1..65535.
    MaxSeg = std::min<Integer>(MaxSeg, 65535);
    if (MaxSeg < 1) MaxSeg = 1;
    Integer Written = 0;
    // The final event also fires when a refresh handler raises, reporting the bytes read so far.
    auto Final = OnScopeExit([&] {
      if (AEv) {
        Integer Seg = MaxSeg;
        AEv(bcsFinalGet, Seg, Written);
      }
    });
    // Reads at most MaxSeg bytes at the write position. A BLR line end is added after a complete
    // segment (code 0) or after a last non-empty piece at end of stream, and only while it fits
    // the buffer.
    auto ReadOne = [&] {
      unsigned short Got = 0;
      Code = S->isc_get_segment(Status.data(), &H, &Got, static_cast<unsigned short>(MaxSeg),
                                reinterpret_cast<ISC_SCHAR*>(BlobNode->BlobBuffer + Written));
      Written += Got;
      if (Blr && (Code == 0 || (Code == DA_isc_segstr_eof && Got != 0)) &&
          Written + 2 <= BlobNode->BlobBufLen) {
        BlobNode->BlobBuffer[Written++] = 13;
        BlobNode->BlobBuffer[Written++] = 10;
      }
      if (AEv) {
        Integer Seg = MaxSeg;
        AEv(bcsRefreshGet, Seg, Written);
      }
    };
    // When one segment covers the whole value, a single read into a buffer of exactly Total is
    // enough.
    if (MaxSeg == Total) {
      if (BlobNode->BlobBufLen < Total) Grow(BlobNode, Total);
      ReadOne();
    } else {
      // Reading starts at or below Total and adds at most MaxSeg bytes, so Total + MaxSeg of room
      // holds every read.
      if (BlobNode->BlobBufLen < Total + MaxSeg) Grow(BlobNode, Total + MaxSeg);
      // Every read starts at or below Total, so the room of one more segment is never passed.
      while ((Code == 0 || Code == DA_isc_segment) && Written <= Total) ReadOne();
    }
    // Drops the spare segment room and any larger buffer the node already had.
    if (BlobNode->BlobBufLen > Total) Grow(BlobNode, Total);
  }
  // The normal close raises a failing close through HandleException.
  Close();
}

// Creates a new blob, whose ID goes into the node, and writes the node's bytes in segments. A
// create failure comes back in Code without raising, and nothing is opened.
void SysPutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                    TDA_VarRef AVAR, TDA_BlobNode* BlobNode, const TDA_BlobProgress& AEv,
                    ISC_STATUS& Code, TDA_StatusVector& Status) {
  (void)AVAR;
  isc_blob_handle H = 0;
  Code = S->isc_create_blob2(Status.data(), pdbHndl, ptrHndl, &H, &BlobNode->BlobID, 0, nullptr);
  if (Code != 0) return;
  // A progress handler that raises (a cancel) leaves the write: the created blob is closed on
  // that way out too, and the handler's error is the one that goes on.
  auto CloseOnThrow = OnScopeFailure([&] {
    TDA_StatusVector Cs{};
    S->isc_close_blob(Cs.data(), &H);
  });
  ISC_STATUS WriteCode = 0;
  {
    // The first piece is the whole size capped at 65535; an empty node creates and closes an empty
    // blob with no events.
    Integer Seg = std::min<Integer>(BlobNode->BlobSize, 65535);
    const Integer Size = BlobNode->BlobSize;
    if (Seg > 0) {
      Integer Done = 0;
      if (AEv) AEv(bcsInitPut, Seg, Size);
      auto Final = OnScopeExit([&] {
        if (AEv) AEv(bcsFinalPut, Seg, Size);
      });
      // Seg is clamped again on every pass because a refresh handler can change it. For example,
      // 100000 bytes at 65535 go out as 65535 then 34465.
      while (WriteCode == 0 && Done < Size) {
        if (Seg < 1) Seg = 1;
        if (Seg > 65535) Seg = 65535;
        const Integer Part = std::min(Seg, Size - Done);
        WriteCode = S->isc_put_segment(Status.data(), &H, static_cast<unsigned short>(Part),
                                       reinterpret_cast<ISC_SCHAR*>(BlobNode->BlobBuffer + Done));
        if (WriteCode != 0) break;
        Done += Part;
        if (AEv) AEv(bcsRefreshPut, Seg, Done);
      }
    }
  }
  TDA_StatusVector Cs{};
  // After a write failure, the close reports into a scratch vector so Status keeps the write's
  // error; otherwise Status gets the close's status.
  const ISC_STATUS CloseCode = S->isc_close_blob(WriteCode != 0 ? Cs.data() : Status.data(), &H);
  Code = WriteCode != 0 ? WriteCode : CloseCode;
}

// Sizes the buffer from the array descriptor; the buffer only grows, never shrinks. BlobSize
// becomes the bytes the slice call returned, never more than the computed length, and stays at
// that length on failure.
void SysGetArrayData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                     TDA_VarRef AVAR, ISC_ARRAY_DESC* Desc1, ISC_ARRAY_DESC_V2* Desc2,
                     Integer BytesPerChar, TDA_BlobNode* BlobNode, ISC_STATUS& Code,
                     TDA_StatusVector& Status) {
  (void)AVAR;
  const Integer Len = Desc2 ? GetArrayBufferLength_V2(*Desc2, BytesPerChar)
                            : GetArrayBufferLength_V1(*Desc1, BytesPerChar);
  BlobNode->BlobSize = Len;
  if (BlobNode->BlobBufLen < Len) Grow(BlobNode, Len);
  ISC_LONG Size = Len;
  Code = ArrayGetSlice(S, pdbHndl, ptrHndl, &BlobNode->BlobID, Desc1, Desc2, BlobNode->BlobBuffer,
                       &Size, Status);
  if (Code == 0) BlobNode->BlobSize = std::min<Integer>(Size, Len);
}

void SysPutArrayData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                     TDA_VarRef AVAR, ISC_ARRAY_DESC* Desc1, ISC_ARRAY_DESC_V2* Desc2,
                     TDA_BlobNode* BlobNode, ISC_STATUS& Code, TDA_StatusVector& Status) {
  // An empty node writes no slice. It zeroes the column's data, sets the indicator to -1 so the
  // column reads as null, and leaves the array ID untouched.
  if (BlobNode->BlobSize <= 0) {
    if (AVAR.sqldata()) std::memset(AVAR.sqldata(), 0, static_cast<std::size_t>(AVAR.sqllen()));
    if (AVAR.sqlind()) *AVAR.sqlind() = -1;
    Code = 0;
    return;
  }
  ISC_LONG Size = BlobNode->BlobSize;
  Code = ArrayPutSlice(S, pdbHndl, ptrHndl, &BlobNode->BlobID, Desc1, Desc2, BlobNode->BlobBuffer,
                       &Size, Status);
}

namespace {

// Appends V as two bytes, low byte first.
void SdlWord(RawByteString& Sdl, Integer V) {
  Sdl += static_cast<char>(V & 0xFF);
  Sdl += static_cast<char>((V >> 8) & 0xFF);
}

// A number in the smallest form that holds it.
void SdlLiteral(RawByteString& Sdl, Integer V) {
  // For example, 100 takes the tiny form (one byte), 1000 the short form (two bytes), and 100000
  // the long form (four bytes, low word first).
  if (V >= -128 && V <= 127) {
    Sdl += static_cast<char>(isc_sdl_tiny_integer);
    Sdl += static_cast<char>(V);
  } else if (V >= -32768 && V <= 32767) {
    Sdl += static_cast<char>(isc_sdl_short_integer);
    SdlWord(Sdl, V);
  } else {
    Sdl += static_cast<char>(isc_sdl_long_integer);
    SdlWord(Sdl, V);
    SdlWord(Sdl, V >> 16);
  }
}

// A name of the descriptor: up to its first zero byte, trailing blanks dropped.
template <std::size_t N>
void SdlName(RawByteString& Sdl, Byte Verb, const char (&Name)[N]) {
  // strnlen keeps the scan inside the array when a name fills it with no zero byte.
  std::size_t n = strnlen(Name, N);
  while (n > 0 && Name[n - 1] == ' ') --n;
  Sdl += static_cast<char>(Verb);
  Sdl += static_cast<char>(n);
  Sdl.append(Name, n);
}

// Builds the slice description in order: the version, a structure of one element, the element's
// type and parameters, the relation and column names, one loop per dimension, and the element
// indexed by the loop variables.
template <class D>
RawByteString SliceSDL(const D& Desc) {
  RawByteString Sdl;
  Sdl += static_cast<char>(isc_sdl_version1);
  Sdl += static_cast<char>(isc_sdl_struct);
  Sdl += static_cast<char>(1);
  const Byte T = Desc.array_desc_dtype;
  Sdl += static_cast<char>(T);
  switch (T) {
    case blr_short:
    case blr_long:
    case blr_int64:
    // Numeric element types carry one scale byte.
    case blr_quad: Sdl += static_cast<char>(Desc.array_desc_scale); break;
    case blr_text:
    case blr_cstring:
    case blr_varying: SdlWord(Sdl, Desc.array_desc_length); break;
    case blr_text2:
    case blr_cstring2:
    case blr_varying2:
      // The character set sits in the scale field. Casting it to Byte first keeps a set number
      // above 127 from being sign-extended into the high byte.
      SdlWord(Sdl, static_cast<Byte>(Desc.array_desc_scale));
      SdlWord(Sdl, Desc.array_desc_length);
      break;
    default: break;
  }
  SdlName(Sdl, isc_sdl_relation, Desc.array_desc_relation_name);
  SdlName(Sdl, isc_sdl_field, Desc.array_desc_field_name);
  // The descriptor holds at most 16 bounds, so the loop count is kept within 0..16.
  const Integer Dims = std::clamp<Integer>(Desc.array_desc_dimensions, 0, 16);
  for (Integer I = 0; I < Dims; ++I) {
    const ISC_ARRAY_BOUND& B = Desc.array_desc_bounds[I];
    // The do1 form implies a lower bound of 1 and carries only the upper bound; do2 carries both.
    if (B.array_bound_lower == 1) {
      Sdl += static_cast<char>(isc_sdl_do1);
      Sdl += static_cast<char>(I);
    } else {
      Sdl += static_cast<char>(isc_sdl_do2);
      Sdl += static_cast<char>(I);
      SdlLiteral(Sdl, B.array_bound_lower);
    }
    SdlLiteral(Sdl, B.array_bound_upper);
  }
  Sdl += static_cast<char>(isc_sdl_element);
  Sdl += static_cast<char>(1);
  Sdl += static_cast<char>(isc_sdl_scalar);
  Sdl += static_cast<char>(0);
  Sdl += static_cast<char>(Dims);
  for (Integer I = 0; I < Dims; ++I) {
    Sdl += static_cast<char>(isc_sdl_variable);
    Sdl += static_cast<char>(I);
  }
  Sdl += static_cast<char>(isc_sdl_eoc);
  return Sdl;
}

}  // namespace

bool ArrayElementNamesCharSet(Byte ElementType) {
  return ElementType == blr_text2 || ElementType == blr_varying2 || ElementType == blr_cstring2;
}

RawByteString SysGetSliceSDL_V1(const ISC_ARRAY_DESC& Desc) { return SliceSDL(Desc); }
RawByteString SysGetSliceSDL_V2(const ISC_ARRAY_DESC_V2& Desc) { return SliceSDL(Desc); }

// The client's array calls cannot name the character set of a text element (given a text type
// with a set, they describe the slice wrongly and the server refuses it), so such a slice is
// described here and goes through the plain slice calls; every other slice takes the array calls.
ISC_STATUS ArrayGetSlice(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                         ISC_QUAD* ArrayID, const ISC_ARRAY_DESC* Desc1,
                         const ISC_ARRAY_DESC_V2* Desc2, void* Buffer, ISC_LONG* Size,
                         TDA_StatusVector& Status) {
  const Byte T = Desc2 ? Desc2->array_desc_dtype : Desc1->array_desc_dtype;
  if (ArrayElementNamesCharSet(T)) {
    const RawByteString Sdl = Desc2 ? SliceSDL(*Desc2) : SliceSDL(*Desc1);
    ISC_LONG Got = 0;
    // Passes no parameter block. *Size is the buffer's room, and Size takes the count returned
    // only on success.
    const ISC_STATUS Code =
        S->isc_get_slice(Status.data(), pdbHndl, ptrHndl, ArrayID, static_cast<short>(Sdl.size()),
                         Sdl.data(), 0, nullptr, *Size, Buffer, &Got);
    if (Code == 0) *Size = Got;
    return Code;
  }
  return Desc2 ? S->isc_array_get_slice2(Status.data(), pdbHndl, ptrHndl, ArrayID, Desc2, Buffer,
                                         Size)
               : S->isc_array_get_slice(Status.data(), pdbHndl, ptrHndl, ArrayID, Desc1, Buffer,
                                        Size);
}

ISC_STATUS ArrayPutSlice(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                         ISC_QUAD* ArrayID, const ISC_ARRAY_DESC* Desc1,
                         const ISC_ARRAY_DESC_V2* Desc2, void* Buffer, ISC_LONG* Size,
                         TDA_StatusVector& Status) {
  const Byte T = Desc2 ? Desc2->array_desc_dtype : Desc1->array_desc_dtype;
  if (ArrayElementNamesCharSet(T)) {
    const RawByteString Sdl = Desc2 ? SliceSDL(*Desc2) : SliceSDL(*Desc1);
    // *Size is the number of bytes to write; it is not updated.
    return S->isc_put_slice(Status.data(), pdbHndl, ptrHndl, ArrayID,
                            static_cast<short>(Sdl.size()), Sdl.data(), 0, nullptr, *Size, Buffer);
  }
  return Desc2 ? S->isc_array_put_slice2(Status.data(), pdbHndl, ptrHndl, ArrayID, Desc2, Buffer,
                                         Size)
               : S->isc_array_put_slice(Status.data(), pdbHndl, ptrHndl, ArrayID, Desc1, Buffer,
                                        Size);
}

namespace {

// Code and Status are reset first, so a column that is neither BLOB nor ARRAY reports success. The
// variable and descriptor are stored in whichever version slot their types name.
template <class Var, class Desc, class Ev>
void Dispatch(bool Put, TDA_SessionBase* S, isc_db_handle* pdb, isc_tr_handle* ptr, Var* AVAR,
              Desc* ArrayDesc, TDA_BlobNode* Node, Integer Bpc, const Ev& AEv, ISC_STATUS& Code,
              TDA_StatusVector& Status) {
  Code = 0;
  Status.fill(0);
  TDA_VarRef V;
  if constexpr (std::is_same_v<Var, XSQLVAR_V1>)
    V.V1 = AVAR;
  else
    V.V2 = AVAR;
  ISC_ARRAY_DESC* D1 = nullptr;
  ISC_ARRAY_DESC_V2* D2 = nullptr;
  if constexpr (std::is_same_v<Desc, ISC_ARRAY_DESC>)
    D1 = ArrayDesc;
  else
    D2 = ArrayDesc;
  if (IsBlobType(AVAR->sqltype)) {
    if (Put)
      SysPutBlobData(S, pdb, ptr, V, Node, Progress(AEv, AVAR), Code, Status);
    else
      SysGetBlobData(S, pdb, ptr, V, Node, Progress(AEv, AVAR), Code, Status);
  } else if (IsArrayType(AVAR->sqltype)) {
    if (Put)
      SysPutArrayData(S, pdb, ptr, V, D1, D2, Node, Code, Status);
    else
      SysGetArrayData(S, pdb, ptr, V, D1, D2, Bpc, Node, Code, Status);
  }
}

}  // namespace

// Each of the four entry points differs only in direction and descriptor version; all four go
// through Dispatch.
void GetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V1* AVAR, ISC_ARRAY_DESC* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status) {
  Dispatch(false, S, pdbHndl, ptrHndl, AVAR, ArrayDesc, BlobNode, BytesPerChar, AEv, Code, Status);
}
void GetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V2* AVAR, ISC_ARRAY_DESC_V2* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent2& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status) {
  Dispatch(false, S, pdbHndl, ptrHndl, AVAR, ArrayDesc, BlobNode, BytesPerChar, AEv, Code, Status);
}
void PutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V1* AVAR, ISC_ARRAY_DESC* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status) {
  Dispatch(true, S, pdbHndl, ptrHndl, AVAR, ArrayDesc, BlobNode, BytesPerChar, AEv, Code, Status);
}
void PutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V2* AVAR, ISC_ARRAY_DESC_V2* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent2& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status) {
  Dispatch(true, S, pdbHndl, ptrHndl, AVAR, ArrayDesc, BlobNode, BytesPerChar, AEv, Code, Status);
}

// Two sides are compared in step without holding a database side in memory. A side with a node, or
// with a BLR blob loaded here, is one run of bytes. A database side refills Buf one segment at a
// time, and Run and Avail track the bytes of the current segment not yet compared.
bool BlobsEqual(TDA_SessionBase* S, isc_db_handle* pdbHndl1, isc_db_handle* pdbHndl2,
                isc_tr_handle* ptrHndl1, isc_tr_handle* ptrHndl2, TDA_VarRef AVAR1,
                TDA_VarRef AVAR2, const ISC_QUAD& BlobID1, const ISC_QUAD& BlobID2,
                TDA_BlobNode* BlobNode1, TDA_BlobNode* BlobNode2, const TDA_BlobProgress& AEv1,
                const TDA_BlobProgress& AEv2) {
  struct Side {
    TDA_BlobNode* Node = nullptr;
    const TDA_BlobProgress* Ev = nullptr;
    isc_db_handle* Db = nullptr;
    isc_tr_handle* Tr = nullptr;
    TDA_VarRef Var;
    isc_blob_handle H = 0;
    bool Open = false;
    Integer Total = 0, MaxSeg = 0;
    std::vector<Byte> Buf;
    const Byte* Run = nullptr;
    Integer Avail = 0;
  } A, B;
  A.Node = BlobNode1;
  B.Node = BlobNode2;
  A.Ev = &AEv1;
  B.Ev = &AEv2;
  A.Db = pdbHndl1;
  B.Db = pdbHndl2;
  A.Tr = ptrHndl1;
  B.Tr = ptrHndl2;
  A.Var = AVAR1;
  B.Var = AVAR2;
  // Closing on the normal way out raises a failing close; while an exception passes, the
  // blobs are closed quietly (the first failure is the one to report).
  auto CloseQuietly = OnScopeExit([&] {
    for (Side* X : {&A, &B})
      if (X->Open) {
        X->Open = false;
        TDA_StatusVector St{};
        S->isc_close_blob(St.data(), &X->H);
      }
  });
  auto CloseAll = [&] {
    for (Side* X : {&A, &B})
      if (X->Open) {
        X->Open = false;
        TDA_StatusVector St{};
        const ISC_STATUS Rc = S->isc_close_blob(St.data(), &X->H);
        if (Rc != 0) S->HandleException(S, Rc, St, true);
      }
  };
  // A BLR blob (sub-type 2) of the database is loaded as its value is loaded (through the
  // filter that makes it text, a line break after each line) and compared from memory. Read
  // raw, its bytes differed from a value loaded from it and ran out before the size measured
  // with the filter's allowance, so a BLR blob was never equal even to itself.
  TDA_BlobNode Loaded[2];
  // Releases the loaded BLR copies on every exit, including exceptions.
  auto FreeLoaded = OnScopeExit([&] {
    for (TDA_BlobNode& N : Loaded) Grow(&N, 0);
  });
  auto Prepare = [&](Side& X, const ISC_QUAD& Id) {
    if (!X.Node && X.Var.sqlsubtype() == 2) {
      TDA_BlobNode& N = Loaded[&X == &A ? 0 : 1];
      N.BlobID = Id;
      ISC_STATUS Code = 0;
      TDA_StatusVector St{};
      SysGetBlobData(S, X.Db, X.Tr, X.Var, &N, TDA_BlobProgress{}, Code, St);
      X.Node = &N;
    }
    if (X.Node) {
      // A memory side is a single run as long as its size; a negative size counts as 0.
      X.Total = X.MaxSeg = std::max<Integer>(X.Node->BlobSize, 0);
      X.Run = X.Node->BlobBuffer;
      X.Avail = X.Total;
      return;
    }
    TDA_StatusVector St{};
    ISC_QUAD BlobId = Id;
    // The ID is copied because the open call takes a non-const pointer.
    const ISC_STATUS Rc = S->isc_open_blob(St.data(), X.Db, X.Tr, &X.H, &BlobId);
    if (Rc != 0) S->HandleException(S, Rc, St, true);
    X.Open = true;
    Integer N = 0, T = 0;
    GetBlobInfo(S, X.MaxSeg, X.Total, N, T, &X.H, X.Var);
  };
  auto Result = [&](bool Equal) {
    CloseAll();
    return Equal;
  };
  Prepare(A, BlobID1);
  Prepare(B, BlobID2);
  // Different sizes are unequal without reading any bytes; two empty values are equal and fire no
  // progress events.
  if (A.Total != B.Total) return Result(false);
  if (A.Total == 0) return Result(true);
  for (Side* X : {&A, &B}) {
    if (!*X->Ev) continue;
    Integer Seg = X->MaxSeg;
    (*X->Ev)(bcsInitGet, Seg, X->Total);
    // As in SysGetBlobData, 0 or less asks for the declared segment size, here with a 4096
    // fallback and no reporting.
    if (Seg <= 0) Seg = DeclaredSegmentSize(S, X->Db, X->Tr, X->Var, 4096, false, S);
    if (Seg >= 1 && Seg < X->MaxSeg) X->MaxSeg = Seg;
  }
  for (Side* X : {&A, &B})
    if (!X->Node) X->Buf.resize(static_cast<std::size_t>(std::max<Integer>(X->MaxSeg, 1)));
  Integer Compared = 0;
  bool Equal = true;
  // For example, a database side with segments of 10 and 10 against a 20-byte node compares 10,
  // refills, compares 10, and stops at 20.
  while (Compared < A.Total) {
    for (Side* X : {&A, &B})
      if (!X->Node && X->Avail == 0) {
        TDA_StatusVector St{};
        unsigned short Got = 0;
        S->isc_get_segment(St.data(), &X->H, &Got,
                           static_cast<unsigned short>(std::min<Integer>(X->MaxSeg, 65535)),
                           reinterpret_cast<ISC_SCHAR*>(X->Buf.data()));
        X->Run = X->Buf.data();
        X->Avail = Got;
        if (*X->Ev) {
          Integer Seg = X->MaxSeg;
          (*X->Ev)(bcsRefreshGet, Seg, Compared);
        }
      }
    const Integer Step = std::min(A.Avail, B.Avail);
    // A step of 0 means a side ran out before the measured total, which counts as unequal.
    if (Step == 0 || std::memcmp(A.Run, B.Run, static_cast<std::size_t>(Step)) != 0) {
      Equal = false;
      break;
    }
    A.Run += Step;
    B.Run += Step;
    A.Avail -= Step;
    B.Avail -= Step;
    Compared += Step;
  }
  // Buffers are freed and each side's final event gets the bytes compared before the close.
  for (Side* X : {&A, &B}) {
    X->Buf = {};
    if (*X->Ev) {
      Integer Seg = X->MaxSeg;
      (*X->Ev)(bcsFinalGet, Seg, Compared);
    }
  }
  // Result closes both blobs through CloseAll, which raises a failing close, before returning.
  return Result(Equal);
}
