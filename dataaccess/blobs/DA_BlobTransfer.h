// Moving the contents of BLOB and ARRAY columns between the server and a blob node.
//
// Every operation works on handles the caller owns (database and transaction handles passed by
// address, as the client library takes them) and calls the client only through the session's
// wrappers. Reads raise open, information and close failures through the session's
// HandleException and hand the code of the segment reads back; writes and array transfers hand
// every failure back in the status code and vector, and the caller raises. A blob opened here is
// closed on every way out.
//
// Each operation exists for the version 1 and the version 2 column descriptor; the twins share
// one implementation over TDA_VarRef.
#pragma once

#include "DA_ArraySlices.h"
#include "DA_NodeRecord.h"
#include "DA_SQLDAHandle.h"
#include "DA_Session.h"
#include "Events.h"

enum TDA_BlobCallbackStatus {
  bcsInitGet,
  bcsInitPut,
  bcsRefreshGet,
  bcsRefreshPut,
  bcsFinalGet,
  bcsFinalPut
};

// Progress of a blob transfer: the column, the phase, the segment size (the handler may change
// it at bcsInitGet / every put phase) and the byte count (the total at the start, the bytes
// moved so far afterwards).
using TDA_BlobCallbackEvent =
    TEvent<void(XSQLVAR_V1* AVAR, TDA_BlobCallbackStatus Status, Integer& SegSize, Integer Count)>;
using TDA_BlobCallbackEvent2 =
    TEvent<void(XSQLVAR_V2* AVAR, TDA_BlobCallbackStatus Status, Integer& SegSize, Integer Count)>;

// The status codes met here.
inline constexpr ISC_STATUS DA_isc_segment = 335544366;
inline constexpr ISC_STATUS DA_isc_segstr_eof = 335544367;

// Blob information of an open blob (all four start at 0); the room for the line ends that
// reading a sub-type 2 blob appends is included.
void GetBlobInfo(TDA_SessionBase* S, Integer& MaxSegmentSize, Integer& TotalSize,
                 Integer& NumSegments, Integer& BlobType, isc_blob_handle* PBlob_Handle,
                 TDA_VarRef AVAR);

// Whole-value transfers; dispatch on the column's type (BLOB or ARRAY; anything else does
// nothing). ArrayDesc is used for arrays only.
void GetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V1* AVAR, ISC_ARRAY_DESC* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status);
void GetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V2* AVAR, ISC_ARRAY_DESC_V2* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent2& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status);
void PutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V1* AVAR, ISC_ARRAY_DESC* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status);
void PutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                 XSQLVAR_V2* AVAR, ISC_ARRAY_DESC_V2* ArrayDesc, TDA_BlobNode* BlobNode,
                 Integer BytesPerChar, const TDA_BlobCallbackEvent2& AEv, ISC_STATUS& Code,
                 TDA_StatusVector& Status);

// Blob reads and writes by themselves (the node's blob ID names the blob to read; a write
// leaves the new blob's ID in the node).
using TDA_BlobProgress =
    std::function<void(TDA_BlobCallbackStatus Status, Integer& SegSize, Integer Count)>;
// The progress callback of a column for the event of its descriptor version (nil when that
// event is not assigned).
inline TDA_BlobProgress BlobProgressFor(TDA_VarRef AVAR, const TDA_BlobCallbackEvent& AEv,
                                        const TDA_BlobCallbackEvent2& AEv2) {
  if (AVAR.V2)
    return AEv2 ? TDA_BlobProgress([AEv2, V2 = AVAR.V2](TDA_BlobCallbackStatus Status,
                                                        Integer& SegSize, Integer Count) {
      AEv2(V2, Status, SegSize, Count);
    })
                : TDA_BlobProgress();
  return AVAR.V1 && AEv ? TDA_BlobProgress([AEv, V1 = AVAR.V1](TDA_BlobCallbackStatus Status,
                                                                Integer& SegSize, Integer Count) {
    AEv(V1, Status, SegSize, Count);
  })
                        : TDA_BlobProgress();
}
void SysGetBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                    TDA_VarRef AVAR, TDA_BlobNode* BlobNode, const TDA_BlobProgress& AEv,
                    ISC_STATUS& Code, TDA_StatusVector& Status);
void SysPutBlobData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                    TDA_VarRef AVAR, TDA_BlobNode* BlobNode, const TDA_BlobProgress& AEv,
                    ISC_STATUS& Code, TDA_StatusVector& Status);
// Whole arrays through the slice calls (version 2 when the version 2 descriptor is given).
void SysGetArrayData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                     TDA_VarRef AVAR, ISC_ARRAY_DESC* Desc1, ISC_ARRAY_DESC_V2* Desc2,
                     Integer BytesPerChar, TDA_BlobNode* BlobNode, ISC_STATUS& Code,
                     TDA_StatusVector& Status);
void SysPutArrayData(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                     TDA_VarRef AVAR, ISC_ARRAY_DESC* Desc1, ISC_ARRAY_DESC_V2* Desc2,
                     TDA_BlobNode* BlobNode, ISC_STATUS& Code, TDA_StatusVector& Status);

// One slice through the client (the node's array ID, or Size bytes at Buffer; Size comes back
// as the bytes read). The client's array calls describe a text element by its length alone, so
// the server converts it between the connection's character set and the column's own. An
// element type of the second form (blr_text2, blr_varying2, blr_cstring2) names the character
// set the elements travel in, held in the descriptor's scale field (text has no scale), and such
// a slice goes through the slice calls with its own description: an OCTETS column's bytes are
// no characters of the connection's set, which would refuse or widen them.
ISC_STATUS ArrayGetSlice(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                         ISC_QUAD* ArrayID, const ISC_ARRAY_DESC* Desc1,
                         const ISC_ARRAY_DESC_V2* Desc2, void* Buffer, ISC_LONG* Size,
                         TDA_StatusVector& Status);
ISC_STATUS ArrayPutSlice(TDA_SessionBase* S, isc_db_handle* pdbHndl, isc_tr_handle* ptrHndl,
                         ISC_QUAD* ArrayID, const ISC_ARRAY_DESC* Desc1,
                         const ISC_ARRAY_DESC_V2* Desc2, void* Buffer, ISC_LONG* Size,
                         TDA_StatusVector& Status);
// Whether a descriptor's element type names its character set (the second text forms above).
bool ArrayElementNamesCharSet(Byte ElementType);
// The slice description of a descriptor as the slice calls take it: the element (a text of the
// second form with its character set, collation 0), the relation and column, one loop per
// dimension over its bounds, the element indexed by the loop variables.
RawByteString SysGetSliceSDL_V1(const ISC_ARRAY_DESC& Desc);
RawByteString SysGetSliceSDL_V2(const ISC_ARRAY_DESC_V2& Desc);

// Compares two blob values; each side is a node (its content) or, with a nil node, the blob
// read from the database by its ID through that side's handles. Each side's progress callback
// hears the start (and may choose the read size: 0 or less asks for the column's declared
// segment size), every segment read and the end.
bool BlobsEqual(TDA_SessionBase* S, isc_db_handle* pdbHndl1, isc_db_handle* pdbHndl2,
                isc_tr_handle* ptrHndl1, isc_tr_handle* ptrHndl2, TDA_VarRef AVAR1,
                TDA_VarRef AVAR2, const ISC_QUAD& BlobID1, const ISC_QUAD& BlobID2,
                TDA_BlobNode* BlobNode1, TDA_BlobNode* BlobNode2,
                const TDA_BlobProgress& AEv1 = nullptr, const TDA_BlobProgress& AEv2 = nullptr);
