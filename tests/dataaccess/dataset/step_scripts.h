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
      if (!AppliedRow) Row.Skipped = false;
      break;
    case 'V':
      ASSERT_TRUE(Row.Posted) << "a script error: no row to revert";
      ASSERT_TRUE(rowwalks::GoTo(Q, Row.Posted->Id)) << "the row is not listed";
      Q->RevertRecord();
      // The change made since the apply goes; an applied new row with nothing since is
      // deleted by the next apply, unless a second apply wrote a change of it.
      if (Row.Posted != Row.Written)
        Row.Posted = Row.Written;
      else if (!Row.Committed && !Row.Rewritten)
        Row.Posted.reset();
      Row.Skipped = false;
      break;
    case 'A':
      Q->ApplyUpdates();
      if (Row.Skipped) break;
      if (Row.Written != Row.Committed && Row.Posted != Row.Written) Row.Rewritten = true;
      Row.Written = Row.Posted;
      break;
    case 'P':
      Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
      Q->ApplyUpdates();
      Q->SetOnUpdateRecord(nullptr);
      if (Row.Posted != Row.Written) Row.Skipped = true;
      break;
    case 'F':
      Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {
        throw Exception(u"refused");
      });
      EXPECT_THROW(Q->ApplyUpdates(), Exception) << "the refused apply";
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
      break;
    case 'X':
    case 'x':
    case 'B':
      if (Step == 'B') Q->ApplyUpdates();
      Step == 'x' ? Tr->RollbackRetaining() : Tr->Rollback();
      Row.Written = Row.Committed;
      Row.Rewritten = false;
      Row.Skipped = false;
      break;
    case 'U':
      Q->CancelUpdates();
      if (Row.Skipped && !AppliedRow) break;
      Row.Posted = Row.Written;
      Row.Skipped = false;
      break;
    default:
      FAIL() << "a script error: unknown step";
  }
}

}  // namespace stepscripts
