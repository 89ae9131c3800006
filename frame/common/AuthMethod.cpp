#include "frame/common/AuthMethod.h"

#include <array>

namespace tamme {

namespace {

constexpr std::array<const char*, 6> kMethodNames = {
    "xamNotSet", "xamSecurityServer", "xamMobileID", "xamIDCard", "xamClientCert", "xamSmartID",
};

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// Only ASCII letters fold: the names are ASCII, and a locale-aware fold could
// let a non-ASCII look-alike (a dotted capital I, say) pass as a method name.
bool equalsIgnoringAsciiCase(const QString& text, const char* ascii)
{
    const QString other = QString::fromLatin1(ascii);
    if (text.size() != other.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (asciiLower(text.at(i).unicode()) != asciiLower(other.at(i).unicode()))
            return false;
    }
    return true;
}

}  // namespace

QString AuthMethodTekstiks(TAuthMethod method)
{
    const auto index = static_cast<std::size_t>(method);
    return index < kMethodNames.size() ? QString::fromLatin1(kMethodNames[index]) : QString();
}

int TekstAuthMethodiks(const QString& name)
{
    for (std::size_t i = 0; i < kMethodNames.size(); ++i) {
        if (equalsIgnoringAsciiCase(name, kMethodNames[i]))
            return int(i);
    }
    return -1;
}

std::optional<TAuthMethod> authMethodFromName(const QString& name)
{
    const int ordinal = TekstAuthMethodiks(name);
    if (ordinal < 0)
        return std::nullopt;
    return static_cast<TAuthMethod>(ordinal);
}

}  // namespace tamme
