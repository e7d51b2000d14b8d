// The schema cursor: the dataset through which the schema routines and the schema cache's
// lookups read the system tables.
#pragma once

#include "DA_Dataset.h"
#include "DA_Transaction.h"

// A dataset over the system tables: takes the schema cache's transaction when it has none,
// never defines key links of its own (that would ask the schema cache again), trims its columns
// by the column default whatever the connection says, and commits on its way out a transaction
// it started itself (unless read-only or watched by the oldest-active check).
class TDA_SchemaCursor : public TDA_Dataset {
  MORVELT_CLASS(TDA_SchemaCursor, TDA_Dataset)
public:
  explicit TDA_SchemaCursor(TComponent* AOwner);
  ~TDA_SchemaCursor() override;
  TDA_Transaction* CheckTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                    bool MustReturnValidInstance) override;
  // Every trimming decision of its columns (at the prepare and whenever a column's layout is
  // worked out again) takes the column default, whatever the connection's setting.
  bool DefaultNoTrimming() override { return false; }
  bool ReadsForSchemaCache() const override { return true; }
  // Commits a transaction the cursor started itself (unless read-only or watched by the
  // oldest-active check), as the destructor would; called on the normal path at the end of the
  // work, so that a refused commit or a handler's error reaches the caller. The destructor then
  // finds nothing left to commit.
  void CommitOwnTransaction();
  // Column value as text, empty for NULL or a missing column.
  String Str(Integer Index);
  String Str(const String& Name);

protected:
  bool SysPrepare() override;

private:
  bool OwnsOpenTransaction();
  bool FWasStarted = false;
};
