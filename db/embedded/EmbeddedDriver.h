#pragma once
// The embedded database driver: a SQLite file that answers the program's
// T-SQL as SQL Server would. Data Source "(embedded)" selects it; Initial
// Catalog names the file: a bare name is looked up beside the executable
// (".db" added, letter case ignored), an absolute path is taken as it is.

#include "db/Driver.h"

namespace tamme::db::embedded {

std::unique_ptr<Driver> makeEmbeddedDriver();

// The database file a connection string names.
QString databasePath(const QString& connectionString);

// The directory of the running executable.
QString executableDirectory();

}  // namespace tamme::db::embedded
