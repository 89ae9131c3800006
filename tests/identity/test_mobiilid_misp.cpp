#include "identity/MobileID_MISP.h"
#include "test_https_challenge.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tamme::identity;
using namespace tamme::testing;
using namespace std::chrono_literals;

namespace {

class MispTest : public ServiceTest {
protected:
    void SetUp() override {
        startService([this](const RecordedRequest& r) {
            if (r.path == "/misp/initiate")
                return initiate.next();
            if (holdAuthenticate)
                server->holdUntilReleased(20s);
            return authenticate.next();
        });
    }

    std::unique_ptr<TMobileID_MISP> client(const QString& nationalId = QStringLiteral("38001010000")) {
        return std::make_unique<TMobileID_MISP>(server->qurl() + QStringLiteral("/misp"), nationalId, https());
    }

    ReplyQueue initiate{{200, R"({"verificationCode":"0042"})"}};
    ReplyQueue authenticate{{200, R"({"sessionID":"proxy-session"})"}};
    std::atomic<bool> holdAuthenticate{false};
};

}  // namespace

TEST(MispCreate, EmptyUrlIsRefused) {
    EXPECT_EQ(failureOf([] { TMobileID_MISP(QString(), QStringLiteral("1")); }),
              QStringLiteral("WebServiceURL määramata"));
}

TEST_F(MispTest, AuthenticatesWithHeadersOnlyAndClosesTheDialogItself) {
    dialogs->inputs = {QStringLiteral("5551234")};
    auto c = client();
    ChallengeDriver driver;
    EXPECT_EQ(c->Authenticate(false), QStringLiteral("proxy-session"));
    EXPECT_EQ(driver.cancels, 0);
    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_EQ(driver.titles[0], QStringLiteral("Autentimine"));
    EXPECT_EQ(driver.texts[0], QStringLiteral("Telefoni number: +3725551234\nKontrollkood: 0042"));

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/misp/initiate");
    EXPECT_EQ(reqs[0].header("userID"), "38001010000");
    EXPECT_FALSE(reqs[0].hasHeader("phoneNumber"));
    EXPECT_EQ(reqs[1].path, "/misp/authenticate");
    EXPECT_EQ(reqs[1].header("userID"), "38001010000");
    EXPECT_EQ(reqs[1].header("phoneNumber"), "+3725551234");
    for (const auto& r : reqs) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.body.empty());
        EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(r.header("Accept"), "application/json");
    }

    EXPECT_EQ(c->GetPhoneNumberUsedInSuccessfulAuth(), QStringLiteral("+3725551234"));
    const size_t prompts = dialogs->shown.size();
    EXPECT_EQ(c->Authenticate(true), QStringLiteral("proxy-session"));
    EXPECT_EQ(dialogs->shown.size(), prompts) << "no prompt after a success with the number";
    c->SetPhoneNumber(QStringLiteral("+3729"));
    EXPECT_EQ(c->GetPhoneNumberUsedInSuccessfulAuth(), QString());
}

TEST_F(MispTest, CancelCutsTheHeldRequest) {
    holdAuthenticate = true;
    auto c = client();
    c->SetPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver([this] { return server->waitForHolder(0ms); });
    EXPECT_EQ(c->Authenticate(false), QString());
    EXPECT_EQ(driver.cancels, 1);
    EXPECT_TRUE(server->waitForHolder(0ms)) << "the proxy had not answered; the request was cut";
    EXPECT_EQ(c->GetPhoneNumberUsedInSuccessfulAuth(), QString());

    // The client is usable again after the cut.
    server->releaseHeld();
    holdAuthenticate = false;
    ChallengeDriver second;
    EXPECT_EQ(c->Authenticate(false), QStringLiteral("proxy-session"));
}

TEST_F(MispTest, FailedWaitClosesTheDialogAndGivesNothing) {
    const std::vector<CannedReply> replies = {
        {500, "{}"}, {200, "not json"}, {200, R"({"session":"x"})"}, {403, R"({"errorCode":"E"})"},
    };
    auto c = client();
    c->SetPhoneNumber(QStringLiteral("+3725"));
    for (const auto& reply : replies) {
        authenticate = {reply};
        ChallengeDriver driver;
        EXPECT_EQ(c->Authenticate(false), QString()) << reply.body;
        EXPECT_EQ(driver.cancels, 0) << reply.body;
    }
}

TEST_F(MispTest, EmptySessionIdCountsAsNone) {
    authenticate = {{200, R"({"sessionID":""})"}};
    auto c = client();
    c->SetPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver;
    EXPECT_EQ(c->Authenticate(false), QString());
    EXPECT_EQ(c->GetPhoneNumberUsedInSuccessfulAuth(), QString());
}

TEST_F(MispTest, FailuresBeforeTheDialogAreRaised) {
    auto c = client();
    c->SetPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver;
    initiate = {{404, "{}"}};
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Viga: 404 - MID-REST pöördumise viga: {}"));
    initiate = {{200, R"({"code":"1"})"}};
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }),
              QStringLiteral("Vastussõnumist ei leitud parameetrit \"verificationCode\""));
    EXPECT_TRUE(driver.texts.isEmpty());

    auto fresh = client();
    dialogs->inputs = {std::nullopt};
    const size_t before = requests().size();
    EXPECT_EQ(failureOf([&] { fresh->Authenticate(false); }),
              QStringLiteral("Kasutaja katkestas autentimise. Telefoni number on kohustuslik!"));
    EXPECT_EQ(requests().size(), before);
}

TEST_F(MispTest, EmptyNationalIdSendsNoUserIdHeader) {
    auto c = client(QString());
    c->SetPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver;
    EXPECT_EQ(c->Authenticate(false), QStringLiteral("proxy-session"));
    for (const auto& r : requests())
        EXPECT_FALSE(r.hasHeader("userID")) << r.path;
}
