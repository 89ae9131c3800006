#pragma once
// One statement on an ODBC connection: parameters bound by position, every
// result drained, the first result set fetched whole, output values read last.

#include "db/Driver.h"

#include <sql.h>

#include <vector>

namespace tamme::db::odbc {

// Runs sql (with "?" markers) binding markers[i] to the i-th "?". Output,
// input-output and return values are written back to their parameters.
ExecResult runStatement(SQLHDBC dbc, const QString& source, const QString& sql,
                        const std::vector<Parameter*>& markers, int timeoutSeconds);

}  // namespace tamme::db::odbc
