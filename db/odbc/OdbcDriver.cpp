#include "db/odbc/OdbcDriver.h"

namespace tamme::db {

std::unique_ptr<Driver> makeOdbcDriver()
{
    throw DbException(QStringLiteral("ODBC driver is not available"));
}

}  // namespace tamme::db
