// teebaas: makes an embedded database file from the project's SQL scripts.
//   teebaas --scripts <dir> --output <file> [--replace]
//           [--integrated-user <name> | --no-integrated-user]
// Without --integrated-user the integrated login is made for the user
// running teebaas.

#include "db/Database.h"
#include "db/embedded/DatabaseBuilder.h"
#include "db/embedded/Logins.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: teebaas --scripts <dir> --output <file> [--replace] "
               "[--integrated-user <name> | --no-integrated-user]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    tamme::db::embedded::BuildOptions options;
    options.integratedUser = tamme::db::embedded::operatingSystemUser();
    QString output;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--scripts") && hasValue)
            options.scriptsDir = args.at(++i);
        else if (a == QLatin1String("--output") && hasValue)
            output = args.at(++i);
        else if (a == QLatin1String("--integrated-user") && hasValue)
            options.integratedUser = args.at(++i);
        else if (a == QLatin1String("--no-integrated-user"))
            options.integratedUser.clear();
        else if (a == QLatin1String("--replace"))
            options.replaceExisting = true;
        else
            return usage();
    }
    if (options.scriptsDir.isEmpty() || output.isEmpty())
        return usage();
    try {
        tamme::db::embedded::buildDatabase(output, options);
    } catch (const tamme::db::DbException& e) {
        std::fprintf(stderr, "teebaas: %s\n", e.what());
        return 1;
    }
    return 0;
}
