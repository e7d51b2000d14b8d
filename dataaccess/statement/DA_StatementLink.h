// Statement links: a listener of one statement's events (data sources build on it), the event
// codes a statement sends, and TDA_DSQL, the published statement component.
#pragma once

#include <cstdint>

#include "DA_Statement.h"

enum TDA_StatementEventType : int {
  setBeforeAssignment,
  setAfterAssignment,
  setBeforePrepare,
  setAfterPrepare,
  setBeforeUnprepare,
  setAfterUnprepare,
  setBeforeExecute,
  setAfterExecute,
  setBeforeExecDML,
  setAfterExecDML,
  setBeforeExecDDL,
  setAfterExecDDL,
  setPreparedChanged,
  setActiveChange,
  setCheckBrowseMode,
  setLayoutChanged,
  setRowHeightChanged,
  setParamsStateChanged,
  setParamsDataChange,
  setParamsUpdateData,
  setParamsRefsChanged,
  setFieldsStateChanged,
  setFieldsDataChange,
  setFieldsUpdateData,
  setFieldsRefsChanged,
  setLinkStateChange,
  setLinkDataChange,
  setInvalidateRows,
  setShowNearest,
  setFocusControl,
  setOrderingChanged,
  setOrderingLinkChanged,
  setSearchingLinkChanged,
  setUpdateSearchCriteria,
  setHintsChanged,
  setSelectedChanged,
  setBufferStatusChanged,
  setUserDefined
};

class TDA_StatementLink;
using TDA_StmtLinkEvent = TEvent<void(TDA_StatementLink* Sender, TDA_Statement* Statement)>;

class TDA_StatementLink : public TDA_Component {
  MORVELT_CLASS(TDA_StatementLink, TDA_Component)
public:
  explicit TDA_StatementLink(TComponent* AOwner) : TDA_Component(AOwner) {}
  ~TDA_StatementLink() override;

  TDA_Statement* Statement() const { return FStatement; }
  virtual void SetStatement(TDA_Statement* Value);
  bool Prepared() const { return FStatement && FStatement->Prepared(); }
  bool Active() const { return FStatement && FStatement->Active(); }
  TDA_StatementType StatementType() const {
    return FStatement ? FStatement->StatementType() : stUnknown;
  }
  virtual void SysPrepareSQL();
  virtual void SysBeforeUpdateDescriptors() {}
  virtual void SysAfterUpdateDescriptors() {}
  // Arg: a statement, a column or a number, by event.
  virtual void ProcessEvent(TDA_StatementEventType Event, std::intptr_t Arg);

  MORVELT_EVENT(TDA_StmtLinkEvent, OnPrepareSQL)
  MORVELT_EVENT(TDA_StmtLinkEvent, OnPreparedChanged)

private:
  friend class TDA_Statement;
  TDA_Statement* FStatement = nullptr;
  TDA_StmtLinkEvent FOnPrepareSQL, FOnPreparedChanged;
};

// The published statement component: its settings and lists are published properties (the
// handlers are set in code).
class TDA_DSQL : public TDA_Statement {
  MORVELT_CLASS_PROPS(TDA_DSQL, TDA_Statement)
public:
  explicit TDA_DSQL(TComponent* AOwner) : TDA_Statement(AOwner) {}
  // An open result whose text was invalidated is closed before it is prepared again.
  bool SysPrepare() override;
  Integer _StatementLinkCount() const { return StatementLinkCount(); }
  void Set_StatementLinkCount(Integer) {}
  bool Never() const { return false; }
  // A preparation is stored while no result is open, and only when the session asks for the
  // active state to be stored: otherwise a loaded form would prepare (and connect) at once.
  bool StorePrepared() const;
  // Prepared, or stored prepared and waiting for the module of a reference (kept when written).
  bool PubPrepared() const { return Prepared() || StoredPrepareWaits(); }

  // Published forms of the statement's members.
  TDA_Connection* PublishedConnection() const { return DA_Connection(); }
  void SetPublishedConnection(TDA_Connection* V) { SetConnection(V); }
  TDA_Transaction* PublishedTransaction() const { return DA_Transaction(); }
  void SetPublishedTransaction(TDA_Transaction* V) { SetTransaction(V); }
  TDA_SQLStrings* PublishedSQL() { return FSQL.get(); }
  void SetPublishedSQL(TDA_SQLStrings* Value) { SetSQL(Value); }
  TDA_StringProperty* PublishedCalculatedFields() const { return FCalculatedFields.get(); }
  void SetCalculatedFields(TDA_StringProperty* V) { FCalculatedFields->Assign(V); }
  TDA_StringProperty* PublishedColumnAttributes() const { return FColumnAttributes.get(); }
  void SetColumnAttributes(TDA_StringProperty* V) { FColumnAttributes->Assign(V); }
  template <TDA_FieldsListKind K>
  TDA_StringProperty* List() const {
    return FFieldsLists[static_cast<std::size_t>(K)].get();
  }
  template <TDA_FieldsListKind K>
  void SetList(TDA_StringProperty* V) {
    FFieldsLists[static_cast<std::size_t>(K)]->Assign(V);
  }
};
