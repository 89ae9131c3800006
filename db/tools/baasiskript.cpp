// baasiskript: runs a T-SQL script on an embedded database file, as the
// hospital's IT runs their scripts on the server with its own tools.
//   baasiskript --database <file.db> --script <file.sql> [--user <login>]
// The script's batches are separated by GO lines and run one by one through
// the same engine as the program's statements; every result set, change
// count and message of each is printed in order. The first error ends the run;
// a transaction that the script opened and did not commit is rolled back,
// at an error and at the end alike. Without --user the login is the
// operating-system user's integrated one; with it, the password is read from
// the terminal (or the first line of standard input when that is no terminal).

#include "db/ConnectionString.h"
#include "db/Database.h"
#include "db/ScriptBatches.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

using tamme::db::BatchAnswer;
using tamme::db::BatchAnswers;
using tamme::db::Connection;
using tamme::db::ConnectionString;
using tamme::db::DbException;
using tamme::db::FieldDef;
using tamme::db::FieldType;
using tamme::db::RecordSet;
using tamme::db::ScriptBatch;

const char* const kUsage =
    "kasutus: baasiskript --database <fail.db> --script <skript.sql> [--user <kasutaja>]\n"
    "  Käivitab T-SQL skripti sisseehitatud andmebaasis. Partiisid eraldavad read, kus on ainult GO.\n"
    "  Esimene viga lõpetab; skripti alustatud ja lõpetamata tehing tühistatakse.\n"
    "  Ilma --user võtmeta logitakse sisse operatsioonisüsteemi kasutajana, --user korral\n"
    "  küsitakse parool terminalist (või loetakse standardsisendi esimeselt realt).\n";

struct Options {
    QString database;
    QString script;
    std::optional<QString> user;
};

