#include "db/Driver.h"

#include "db/ConnectionString.h"
#include "db/embedded/EmbeddedDriver.h"
#include "db/odbc/OdbcDriver.h"

namespace tamme::db {

std::unique_ptr<Driver> createDriver(const QString& connectionString)
{
    if (ConnectionString(connectionString).isEmbedded())
        return embedded::makeEmbeddedDriver();
    return makeOdbcDriver();
}

}  // namespace tamme::db
