// The one step by which the owner of a node list reads its cursor. A buffered dataset keeps its
// rows as nodes of its own list and asks the cursor underneath for nothing but this: so the
// list's code never reaches into the statement, and a test can feed a list from a table of rows.
#pragma once

struct TDA_Node;

class IDA_RowSource {
public:
  virtual ~IDA_RowSource() = default;
  // Fetches the next row of the open cursor and packs it into Record as its new record. False,
  // and Record untouched, at the end of the cursor, when the fetch was stopped or the row was
  // refused by the after-fetch step.
  virtual bool FetchNextRowInto(TDA_Node* Record) = 0;
};
