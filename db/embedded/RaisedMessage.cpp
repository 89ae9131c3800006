#include "db/embedded/RaisedMessage.h"

#include "db/Database.h"
#include "db/embedded/ServerErrors.h"

namespace tamme::db::embedded {

namespace {

struct Conversion {
    QString flags;
    int width = 0;
    int precision = -1;
    QChar type;
};

class Formatter {
public:
    Formatter(const QString& format, const std::vector<QVariant>& args) : m_format(format), m_args(args) {}

    QString run()
    {
        QString out;
        for (qsizetype i = 0; i < m_format.size(); ++i) {
            const QChar ch = m_format.at(i);
            if (ch != QLatin1Char('%') || i + 1 >= m_format.size()) {
                out += ch;
                continue;
            }
            if (m_format.at(i + 1) == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            Conversion c;
            const qsizetype end = readConversion(i + 1, c);
            if (end < 0) {
                out += m_format.mid(i);  // no conversion: the text as it stands
                break;
            }
            if (!QStringLiteral("diouxXs").contains(c.type)) {
                out += m_format.mid(i, end - i + 1);
                i = end;
                continue;
            }
            out += converted(c, nextArgument());
            i = end;
        }
        return out;
    }

private:
    // Flags, width, precision, size and type from i; the index of the type, -1 at the end.
    qsizetype readConversion(qsizetype i, Conversion& c)
    {
        const qsizetype n = m_format.size();
        while (i < n && QStringLiteral("-+0 #").contains(m_format.at(i)))
            c.flags += m_format.at(i++);
        if (i < n && m_format.at(i) == QLatin1Char('*')) {
            c.width = int(countArgument());
            if (c.width < 0) {
                c.flags += QLatin1Char('-');
                c.width = -c.width;
            }
            ++i;
        } else {
            while (i < n && m_format.at(i).isDigit())
                c.width = c.width * 10 + m_format.at(i++).digitValue();
        }
        if (i < n && m_format.at(i) == QLatin1Char('.')) {
            c.precision = 0;
            ++i;
            if (i < n && m_format.at(i) == QLatin1Char('*')) {
                c.precision = std::max(0, int(countArgument()));
                ++i;
            } else {
                while (i < n && m_format.at(i).isDigit())
                    c.precision = c.precision * 10 + m_format.at(i++).digitValue();
            }
        }
        if (m_format.mid(i, 3) == QLatin1String("I64"))
            i += 3;
        else if (i < n && (m_format.at(i) == QLatin1Char('h') || m_format.at(i) == QLatin1Char('l')))
            ++i;
        if (i >= n)
            return -1;
        c.type = m_format.at(i);
        return i;
    }

    QVariant nextArgument()
    {
        ++m_position;
        return m_next < m_args.size() ? m_args[m_next++] : QVariant();
    }

    qint64 countArgument()
    {
        const QVariant v = nextArgument();
        if (!v.isNull() && !isInteger(v))
            mismatch();
        return v.toLongLong();
    }

    static bool isInteger(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    }

    [[noreturn]] void mismatch() const
    {
        throw DbException(QList<DbError>{serverErrorRecord(
            2786, QStringLiteral("The data type of substitution parameter %1 does not match the expected type of the format "
                                 "specification.").arg(m_position))});
    }

    QString converted(const Conversion& c, const QVariant& arg) const
    {
        if (arg.typeId() == QMetaType::Double)
            refuseConstruct(QStringLiteral("RAISERROR with a float, decimal or money argument"));
        Conversion asText = c;
        asText.type = QLatin1Char('s');
        QString text;
        if (arg.isNull()) {
            text = QStringLiteral("(null)");
        } else if (c.type == QLatin1Char('s')) {
            if (arg.typeId() != QMetaType::QString && arg.typeId() != QMetaType::QByteArray)
                mismatch();
            text = arg.toString();
            if (c.precision >= 0)
                text.truncate(c.precision);
        } else {
            if (!isInteger(arg))
                mismatch();
            return padded(c, integer(c, arg.toLongLong()));
        }
        return padded(asText, {QString(), text});
    }

    struct Number {
        QString prefix;  // sign or 0x
        QString digits;
    };

    static Number integer(const Conversion& c, qint64 value)
    {
        Number n;
        const char type = c.type.toLatin1();
        if (type == 'd' || type == 'i') {
            const qint32 v = qint32(value);
            n.digits = QString::number(qAbs(qint64(v)));
            n.prefix = v < 0 ? QStringLiteral("-") : c.flags.contains(QLatin1Char('+')) ? QStringLiteral("+")
                : c.flags.contains(QLatin1Char(' ')) ? QStringLiteral(" ") : QString();
        } else {
            const quint32 v = quint32(value);
            n.digits = QString::number(v, type == 'o' ? 8 : type == 'u' ? 10 : 16);
            if (type == 'X')
                n.digits = n.digits.toUpper();
            if (c.flags.contains(QLatin1Char('#')) && v != 0)
                n.prefix = type == 'o' ? QStringLiteral("0") : type == 'x' ? QStringLiteral("0x") : type == 'X' ? QStringLiteral("0X") : QString();
        }
        if (c.precision >= 0 && n.digits.size() < c.precision)
            n.digits = n.digits.rightJustified(c.precision, QLatin1Char('0'));
        return n;
    }

    static QString padded(const Conversion& c, const Number& n)
    {
        const qsizetype gap = c.width - (n.prefix.size() + n.digits.size());
        if (gap <= 0)
            return n.prefix + n.digits;
        if (c.flags.contains(QLatin1Char('-')))
            return n.prefix + n.digits + QString(gap, QLatin1Char(' '));
        if (c.flags.contains(QLatin1Char('0')) && c.type != QLatin1Char('s') && c.precision < 0)
            return n.prefix + QString(gap, QLatin1Char('0')) + n.digits;
        return QString(gap, QLatin1Char(' ')) + n.prefix + n.digits;
    }

    const QString& m_format;
    const std::vector<QVariant>& m_args;
    size_t m_next = 0;
    int m_position = 0;  // of the argument read last, from 1
};

}  // namespace

QString formatRaisedMessage(const QString& format, const std::vector<QVariant>& args)
{
    return Formatter(format, args).run();
}

}  // namespace tamme::db::embedded
