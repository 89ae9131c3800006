// Bodies of the identity services' replies, as a network server may send
// them: read as a successful reply with its members, and as an error reply
// under each service's rules. Every failure must be the services' own error.

#include "identity/IdentityErrors.h"
#include "identity/JsonExchange.h"
#include "identity/ServiceErrorRules.h"

#include <cstdint>
#include <string>

using namespace tamme::identity;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const Json reply = parseReplyObject(body);
        (void)memberText(reply, "state");
        (void)joinMembers(reply, {"error", "message", "result"});
        (void)requiredMember(reply, "sessionID");
    } catch (const IdentityError&) {
        // The parse-error or missing-member text.
    }
    try {
        (void)requiredPath(parseReplyObject(body), "signature", "value");
    } catch (const IdentityError&) {
    }
    const long status = size > 0 ? 400 + data[0] % 104 : 500;
    for (const ErrorReplyRules* rules : {&mobileIdErrors(HttpMethod::Get), &mobileIdErrors(HttpMethod::Post),
                                         &smartIdErrors(HttpMethod::Get), &smartIdErrors(HttpMethod::Post)}) {
        try {
            raiseErrorReply(status, body, *rules);
        } catch (const IdentityError&) {
            // Always raises; only the services' own errors may leave.
        }
    }
    return 0;
}
