// The errors of statements and of their rows and columns.
#pragma once

#include "DA_Session.h"

// Statement misuse and row faults a statement answers for (its sender is the statement).
class EDA_StatementError : public EDA_Error {
public:
  using EDA_Error::EDA_Error;
  String ClassName() const override { return u"EDA_StatementError"; }
};

// A column refused a value or an operation.
class EDA_ColumnError : public EDA_Error {
public:
  using EDA_Error::EDA_Error;
  String ClassName() const override { return u"EDA_ColumnError"; }
};
