// Filter expressions: a small SQL-like condition language that a dataset's filter texts are
// written in. One text serves two ends: rendered as SQL search conditions that the dataset adds
// to its WHERE clause (filtering on the server), or compiled into a tree of expression items that
// the dataset evaluates against each buffered row (filtering in memory).
//
// Both ends read a text alike: AND binds closer than OR and NOT covers the condition or bracket
// after it, as in SQL, and the items evaluate with SQL's three-valued logic (a comparison with a
// NULL column is unknown), so a text keeps the same rows in either mode.
//
// A text that begins with "::SQL::" is raw SQL for the server: it is a programmer's feature and
// must never carry outside input (it goes into the WHERE clause as written); in memory it is
// refused. Other texts are partly raw SQL too (ExtractFilterClause says which parts): every
// filter text is the program's own.
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "Classes.h"
#include "DA_Column.h"

enum TDA_FilterOption { fopCaseInsensitive, fopNoPartialCompare };
using TDA_FilterOptions = Set<TDA_FilterOption, 8>;

// What filtering asks of a dataset.
class IDA_FilterDataset {
public:
  virtual ~IDA_FilterDataset() = default;
  virtual TDA_FilterOptions GetFilterOptions() = 0;
  virtual String FilterInSQLText() = 0;
  virtual String FilterInMemText() = 0;
  // The dataset's column of that name (nullptr when none).
  virtual TDA_Column* FindField(const String& Name) = 0;
  virtual TObject* FilterSender() { return nullptr; }
};

enum TDA_FilterTruth { ftFalse, ftTrue, ftUnknown };

// A question about two texts of a column whose collation is a named one (a language's table,
// a Unicode collation blind to case or accents): their order (-1, 0, 1), whether the first
// starts with the second (1 or 0), whether it is like the second with the escape character
// given (0 for none). No rule kept on the client orders and matches as each of the server's
// collations does, so the filter in memory hands such a comparison to the server.
enum TDA_TextQuestion { tqOrder, tqStarting, tqLike };
// Puts the question to the server of the column's statement: true with the answer in Answer,
// false when it cannot be asked (no connection, the collation's name unknown). The statement
// layer installs it (SetCollationJudge); the texts reach the server as the hex digits of their
// bytes, never as text of their own.
using TDA_CollationJudge = bool (*)(TDA_Column* C, TDA_TextQuestion Q, const String& A,
                                    const String& B, bool CaseInsensitive, Char Escape,
                                    Integer& Answer);
void SetCollationJudge(TDA_CollationJudge Judge);

class TDA_ExpressionItems;

class TDA_ExpressionItem : public TObject {
  MORVELT_CLASS(TDA_ExpressionItem, TObject)
public:
  explicit TDA_ExpressionItem(TDA_ExpressionItems* AOwner) : FOwner(AOwner) {}
  // True when the row passes.
  bool GetResult(TDA_Row* aRow) { return Evaluate(aRow) == ftTrue; }
  virtual TDA_FilterTruth Evaluate(TDA_Row* aRow) = 0;
  TDA_ExpressionItem* Child() const { return FChild; }
  TDA_ExpressionItem* Parent() const { return FParent; }

  TDA_ExpressionItems* FOwner;
  TDA_ExpressionItem* FChild = nullptr;
  TDA_ExpressionItem* FParent = nullptr;
};

class TDA_ExpressionOperation : public TDA_ExpressionItem {
  MORVELT_CLASS(TDA_ExpressionOperation, TDA_ExpressionItem)
public:
  using TDA_ExpressionItem::TDA_ExpressionItem;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override;
  TDA_ExpressionItem* FOperand = nullptr;
  Integer FOperation = 0;  // 0 AND, 1 OR
};

class TDA_ExpressionOpenBracket : public TDA_ExpressionItem {
  MORVELT_CLASS(TDA_ExpressionOpenBracket, TDA_ExpressionItem)
public:
  using TDA_ExpressionItem::TDA_ExpressionItem;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override {
    return FChild ? FChild->Evaluate(aRow) : ftFalse;
  }
};

