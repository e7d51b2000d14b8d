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
  // The descriptors (the one of the row's version is used), looked up on first use.
  ISC_ARRAY_DESC* ArrayDesc_V1();
  ISC_ARRAY_DESC_V2* ArrayDesc_V2();
  Integer ElementByteLen();
  // Bytes per character of the element text for the slice buffer.
  Integer BytesPerChar();

  Integer GetCharID() override;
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

private:
  void EnsureDesc();
  bool UseV2() const;

  TDA_BlobNode* FBlobNode = nullptr;
  ISC_ARRAY_DESC FArrayDesc_V1{};
  ISC_ARRAY_DESC_V2 FArrayDesc_V2{};
  bool FDescKnown = false;
};
