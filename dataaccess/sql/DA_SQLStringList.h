// The SQL text list of a statement: the text as lines of a name=value list, the positions of
// the statement's nineteen sections (found lazily, each on first request, and forgotten on
// every real change of the text), the statement's join links, and on request a parsed form:
// the server text with its parameter names, the client text, the select-list field texts and
// a row-count statement derived from the SELECT.
//
// A statement's own list (a descendant) answers the hooks that need the statement: parameter
// and field types, macro substitution and field-name refinement.
#pragma once

#include <memory>

#include "DA_ParseSQL.h"
#include "DA_StringList.h"

enum TDA_SQLSection : Integer {
  ssSQL,     // the whole text; it has no finder
  ssSelect,  // the pure SELECT, searched after the WITH part
  ssFrom,
  ssWhere,
  ssGroup,
  ssHaving,
  ssUnion,
  ssPlan,
  ssOrder,
  ssForUpdate,
  ssCTE,
  ssExecBlock,
  ssExecProc,
  ssSelFirst,
  ssSelSkip,
  ssRecRows,
  ssReturns,     // the RETURNS list of an execute block
  ssCodeBegEnd,  // the BEGIN ... END body of an execute block
  ssSelDistinct
};
constexpr TDA_SQLSection ssLowSQLSection = ssSQL;
constexpr TDA_SQLSection ssHighSQLSection = ssSelDistinct;
constexpr Integer DA_SQLSectionCount = ssHighSQLSection + 1;

class TDA_SQLStringList;
struct TDA_SQLKeywordHits;

// The parsed form of a SQL list's text, made on first request and freed on the next change.
class TDA_ParsedSQLInfo : public TObject {
  MORVELT_CLASS(TDA_ParsedSQLInfo, TObject)
public:
  explicit TDA_ParsedSQLInfo(TDA_SQLStringList* AStringList);
  ~TDA_ParsedSQLInfo() override;
  // Parses the source's current text again, reusing the buffers of the previous text.
  void Parse();

  TDA_SQLStringList* Source() const { return FSource; }
  const String& SourceSQL() const { return FSourceSQL; }
  // The server text after macro substitution.
  const String& ParsedSQL() const { return FParsedSQL; }
  void SetParsedSQL(const String& Value) {
    FParsedSQL = Value;
    FClientSQL.clear();
  }
  // The client text rebuilt from ParsedSQL, made on first request.
  const String& GetClientSQL();
  // How many select-list parameters were moved behind the others.
  Cardinal ParamCnt() const { return FParamCnt; }
  Integer CommentLen() const { return FCommentLen; }
  TDA_StringList* ParamsList() const { return FParamsList.get(); }
  // The field texts (and their aliases), refined by the source list once before first use.
  TDA_StringList* GetFieldsList();
  TDA_StringList* GetFieldAlias();
  TDA_StringList* TablesList() const { return FTablesList.get(); }
  bool FieldsListNeedsRefine() const { return FFieldsListNeedsRefine; }
  // The statement that counts the rows of the source SELECT (one row, one column: the number
  // of rows the SELECT returns without its row limits FIRST/SKIP, ROWS and OFFSET/FETCH);
  // empty for other statements. Raises where no exact count statement can be built for the
  // server (Firebird before 2: a UNION or a grouped statement).
  String GetCountSQL();

private:
  void RefineFields();

  TDA_SQLStringList* FSource = nullptr;  // not owned
  String FSourceSQL;
  String FParsedSQL;
  String FClientSQL;
  String FScratch;  // the macro substitution's output, swapped with FParsedSQL
  Cardinal FParamCnt = 0;
  Integer FCommentLen = 0;
  std::unique_ptr<TDA_StringList> FParamsList;
  std::unique_ptr<TDA_StringList> FFieldsList;
  std::unique_ptr<TDA_StringList> FFieldAlias;
  std::unique_ptr<TDA_StringList> FTablesList;
  bool FFieldsListNeedsRefine = false;
};

class TDA_SQLStringList : public TDA_StringList {
  MORVELT_CLASS(TDA_SQLStringList, TDA_StringList)
public:
  TDA_SQLStringList();
  ~TDA_SQLStringList() override;

