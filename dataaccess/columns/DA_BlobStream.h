// TDA_BlobStream: the value of one column of a row as a stream, for BLOB, ARRAY, CHAR and
// VARCHAR columns. It works on a blob node: the column's own node, or a node of the row's
// blob-reference chain; it lets the statement load a node from the server when needed and marks
// the column modified when written. It never talks to the client library itself.
//
// What is written to a CHAR or VARCHAR column is copied into the column's buffer by Flush, which
// the owner calls before destroying a written stream; Flush also ends the column's write bracket.
// The destructor never raises: a stream still holding an unflushed write flushes it there and a
// failure is reported through the runtime's swallowed-error hook. A write stream that was never
// written copies nothing (the column stays as the stream's start left it: NULL).
#pragma once

#include "DA_Column.h"
#include "DA_NodeRecord.h"
#include "Streams.h"

enum TDA_BlobStreamMode { bsmRead, bsmWrite, bsmReadWrite, bsmReadOld };

class TDA_BlobStream : public TStream {
  MORVELT_CLASS(TDA_BlobStream, TStream)
public:
  TDA_BlobStream(TDA_Row* ARow, TDA_BlobStreamMode AMode, PDA_BlobNode* APBlobHead,
                 TDA_BlobNode* ABlobNode, Integer AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1,
                 TDA_Column* AColumn = nullptr);
  ~TDA_BlobStream() override;
  // The stream over a column of a row (its node, the row's chain, its descriptor).
  static TDA_BlobStream* CreateForColumn(TDA_Column* AColumn, TDA_BlobStreamMode AMode);

  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;

  // Copies a CHAR or VARCHAR value back into the column and ends the write bracket; raises
  // "Unsupported blob length" / "Unsupported blob column". Nothing to do for an unmodified
  // stream; a second call does nothing.
  void Flush();
  void SetModified();

  TDA_BlobNode* BlobNode() const { return FBlobNode; }
  TDA_BlobStreamMode Mode() const { return FMode; }
  bool Modified() const { return FModified; }
  TDA_Column* Column() const { return FColumn; }

private:
  void Initialize();
  // OwnAllowed false: never the column's own node, always a new node in the row's list.
  void GetNewBlobNode(bool Fetch, const ISC_QUAD& BlobID, bool OwnAllowed = true);
  void FetchInto(TDA_BlobNode* Node);
  ISC_QUAD RowBlobID(bool Old) const;
  void SetRowBlobID(const ISC_QUAD& Id);
  bool IsBlobOrArray() const;

  TDA_Row* FRow;
  XSQLVAR_V1* FV1 = nullptr;
  XSQLVAR_V2* FV2 = nullptr;
  TDA_BlobNode* FBlobNode;
  PDA_BlobNode* FPBlobHead;
  TDA_BlobStreamMode FMode;
  TDA_Column* FColumn;
  Integer FFieldNo;
  Integer FPosition = 0;
  bool FModified = false;
  bool FFlushed = false;
  SmallInt FSQLType = 0;
  SmallInt FSQLLen = 0;
};
