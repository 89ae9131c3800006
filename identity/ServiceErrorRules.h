#pragma once
// How each identity service's error replies are worded.

#include "identity/JsonExchange.h"

namespace tamme::identity {

enum class HttpMethod { Get, Post };

const ErrorReplyRules& mobileIdErrors(HttpMethod method);
const ErrorReplyRules& smartIdErrors(HttpMethod method);

}  // namespace tamme::identity
