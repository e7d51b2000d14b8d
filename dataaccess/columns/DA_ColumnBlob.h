// BLOB columns: the row buffer holds only the blob's 8-byte ID; the contents live in the
// column's blob node (or the row's blob-reference chain) and are read and written through a
// blob stream, which asks the statement to load them from the server on demand. Changed
// contents are written as a new blob by the statement before it executes.
//
// TDA_ColumnMemo is a text blob (sub-type 1), TDA_ColumnBLR sub-type 2, TDA_ColumnBinary any
// other sub-type.
#pragma once

#include "DA_Column.h"
#include "DA_NodeRecord.h"
#include "Streams.h"

class TDA_ColumnBlob : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnBlob, TDA_Column)
public:
  TDA_ColumnBlob(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  ~TDA_ColumnBlob() override;

  // The row's blob node for this column (the column's own when the row keeps none).
  TDA_BlobNode* BlobNode() const {
    TDA_BlobNode* N = FRow ? FRow->GetBlobNode(FFieldNo) : nullptr;
    return N ? N : FBlobNode;
  }
  ISC_QUAD GetBlobID() const;
  ISC_QUAD GetOldBlobID() const;
  // The node that holds the loaded value: nil for NULL, the column's own node when it holds the
  // value, else the chain's node for the ID (nil when there is none).
  TDA_BlobNode* LoadedBlobNode();
  // Declared segment length: looked up in the connection's schema cache until found (-1 while
  // it has no entry for the column).
  Integer SegLen();
  void SetSegLen(Integer Value) { FSegLen = Value; }
  // Reads the server's information about the stored blob into the native fields; true on
  // success (a server error goes through the session's handling first).
  bool GetBlobInfo();
  Cardinal NativeBlobSize() const { return FNativeBlobSize; }
  Integer NativeMaxSegmentSize() const { return FNativeMaxSegmentSize; }
  Integer NativeNumSegments() const { return FNativeNumSegments; }
  Integer NativeBlobType() const { return FNativeBlobType; }

  Integer GetBlobSize() override;
  bool GetIsLoaded() override;
  bool GetIsModified() override;
  bool SysInternalChanged() override { return true; }
  void SysSetIsNull(bool Value) override;
  void Clear() override;

  String GetAsString() override;
  String GetOldAsString() override;
  // Through the character set's own code page (OCTETS as raw UTF-16 code units).
  String GetAsWideString() override;
  RawByteString GetAsRawString() override;
  // The old bytes unchanged (the current ones while the column is not modified).
  RawByteString GetOldAsRawString() override;
  // A binary blob's old value: the byte array of its old bytes.
  Variant GetOldAsVariant() override;
  void SetAsString(const String& Value) override;
  void SetAsWideString(const String& Value) override;
  void SetAsRawString(const RawByteString& Value) override;
  void SetBlobData(const void* Buffer, Integer Size) override;
  String GetDisplayText() override;
  String GetDisplayUnicodeText() override { return GetDisplayText(); }

  void LoadFromStream(TStream* Source);
  void SaveToStream(TStream* Dest);
  void LoadFromFile(const String& FileName) override;
  void SaveToFile(const String& FileName) override;
  void LoadFromBlob(TDA_ColumnBlob* Source);
  void SaveToBlob(TDA_ColumnBlob* Dest) { Dest->LoadFromBlob(this); }
  // The lines as the list saves and loads itself (a text blob: in its own encoding).
  virtual void LoadFromStrings(TStrings* aStrings);
  virtual void SaveToStrings(TStrings* aStrings);
  // A picture through the application handler; sub-types 22 and 24 carry an 8-byte header
  // (16-bit 1, 16-bit 256, 32-bit length) before it, which reading skips on any sub-type.
  void LoadFromGraphic(TPersistent* aGraphic);
  void SaveToGraphic(TPersistent* aGraphic);
  void Assign(TObject* Source) override;
  void AssignTo(TObject* Dest) override;

  // Equal values: both NULL, or the same bytes.
  bool IsEqualTo(TDA_ColumnBlob* ABlob);

protected:
  String DecodeBytes(const RawByteString& Bytes);
  RawByteString EncodeText(const String& Value);
  RawByteString ReadAll(bool Old);
  void WriteAll(const RawByteString& Bytes, bool EmptyMakesNull);

  TDA_BlobNode* FBlobNode = nullptr;
  Integer FSegLen = -1;
  Cardinal FNativeBlobSize = 0;
  Integer FNativeMaxSegmentSize = 0, FNativeNumSegments = 0, FNativeBlobType = 0;
};

class TDA_ColumnMemo : public TDA_ColumnBlob {
  MORVELT_CLASS(TDA_ColumnMemo, TDA_ColumnBlob)
public:
  TDA_ColumnMemo(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  String GetAsUnicodeString() override { return GetAsString(); }
  void SetAsUnicodeString(const String& Value) override { SetAsString(Value); }
  // Lines and files travel in the memo's encoding: UTF-8 (no byte-order mark) for a UTF8
  // column, else the column's code page.
  void LoadFromStrings(TStrings* aStrings) override;
  void SaveToStrings(TStrings* aStrings) override;
  void LoadFromFile(const String& FileName) override;
  void SaveToFile(const String& FileName) override;
  String EncodingName() const { return FEncodingName; }
  String EncodingKey() const { return FEncodingKey; }

private:
  RawByteString EncodeLines(const String& Text);
  String DecodeLines(const RawByteString& Bytes);
  String FEncodingName, FEncodingKey;
};

class TDA_ColumnBLR : public TDA_ColumnBlob {
  MORVELT_CLASS(TDA_ColumnBLR, TDA_ColumnBlob)
public:
  TDA_ColumnBLR(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
};

class TDA_ColumnBinary : public TDA_ColumnBlob {
  MORVELT_CLASS(TDA_ColumnBinary, TDA_ColumnBlob)
public:
  using TDA_ColumnBlob::TDA_ColumnBlob;
};
