#pragma once
// Loopback HTTPS servers for the identity tests: a certificate authority and
// server certificates made at test time, and a server that records every
// request and answers with whatever the test says.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tamme::testing {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("key generation failed");
    return key;
}

inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer/issuerKey null: self-signed.
inline Cert makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                     bool isCa, const std::string& subjectAltNames) {
    static long serial = 1;
    Cert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_subject_alt_name, subjectAltNames.c_str());
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("certificate signing failed");
    return cert;
}

inline std::string toPem(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

// A certificate authority whose PEM lies in a temporary file, ready to hand
// to a client as its trusted bundle.
class TestCa {
public:
    explicit TestCa(const std::string& name = "Tamme test CA")
        : m_key(makeKey()), m_cert(makeCert(m_key.get(), name, nullptr, nullptr, true, {})) {
        m_file = m_dir.filePath(QStringLiteral("ca.pem"));
        const std::string pem = toPem(m_cert.get());
        std::unique_ptr<FILE, decltype(&fclose)> f(fopen(m_file.toLocal8Bit().constData(), "wb"), &fclose);
        fwrite(pem.data(), 1, pem.size(), f.get());
    }
    QString file() const { return m_file; }
    // A server certificate issued by this authority.
    std::pair<Cert, Key> issue(const std::string& subjectAltNames) const {
        Key key = makeKey();
        Cert cert = makeCert(key.get(), "server", m_cert.get(), m_key.get(), false, subjectAltNames);
        return {std::move(cert), std::move(key)};
    }

private:
    QTemporaryDir m_dir;
    Key m_key;
    Cert m_cert;
    QString m_file;
};

struct RecordedRequest {
    std::string method;
    std::string path;  // with the query, as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0)
                return v;
        return {};
    }
    bool hasHeader(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0)
                return true;
        return false;
    }
};

struct CannedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
};

// Replies handed out in order; the last one repeats for ever.
class ReplyQueue {
public:
    ReplyQueue(std::initializer_list<CannedReply> replies) : m_replies(replies) {}
    ReplyQueue& operator=(std::initializer_list<CannedReply> replies) {
        const std::lock_guard lock(m_mutex);
        m_replies.assign(replies);
        return *this;
    }
    CannedReply next() {
        const std::lock_guard lock(m_mutex);
        CannedReply reply = m_replies.front();
        if (m_replies.size() > 1)
            m_replies.pop_front();
        return reply;
    }

private:
    std::mutex m_mutex;
    std::deque<CannedReply> m_replies;
};

// The member names of a JSON object, in the order sent.
inline std::vector<std::string> jsonKeys(const std::string& objectText) {
    const auto object = nlohmann::ordered_json::parse(objectText);
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items())
        keys.push_back(k);
    return keys;
}

// Serves https://127.0.0.1:<port>; every request is recorded before the
// responder answers it. The responder runs on the server's threads.
class LoopbackHttpsServer {
public:
    using Responder = std::function<CannedReply(const RecordedRequest&)>;

    LoopbackHttpsServer(const TestCa& ca, Responder responder,
                        const std::string& subjectAltNames = "IP:127.0.0.1,DNS:localhost")
        : m_responder(std::move(responder)) {
        auto [cert, key] = ca.issue(subjectAltNames);
        m_cert = std::move(cert);
        m_key = std::move(key);
        m_server = std::make_unique<httplib::SSLServer>([this](SSL_CTX& ctx) {
            SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
            return SSL_CTX_use_certificate(&ctx, m_cert.get()) == 1 &&
                   SSL_CTX_use_PrivateKey(&ctx, m_key.get()) == 1;
        });
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        m_server->Get(".*", handler);
        m_server->Post(".*", handler);
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("cannot bind the loopback server");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ~LoopbackHttpsServer() {
        releaseHeld();
        m_server->stop();
        m_thread.join();
    }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    QString qurl() const { return QString::fromStdString(url()); }
    int port() const { return m_port; }

    std::vector<RecordedRequest> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // For a responder that holds its request: waits (bounded) until released.
    bool holdUntilReleased(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        ++m_holding;
        m_changed.notify_all();
        const bool released = m_changed.wait_for(lock, limit, [this] { return m_released; });
        --m_holding;
        return released;
    }
    // Waits (bounded) until a responder is holding a request.
    bool waitForHolder(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_holding > 0; });
    }
    void releaseHeld() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.target;
        r.body = req.body;
        for (const auto& [k, v] : req.headers)
            r.headers.emplace(k, v);
        {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(r);
        }
        const CannedReply reply = m_responder(r);
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            res.set_header(k, v);
        res.set_content(reply.body, "application/json");
    }

    Responder m_responder;
    Cert m_cert;
    Key m_key;
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedRequest> m_requests;
    int m_holding = 0;
    bool m_released = false;
};

}  // namespace tamme::testing
