#pragma once
// The JSON-over-HTTPS exchange that the identity services share: request
// headers, reading reply objects and members, and turning an error reply
// into the exception each service's rules ask for.

#include "identity/HttpsKlient.h"
#include "identity/IdentityErrors.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace tamme::identity {

using Json = nlohmann::ordered_json;

// How one service words an error reply (HTTP status other than 200).
struct ErrorReplyRules {
    // The text taken from the members of the error object.
    std::function<QString(const Json& object)> text;
    // Used when that text is blank; nothing keeps the blank text.
    std::function<std::optional<QString>(long status, const std::string& body)> textWhenBlank;
};

// Throws HttpProtocolError "Viga: <status> - <text>" ("Viga: <status> - " alone
// when the reader cannot read the body), or IdentityError when the body is
// JSON but not an object or nested too deep.
[[noreturn]] void raiseErrorReply(long status, const std::string& body, const ErrorReplyRules& rules);

// Reply body of status 200; any other status goes to raiseErrorReply.
std::string jsonGet(HttpsKlient& http, const std::string& url, const HttpHeaders& extraHeaders,
                    const ErrorReplyRules& rules);
std::string jsonPost(HttpsKlient& http, const std::string& url, const std::string& body,
                     const HttpHeaders& extraHeaders, const ErrorReplyRules& rules,
                     RequestWait wait = RequestWait::Bounded);

// A successful reply's body as an object; otherwise (any error of the reader,
// a number beyond range and nesting beyond a few levels included)
// IdentityError "Vastuse parsimine ebaõnnestus. Täpsemalt: ...".
Json parseReplyObject(const std::string& body);

// A member's value as text (a string as it is, null as empty, anything else as JSON).
std::optional<QString> memberText(const Json& object, const char* name);
// The same, raising "Vastussõnumist ei leitud parameetrit "<name>"" when missing.
QString requiredMember(const Json& object, const char* name);
// Member inner of the object member outer; missing raises as above with "outer.inner".
QString requiredPath(const Json& object, const char* outer, const char* inner);

// The first member's text (empty when absent), then each further member that is
// present after one blank.
QString joinMembers(const Json& object, std::initializer_list<const char*> names);

// Empty or only blanks and control characters.
bool isBlankText(const QString& text);

}  // namespace tamme::identity
