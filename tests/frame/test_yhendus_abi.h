#pragma once
// A data module logged in as demo/demo on its own temporary database, through
// the data-link file and the connection events, as the login does it.

#include "tests/support/AbaasFixture.h"

namespace tamme::test {

inline void kirjutaBaasiUdl(AbaasFixture& f, const QString& lisa = QString())
{
    f.kirjutaUdl(QStringLiteral("Provider=MSOLEDBSQL;Data Source=(embedded);Initial Catalog=") + f.baas().path()
                 + lisa);
}

inline void logiSisse(AbaasFixture& f, const QString& kasutaja = QStringLiteral("demo"),
                      const QString& parool = QStringLiteral("demo"))
{
    kirjutaBaasiUdl(f);
    f.dm().SetKasutajaNimi(kasutaja);
    f.dm().Parool = parool;
    f.dm().InitConnectionString(false);
    f.dm().dbRaAndm.open();
}

}  // namespace tamme::test
