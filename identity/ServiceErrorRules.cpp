#include "identity/ServiceErrorRules.h"

namespace tamme::identity {
namespace {

QString errorAndMessage(const Json& o) { return joinMembers(o, {"error", "message"}); }

QString bodyText(const std::string& body) { return QString::fromStdString(body); }

const QString kMidInternal = QStringLiteral("MID-REST välise teenuse sisemine viga");

}  // namespace

const ErrorReplyRules& mobileIdErrors(HttpMethod method) {
    static const ErrorReplyRules get{
        errorAndMessage,
        [](long status, const std::string&) -> std::optional<QString> {
            if (status == 404)
                return QStringLiteral("SessionID ei leitud");
            if (status == 500)
                return kMidInternal;
            return std::nullopt;
        }};
    static const ErrorReplyRules post{
        [](const Json& o) {
            if (o.contains("error") || o.contains("message"))
                return errorAndMessage(o);
            return joinMembers(o, {"errorCode", "errorMessage", "errorDetails"});
        },
        [](long status, const std::string& body) -> std::optional<QString> {
            if (status == 404)
                return QStringLiteral("MID-REST pöördumise viga: ") + bodyText(body);
            if (status == 500)
                return kMidInternal;
            return std::nullopt;
        }};
    return method == HttpMethod::Get ? get : post;
}

const ErrorReplyRules& smartIdErrors(HttpMethod method) {
    static const ErrorReplyRules get{
        errorAndMessage,
        [](long status, const std::string& body) -> std::optional<QString> {
            if (status == 404)
                return QStringLiteral("SessionID ei leitud");
            return QStringLiteral("Smart-ID viga: ") + bodyText(body);
        }};
    static const ErrorReplyRules post{
        errorAndMessage,
        [](long, const std::string& body) -> std::optional<QString> {
            return QStringLiteral("Smart-ID viga: ") + bodyText(body);
        }};
    return method == HttpMethod::Get ? get : post;
}

}  // namespace tamme::identity
