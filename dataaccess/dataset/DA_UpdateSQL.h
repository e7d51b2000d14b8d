// The update SQL object every dataset owns: the five lists of the application's own DML (edit,
// insert, delete, lock, select row), the update modes the dataset hands it, and one statement
// slot per kind of row write. The statements themselves (generated or custom DML bound to the
// dataset's rows) arrive with the row writes; until then the slots stay empty and every step
// that walks them (deallocate, cancel, a changed list) simply finds nothing to do.
#pragma once

#include <array>
#include <memory>

#include "Classes.h"
#include "DA_Session.h"
#include "DA_StringList.h"

class TDA_Dataset;
class TDA_Statement;

class TDA_UpdateSQL : public TComponent {
  MORVELT_CLASS(TDA_UpdateSQL, TComponent)
public:
  explicit TDA_UpdateSQL(TComponent* AOwner);
  ~TDA_UpdateSQL() override;

  TDA_Dataset* Dataset() const { return FDataset; }
  void SetDataset(TDA_Dataset* Value) { FDataset = Value; }

  // The application's own DML, one list per kind of row write.
  TDA_StringList* SQL(TDA_UpdateKind Kind) const { return FSQL[Kind].get(); }
  TDA_StringList* EditSQL() const { return SQL(ukiModify); }
  TDA_StringList* InsertSQL() const { return SQL(ukiInsert); }
  TDA_StringList* DeleteSQL() const { return SQL(ukiDelete); }
  TDA_StringList* LockSQL() const { return SQL(ukiLock); }
  TDA_StringList* SelectRowSQL() const { return SQL(ukiSelectRow); }
  // The statement of a kind, none until a row write of that kind made one.
  TDA_Statement* DSQL(TDA_UpdateKind Kind) const { return FDSQL[Kind]; }

  bool UseReturningClause() const { return FUseReturningClause; }
  void SetUseReturningClause(bool Value) { FUseReturningClause = Value; }

  // Every statement gives its server resources back (the dataset unprepares).
  void SysDeallocate(bool AllowCache);
  // A running statement is asked to stop.
  void CancelQuery();
  // A list changed: the statement of its kind is prepared again when next used.
  void SQLChanged(TObject* Sender);

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  static constexpr std::size_t KindCount = 5;
  TDA_Dataset* FDataset = nullptr;
  // Modes for delete, for edit and lock, and for insert; the dataset copies its own into them.
  Byte FUpdateModeDelete = 0, FUpdateModeEdit = 0, FUpdateModeInsert = 0;
  std::array<std::unique_ptr<TDA_StringList>, KindCount> FSQL;
  // Owned through the component ownership; cleared when they go.
  std::array<TDA_Statement*, KindCount> FDSQL{};
  bool FUseReturningClause = true;
};
