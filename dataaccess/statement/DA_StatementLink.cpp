// Statement links, and the DSQL component a form places: a statement with published
// properties.
#include "DA_StatementLink.h"

#include <algorithm>

#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_ToldNotes.h"
#include "DA_Transaction.h"
#include "ExceptionBoundary.h"
#include "PublishedProps.h"

TDA_StatementLink::~TDA_StatementLink() {
  // The link is marked freed before it is detached.
  TToldNote<TDA_StatementLink>::MarkFreed(this);
  try {
    SetStatement(nullptr);
  } catch (...) {
    // No exception leaves a destructor; a listener's failure ends here.
    ReportSwallowedException(u"TDA_StatementLink destructor");
  }
}

void TDA_StatementLink::SetStatement(TDA_Statement* Value) {
  // Assigning the current statement again does nothing. The before event carries the new statement
  // and the after event the old one, both as integers. The old statement drops the link before the
  // new one adds it, so the link is registered with at most one statement.
  if (Value == FStatement) return;
  ProcessEvent(setBeforeAssignment, reinterpret_cast<std::intptr_t>(Value));
  TDA_Statement* Old = FStatement;
  if (Old) Old->RemoveStatementLink(this);
  FStatement = Value;
  if (Value) Value->AddStatementLink(this);
  ProcessEvent(setAfterAssignment, reinterpret_cast<std::intptr_t>(Old));
}

void TDA_StatementLink::SysPrepareSQL() {
  // The handler receives the current statement, which may be null.
  if (FOnPrepareSQL) FOnPrepareSQL(this, FStatement);
}

void TDA_StatementLink::ProcessEvent(TDA_StatementEventType Event, std::intptr_t) {
  // Only setPreparedChanged is acted on; the other events and the argument are ignored.
  if (Event == setPreparedChanged && FOnPreparedChanged) FOnPreparedChanged(this, FStatement);
}

bool TDA_DSQL::SysPrepare() {
  // A prepared, active statement that needs a new prepare is closed before the base prepare runs.
  if (FPrepared && GetActive() && SysNeedReprepare()) SysClose();
  return TDA_Statement::SysPrepare();
}

// The statement class's own published setting (its descendants, the datasets included, inherit
// it).
MORVELT_PUBLISHED(TDA_Statement,
                  Published<&TDA_Statement::CalculateAllFields,
                            &TDA_Statement::SetCalculateAllFields>(u"CalculateAllFields",
                                                                   u"Boolean")
                      .Default(false))

bool TDA_DSQL::StorePrepared() const {
  // A stored prepare that still waits was stored by a session that stores active states.
  if (StoredPrepareWaits() && !FActive) return true;
  // Otherwise Prepared is stored only when the statement is prepared but not active and its
  // session stores active states. The const_cast exists because DA_Session is not const.
  if (!FPrepared || FActive) return false;
  TDA_Session* S = const_cast<TDA_DSQL*>(this)->DA_Session();
  return S && S->StoreActive();
}

// #Name turns the property name into a string, and the adjacent u"" makes the whole literal
// UTF-16: FieldsAlignment gives u"FieldsAlignment".
#define DA_FIELDS_LIST(Name, Kind) \
  Published<&TDA_DSQL::List<Kind>, &TDA_DSQL::SetList<Kind>>(u"" #Name, u"TDA_StringProperty")

// Each list, FieldsIndex included, is published with the getter and setter instantiated for its
// kind. _StatementLinkCount is never stored, and the listed defaults are the values taken as
// unchanged.
MORVELT_PUBLISHED(
    TDA_DSQL,
    Published<&TDA_DSQL::PublishedConnection, &TDA_DSQL::SetPublishedConnection>(u"DA_Connection",
                                                                                 u"TDA_Connection"),
    Published<&TDA_DSQL::GetDatabaseName, &TDA_DSQL::SetDatabaseName>(u"DatabaseName", u"String"),
    Published<&TDA_DSQL::PublishedTransaction, &TDA_DSQL::SetPublishedTransaction>(
        u"DA_Transaction", u"TDA_Transaction"),
    Published<&TDA_DSQL::PublishedSQL, &TDA_DSQL::SetPublishedSQL>(u"SQL", u"TDA_SQLStrings"),
    Published<&TDA_DSQL::Params>(u"Params", u"TDA_Row"),
    Published<&TDA_DSQL::PubPrepared, &TDA_DSQL::SetPrepared>(u"Prepared", u"Boolean")
        .Default(false)
        .Stored<&TDA_DSQL::StorePrepared>(),
    Published<&TDA_DSQL::ParamChar, &TDA_DSQL::SetParamChar>(u"ParamChar", u"Char").Default(u':'),
    Published<&TDA_DSQL::ParamCheck, &TDA_DSQL::SetParamCheck>(u"ParamCheck", u"Boolean")
        .Default(true),
    Published<&TDA_DSQL::StoredProcHasDML, &TDA_DSQL::SetStoredProcHasDML>(u"StoredProcHasDML",
                                                                           u"Boolean")
        .Default(true),
    Published<&TDA_DSQL::TreatSingletonEmptySetAsEof, &TDA_DSQL::SetTreatSingletonEmptySetAsEof>(
        u"TreatSingletonEmptySetAsEof", u"Boolean")
        .Default(false),
    Published<&TDA_DSQL::KeepSQLHistory, &TDA_DSQL::SetKeepSQLHistory>(u"KeepSQLHistory",
                                                                       u"Boolean")
        .Default(false),
    Published<&TDA_DSQL::SetParamAttribs, &TDA_DSQL::SetSetParamAttribs>(u"SetParamAttribs",
                                                                         u"Boolean")
        .Default(false),
    Published<&TDA_DSQL::PublishedCalculatedFields, &TDA_DSQL::SetCalculatedFields>(
        u"CalculatedFields", u"TDA_StringProperty"),
    Published<&TDA_DSQL::PublishedColumnAttributes, &TDA_DSQL::SetColumnAttributes>(
        u"ColumnAttributes", u"TDA_StringProperty"),
    DA_FIELDS_LIST(FieldsAlignment, flkAlignment), DA_FIELDS_LIST(FieldsCharCase, flkCharCase),
    DA_FIELDS_LIST(FieldsDisplayFormat, flkDisplayFormat),
    DA_FIELDS_LIST(FieldsDisplayLabel, flkDisplayLabel),
    DA_FIELDS_LIST(FieldsGridLabel, flkGridLabel),
    DA_FIELDS_LIST(FieldsGridTitleHint, flkGridTitleHint),
    DA_FIELDS_LIST(FieldsDisplayWidth, flkDisplayWidth),
    DA_FIELDS_LIST(FieldsEditMask, flkEditMask), DA_FIELDS_LIST(FieldsIndex, flkIndex),
    DA_FIELDS_LIST(FieldsReadOnly, flkReadOnly), DA_FIELDS_LIST(FieldsTrimming, flkTrimming),
    DA_FIELDS_LIST(FieldsVisible, flkVisible),
    Published<&TDA_DSQL::_StatementLinkCount, &TDA_DSQL::Set_StatementLinkCount>(
        u"_StatementLinkCount", u"Integer")
        .Stored<&TDA_DSQL::Never>())
