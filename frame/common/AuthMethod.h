#pragma once
// How the session's user proved who they are. The text form (the identifier
// itself) travels on command lines between our programs, so the names and
// ordinals are fixed.

#include <QString>

#include <cstdint>
#include <optional>

namespace tamme {

enum class TAuthMethod : std::uint8_t {
    xamNotSet = 0,
    xamSecurityServer = 1,
    xamMobileID = 2,
    xamIDCard = 3,
    xamClientCert = 4,
    xamSmartID = 5,
};

// The identifier of the value, e.g. "xamIDCard".
QString AuthMethodTekstiks(TAuthMethod method);

// The ordinal of the method whose identifier equals the text ignoring ASCII
// letter case, or -1 when no method has that name.
int TekstAuthMethodiks(const QString& name);

// The same lookup for callers that want the value itself.
std::optional<TAuthMethod> authMethodFromName(const QString& name);

}  // namespace tamme
