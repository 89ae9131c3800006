#include "identity/AuthHash.h"
#include "identity/MobileID_REST.h"
#include "identity/ServiceErrorRules.h"
#include "test_https_challenge.h"

#include <openssl/sha.h>

#include <QByteArray>

#include <gtest/gtest.h>


using namespace tamme::identity;
using namespace tamme::testing;
using namespace std::chrono_literals;

namespace {

const char* const kStart = R"({"sessionID":"sess-1"})";
const char* const kRunningReply = R"({"state":"RUNNING"})";
const char* const kOkReply =
    R"({"state":"COMPLETE","result":"OK","cert":"MIIC","signature":{"value":"c2ln","algorithm":"SHA256WithECEncryption"}})";

std::string completeWith(const std::string& result) {
    return R"({"state":"COMPLETE","result":")" + result + R"("})";
}

// The service: start replies, then the queued status replies.
class FakeMobileId {
public:
    ReplyQueue start{{200, kStart}};
    ReplyQueue certificate{{200, R"({"result":"OK","cert":"MIIBcert"})"}};
    ReplyQueue statuses{{200, kOkReply}};
    std::function<void()> beforeStatus;

    CannedReply respond(const RecordedRequest& r) {
        if (r.method == "POST")
            return r.path == "/mid/certificate" ? certificate.next() : start.next();
        if (beforeStatus)
            beforeStatus();
        return statuses.next();
    }
};

// The code the phone shows, computed here from the hash the client sent.
QString expectedCode(const QByteArray& hash) {
    const auto first = static_cast<unsigned char>(hash.front());
    const auto last = static_cast<unsigned char>(hash.back());
    const unsigned value = (static_cast<unsigned>(first >> 2) << 7) | (last & 0x7fu);
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

Json bodyOf(const RecordedRequest& r) { return Json::parse(r.body); }

class MobileIdTest : public ServiceTest {
protected:
    void SetUp() override {
        startService([this](const RecordedRequest& r) { return mid.respond(r); });
    }

    std::unique_ptr<TMobileID_REST> client(std::chrono::milliseconds poll = 20ms) {
        auto c = std::make_unique<TMobileID_REST>(server->qurl() + QStringLiteral("/mid"), QStringLiteral("Haigla"),
                                                  QStringLiteral("rp-uuid"), QStringLiteral("38001010000"), https());
        c->setPollInterval(poll);
        return c;
    }

    FakeMobileId mid;
};

}  // namespace

TEST(MobileIdCode, VerificationCodes) {
    const QString emptyTextHash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(TMobileID_REST::CalculateVerificationCode(emptyTextHash), QStringLiteral("7253"));
    EXPECT_EQ(TMobileID_REST::CalculateVerificationCode(QStringLiteral("04") + QString(60, u'0') + QStringLiteral("05")),
              QStringLiteral("0133"));
    EXPECT_EQ(TMobileID_REST::CalculateVerificationCode(QStringLiteral("fc") + QString(60, u'0') + QStringLiteral("7f")),
              QStringLiteral("8191"));
    EXPECT_EQ(TMobileID_REST::HexToBitString(QStringLiteral("0af")), QStringLiteral("000010101111"));

    EXPECT_EQ(failureOf([] { TMobileID_REST::CalculateVerificationCode(QStringLiteral("E3B0")); }),
              QStringLiteral("Pole hexadecimal"));
    EXPECT_EQ(failureOf([] { TMobileID_REST::CalculateVerificationCode(QStringLiteral("e3g0")); }),
              QStringLiteral("Pole hexadecimal"));
    EXPECT_EQ(failureOf([] { TMobileID_REST::CalculateVerificationCode(QStringLiteral("e")); }),
              QStringLiteral("Räsi on liiga lühike"));
}

TEST(MobileIdCode, AuthenticationHashIsOfTheUpperCaseGuidText) {
    const QString upper = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const QByteArray utf8 = upper.toUtf8();
    SHA256(reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<size_t>(utf8.size()), digest);
    EXPECT_EQ(authenticationHashOf(upper), QByteArray(reinterpret_cast<const char*>(digest), sizeof digest));
    EXPECT_NE(authenticationHashOf(upper), authenticationHashOf(upper.toLower()));
    EXPECT_EQ(newAuthenticationHash().size(), 32);
    EXPECT_NE(newAuthenticationHash(), newAuthenticationHash());
}

TEST(MobileIdCreate, RequiredValuesInOrder) {
    const QString u = QStringLiteral("https://x"), n = QStringLiteral("n"), id = QStringLiteral("i");
    EXPECT_EQ(failureOf([&] { TMobileID_REST(QString(), QString(), QString(), id); }),
              QStringLiteral("WebServiceURL määramata"));
    EXPECT_EQ(failureOf([&] { TMobileID_REST(u, QString(), QString(), id); }),
              QStringLiteral("RelyingPartyName määramata"));
    EXPECT_EQ(failureOf([&] { TMobileID_REST(u, n, QString(), id); }), QStringLiteral("RelyingPartyUUID määramata"));
    EXPECT_EQ(failureOf([&] { TMobileID_REST(u, n, id, QString()); }), QStringLiteral("(no error)"));
}

TEST(MobileIdErrors, ErrorReplyTable) {
    struct Case {
        HttpMethod method;
        long status;
        std::string body;
        QString message;
    };
    const std::vector<Case> cases = {
        {HttpMethod::Get, 404, "{}", QStringLiteral("Viga: 404 - SessionID ei leitud")},
        {HttpMethod::Get, 500, "{}", QStringLiteral("Viga: 500 - MID-REST välise teenuse sisemine viga")},
        {HttpMethod::Get, 400, "{}", QStringLiteral("Viga: 400 - ")},
        {HttpMethod::Get, 404, R"({"message":" \t"})", QStringLiteral("Viga: 404 - SessionID ei leitud")},
        {HttpMethod::Post, 404, "{}", QStringLiteral("Viga: 404 - MID-REST pöördumise viga: {}")},
        {HttpMethod::Post, 500, "{}", QStringLiteral("Viga: 500 - MID-REST välise teenuse sisemine viga")},
        {HttpMethod::Get, 400, R"({"error":"E1","message":"M"})", QStringLiteral("Viga: 400 - E1 M")},
        {HttpMethod::Get, 400, R"({"message":"M"})", QStringLiteral("Viga: 400 -  M")},
        {HttpMethod::Get, 400, R"({"errorCode":"C","errorMessage":"M"})", QStringLiteral("Viga: 400 - ")},
        {HttpMethod::Post, 400, R"({"errorCode":"C","errorMessage":"M","errorDetails":"D"})",
         QStringLiteral("Viga: 400 - C M D")},
        {HttpMethod::Post, 400, R"({"errorMessage":"M"})", QStringLiteral("Viga: 400 -  M")},
        {HttpMethod::Post, 401, R"({"error":7})", QStringLiteral("Viga: 401 - 7")},
        {HttpMethod::Post, 502, "<html>", QStringLiteral("Viga: 502 - ")},
        {HttpMethod::Get, 502, "", QStringLiteral("Viga: 502 - ")},
    };
    for (const auto& c : cases) {
        try {
            raiseErrorReply(c.status, c.body, mobileIdErrors(c.method));
        } catch (const HttpProtocolError& e) {
            EXPECT_EQ(e.message(), c.message) << c.body;
            EXPECT_EQ(e.status(), c.status);
        }
    }
    const QString array = failureOf([] { raiseErrorReply(400, "[1]", mobileIdErrors(HttpMethod::Get)); });
    EXPECT_TRUE(array.startsWith(QStringLiteral("ResponseCode= 400 Vastuse parsimine ebaõnnestus. Täpsemalt: ")))
        << array.toStdString();
}

TEST_F(MobileIdTest, CertificateRequestBodyHeadersAndPem) {
    dialogs->inputs = {QStringLiteral("5551234")};
    auto c = client();
    EXPECT_EQ(c->RequestUserCertificate(false),
              QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIBcert\n-----END CERTIFICATE-----"));
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QStringLiteral("+3725551234"));

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/mid/certificate");
    EXPECT_EQ(reqs[0].body, R"({"relyingPartyUUID":"rp-uuid","relyingPartyName":"Haigla",)"
                            R"("phoneNumber":"+3725551234","nationalIdentityNumber":"38001010000"})");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].isInput);
    EXPECT_EQ(dialogs->shown[0].request.title, QStringLiteral("Mobiil-ID"));
    EXPECT_EQ(dialogs->shown[0].request.text, QStringLiteral("Telefoni number"));
}

