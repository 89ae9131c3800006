#include "platform/Platform.h"

#include <langinfo.h>
#include <clocale>

#include <mutex>

namespace tamme::platform {
namespace {

std::mutex& factsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<RegionalFacts>& injectedFacts()
{
    static std::optional<RegionalFacts> facts;
    return facts;
}

QString localeName(int category)
{
    const char* name = std::setlocale(category, nullptr);
    return name ? QString::fromLatin1(name) : QString();
}

QString qtDirective(QChar conversion)
{
    switch (conversion.unicode()) {
    case 'd': return QStringLiteral("dd");
    case 'e': return QStringLiteral("d");
    case 'm': return QStringLiteral("MM");
    case 'Y': return QStringLiteral("yyyy");
    case 'y': return QStringLiteral("yy");
    case 'b':
    case 'h': return QStringLiteral("MMM");
    case 'B': return QStringLiteral("MMMM");
    case 'a': return QStringLiteral("ddd");
    case 'A': return QStringLiteral("dddd");
    case 'F': return QStringLiteral("yyyy-MM-dd");
    case 'D': return QStringLiteral("MM/dd/yy");
    default: return QString();
    }
}

// Qt reads letters in a format as fields, so literal letters are quoted; a
// quote itself is doubled, which Qt reads the same inside and outside quotes.
QString quotedLiteral(const QString& text)
{
    QString out;
    bool inQuote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            out += QStringLiteral("''");
            continue;
        }
        const bool letter = c.isLetter() && c.unicode() < 0x80;
        if (letter != inQuote) {
            out += QLatin1Char('\'');
            inQuote = letter;
        }
        out += c;
    }
    if (inQuote)
        out += QLatin1Char('\'');
    return out;
}

RegionalFacts processFacts()
{
    RegionalFacts facts;
    facts.userLocale = localeName(LC_TIME);
    facts.systemLocale = localeName(LC_CTYPE);
    const char* dateFormat = ::nl_langinfo(D_FMT);
    facts.shortDateFormat = dateFormat ? qtDateFormatFromPosix(QString::fromLocal8Bit(dateFormat)) : QString();
    return facts;
}

}  // namespace

QString qtDateFormatFromPosix(const QString& posixFormat)
{
    QString result;
    QString literal;
    for (qsizetype i = 0; i < posixFormat.size(); ++i) {
        if (posixFormat[i] != QLatin1Char('%') || i + 1 == posixFormat.size()) {
            literal += posixFormat[i];
            continue;
        }
        QChar conversion = posixFormat[++i];
        bool unpadded = false;
        // Padding and alternative-form flags: only "no padding" has a Qt form.
        while ((conversion == QLatin1Char('-') || conversion == QLatin1Char('_') || conversion == QLatin1Char('0')
                || conversion == QLatin1Char('E') || conversion == QLatin1Char('O'))
               && i + 1 < posixFormat.size()) {
            unpadded = unpadded || conversion == QLatin1Char('-');
            conversion = posixFormat[++i];
        }
        if (conversion == QLatin1Char('%')) {
            literal += conversion;
            continue;
        }
        QString directive = qtDirective(conversion);
        if (unpadded && (directive == QLatin1String("dd") || directive == QLatin1String("MM")))
            directive.chop(1);
        if (directive.isEmpty()) {
            literal += QLatin1Char('%') + conversion;
            continue;
        }
        result += quotedLiteral(literal) + directive;
        literal.clear();
    }
    return result + quotedLiteral(literal);
}

RegionalFacts regionalFacts()
{
    const std::lock_guard lock(factsMutex());
    if (injectedFacts())
        return *injectedFacts();
    return processFacts();
}

void setRegionalFactsForTesting(std::optional<RegionalFacts> facts)
{
    const std::lock_guard lock(factsMutex());
    injectedFacts() = std::move(facts);
}

}  // namespace tamme::platform
