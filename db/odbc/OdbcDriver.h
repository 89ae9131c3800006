#pragma once
#include "db/Driver.h"

namespace tamme::db {

// The ODBC driver for Microsoft SQL Server. The OLE DB string's Provider
// chooses the ODBC driver: Microsoft's "ODBC Driver 18 for SQL Server" for
// MSOLEDBSQL when it is registered, FreeTDS otherwise. Any other ODBC data
// source is reached by passing its ODBC string whole, quoted, under the key
// "ODBC Connect String":
//     ODBC Connect String="DRIVER={SQLite3};Database=/path/file.db"
std::unique_ptr<Driver> makeOdbcDriver();

}  // namespace tamme::db