TEST_F(MobileIdTest, CertificateResults) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {R"({"result":"NOT_FOUND"})", QStringLiteral("Kasutaja sertifikaati ei leitud")},
        {R"({"result":"NOT_ACTIVE"})", QStringLiteral("Kasutaja sertifikaat leiti aga see ei ole aktiivne")},
        {R"({"result":"ok"})", QStringLiteral("Tundmatu vastus")},
        {R"({"cert":"x"})", QStringLiteral("Vastussõnumist ei leitud parameetrit \"result\"")},
        {R"({"result":"OK"})", QStringLiteral("Vastussõnumist ei leitud parameetrit \"cert\"")},
    };
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    for (const auto& [body, message] : cases) {
        mid.certificate = {{200, body}};
        EXPECT_EQ(failureOf([&] { c->RequestUserCertificate(false); }), message) << body;
    }
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QString()) << "a failure must not mark the number";

    mid.certificate = {{404, "{}"}};
    EXPECT_EQ(failureOf([&] { c->RequestUserCertificate(false); }),
              QStringLiteral("Viga: 404 - MID-REST pöördumise viga: {}"));
    for (const std::string& bad :
         std::vector<std::string>{"", "not json", "[1,2]", R"({"result":1e400})", std::string(50000, '[')}) {
        mid.certificate = {{200, bad}};
        EXPECT_TRUE(failureOf([&] { c->RequestUserCertificate(false); })
                        .startsWith(QStringLiteral("Vastuse parsimine ebaõnnestus. Täpsemalt: ")))
            << bad;
    }
}

