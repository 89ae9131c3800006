#include "db/odbc/OdbcConnectionString.h"

#include "db/ConnectionString.h"

namespace tamme::db::odbc {

namespace {

// The system's CA bundle: FreeTDS checks the server's certificate against it.
const QString kCaBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

class OdbcStringBuilder {
public:
    void add(const QString& key, const QString& value) { m_text += key + QLatin1Char('=') + braceValue(value) + QLatin1Char(';'); }
    void addIfSet(const QString& key, const QString& value)
    {
        if (!value.isEmpty())
            add(key, value);
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

bool isTrue(const QString& value)
{
    static const QStringList yes{QStringLiteral("sspi"), QStringLiteral("true"), QStringLiteral("yes")};
    return yes.contains(value.trimmed().toLower());
}

QString firstOf(const ConnectionString& cs, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const auto value = cs.find(QLatin1String(key)))
            return *value;
    return QString();
}

bool wantsMicrosoftDriver(const ConnectionString& cs, const DriverRegistered& registered)
{
    const QString provider = cs.value(QStringLiteral("Provider")).trimmed();
    return provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive) && registered
           && registered(QLatin1String(kMicrosoftDriver));
}

// FreeTDS does not know the local-server aliases of the Microsoft providers.
QString freeTdsServer(const QString& dataSource)
{
    const QString host = dataSource.section(QLatin1Char('\\'), 0, 0).section(QLatin1Char(','), 0, 0).trimmed();
    static const QStringList local{QStringLiteral("."), QStringLiteral("(local)")};
    if (!local.contains(host.toLower()))
        return dataSource.trimmed();
    return QStringLiteral("localhost") + dataSource.trimmed().mid(host.size());
}

QString rawDriverName(const QString& raw)
{
    for (const QString& part : raw.split(QLatin1Char(';'))) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0) {
            QString name = part.section(QLatin1Char('='), 1).trimmed();
            if (name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}')))
                name = name.mid(1, name.size() - 2);
            return name;
        }
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            return part.section(QLatin1Char('='), 1).trimmed();
    }
    return QStringLiteral("ODBC");
}

void addCredentials(OdbcStringBuilder& out, OdbcTarget& target, const ConnectionString& cs,
                    const ConnectRequest& request)
{
    if (isTrue(cs.value(QStringLiteral("Integrated Security")))) {
        out.add(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
        return;
    }
    const QString user = request.userId.isEmpty() ? cs.value(QStringLiteral("User ID")) : request.userId;
    QString password = request.password.isEmpty() ? cs.value(QStringLiteral("Password")) : request.password;
    if (!request.newPassword.isEmpty()) {
        target.oldPassword = password;
        password = request.newPassword;
    } else if (const auto old = cs.find(QStringLiteral("Old Password"))) {
        // The string's own form of a pending change: "Old Password" is the
        // current one, "Password" the new one.
        target.oldPassword = *old;
    }
    out.addIfSet(QStringLiteral("UID"), user);
    if (!user.isEmpty() || !password.isEmpty())
        out.add(QStringLiteral("PWD"), password);
}

}  // namespace

QString braceValue(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

OdbcTarget toOdbcTarget(const ConnectRequest& request, const DriverRegistered& registered)
{
    const ConnectionString cs(request.connectionString);
    OdbcTarget target;
    if (const auto raw = cs.find(QLatin1String(kRawOdbcKey))) {
        target.connectionString = *raw;
        target.driverName = rawDriverName(*raw);
        return target;
    }

    const bool microsoft = wantsMicrosoftDriver(cs, registered);
    target.driverName = QLatin1String(microsoft ? kMicrosoftDriver : kFreeTdsDriver);
    const QString dataSource = cs.value(QStringLiteral("Data Source"));

    OdbcStringBuilder out;
    out.add(QStringLiteral("Driver"), target.driverName);
    out.add(QStringLiteral("Server"), microsoft ? dataSource.trimmed() : freeTdsServer(dataSource));
    out.addIfSet(QStringLiteral("Database"), cs.value(QStringLiteral("Initial Catalog")));
    addCredentials(out, target, cs, request);
    out.addIfSet(QStringLiteral("APP"), firstOf(cs, {"APP", "Application Name"}));
    out.addIfSet(QStringLiteral("WSID"), firstOf(cs, {"Host name", "Workstation ID", "WSID"}));
    if (microsoft) {
        out.add(QStringLiteral("Encrypt"), QStringLiteral("yes"));
        out.add(QStringLiteral("TrustServerCertificate"), QStringLiteral("no"));
    } else {
        out.add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
        out.add(QStringLiteral("Encryption"), QStringLiteral("require"));
        out.add(QStringLiteral("ca file"), kCaBundle);
        out.add(QStringLiteral("check certificate hostname"), QStringLiteral("yes"));
    }
    target.connectionString = out.text();
    return target;
}

}  // namespace tamme::db::odbc
