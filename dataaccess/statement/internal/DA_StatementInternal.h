// What the library's datasets ask of a statement's text beyond the statement's own members.
#pragma once

class TDA_SQLStrings;

// Whether a statement's select list computes an aggregate (COUNT, MAX, MIN, AVG or SUM outside a
// subselect), whatever its DISTINCT or GROUP BY say.
bool DA_SelectItemsAggregate(TDA_SQLStrings* SQL);