void say(const QString& text)
{
    std::fputs(("baasiskript: " + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

std::optional<Options> parseArguments(QStringList args)
{
    args.removeFirst();
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--database") && hasValue)
            o.database = args.at(++i);
        else if (a == QLatin1String("--script") && hasValue)
            o.script = args.at(++i);
        else if (a == QLatin1String("--user") && hasValue)
            o.user = args.at(++i);
        else
            return std::nullopt;
    }
    if (o.database.isEmpty() || o.script.isEmpty())
        return std::nullopt;
    return o;
}

// UTF-8 (with or without a byte-order mark) or UTF-16 with its mark, as
// editors save scripts; anything else is refused rather than stored garbled.
std::optional<QString> decodeScript(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

std::optional<QString> readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("skripti %1 ei saa lugeda: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const auto text = decodeScript(file.readAll());
    if (!text)
        say(QStringLiteral("skript %1 ei ole UTF-8 ega UTF-16 tekst").arg(path));
    return text;
}

bool permitted(const QString& path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The user the tool runs as, as a refusal names it: "kiosk (uid 1001)".
QString runningUser()
{
    const uid_t uid = ::geteuid();
    const passwd* entry = ::getpwuid(uid);
    return QStringLiteral("%1 (uid %2)").arg(entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("?")).arg(uid);
}

// A file that the user running the tool may not read or change, or beside
// which the database may not make its -wal and -shm files, is said to be so:
// the database itself would call it damaged or no database at all.
bool mayChange(const QFileInfo& file)
{
    const QString path = file.absoluteFilePath();
    QString refusal;
    if (!permitted(path, R_OK))
        refusal = QStringLiteral("kasutajal %1 pole õigust andmebaasi faili %2 lugeda");
    else if (!permitted(path, W_OK))
        refusal = QStringLiteral("kasutajal %1 pole õigust andmebaasi faili %2 muuta");
    else if (!permitted(file.absolutePath(), W_OK | X_OK))
        refusal = QStringLiteral("kasutajal %1 pole õigust kirjutada kausta %2, kuhu andmebaas teeb oma failid -wal ja -shm");
    if (refusal.isEmpty())
        return true;
    say(refusal.arg(runningUser(), refusal.contains(QLatin1String("kausta")) ? file.absolutePath() : path));
    return false;
}

std::optional<QString> databaseFile(const QString& given)
{
    const QFileInfo info(given);
    if (!info.isFile()) {
        say(QStringLiteral("andmebaasi faili %1 ei ole").arg(given));
        return std::nullopt;
    }
    if (info.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0) {
        say(QStringLiteral("sisseehitatud andmebaasi faili nimi lõpeb laiendiga .db, %1 ei lõpe").arg(given));
        return std::nullopt;
    }
    return mayChange(info) ? std::optional(info.absoluteFilePath()) : std::nullopt;
}

QString readPassword()
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs("Parool: ", stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return QString::fromStdString(line);
}

QString connectionString(const QString& databasePath, bool integrated)
{
    ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("MSOLEDBSQL"));
    cs.set(QStringLiteral("Data Source"), QLatin1String(tamme::db::kEmbeddedDataSource));
    cs.set(QStringLiteral("Initial Catalog"), databasePath);
    cs.set(QStringLiteral("Application Name"), QStringLiteral("baasiskript"));
    if (integrated)
        cs.set(QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
    return cs.toString();
}

QString errorRecords(const DbException& e)
{
    QStringList lines;
    for (const tamme::db::DbError& r : e.errors())
        lines << QStringLiteral("  Msg %1, SQLSTATE %2: %3").arg(r.nativeError).arg(r.sqlState, r.text);
    if (lines.isEmpty())
        lines << QStringLiteral("  ") + e.message();
    return lines.join(QLatin1Char('\n'));
}

// The file is no database of ours (4060), or it cannot be read (823, 824);
// a refused login is no such thing.
bool isUnreadableDatabase(const DbException& e)
{
    const int number = e.nativeError();
    return number == 4060 || number == 823 || number == 824;
}

// A decimal, numeric or money value with its scale's digits, as the
// server's tool prints it: 1.50 of decimal(5,2), 2.0000 of money.
QString valueText(const QVariant& v, const FieldDef& field)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    const bool decimal = field.type == FieldType::Decimal || field.type == FieldType::Currency;
    if (decimal && v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', field.scale);
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

// A result set as tab-separated lines under a line of column names, then
// its count unless SET NOCOUNT ON took it away.
void printRows(const RecordSet& rows, qint64 count)
{
    QStringList header;
    for (const auto& f : rows.fields)
        header << f.name;
    QString out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const auto& row : rows.rows) {
        QStringList cells;
        for (size_t c = 0; c < row.size(); ++c)
            cells << valueText(row[c], rows.fields.at(qsizetype(c)));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (count >= 0)
        out += QStringLiteral("(%1 rida)\n").arg(count);
    std::fputs(out.toUtf8().constData(), stdout);
}

// Every answer of a batch in the order the statements gave them, as the
// server's own tool prints them: result sets, change counts and messages.
void printAnswers(const BatchAnswers& answers)
{
    for (const BatchAnswer& a : answers) {
        switch (a.kind) {
        case BatchAnswer::Kind::Rows:
            printRows(*a.rows, a.count);
            break;
        case BatchAnswer::Kind::Changed:
            std::fputs(QStringLiteral("(%1 rida muudetud)\n").arg(a.count).toUtf8().constData(), stdout);
            break;
        case BatchAnswer::Kind::Message:
            std::fputs((a.text + QLatin1Char('\n')).toUtf8().constData(), stdout);
            break;
        }
    }
    std::fflush(stdout);
}

// What the statements before a failing one answered is printed before the error.
void runBatch(Connection& connection, const ScriptBatch& batch)
{
    for (int n = 0; n < batch.repeat; ++n) {
        BatchAnswers answers;
        const auto print = qScopeGuard([&answers] { printAnswers(answers); });
        connection.executeBatch(batch.text, answers);
    }
}

// Whether the session holds a transaction that the script began; a session
// that cannot answer is taken to hold one, and closing it rolls it back.
bool transactionOpen(Connection& connection)
{
    try {
        tamme::db::Parameters none;
        const auto rows = connection.execute(QStringLiteral("SELECT @@TRANCOUNT AS n"), none, nullptr);
        return !rows || rows->rows.empty() || rows->rows.front().front().toInt() > 0;
    } catch (const DbException&) {
        return true;
    }
}

int runScript(Connection& connection, const QString& scriptPath, const std::vector<ScriptBatch>& batches)
{
    const QString name = QFileInfo(scriptPath).fileName();
    for (size_t i = 0; i < batches.size(); ++i) {
        const ScriptBatch& batch = batches[i];
        try {
            runBatch(connection, batch);
        } catch (const DbException& e) {
            say(QStringLiteral("viga skripti %1 ridadel %2–%3 (%4. partii); edasi ei käivitatud:\n%5")
                    .arg(name)
                    .arg(batch.firstLine)
                    .arg(batch.lastLine)
                    .arg(i + 1)
                    .arg(errorRecords(e)));
            if (transactionOpen(connection))
                say(QStringLiteral("skripti lõpetamata tehing tühistati"));
            return 1;
        }
    }
    if (transactionOpen(connection)) {
        say(QStringLiteral("skript %1 jättis tehingu lõpetamata (COMMIT puudub); tehing tühistati").arg(name));
        return 1;
    }
    say(QStringLiteral("skript %1 käivitatud, partiisid: %2").arg(name).arg(batches.size()));
    return 0;
}

int run(const Options& o)
{
    const auto script = readScript(o.script);
    const auto database = databaseFile(o.database);
    if (!script || !database)
        return 2;
    const std::vector<ScriptBatch> batches = tamme::db::splitScriptBatches(*script);
    if (batches.empty()) {
        say(QStringLiteral("skriptis %1 ei ole ühtki lauset").arg(o.script));
        return 2;
    }

    Connection connection;
    connection.setConnectionString(connectionString(*database, !o.user));
    connection.setCommandTimeout(0);
    if (o.user) {
        const QString user = *o.user;
        const QString password = readPassword();
        connection.onWillConnect = [user, password](tamme::db::ConnectRequest& r) {
            r.userId = user;
            r.password = password;
        };
    }
    try {
        connection.open();
    } catch (const DbException& e) {
        if (isUnreadableDatabase(e)) {
            say(QStringLiteral("faili %1 ei saa lugeda sisseehitatud andmebaasina:\n%2").arg(*database, errorRecords(e)));
            return 2;
        }
        say(QStringLiteral("andmebaasiga %1 ei saanud ühendust:\n%2").arg(*database, errorRecords(e)));
        return 1;
    }
    const int status = runScript(connection, o.script, batches);
    // Closing without a commit rolls back whatever the script left open.
    connection.close();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parseArguments(app.arguments());
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return run(*options);
}
