#include "db/embedded/Collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <cstring>
#include <memory>
#include <vector>

namespace tamme::db::embedded {

namespace {

QCollator estonianCollator()
{
    QCollator collator(QLocale(QLocale::Estonian, QLocale::Estonia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    // The collator opens on first use: do it here, on the thread that
    // makes it, so no comparison changes its state later.
    (void)collator.compare(QStringView(u"a"), QStringView(u"b"));
    return collator;
}

// A collator with buffers for the two texts it compares, so that a
// comparison allocates nothing for texts of ordinary length.
class TextOrder {
public:
    TextOrder() : m_collator(estonianCollator()) {}

    int compare(const void* a, int aBytes, const void* b, int bBytes)
    {
        // Trailing blanks do not count, as the server pads the shorter text.
        aBytes = withoutTrailingBlanks(a, aBytes);
        bBytes = withoutTrailingBlanks(b, bBytes);
        if (aBytes == bBytes && std::memcmp(a, b, size_t(aBytes)) == 0)
            return 0;
        return m_collator.compare(decode(m_first, a, aBytes), decode(m_second, b, bBytes));
    }

private:
    using Buffer = QVarLengthArray<QChar, 256>;

    static int withoutTrailingBlanks(const void* utf8, int bytes)
    {
        const auto* text = static_cast<const char*>(utf8);
        while (bytes > 0 && text[bytes - 1] == ' ')
            --bytes;
        return bytes;
    }

    static QStringView decode(Buffer& buffer, const void* utf8, int bytes)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QByteArrayView in(static_cast<const char*>(utf8), bytes);
        buffer.resize(decoder.requiredSpace(in.size()));
        const QChar* end = decoder.appendToBuffer(buffer.data(), in);
        return QStringView(buffer.data(), end - buffer.data());
    }

    QCollator m_collator;
    Buffer m_first;
    Buffer m_second;
};

int compareEstonian(void* order, int aBytes, const void* a, int bBytes, const void* b)
{
    return static_cast<TextOrder*>(order)->compare(a, aBytes, b, bBytes);
}

void destroyTextOrder(void* order)
{
    delete static_cast<TextOrder*>(order);
}

// ---- LIKE -----------------------------------------------------------------------

// The order of single characters in the database's collation, for the
// ranges of LIKE's sets; one collator on each thread that matches.
int characterOrder(QChar a, QChar b)
{
    thread_local const QCollator order = estonianCollator();
    return order.compare(QStringView(&a, 1), QStringView(&b, 1));
}

// One element of a pattern: any run (%), any one character (_), one
// character, or a set in brackets.
struct PatternElement {
    enum Kind { AnyRun, AnyOne, Literal, Set } kind = Literal;
    QChar c;
    bool negated = false;
    std::vector<std::pair<QChar, QChar>> ranges;  // Set: inclusive ranges, single characters as c..c

    bool matches(QChar x) const
    {
        if (kind == AnyOne)
            return true;
        if (kind == Literal)
            return c == x;
        bool in = false;
        // A range holds what sorts between its ends: in Estonian z lies between s and t.
        for (const auto& [low, high] : ranges)
            in = in || (low == high ? x == low : characterOrder(low, x) <= 0 && characterOrder(x, high) <= 0);
        return in != negated;
    }
};

QChar foldedForLike(QChar c)
{
    return c.toCaseFolded();
}

// Reads a bracket set starting after '['; answers the index after ']', or -1
// when the set does not close (the '[' is then an ordinary character).
qsizetype readSet(QStringView p, qsizetype i, PatternElement& set)
{
    set.kind = PatternElement::Set;
    if (i < p.size() && p[i] == QLatin1Char('^')) {
        set.negated = true;
        ++i;
    }
    const qsizetype start = i;
    while (i < p.size() && (p[i] != QLatin1Char(']') || i == start)) {
        const QChar low = foldedForLike(p[i]);
        if (i + 2 < p.size() && p[i + 1] == QLatin1Char('-') && p[i + 2] != QLatin1Char(']')) {
            const QChar high = foldedForLike(p[i + 2]);
            if (characterOrder(low, high) <= 0)
                set.ranges.emplace_back(low, high);
            else
                set.ranges.emplace_back(high, low);
            i += 3;
        } else {
            set.ranges.emplace_back(low, low);
            ++i;
        }
    }
    return i < p.size() ? i + 1 : -1;
}

std::vector<PatternElement> compilePattern(QStringView p, QChar escape)
{
    std::vector<PatternElement> out;
    for (qsizetype i = 0; i < p.size();) {
        PatternElement e;
        const QChar c = p[i];
        if (!escape.isNull() && c == escape && i + 1 < p.size()) {
            e.c = foldedForLike(p[i + 1]);
            i += 2;
        } else if (c == QLatin1Char('%')) {
            e.kind = PatternElement::AnyRun;
            ++i;
        } else if (c == QLatin1Char('_')) {
            e.kind = PatternElement::AnyOne;
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype after = readSet(p, i + 1, e);
            if (after < 0) {
                e = PatternElement{};
                e.c = c;
                ++i;
            } else {
                i = after;
            }
        } else {
            e.c = foldedForLike(c);
            ++i;
        }
        // "%%" is one "%".
        if (e.kind == PatternElement::AnyRun && !out.empty() && out.back().kind == PatternElement::AnyRun)
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

void likeFunction(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(c);
    auto text = [argv](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
    };
    const QString pattern = text(0);
    if (pattern.size() > 50000)
        return sqlite3_result_error(c, "LIKE or GLOB pattern too complex", -1);
    QChar escape;
    if (argc > 2) {
        const QString e = text(2);
        if (e.size() != 1)
            return sqlite3_result_error(c, "ESCAPE expression must be a single character", -1);
        escape = e.at(0);
    }
    sqlite3_result_int(c, likeMatches(text(1), pattern, escape) ? 1 : 0);
}

}  // namespace

bool likeMatches(QStringView text, QStringView pattern, QChar escape)
{
    const std::vector<PatternElement> p = compilePattern(pattern, escape);
    const QString s = text.toString().toCaseFolded();
    // Wildcard matching with one remembered '%': the text position it may
    // take next, so that no pattern costs more than text × pattern steps.
    qsizetype ti = 0;
    size_t pi = 0;
    size_t starAt = p.size();
    qsizetype starText = 0;
    while (ti < s.size()) {
        if (pi < p.size() && p[pi].kind == PatternElement::AnyRun) {
            starAt = pi++;
            starText = ti;
        } else if (pi < p.size() && p[pi].matches(s[ti])) {
            ++pi;
            ++ti;
        } else if (starAt < p.size()) {
            pi = starAt + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternElement::AnyRun)
        ++pi;
    return pi == p.size();
}

void registerCollation(sqlite3* db)
{
    auto order = std::make_unique<TextOrder>();
    // SQLite owns the collator from here and frees it with the connection.
    if (sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, order.get(), compareEstonian, destroyTextOrder) == SQLITE_OK)
        order.release();
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
}

}  // namespace tamme::db::embedded
