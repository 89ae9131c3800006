#include "db/SqlTokenizer.h"

namespace tamme::db {

namespace {

using Kind = SqlToken::Kind;

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('$');
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

class Scanner {
public:
    explicit Scanner(const QString& s) : m_s(s) {}

    std::vector<SqlToken> run()
    {
        std::vector<SqlToken> out;
        while (m_pos < m_s.size()) {
            const qsizetype start = m_pos;
            const Kind kind = scanOne();
            out.push_back(SqlToken{kind, m_s.mid(start, m_pos - start)});
        }
        return out;
    }

private:
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s.at(i) : QChar(); }

    Kind scanOne()
    {
        const QChar c = at(m_pos);
        const QChar d = at(m_pos + 1);
        if (c.isSpace())
            return scanWhile([](QChar x) { return x.isSpace(); }), Kind::Space;
        if (c == QLatin1Char('-') && d == QLatin1Char('-'))
            return scanLineComment();
        if (c == QLatin1Char('/') && d == QLatin1Char('*'))
            return scanBlockComment();
        if (c == QLatin1Char('\''))
            return scanQuoted(QLatin1Char('\'')), Kind::String;
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && d == QLatin1Char('\''))
            return ++m_pos, scanQuoted(QLatin1Char('\'')), Kind::String;
        if (c == QLatin1Char('"'))
            return scanQuoted(QLatin1Char('"')), Kind::QuotedName;
        if (c == QLatin1Char('['))
            return scanQuoted(QLatin1Char(']')), Kind::QuotedName;
        if (c.isDigit() || (c == QLatin1Char('.') && d.isDigit()))
            return scanNumber();
        if (c == QLatin1Char('@') && d == QLatin1Char('@'))
            return m_pos += 2, scanWhile(isNameChar), Kind::Global;
        if (c == QLatin1Char('@') && isNameChar(d))
            return ++m_pos, scanWhile(isNameChar), Kind::Variable;
        if (c == QLatin1Char(':') && isNameChar(d))
            return ++m_pos, scanWhile(isNameChar), Kind::Param;
        if (isNameStart(c))
            return scanWhile(isNameChar), Kind::Word;
        return scanOperator();
    }

    template <class P> void scanWhile(P pred)
    {
        while (m_pos < m_s.size() && pred(m_s.at(m_pos)))
            ++m_pos;
    }

    Kind scanLineComment()
    {
        scanWhile([](QChar x) { return x != QLatin1Char('\n'); });
        return Kind::Comment;
    }

    // Block comments nest, as the server reads them.
    Kind scanBlockComment()
    {
        int depth = 0;
        while (m_pos < m_s.size()) {
            if (at(m_pos) == QLatin1Char('/') && at(m_pos + 1) == QLatin1Char('*')) {
                ++depth;
                m_pos += 2;
            } else if (at(m_pos) == QLatin1Char('*') && at(m_pos + 1) == QLatin1Char('/')) {
                m_pos += 2;
                if (--depth == 0)
                    break;
            } else {
                ++m_pos;
            }
        }
        return Kind::Comment;
    }

    // A doubled closing quote stands for one; an unterminated literal runs to the end.
    void scanQuoted(QChar close)
    {
        ++m_pos;
        while (m_pos < m_s.size()) {
            if (m_s.at(m_pos) == close) {
                if (at(m_pos + 1) == close) {
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return;
            }
            ++m_pos;
        }
    }

    Kind scanNumber()
    {
        if (at(m_pos) == QLatin1Char('0') && (at(m_pos + 1) == QLatin1Char('x') || at(m_pos + 1) == QLatin1Char('X'))) {
            m_pos += 2;
            scanWhile([](QChar x) { return x.isDigit() || (x.toLower() >= QLatin1Char('a') && x.toLower() <= QLatin1Char('f')); });
            return Kind::Number;
        }
        scanWhile([](QChar x) { return x.isDigit() || x == QLatin1Char('.'); });
        if ((at(m_pos) == QLatin1Char('e') || at(m_pos) == QLatin1Char('E'))
            && (at(m_pos + 1).isDigit() || ((at(m_pos + 1) == QLatin1Char('+') || at(m_pos + 1) == QLatin1Char('-')) && at(m_pos + 2).isDigit()))) {
            m_pos += 2;
            scanWhile([](QChar x) { return x.isDigit(); });
        }
        return Kind::Number;
    }

    Kind scanOperator()
    {
        static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "!<", "!>", "||", "==", "<<", ">>"};
        const QString two = m_s.mid(m_pos, 2);
        for (const char* op : twoChar) {
            if (two == QLatin1String(op)) {
                m_pos += 2;
                return Kind::Operator;
            }
        }
        ++m_pos;
        return Kind::Operator;
    }

    const QString& m_s;
    qsizetype m_pos = 0;
};

}  // namespace

bool SqlToken::isWord(const char* word) const
{
    return kind == Kind::Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool SqlToken::isOp(const char* op) const
{
    return kind == Kind::Operator && text == QLatin1String(op);
}

QString SqlToken::name() const
{
    switch (kind) {
    case Kind::Param:
    case Kind::Variable:
        return text.mid(1);
    case Kind::Global:
        return text.mid(2);
    case Kind::QuotedName: {
        const QChar close = text.startsWith(QLatin1Char('[')) ? QLatin1Char(']') : QLatin1Char('"');
        QString inner = text.mid(1, text.endsWith(close) ? text.size() - 2 : text.size() - 1);
        return inner.replace(QString(2, close), QString(close));
    }
    default:
        return text;
    }
}

QString SqlToken::stringValue() const
{
    const qsizetype open = text.indexOf(QLatin1Char('\''));
    if (open < 0)
        return text;
    const qsizetype len = text.size() - open - (text.size() - open >= 2 && text.endsWith(QLatin1Char('\'')) ? 2 : 1);
    QString inner = text.mid(open + 1, len);
    return inner.replace(QStringLiteral("''"), QStringLiteral("'"));
}

std::vector<SqlToken> tokenizeSql(const QString& sql)
{
    return Scanner(sql).run();
}

std::vector<QString> sqlParameterNames(const QString& sql)
{
    std::vector<QString> names;
    for (const SqlToken& t : tokenizeSql(sql)) {
        if (t.kind != Kind::Param)
            continue;
        const QString n = t.name();
        bool seen = false;
        for (const QString& have : names)
            seen = seen || have.compare(n, Qt::CaseInsensitive) == 0;
        if (!seen)
            names.push_back(n);
    }
    return names;
}

QString replaceSqlParameters(const QString& sql, const std::function<QString(const QString&)>& replacement)
{
    QString out;
    out.reserve(sql.size());
    for (const SqlToken& t : tokenizeSql(sql))
        out += t.kind == Kind::Param ? replacement(t.name()) : t.text;
    return out;
}

}  // namespace tamme::db
