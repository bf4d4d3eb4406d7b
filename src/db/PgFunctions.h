#pragma once
// The helper functions that the server forms of typed queries call (JetSql::Translate for
// the server engine): Val, Round (banker's rounding on decimals), InStr from a position and
// DateDiff by unit boundaries, with the same results as the file engine's functions of the
// same names. Made in the database the first time a connection finds them missing.

class CPgEngine;

namespace PgFunctions {

// The statements that make (or replace) the functions.
const char* CreateScript();
// Makes them when the database lacks them; a role that may not create functions goes
// without (typed queries that call them are then refused by the server).
void Ensure(CPgEngine& engine);

} // namespace PgFunctions