TEST_F(MobileIdTest, PhoneNumberPrefixRule) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {QStringLiteral("5551234"), "+3725551234"},  {QStringLiteral("+3715551234"), "+3715551234"},
        {QStringLiteral("003725551"), "003725551"},  {QStringLiteral("5550012"), "5550012"},
        {QString(), "+372"},                         {QStringLiteral(" 555"), "+372 555"},
    };
    for (const auto& [entered, sent] : cases) {
        dialogs->inputs = {entered};
        auto c = client();
        c->RequestUserCertificate(false);
        EXPECT_EQ(bodyOf(requests().back())["phoneNumber"], sent) << entered.toStdString();
    }
}

TEST_F(MobileIdTest, PromptOnlyUntilASuccessWithTheNumber) {
    auto c = client();
    dialogs->inputs = {std::nullopt};
    EXPECT_EQ(failureOf([&] { c->RequestUserCertificate(true); }),
              QStringLiteral("Kasutaja katkestas autentimise. Telefoni number on kohustuslik!"));
    EXPECT_TRUE(requests().empty());

    dialogs->inputs = {QStringLiteral("+3725")};
    c->RequestUserCertificate(true);
    const size_t prompts = dialogs->shown.size();
    c->RequestUserCertificate(true);
    EXPECT_EQ(dialogs->shown.size(), prompts) << "no prompt after a success with the number";

    c->setPhoneNumber(QStringLiteral("+3725"));
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QStringLiteral("+3725"));
    c->setPhoneNumber(QStringLiteral("+3726"));
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QString());
    dialogs->inputs = {QStringLiteral("+3727")};
    c->RequestUserCertificate(true);
    EXPECT_EQ(dialogs->shown.size(), prompts + 1);
    c->RequestUserCertificate(false);  // a stored number and no confirmation: no prompt
    EXPECT_EQ(dialogs->shown.size(), prompts + 1);
}

TEST_F(MobileIdTest, AuthenticatePollsUntilCompleteAndShowsTheCode) {
    mid.statuses = {{200, kRunningReply}, {200, kRunningReply}, {200, kOkReply}};
    dialogs->inputs = {QStringLiteral("5551234")};
    auto c = client();
    ChallengeDriver driver;
    EXPECT_EQ(c->Authenticate(false), QStringLiteral("sess-1"));
    EXPECT_FALSE(driver.hitSafetyLimit);
    EXPECT_EQ(driver.cancels, 0);

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/mid");
    const Json start = bodyOf(reqs[0]);
    EXPECT_EQ(jsonKeys(reqs[0].body), (std::vector<std::string>{"relyingPartyUUID", "relyingPartyName", "phoneNumber",
                                                        "nationalIdentityNumber", "hash", "hashType", "language"}));
    EXPECT_EQ(start["hashType"], "SHA256");
    EXPECT_EQ(start["language"], "EST");
    const std::string hash64 = start["hash"];
    EXPECT_EQ(hash64.size(), 44u);
    const QByteArray hash = QByteArray::fromBase64(QByteArray::fromStdString(hash64));
    ASSERT_EQ(hash.size(), 32);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(reqs[i].method, "GET");
        EXPECT_EQ(reqs[i].path, "/mid/status");
        EXPECT_EQ(reqs[i].header("MOBILE_ID_SESSION"), "sess-1");
        EXPECT_EQ(reqs[i].header("Content-Type"), "application/json; charset=utf-8");
    }

    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_EQ(driver.titles[0], QStringLiteral("Autentimine"));
    EXPECT_EQ(driver.texts[0], QStringLiteral("Telefoni number: +3725551234\nKontrollkood: ") + expectedCode(hash));
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QStringLiteral("+3725551234"));
}