  void Assign(TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) override;
  // Sorting would scramble a statement: "Unsupported".
  void CustomSort(TStringListSortCompare Compare) override;
  void DoActuallyChanged() override;
  void IncCurVersion(bool aInvalidateSQL) override;

  // Hooks answered by a statement's own list; the bases answer for a list on its own.
  virtual Char GetParamChar() { return u':'; }
  virtual bool GetOldParameterOrder() { return false; }
  virtual bool GetExecBlockSupported() { return false; }
  virtual bool GetParamInfo(const String& ParamName, String& Info);
  virtual bool GetFieldInfo(const String& FieldName, String& Info);
  virtual bool GetFieldInfo(Integer FieldIndex, String& Info);
  virtual void DoMacroSubstitute(const String& SQL, String& Result) { Result = SQL; }
  // Leaves the lists as they are.
  virtual void SysFieldNamesRefine(TDA_StringList* Fields, TDA_StringList* Aliases);

  // Section positions (located on first request): 1-based, -1 when the section is absent.
  Integer GetBegPos(Integer Index);
  Integer GetEndPos(Integer Index);
  // The section's trimmed text, keyword included; empty when absent.
  String GetSQLSection(Integer Index);
  String GetUnionSection(Integer Index, Integer UnionLevel);
  // The range covering FIRST and SKIP and its text.
  void GetSQLFirstAndSkip(Integer& aBegPos, Integer& aEndPos, String& Text);
  // The values of FIRST and SKIP without their keywords and enclosing brackets.
  void GetSQLFirstAndSkip(String& aFirstVal, String& aSkipVal);
  // The two limits of ROWS (aRowEnd empty without TO).
  void GetRecordRows(String& aRowBeg, String& aRowEnd);
  // The values of OFFSET n ROWS and FETCH {FIRST | NEXT} n ROWS ONLY (aFetch "1" when FETCH
  // gives no number); empty when absent.
  void GetSQLOffsetFetch(String& aOffset, String& aFetch);

  TDA_ParsedSQLInfo* GetParsedSQLInfo();
  TDA_ParsedSQLInfo* ParsedSQLInfo() { return GetParsedSQLInfo(); }
  bool HasParsedSQLInfo() const { return FParsedSQLInfo != nullptr; }
  // Replaces only the server text of existing parsed information.
  void ParsedSQLOverride(const String& aSQL);
  // Forgets every position and the parsed information.
  void ParsedSQLClear();

  TDA_StringProperty* JoinLinks() const { return FJoinLinks.get(); }
  void SetJoinLinks(TStrings* Value);

protected:
  // Setting the same text again (trailing blanks aside) changes nothing.
  void SetTextStr(const String& Value) override;
  void JoinLinksChanged();
  void UpdatePosData(Integer Index);

  Integer FBegPos[DA_SQLSectionCount] = {};
  Integer FEndPos[DA_SQLSectionCount] = {};

private:
  void CheckIndex(Integer Index) const;
  friend class TDA_ParsedSQLInfo;
  // The text the positions refer to, made once per version of the lines.
  const String& SQLText();
  void Store(Integer Index, Integer Beg, Integer End);
  // The section of a clause keyword (a DA_ParseSQLScan::TSectionKeyword) from the keyword pass
  // over the current text, also for the sections the list keeps no position of (OFFSET, FETCH,
  // WITH LOCK).
  bool KeywordSection(Integer Keyword, Integer& Beg, Integer& End);

  String FSQLText;
  bool FSQLTextValid = false;
  // Where the clause keywords stand in the text (located together on first need).
  std::unique_ptr<TDA_SQLKeywordHits> FKeywordHits;
  bool FKeywordsLocated = false;
  Integer FSQLTextVersion = 0;
  std::unique_ptr<TDA_ParsedSQLInfo> FParsedSQLInfo;
  // The parsed information of an earlier text, kept so that the next parse reuses its buffers
  // instead of freeing and taking them again on every change of the text.
  std::unique_ptr<TDA_ParsedSQLInfo> FSpareParsedSQLInfo;
  std::unique_ptr<TDA_StringProperty> FJoinLinks;
};
