// ARRAY columns: the row buffer holds only the array's 8-byte ID; the whole array lives in the
// column's blob node as the client's slice buffer (elements in row-major order) and is read
// and written through a blob stream. Values convert to and from variant arrays and the
// bracketed text form of the array slice helpers.
#pragma once

#include "DA_ArraySlices.h"
#include "DA_Column.h"
#include "DA_NodeRecord.h"

class TDA_ColumnArray : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnArray, TDA_Column)
public:
  TDA_ColumnArray(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  ~TDA_ColumnArray() override;

  // The row's blob node for this column (the column's own when the row keeps none).
  TDA_BlobNode* BlobNode() const {
    TDA_BlobNode* N = FRow ? FRow->GetBlobNode(FFieldNo) : nullptr;
    return N ? N : FBlobNode;
  }
  ISC_QUAD GetArrayID() const;
  // The descriptors as the client library takes them (the one of the row's version is used),
  // looked up on first use: a text element's length counts the bytes per character of the
  // character set the elements travel in; an OCTETS column's text type names its set (see
  // ArrayGetSlice). The column's own descriptor keeps the length looked up (a text element's
  // declared length in characters).
  ISC_ARRAY_DESC* ArrayDesc_V1();
  ISC_ARRAY_DESC_V2* ArrayDesc_V2();
  // Bytes of one element in a slice buffer (the slice helpers' element length).
  Integer ElementByteLen();
  // Bytes per character to size a buffer for the descriptors above: 1, they count bytes.
  Integer BytesPerChar();

  // The character set of text elements as the client sends and takes them: the connection's,
  // except over a NONE connection and for an OCTETS column, where it is the column's own.
  Integer ElementCharID();
  // The column's character set for everything but its elements (the server's messages about
  // it among them): ElementCharID, except that an OCTETS column answers with the connection's.
  Integer GetCharID() override;
  // The character set the column's text elements are declared in, as the bounds lookup found
  // it (-1: not known, the connection's set is taken).
  void SetDeclaredCharID(Integer ID) { FDeclaredCharID = ID; }
  bool GetIsLoaded() override;
  void Clear() override;
  Variant GetAsVariant() override;
  void SetAsVariant(const Variant& Value) override;
  String GetAsString() override;
  String GetOldAsString() override;
  void SetAsString(const String& Value) override;
  String GetDisplayText() override;
  String GetSQLTypeSource(bool BaseTypeOnly) override;
  bool IsEqualTo(TDA_ColumnArray* AArray);
  // The node holding the loaded image: nil for NULL, the chain's node for the ID when the
  // column's own node is empty and unmodified, else the column's own node.
  TDA_BlobNode* GetLoadedBlobNode();

  // The whole array as raw elements (Size: the bytes given, on return the bytes read).
  void GetArray(void* Buffer, Integer& Size);
  void PutArray(const void* Buffer, Integer Size);
  // A slice described by a descriptor of either version (the one of the row's version is
  // used; neither raises "Invalid SQLDA Version"), narrowed from the column's own descriptor
  // (its text length as looked up; a slice read from the server goes as the client's copy).
  // Reading: the whole array is read once into the column's node; a smaller slice comes from
  // that image when it is loaded, else from the server. A written slice goes into the whole
  // image (loaded once), the rest of the array staying as it was, and the image is posted with
  // the row. An index outside the array raises "Invalid slice references", a buffer smaller
  // than the slice "Slice buffer too small"; reading a NULL array raises "Array is Null".
  void GetSlice(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Integer& BufferSize,
                void* Buffer);
  void PutSlice(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Integer BufferSize,
                const void* Buffer);
  // Slices by lower/upper bound pairs per dimension, as text or as a variant array. The
  // column's descriptor keeps its declared bounds whatever a slice covers.
  String GetStrSlice(const std::vector<Integer>& Bounds);
  void PutStrSlice(const std::vector<Integer>& Bounds, const String& Text);
  Variant GetVarSlice(const std::vector<Integer>& Bounds);
  void PutVarSlice(const Variant& Value);

private:
  void EnsureDesc();
  // A copy of a descriptor of the column with a text element's length in bytes of the
  // connection's character set, for the client's slice calls.
  template <class D>
  D ClientDesc(const D& Desc);
  // Bytes per character of the connection's set for text elements, else 1.
  Integer TextBytesPerChar();
  void WriteConverted(const RawByteString& Bytes);
  bool UseV2() const;
  // The slice descriptor of the row's version for the given bounds.
  void SliceDesc(const std::vector<Integer>& Bounds, ISC_ARRAY_DESC& D1, ISC_ARRAY_DESC_V2& D2);
  Integer SliceBytes(const ISC_ARRAY_DESC& D1, const ISC_ARRAY_DESC_V2& D2);
  // The loaded image of the whole array (empty elements for NULL: blanks of fixed-length text,
  // else zeros).
  RawByteString WholeImage();
  // Byte offsets in the whole image of each element of a slice, in slice order.
  std::vector<Integer> SliceOffsets(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2);
  void PutSliceIntoImage(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                         Integer BufferSize, const void* Buffer);

  TDA_BlobNode* FBlobNode = nullptr;
  ISC_ARRAY_DESC FArrayDesc_V1{};
  ISC_ARRAY_DESC_V2 FArrayDesc_V2{};
  ISC_ARRAY_DESC FClientDesc_V1{};
  ISC_ARRAY_DESC_V2 FClientDesc_V2{};
  bool FDescKnown = false;
  Integer FDeclaredCharID = -1;
};