TEST_F(MobileIdTest, SessionResultMessages) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"TIMEOUT", QStringLiteral("Sessioon on aegunud!")},
        {"USER_CANCELLED", QStringLiteral("Kasutaja tühistas sessiooni!")},
        {"NOT_MID_CLIENT", QStringLiteral("Kasutajal pole ühtegi aktiivset sertifikaati või pole Mobiil-ID klient. "
                                          "Üks võimalik vea põhjus: kasutajal puudub päringuõigus MISP-is.")},
        {"PHONE_ABSENT", QStringLiteral("Telefon on välja lülitatud või asub väljaspool levipiirkonda!")},
        {"SIGNATURE_HASH_MISMATCH", QStringLiteral("Mobiil-ID konfiguratsioon ei ühti teenusepakkuja omaga. Tuleks "
                                                   "võtta ühendust teenuse operaatoriga!")},
        {"SIM_ERROR", QStringLiteral("SIM kaardi viga!")},
        {"DELIVERY_ERROR", QStringLiteral("SMS saatmise viga!")},
        {"SOMETHING_NEW", QStringLiteral("Mobiil-ID tundmatu viga!")},
    };
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver;
    for (const auto& [result, message] : cases) {
        mid.statuses = {{200, completeWith(result)}};
        EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), message) << result;
    }
    mid.statuses = {{200, R"({"state":"STRANGE"})"}};
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Mobiil-ID Tundmatu viga"));
    EXPECT_EQ(c->getPhoneNumberUsedInSuccessfulAuth(), QString());
    EXPECT_FALSE(driver.hitSafetyLimit);
}

TEST_F(MobileIdTest, CancelWhileIdleIsTheUsersCancel) {
    mid.statuses = {{200, kOkReply}};
    auto c = client(60s);
    c->setPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver([] { return true; });
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Kasutaja tühistas sessiooni!"));
    EXPECT_EQ(requests().size(), 1u) << "no status request was due";
    EXPECT_EQ(driver.cancels, 1);
}

TEST_F(MobileIdTest, StatusRequestInFlightAtCancelStillCounts) {
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    mid.beforeStatus = [this] { server->holdUntilReleased(10s); };
    bool released = false;
    ChallengeDriver driver([&] {
        if (!server->waitForHolder(0ms))
            return false;
        released = true;
        return true;
    });
    // The request is released once the dialog has gone, from the driver's own timer.
    QTimer releaser;
    QObject::connect(&releaser, &QTimer::timeout, [&] {
        if (released)
            server->releaseHeld();
    });
    releaser.start(5);
    EXPECT_EQ(c->Authenticate(false), QStringLiteral("sess-1"));
    EXPECT_EQ(driver.cancels, 1);
}

TEST_F(MobileIdTest, HalfReadStatusNeverCounts) {
    // COMPLETE and OK, but the signature is missing: the poll fails, the dialog
    // waits for the user, and the session is not taken as a success.
    mid.statuses = {{200, R"({"state":"COMPLETE","result":"OK","cert":"MIIC"})"}};
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver([this] { return server->requests().size() >= 2; });
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Mobiil-ID Tundmatu viga"));
    EXPECT_FALSE(driver.hitSafetyLimit);
}

TEST_F(MobileIdTest, FailedStatusRequestsEndInUnknownError) {
    const std::vector<CannedReply> replies = {
        {404, "{}"}, {200, "not json"}, {200, "[]"}, {200, R"({"result":"OK"})"},
        {200, R"({"state":"COMPLETE"})"}, {200, R"({"state":"COMPLETE","result":"OK","signature":{"value":"v","algorithm":"a"}})"},
    };
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    for (const auto& reply : replies) {
        mid.statuses = {reply};
        const size_t before = requests().size();
        ChallengeDriver driver([&] { return requests().size() >= before + 2; });
        EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Mobiil-ID Tundmatu viga")) << reply.body;
        EXPECT_FALSE(driver.hitSafetyLimit);
    }
}