class TDA_ExpressionCloseBracket : public TDA_ExpressionItem {
  MORVELT_CLASS(TDA_ExpressionCloseBracket, TDA_ExpressionItem)
public:
  using TDA_ExpressionItem::TDA_ExpressionItem;
  TDA_FilterTruth Evaluate(TDA_Row*) override { return ftTrue; }
  Integer FOpenBracketIndex = -1;
};

class TDA_ExpressionNOT : public TDA_ExpressionItem {
  MORVELT_CLASS(TDA_ExpressionNOT, TDA_ExpressionItem)
public:
  using TDA_ExpressionItem::TDA_ExpressionItem;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override;
};

class TDA_ExpressionValue : public TDA_ExpressionItem {
  MORVELT_CLASS(TDA_ExpressionValue, TDA_ExpressionItem)
public:
  using TDA_ExpressionItem::TDA_ExpressionItem;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override;
  Integer FColumnIndex = -1;
  Variant FValue;
  String FOperation;  // upper case, without a leading "NOT "
  bool FNotValue = false;

protected:
  TDA_Column* ColumnOf(TDA_Row* aRow) const;
  bool CaseInsensitive() const;
};

class TDA_ExpressionBetween : public TDA_ExpressionValue {
  MORVELT_CLASS(TDA_ExpressionBetween, TDA_ExpressionValue)
public:
  using TDA_ExpressionValue::TDA_ExpressionValue;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override;
  Variant FValue2;
};

class TDA_ExpressionLike : public TDA_ExpressionValue {
  MORVELT_CLASS(TDA_ExpressionLike, TDA_ExpressionValue)
public:
  using TDA_ExpressionValue::TDA_ExpressionValue;
  TDA_FilterTruth Evaluate(TDA_Row* aRow) override;
  Char FEscapeChar = u'\\';
};

class TDA_ExpressionItems : public TObject {
  MORVELT_CLASS(TDA_ExpressionItems, TObject)
public:
  TDA_ExpressionItems() = default;
  ~TDA_ExpressionItems() override { Clear(); }
  void Clear();
  // True with no items, else whether the row passes the root item.
  bool GetResult(TDA_Row* aRow);
  Integer Count() const { return static_cast<Integer>(FItemList.size()); }
  TDA_ExpressionItem* Items(Integer i) const {
    return FItemList[static_cast<std::size_t>(i)].get();
  }
  TDA_ExpressionItem* Root() const { return FRoot; }

  template <class T>
  T* Add() {
    FItemList.push_back(std::make_unique<T>(this));
    return static_cast<T*>(FItemList.back().get());
  }

  IDA_FilterDataset* FBDataset = nullptr;
  TDA_FilterOptions FOptions;
  TDA_ExpressionItem* FRoot = nullptr;

  // The server's answer to a question about two texts of a column of a named collation, asked
  // once per compiled filter and kept (false when it cannot be asked).
  bool AskServer(TDA_Column* C, TDA_TextQuestion Q, const String& A, const String& B,
                 bool CaseInsensitive, Char Escape, Integer& Answer);

private:
  using TAnswerKey = std::tuple<Integer, Integer, bool, Char, String, String>;
  std::map<TAnswerKey, Integer> FAnswers;
  std::vector<std::unique_ptr<TDA_ExpressionItem>> FItemList;
};

// With FilterItems nullptr: renders the dataset's SQL filter text as lines appended to SQLWhere.
// With FilterItems: clears them and compiles the dataset's in-memory filter text into them.
//
// Filter texts are the program's own, never outside input: rendering to SQL converts only
// literals (double quotes to single, dates and decimals to SQL literals, the "*'" prefix match)
// and passes everything else into the WHERE clause as written, so more than "::SQL::" texts are
// raw SQL. As written go: a name that is no column of the dataset (any identifier or
// expression text), function wrappers and a function call with its arguments ("F(a, b)"),
// arithmetic on the name, the operator, and every right-hand side that is not a quoted literal:
// an identifier value, a bracketed one ("NAME = (SELECT ...)") and a function call. A value a
// user typed never goes into a filter text: it reaches the server as a parameter.
void ExtractFilterClause(IDA_FilterDataset* Dataset, TStrings* SQLWhere, TStrings* ParamValueLinks,
                         TDA_ExpressionItems* FilterItems);
