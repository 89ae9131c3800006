#pragma once
// The failure of writing or reading a SOAP data type, or of registering one.

#include "identity/IdentityErrors.h"

namespace tamme::identity::soap {

class SoapTypeError : public IdentityError {
public:
    using IdentityError::IdentityError;
};

}  // namespace tamme::identity::soap
