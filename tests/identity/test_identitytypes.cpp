#include "identity/IdentityTypes.h"
#include "identity/MobileID_REST.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace tamme;
using namespace tamme::identity;

static_assert(std::is_base_of_v<IMobileSigner, TMobileID_REST>);

// The login hands the state-login service a record of empty values and reads it afterwards.
TEST(IdentityTypes, FreshRecordsAreTheEmptyValues) {
    const TTaraAuth auth;
    EXPECT_FALSE(auth.authenticated);
    EXPECT_EQ(auth.errorCode, 0);
    EXPECT_EQ(auth.authMethodUsed, TAuthMethod::xamNotSet);
    EXPECT_TRUE(auth.username.isEmpty() && auth.password.isEmpty() && auth.errorText.isEmpty());

    TSignature signature;
    EXPECT_TRUE(signature.isEmpty());
    signature.signatureAlgorithm = QStringLiteral("sha256WithRSAEncryption");
    EXPECT_FALSE(signature.isEmpty());
}
