#include "identity/JsonExchange.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tamme::identity {
namespace {

const HttpHeader kContentType{"Content-Type", "application/json; charset=utf-8"};
const HttpHeader kAcceptJson{"Accept", "application/json"};

QString readerMessage(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Replies are a few levels deep; a deeper one is refused while it is read, so
// nothing ever walks (or prints) a deep value recursively.
constexpr int kMaxNesting = 32;

class TooDeep : public std::runtime_error {
public:
    TooDeep() : std::runtime_error("vastus on pesastatud sügavamale kui " + std::to_string(kMaxNesting) + " taset") {}
};

// Throws TooDeep, or the reader's own error (a Json::exception) for anything
// it cannot read, such as a number beyond the range of a double.
Json readJson(const std::string& body) {
    return Json::parse(body, [](int depth, Json::parse_event_t event, Json&) {
        if (depth >= kMaxNesting &&
            (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
            throw TooDeep();
        return true;
    });
}

QString notAnObjectMessage(const Json& value) {
    return QStringLiteral("oodati JSON-objekti, saadi ") + QString::fromUtf8(value.type_name());
}

std::string checked(const HttpReply& reply, const ErrorReplyRules& rules) {
    if (reply.status != 200)
        raiseErrorReply(reply.status, reply.body, rules);
    return reply.body;
}

QString statusText(long status) { return QString::number(status); }

}  // namespace

void raiseErrorReply(long status, const std::string& body, const ErrorReplyRules& rules) {
    const QString prefix = QStringLiteral("Viga: ") + statusText(status) + QStringLiteral(" - ");
    const QString unusable = QStringLiteral("ResponseCode= ") + statusText(status) +
                             QStringLiteral(" Vastuse parsimine ebaõnnestus. Täpsemalt: ");
    Json parsed;
    try {
        parsed = readJson(body);
    } catch (const TooDeep& e) {
        throw IdentityError(unusable + readerMessage(e));
    } catch (const Json::exception&) {
        throw HttpProtocolError(status, prefix);
    }
    if (!parsed.is_object())
        throw IdentityError(unusable + notAnObjectMessage(parsed));
    QString text = rules.text(parsed);
    if (isBlankText(text)) {
        if (auto replacement = rules.textWhenBlank(status, body))
            text = *replacement;
    }
    throw HttpProtocolError(status, prefix + text);
}

std::string jsonGet(HttpsKlient& http, const std::string& url, const HttpHeaders& extraHeaders,
                    const ErrorReplyRules& rules) {
    HttpHeaders headers{kContentType};
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    return checked(http.get(url, headers), rules);
}

std::string jsonPost(HttpsKlient& http, const std::string& url, const std::string& body,
                     const HttpHeaders& extraHeaders, const ErrorReplyRules& rules, RequestWait wait) {
    HttpHeaders headers{kContentType, kAcceptJson};
    headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
    return checked(http.post(url, body, headers, wait), rules);
}

Json parseReplyObject(const std::string& body) {
    const QString prefix = QStringLiteral("Vastuse parsimine ebaõnnestus. Täpsemalt: ");
    Json parsed;
    try {
        parsed = readJson(body);
    } catch (const TooDeep& e) {
        throw IdentityError(prefix + readerMessage(e));
    } catch (const Json::exception& e) {
        throw IdentityError(prefix + readerMessage(e));
    }
    if (!parsed.is_object())
        throw IdentityError(prefix + notAnObjectMessage(parsed));
    return parsed;
}

std::optional<QString> memberText(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string&>());
    if (it->is_null())
        return QString();
    return QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString requiredMember(const Json& object, const char* name) {
    if (auto text = memberText(object, name))
        return *text;
    throw IdentityError(QStringLiteral("Vastussõnumist ei leitud parameetrit \"%1\"").arg(QString::fromUtf8(name)));
}

QString requiredPath(const Json& object, const char* outer, const char* inner) {
    const auto it = object.find(outer);
    if (it != object.end() && it->is_object()) {
        if (auto text = memberText(*it, inner))
            return *text;
    }
    throw IdentityError(QStringLiteral("Vastussõnumist ei leitud parameetrit \"%1.%2\"")
                            .arg(QString::fromUtf8(outer), QString::fromUtf8(inner)));
}

QString joinMembers(const Json& object, std::initializer_list<const char*> names) {
    QString text;
    bool first = true;
    for (const char* name : names) {
        const auto value = memberText(object, name);
        if (first)
            text = value.value_or(QString());
        else if (value)
            text += QLatin1Char(' ') + *value;
        first = false;
    }
    return text;
}

bool isBlankText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

}  // namespace tamme::identity