TEST_F(MobileIdTest, StartFailures) {
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    mid.start = {{200, R"({"sessionId":"x"})"}};
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }),
              QStringLiteral("Vastussõnumist ei leitud parameetrit \"sessionID\""));
    mid.start = {{400, R"({"error":"Bad","message":"phone"})"}};
    EXPECT_EQ(failureOf([&] { c->Authenticate(false); }), QStringLiteral("Viga: 400 - Bad phone"));
}

TEST_F(MobileIdTest, SignSendsTheHashAndPollsTheSigningSession) {
    const QString hex = QStringLiteral("04") + QString(60, u'a') + QStringLiteral("05");
    mid.start = {{200, R"({"sessionID":"s/1 ?"})"}};
    mid.statuses = {{200, kRunningReply}, {200, kOkReply}};
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    ChallengeDriver driver;
    const TSignature sig = c->Sign(false, hex.toUpper(), QStringLiteral("SHA256"));
    EXPECT_EQ(sig.signatureValue, QStringLiteral("c2ln"));
    EXPECT_EQ(sig.signatureAlgorithm, QStringLiteral("SHA256WithECEncryption"));

    const auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, "/mid/signature");
    const Json start = bodyOf(reqs[0]);
    EXPECT_EQ(QByteArray::fromStdString(start["hash"]), QByteArray::fromHex(hex.toLatin1()).toBase64());
    EXPECT_EQ(reqs[1].path, "/mid/signature/session/s%2F1%20%3F?timeoutMs=10000");
    EXPECT_FALSE(reqs[1].hasHeader("MOBILE_ID_SESSION"));
    ASSERT_EQ(driver.titles.size(), 1);
    EXPECT_EQ(driver.titles[0], QStringLiteral("Allkirjastamine"));
    EXPECT_TRUE(driver.texts[0].endsWith(QStringLiteral("Kontrollkood: 0133")));

    mid.statuses = {{200, completeWith("ANOTHER")}};
    EXPECT_EQ(failureOf([&] { c->Sign(false, hex, QStringLiteral("SHA256")); }),
              QStringLiteral("Mobiil-ID tundmatu viga"));
}

TEST_F(MobileIdTest, BadHashesAreRefusedBeforeAnyRequest) {
    const QString sha256 = QString(64, u'a');
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("xyz1"), QStringLiteral("SHA256"), QStringLiteral("Pole hexadecimal")},
        {QStringLiteral("ab"), QStringLiteral("SHA256"), QStringLiteral("Räsi on liiga lühike")},
        {QString(), QStringLiteral("SHA256"), QStringLiteral("Räsi on liiga lühike")},
        {sha256 + QStringLiteral("a"), QStringLiteral("SHA256"),
         QStringLiteral("Räsis on paaritu arv kuueteistkümnendnumbreid")},
        {sha256, QStringLiteral("sha256"), QStringLiteral("Toetatud hashtype väärtused on SHA256, SHA384, SHA512")},
        {sha256, QStringLiteral("SHA384"), QStringLiteral("Räsi pikkus ei vasta räsi tüübile SHA384")},
    };
    auto c = client();
    c->setPhoneNumber(QStringLiteral("+3725"));
    for (const auto& [hash, type, message] : cases)
        EXPECT_EQ(failureOf([&, &hash = hash, &type = type] { c->Sign(false, hash, type); }), message)
            << hash.toStdString();
    EXPECT_TRUE(requests().empty());
}

TEST_F(MobileIdTest, UnknownCertificateAuthorityIsRefused) {
    TestCa stranger("Stranger CA");
    LoopbackHttpsServer other(stranger, [this](const RecordedRequest& r) { return mid.respond(r); });
    TMobileID_REST c(other.qurl() + QStringLiteral("/mid"), QStringLiteral("H"), QStringLiteral("U"),
                     QStringLiteral("1"), https());
    c.setPhoneNumber(QStringLiteral("+3725"));
    EXPECT_THROW(c.RequestUserCertificate(false), HttpTransportError);
    EXPECT_TRUE(other.requests().empty());
}
