#pragma once
// The helper functions that the server forms of typed queries call (JetSql::Translate for
// the server engine): Val, Round (banker's rounding on decimals), InStr from a position and
// DateDiff by unit boundaries, with the same results as the file engine's functions of the
// same names. An account set's server database gets them from the schema upgrade (and its
// template); a database made empty through the data layer gets them when it is made.

class CPgEngine;

namespace PgFunctions {

// The statements that make (or replace) the functions.
const char* CreateScript();
// Makes (or replaces) them; throws CDbException.
void Install(CPgEngine& engine);

} // namespace PgFunctions
