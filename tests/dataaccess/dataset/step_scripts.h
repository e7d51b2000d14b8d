// One cached row taken through a script of lettered steps: the row as committed, as the applies
// wrote it in the open transaction and as the user last posted it, the steps every script shares
// (D delete; V RevertRecord; A ApplyUpdates, the transaction left open; P ApplyUpdates whose row
// handler skips the row; F ApplyUpdates whose row handler raises; W UnskipUpdates; R Refresh;
// O Close + Open; C Commit and X Rollback without a second apply; c CommitRetaining and
// x RollbackRetaining; B ApplyUpdates then Rollback; U CancelUpdates), a '?' drawn as a step and
// the failures a script adds. The scripts' own steps (a new row, its edits) and the checks of the
// row stay with each test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "DA_Query.h"
#include "row_walks.h"

namespace stepscripts {

template <class TValue>
struct TScriptRow {
  // Committed, written in the open transaction, and last posted by the user (none: no row).
  std::optional<TValue> Committed, Written, Posted;
  // A second apply wrote a change made since the first (the row is an applied edit then).
  bool Rewritten = false;
  // The change pending is marked skipped: applies pass it by until UnskipUpdates, a take-back
  // or the transaction's end takes the mark off (a commit only when it makes an applied row
  // final), and CancelUpdates leaves a skipped row that is not applied as it is.
  bool Skipped = false;
  // A change posted and not written yet, also one that changed nothing (a value set to the one it
  // had): RevertRecord and CancelUpdates take it back to the row as the apply wrote it, where a
  // row with nothing since would be taken back further (an applied new row deleted).
  bool Pending = false;
  // An apply wrote a change of the row in the open transaction, also one that left its values as
  // they were: the row is in an applied state although the values written equal the committed.
  bool Applied = false;
  bool AppliedInOpenTransaction() const { return Applied || Written != Committed; }
};

// The failures the running test adds from here on.
class TFailuresSince {
public:
  TFailuresSince()
      : Result(::testing::UnitTest::GetInstance()->current_test_info()->result()),
        Before(Result->total_part_count()) {}
  bool Any() const { return Result->total_part_count() > Before; }
  bool AnyFatal() const {
    for (int i = Before; i < Result->total_part_count(); ++i)
      if (Result->GetTestPartResult(i).fatally_failed()) return true;
    return false;
  }

private:
  const ::testing::TestResult* Result;
  int Before;
};

// The step a '?' stands for: one of Any while there is a row, else one of NoRow.
inline char Draw(bool HasRow, const std::string& Any, const std::string& NoRow,
                 std::mt19937& Random) {
  const std::string& From = HasRow ? Any : NoRow;
  return From[std::uniform_int_distribution<std::size_t>(0, From.size() - 1)(Random)];
}

// Runs one of the shared steps on Q and follows it in Row; AppliedRow tells whether the row was
// applied but not committed before the step. An unknown letter fails as a script error.
template <class TValue>
void RunSharedStep(char Step, TDA_Query* Q, TDA_Transaction* Tr, TScriptRow<TValue>& Row,
                   bool AppliedRow) {
  switch (Step) {
    case 'D':
      ASSERT_TRUE(Row.Posted) << "a script error: no row to delete";
      ASSERT_TRUE(rowwalks::GoTo(Q, Row.Posted->Id)) << "the row is not listed";
      Q->Delete();
      Row.Posted.reset();
      // A row the server holds (committed or applied) waits for its delete; a new row not
      // written leaves the cache.
      Row.Pending = Row.Written.has_value();
      if (!AppliedRow) Row.Skipped = false;
      break;
    case 'V':
      ASSERT_TRUE(Row.Posted) << "a script error: no row to revert";
      ASSERT_TRUE(rowwalks::GoTo(Q, Row.Posted->Id)) << "the row is not listed";
      Q->RevertRecord();
      // The change made since the apply goes, also one that changed nothing; an applied new row
      // with nothing since is deleted by the next apply, unless a second apply wrote a change of
      // it.
      if (Row.Posted != Row.Written || Row.Pending) {
        Row.Posted = Row.Written;
        Row.Pending = false;
      } else if (!Row.Committed && !Row.Rewritten) {
        Row.Posted.reset();
        Row.Pending = true;
      }
      Row.Skipped = false;
      break;
    case 'A':
      Q->ApplyUpdates();
      if (Row.Skipped) break;
      if (AppliedRow && Row.Pending) Row.Rewritten = true;
      if (Row.Pending) Row.Applied = true;
      Row.Written = Row.Posted;
      Row.Pending = false;
      break;
    case 'P':
      Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
      Q->ApplyUpdates();
      Q->SetOnUpdateRecord(nullptr);
      if (Row.Pending) Row.Skipped = true;
      break;
    case 'F':
      Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {
        throw Exception(u"refused");
      });
      // Refused where the apply comes to a change: none waits, or the one waiting is skipped.
      if (Row.Pending && !Row.Skipped)
        EXPECT_THROW(Q->ApplyUpdates(), Exception) << "the refused apply";
      else
        EXPECT_NO_THROW(Q->ApplyUpdates()) << "an apply with no change to write";
      Q->SetOnUpdateRecord(nullptr);
      break;
    case 'W':
      Q->UnskipUpdates();
      Row.Skipped = false;
      break;
    case 'R':
      Q->Refresh();
      break;
    case 'O':
      Q->Close();
      Q->Open();
      break;
    case 'C':
    case 'c':
      Step == 'C' ? Tr->Commit() : Tr->CommitRetaining();
      if (AppliedRow) Row.Skipped = false;
      Row.Committed = Row.Written;
      Row.Rewritten = false;
      Row.Applied = false;
      break;
    case 'X':
    case 'x':
    case 'B':
      if (Step == 'B') Q->ApplyUpdates();
      Step == 'x' ? Tr->RollbackRetaining() : Tr->Rollback();
      // What was written is pending again as posted: a row the user posted other than the
      // committed one, or as it was (an edit that changed nothing) where something was written
      // or waits; an applied new row deleted since leaves nothing.
      Row.Pending = Row.Posted != Row.Committed ||
                    ((Row.Pending || AppliedRow) && Row.Posted.has_value());
      Row.Written = Row.Committed;
      Row.Rewritten = false;
      Row.Skipped = false;
      Row.Applied = false;
      break;
    case 'U':
      Q->CancelUpdates();
      if (Row.Skipped && !AppliedRow) break;
      Row.Posted = Row.Written;
      Row.Skipped = false;
      Row.Pending = false;
      break;
    default:
      FAIL() << "a script error: unknown step";
  }
}

}  // namespace stepscripts
