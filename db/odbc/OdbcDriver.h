#pragma once
#include "db/Driver.h"

namespace tamme::db {

// The ODBC driver for Microsoft SQL Server (and any ODBC data source).
std::unique_ptr<Driver> makeOdbcDriver();

}  // namespace tamme::db
