// Reading reply bodies that a network server sent: whatever the reader
// refuses becomes the services' parse-error text, never the reader's own
// exception or a crash.

#include "identity/JsonExchange.h"
#include "identity/ServiceErrorRules.h"
#include "test_https_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tamme::identity;
using namespace tamme::testing;

namespace {

const QString kParseError = QStringLiteral("Vastuse parsimine ebaõnnestus. Täpsemalt: ");

std::string nestedArrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

std::string memberNestedIn(int depth) { return R"({"state":)" + nestedArrays(depth - 1) + "}"; }

}  // namespace

TEST(ReplyObject, ReaderFailuresBecomeTheParseErrorText) {
    const std::string bodies[] = {
        R"({"state":1e400})",
        R"({"state":-1e400})",
        R"({"state":)" + std::string(400, '9') + "}",
        nestedArrays(100000),
        memberNestedIn(33),
        memberNestedIn(100000),
        R"({"state":"RUNNING")",
        "\xff",
    };
    for (const std::string& body : bodies) {
        const QString message = failureOf([&] { parseReplyObject(body); });
        EXPECT_TRUE(message.startsWith(kParseError)) << body.substr(0, 40) << ": " << message.toStdString();
    }
    EXPECT_TRUE(failureOf([] { parseReplyObject(nestedArrays(100000)); }).contains(QStringLiteral("sügavamale kui 32")));
}

TEST(ReplyObject, NestingUpToTheLimitIsReadAndItsMembersPrinted) {
    const Json reply = parseReplyObject(memberNestedIn(32));
    EXPECT_EQ(memberText(reply, "state"), QString::fromStdString(nestedArrays(31)));
    EXPECT_EQ(requiredMember(parseReplyObject(R"({"state":1e300})"), "state"), QStringLiteral("1e+300"));
}

TEST(ErrorReply, UnreadableAndTooDeepBodies) {
    const auto rules = mobileIdErrors(HttpMethod::Get);
    for (const std::string& body : std::vector<std::string>{R"({"error":1e400})", "[" + std::string(400, '9') + "]"}) {
        try {
            raiseErrorReply(400, body, rules);
        } catch (const HttpProtocolError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Viga: 400 - ")) << body;
        } catch (const std::exception& e) {
            ADD_FAILURE() << body << ": " << e.what();
        }
    }
    const QString deep = failureOf([&] { raiseErrorReply(400, nestedArrays(100000), rules); });
    EXPECT_TRUE(deep.startsWith(QStringLiteral("ResponseCode= 400 ") + kParseError)) << deep.toStdString();
}
