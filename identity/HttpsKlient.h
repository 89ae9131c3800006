#pragma once
// The HTTPS exchange under the identity clients: one request at a time, the
// server's certificate and host name always verified, TLS 1.2 or newer, no
// cookies, no redirects, bounded waits, and a cancel that may come from any
// thread and ends a request in flight at once.

#include "identity/IdentityErrors.h"

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamme::identity {

struct HttpsSeaded {
    // PEM file of the certificate authorities to trust; empty means the system's bundle.
    QString caFile;
    std::chrono::milliseconds connectTimeout{10000};
    // Whole-request limit; the services hold a status request for up to 10 s.
    std::chrono::milliseconds totalTimeout{30000};
};

using HttpHeader = std::pair<std::string, std::string>;
using HttpHeaders = std::vector<HttpHeader>;

struct HttpReply {
    long status = 0;
    std::string body;
};

// Whether a request may be held open by the server for as long as it likes
// (only a cancel ends it) or is bounded by the total time-out.
enum class RequestWait { Bounded, HeldOpen };

class HttpsKlient {
public:
    explicit HttpsKlient(HttpsSeaded seaded = {});
    ~HttpsKlient();
    HttpsKlient(const HttpsKlient&) = delete;
    HttpsKlient& operator=(const HttpsKlient&) = delete;

    // A header whose name or value is empty is left out; a name that is not an
    // HTTP token or a value with a control character is refused before sending.
    // Any status is returned; failures to get one raise HttpTransportError.
    HttpReply get(const std::string& url, const HttpHeaders& headers);
    HttpReply post(const std::string& url, const std::string& body, const HttpHeaders& headers,
                   RequestWait wait = RequestWait::Bounded);

    // Safe from any thread: the request in flight, and every request started
    // before resetCancel(), fails with HttpTransportError::Kind::ConnectionLost.
    void cancel();
    void resetCancel();

    const HttpsSeaded& seaded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A value placed into a URL path: everything but RFC 3986's unreserved
// characters (and dots) percent-encoded, so that it stays one segment.
std::string pathSegment(const QString& value);

}  // namespace tamme::identity
