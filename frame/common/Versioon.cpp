#include "frame/common/Versioon.h"

#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>

namespace tamme {

namespace {

bool isSharedLibraryExtension(const QString& upper)
{
    if (upper == QLatin1String(".SO"))
        return true;
    if (!upper.startsWith(QLatin1String(".SO.")) || upper.size() == 4)
        return false;
    for (const QChar c : upper.mid(4)) {
        if (!c.isDigit() && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

std::optional<QString> findInFolder(const QString& tee, const QString& failiNimi)
{
    if (failiNimi.isEmpty())
        return std::nullopt;
    return platform::findFileIgnoringCase(tee, failiNimi);
}

bool startsWithElfMagic(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(4) == QByteArrayLiteral("\x7f" "ELF");
}

}  // namespace

QString FailiLaiend(const QString& failiNimi)
{
    const qsizetype dot = failiNimi.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : failiNimi.mid(dot);
}

bool KasKaivitatavLaiend(const QString& failiNimi)
{
    static const std::array<QLatin1String, 5> windowsExtensions{
        QLatin1String(".EXE"), QLatin1String(".COM"), QLatin1String(".DLL"),
        QLatin1String(".OCX"), QLatin1String(".DRV")};
    const QString upper = FailiLaiend(failiNimi).toUpper();
    if (upper.isEmpty())
        return false;
    for (const auto& extension : windowsExtensions) {
        if (upper == extension)
            return true;
    }
    return isSharedLibraryExtension(upper);
}

bool KasVersioonigaFail(const QString& tee, const QString& failiNimi)
{
    if (KasKaivitatavLaiend(failiNimi))
        return true;
    // Programs here carry no extension; only a real executable counts, so that
    // other files without an extension keep being compared by date.
    if (failiNimi.contains(QLatin1Char('.')) || !platform::executableSuffix().isEmpty())
        return false;
    const auto path = findInFolder(tee, failiNimi);
    return path && QFileInfo(*path).isFile() && startsWithElfMagic(*path);
}

std::optional<QString> NeliosalineVersioon(const QString& tekst)
{
    const QStringList parts = tekst.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QStringList canonical;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 10)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const qulonglong number = part.toULongLong();
        if (number > 0xFFFFFFFFull)
            return std::nullopt;
        canonical << QString::number(number);
    }
    return canonical.join(QLatin1Char('.'));
}

QString LeiaVersioon(const QString& tee, const QString& programmiNimi)
{
    if (!KasVersioonigaFail(tee, programmiNimi))
        return VaikimisiVersioon;
    const auto path = findInFolder(tee, programmiNimi);
    if (!path)
        return VaikimisiVersioon;
    const auto version = platform::fileVersion(*path);
    if (!version)
        return VaikimisiVersioon;
    return NeliosalineVersioon(*version).value_or(VaikimisiVersioon);
}

quint32 PakiDosAeg(const QDateTime& aeg)
{
    if (!aeg.isValid())
        return 0;
    const QDateTime local = aeg.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (date.year() < 1980 || date.year() > 2107)
        return 0;
    return quint32(date.year() - 1980) << 25 | quint32(date.month()) << 21
        | quint32(date.day()) << 16 | quint32(time.hour()) << 11
        | quint32(time.minute()) << 5 | quint32(time.second() / 2);
}

quint32 FailiDosAeg(const QString& tee, const QString& failiNimi)
{
    const auto path = findInFolder(tee, failiNimi);
    if (!path || !QFileInfo(*path).isFile())
        return 0;
    const auto modified = platform::fileModificationTime(*path);
    return modified ? PakiDosAeg(*modified) : 0;
}

}  // namespace tamme
