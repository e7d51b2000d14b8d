// Query by example: the text a user types for one column in search mode becomes SQL search
// conditions, one or more lines that the dataset joins into its WHERE clause.
//
// The text is never copied into the SQL as typed. After the recognised openings (IS NULL, IS
// [NOT] TRUE / FALSE, IN (...), BETWEEN ... AND ..., the LIKE, STARTING and CONTAINING prefixes
// and the relational operators) the rest is read as values of the column's type and written as
// literals by the library's own routines: numbers are checked and written with a period, dates
// through the date literal, everything else as one quoted text literal. A text that does not read
// as such a value raises EDA_Error naming the column, and no line is added.
#pragma once

#include <functional>

#include "Classes.h"
#include "DA_Column.h"

// What the connection contributes: its escape character, its search event and its SoundEx
// computation (defaults: backslash, none, and the library's SoundEx keys).
struct TDA_SearchHooks {
  Char EscChar = u'\\';
  std::function<void(TDA_Column* Field, String& SearchBuffer, bool& DefaultHandling,
                     TStrings* Macros, TStrings* Parameters, TStrings* WhereClause)>
      ProcessSearchBuffer;
  std::function<String(TDA_Column* Field, const String& Text)> SoundExParse;
  std::function<String(TDA_Column* Field, const String& Text)> SoundExMaxParse;
};

// Appends the condition lines for DA_Field and the typed SearchBuffer to WhereClause. Nothing
// happens without Parameters, a column or a text. Parameters and Macros go to the search event
// only; values are written as literals.
void ExtractWhereClause(TDA_Column* DA_Field, const String& SearchBuffer, TStrings* WhereClause,
                        TStrings* Parameters, TStrings* Macros,
                        const TDA_SearchHooks* Hooks = nullptr);

// "column = its current value" (IS NULL for NULL); empty without a column. The name is
// AFieldName trimmed, or the column's full field name.
String GetColumnValueSQLLiteral(const String& AFieldName, TDA_Column* DA_Field);
