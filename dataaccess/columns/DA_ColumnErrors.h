// The errors of rows and columns: EDA_StatementError (a row fault a statement answers for) is the
// session's; a column that refuses a value or an operation raises EDA_ColumnError.
#pragma once

#include "DA_Session.h"

class EDA_ColumnError : public EDA_Error {
public:
  explicit EDA_ColumnError(const String& Msg = String()) : EDA_Error(Msg) {}
  EDA_ColumnError(TObject* Sender, const String& Msg) : EDA_Error(Sender, Msg) {}
  String ClassName() const override { return u"EDA_ColumnError"; }
};
