#include "tests/support/LoopbackTdsServer.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tamme::test {

namespace {

// Packet types and the few tokens the replies need.
constexpr char kTabularResult = 0x04;
constexpr char kPreLogin = 0x12;
constexpr char kAttention = 0x06;
constexpr char kRpc = 0x03;
constexpr char kSqlBatch = 0x01;
constexpr unsigned char kEndOfMessage = 0x01;
constexpr char kEncryptOn = 0x01;
constexpr char kEncryptNotSupported = 0x02;
constexpr unsigned short kDoneCount = 0x10;
constexpr unsigned short kDoneAttention = 0x20;
constexpr int kHeaderSize = 8;

QByteArray tdsPacket(char type, const QByteArray& payload)
{
    const int length = kHeaderSize + int(payload.size());
    QByteArray packet;
    packet.append(type);
    packet.append(char(kEndOfMessage));
    packet.append(char((length >> 8) & 0xff));
    packet.append(char(length & 0xff));
    packet.append(QByteArray(2, '\0'));  // server process id
    packet.append(char(1));              // packet number
    packet.append('\0');                 // window
    return packet + payload;
}

void appendLittleEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Version, encryption and MARS options, then their values.
QByteArray preLoginAnswer(char encryption)
{
    const QByteArray version("\x10\x00\x10\x00\x00\x00", 6);
    const QByteArray values[] = {version, QByteArray(1, encryption), QByteArray(1, '\0')};
    const char tokens[] = {0x00, 0x01, 0x04};
    const int headerSize = int(std::size(tokens)) * 5 + 1;
    QByteArray header;
    QByteArray data;
    for (size_t i = 0; i < std::size(tokens); ++i) {
        const int offset = headerSize + int(data.size());
        header.append(tokens[i]);
        header.append(char(offset >> 8)).append(char(offset & 0xff));
        header.append(char(values[i].size() >> 8)).append(char(values[i].size() & 0xff));
        data += values[i];
    }
    header.append(char(0xff));
    return header + data;
}

QByteArray doneToken(unsigned short status)
{
    QByteArray done(1, char(0xfd));
    appendLittleEndian(done, status, 2);
    appendLittleEndian(done, 0, 2);  // current command
    appendLittleEndian(done, 0, 8);  // row count
    return done;
}

// A parameter of a procedure call as the request declares it.
struct CallParameter {
    int ordinal = 0;
    bool output = false;
    unsigned char type = 0;
    int declaredSize = 0;  // varbinary and nvarchar: the declared length in bytes, 0xffff for max
};

constexpr unsigned char kIntN = 0x26;
constexpr unsigned char kInt4 = 0x38;
constexpr unsigned char kVarBinary = 0xa5;
constexpr unsigned char kNVarChar = 0xe7;
// The collation an nvarchar is declared with (a case-insensitive Latin one).
constexpr char kCollation[] = {0x09, 0x04, char(0xd0), 0x00, 0x34};
constexpr int kMaxLength = 0xffff;

// Reads a request's bytes in order; past the end it reads as failed.
class RequestReader {
public:
    explicit RequestReader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    quint64 number(int size)
    {
        if (!take(size))
            return 0;
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value |= quint64(static_cast<unsigned char>(m_bytes.at(m_at - size + i))) << (8 * i);
        return value;
    }
    void skip(qsizetype size) { take(size); }

private:
    bool take(qsizetype size)
    {
        m_ok = m_ok && size >= 0 && m_at + size <= m_bytes.size();
        if (m_ok)
            m_at += size;
        return m_ok;
    }
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// A value in a long (max) type's chunks.
void skipChunks(RequestReader& in)
{
    if (in.number(8) == ~quint64(0))
        return;  // Null
    while (in.ok()) {
        const quint64 chunk = in.number(4);
        if (chunk == 0)
            return;
        in.skip(qsizetype(chunk));
    }
}

// The parameters of a remote procedure call, as far as their types are
// ones the tests send (ints, varbinaries and nvarchars); parsing stops at
// another.
std::vector<CallParameter> callParameters(const QByteArray& request)
{
    RequestReader in(request);
    in.skip(qsizetype(in.number(4)) - 4);  // the headers every request carries
    const quint64 nameLength = in.number(2);
    if (nameLength == 0xffff)
        in.number(2);  // a procedure id
    else
        in.skip(qsizetype(nameLength) * 2);
    in.number(2);  // option flags
    std::vector<CallParameter> parameters;
    while (in.ok() && !in.atEnd()) {
        CallParameter p;
        p.ordinal = int(parameters.size());
        in.skip(qsizetype(in.number(1)) * 2);  // the name
        p.output = (in.number(1) & 0x01) != 0;
        p.type = static_cast<unsigned char>(in.number(1));
        if (p.type == kIntN) {
            in.number(1);
            in.skip(qsizetype(in.number(1)));
        } else if (p.type == kInt4) {
            in.number(4);
        } else if (p.type == kVarBinary || p.type == kNVarChar) {
            p.declaredSize = int(in.number(2));
            if (p.type == kNVarChar)
                in.skip(sizeof kCollation);
            if (p.declaredSize == kMaxLength) {
                skipChunks(in);
            } else {
                const quint64 length = in.number(2);
                if (length != 0xffff)
                    in.skip(qsizetype(length));
            }
        } else {
            break;
        }
        if (!in.ok())
            break;
        parameters.push_back(p);
    }
    return parameters;
}

// One output parameter's value: an int, or varbinary bytes or nvarchar text
// in the type the call declared.
QByteArray returnValue(const CallParameter& p, int output, const QByteArray& binaryOutput, const QString& textOutput)
{
    QByteArray answer(1, char(0xac));   // RETURNVALUE
    appendLittleEndian(answer, quint64(p.ordinal), 2);
    answer.append(char(0));             // no name
    answer.append(char(0x01));          // an output parameter
    appendLittleEndian(answer, 0, 4);   // user type
    appendLittleEndian(answer, 0, 2);   // flags
    if (p.type != kVarBinary && p.type != kNVarChar) {
        answer.append(char(kIntN));
        answer.append(char(4));
        answer.append(char(4));
        appendLittleEndian(answer, quint32(output), 4);
        return answer;
    }
    const QByteArray bytes = p.type == kVarBinary
        ? binaryOutput
        : QByteArray(reinterpret_cast<const char*>(textOutput.utf16()), textOutput.size() * 2);
    answer.append(char(p.type));
    appendLittleEndian(answer, quint64(p.declaredSize), 2);
    if (p.type == kNVarChar)
        answer.append(kCollation, sizeof kCollation);
    if (p.declaredSize == kMaxLength) {
        appendLittleEndian(answer, quint64(bytes.size()), 8);
        if (!bytes.isEmpty()) {
            appendLittleEndian(answer, quint64(bytes.size()), 4);
            answer.append(bytes);
        }
        appendLittleEndian(answer, 0, 4);
        return answer;
    }
    const QByteArray value = bytes.left(p.declaredSize);
    appendLittleEndian(answer, quint64(value.size()), 2);
    return answer + value;
}

// A procedure's answer: its return status, its output parameters and the
// end of the procedure. A call whose parameters cannot be read gets one int
// output, the first parameter's.
QByteArray procedureAnswer(const std::vector<CallParameter>& parameters, int status, int output,
                           const QByteArray& binaryOutput, const QString& textOutput = QString())
{
    QByteArray answer(1, char(0x79));  // RETURNSTATUS
    appendLittleEndian(answer, quint32(status), 4);
    bool any = false;
    for (const CallParameter& p : parameters) {
        if (!p.output)
            continue;
        answer += returnValue(p, output, binaryOutput, textOutput);
        any = true;
    }
    if (!any)
        answer += returnValue(CallParameter{1, true, kIntN, 0}, output, binaryOutput, textOutput);
    answer.append(char(0xfe));          // DONEPROC
    appendLittleEndian(answer, 0, 2);
    appendLittleEndian(answer, 0, 2);
    appendLittleEndian(answer, 0, 8);
    return answer;
}

// NUMERICN takes 5, 9, 13 or 17 bytes by its precision: a sign and the
// unscaled value, little-endian.
int numericBytes(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// inProcedure: the rows of a prepared statement, which end with DONEINPROC.
QByteArray numericResult(const std::vector<LoopbackTdsServer::NumericColumn>& columns, bool inProcedure)
{
    constexpr unsigned char kNumericN = 0x6c;
    QByteArray answer(1, char(0x81));  // COLMETADATA
    appendLittleEndian(answer, quint64(columns.size()), 2);
    for (const auto& c : columns) {
        appendLittleEndian(answer, 0, 4);  // user type
        appendLittleEndian(answer, 0x09, 2);  // flags: nullable, updatable unknown
        answer.append(char(kNumericN));
        answer.append(char(numericBytes(c.precision)));
        answer.append(char(c.precision));
        answer.append(char(c.scale));
        answer.append(char(c.name.size()));
        for (const QChar ch : c.name)
            appendLittleEndian(answer, ch.unicode(), 2);
    }
    answer.append(char(0xd1));  // ROW
    for (const auto& c : columns) {
        if (c.digits.isEmpty()) {
            answer.append('\0');
            continue;
        }
        unsigned __int128 units = 0;
        for (const QChar ch : c.digits)
            if (ch.isDigit())
                units = units * 10 + unsigned(ch.digitValue());
        const int bytes = numericBytes(c.precision);
        answer.append(char(bytes));
        answer.append(char(c.digits.startsWith(QLatin1Char('-')) ? 0 : 1));
        for (int i = 0; i < bytes - 1; ++i)
            answer.append(char((units >> (8 * i)) & 0xff));
    }
    QByteArray done(1, char(inProcedure ? 0xff : 0xfd));
    appendLittleEndian(done, kDoneCount, 2);
    appendLittleEndian(done, 0xc1, 2);  // SELECT
    appendLittleEndian(done, 1, 8);
    return answer + done;
}

QByteArray loginAcknowledged()
{
    const QString program = QStringLiteral("Microsoft SQL Server");
    QByteArray body(1, char(1));              // interface: SQL
    body.append(QByteArray("\x74\x00\x00\x04", 4));  // TDS 7.4
    body.append(char(program.size()));
    for (const QChar c : program)
        appendLittleEndian(body, c.unicode(), 2);
    body.append(QByteArray("\x10\x00\x10\x00", 4));  // server version
    QByteArray token(1, char(0xad));
    appendLittleEndian(token, quint64(body.size()), 2);
    return token + body + doneToken(0);
}

bool waitFor(int fd, short events, int stopFd)
{
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            return false;
        return fds[0].revents != 0;
    }
}

void waitForStop(int stopFd)
{
    pollfd fd{stopFd, POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

// ---- TLS: a self-signed certificate and the server's context ----

struct LoopbackTdsServer::Tls {
    explicit Tls(const QString& certificatePath)
    {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, key);
        addExtension(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        addExtension(NID_basic_constraints, "critical,CA:TRUE");
        addExtension(NID_key_usage, "critical,digitalSignature,keyCertSign");
        X509_sign(certificate, key, EVP_sha256());

        context = SSL_CTX_new(TLS_server_method());
        // SQL Server carries TLS 1.2 in its pre-login packets; 1.3's messages
        // after the handshake would not fit that framing.
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
        SSL_CTX_use_certificate(context, certificate);
        SSL_CTX_use_PrivateKey(context, key);

        FILE* out = std::fopen(QFile::encodeName(certificatePath).constData(), "w");
        if (!out)
            throw std::runtime_error("cannot write the certificate");
        PEM_write_X509(out, certificate);
        std::fclose(out);
    }
    ~Tls()
    {
        SSL_CTX_free(context);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;

    void addExtension(int nid, const char* value)
    {
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    SSL_CTX* context = nullptr;
};

// ---- one connection: TDS packets, plain or inside TLS ----

class TdsChannel {
public:
    TdsChannel(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}
    ~TdsChannel()
    {
        if (m_ssl)
            SSL_free(m_ssl);
    }
    TdsChannel(const TdsChannel&) = delete;
    TdsChannel& operator=(const TdsChannel&) = delete;

    // One whole message (its packets joined); false at the end of the link.
    bool read(char& type, QByteArray& payload)
    {
        payload.clear();
        for (;;) {
            QByteArray header;
            if (!readBytes(header, kHeaderSize))
                return false;
            type = header.at(0);
            const int length = (static_cast<unsigned char>(header.at(2)) << 8) | static_cast<unsigned char>(header.at(3));
            QByteArray body;
            if (length < kHeaderSize || !readBytes(body, length - kHeaderSize))
                return false;
            payload += body;
            if (static_cast<unsigned char>(header.at(1)) & kEndOfMessage)
                return true;
        }
    }

    bool write(char type, const QByteArray& payload) { return send(tdsPacket(type, payload)); }
    bool writeRaw(const QByteArray& bytes) { return sendPlain(bytes); }

    // The TLS handshake, its messages carried in pre-login packets.
    bool handshake(SSL_CTX* context)
    {
        m_ssl = SSL_new(context);
        m_in = BIO_new(BIO_s_mem());
        m_out = BIO_new(BIO_s_mem());
        SSL_set_bio(m_ssl, m_in, m_out);
        SSL_set_accept_state(m_ssl);
        for (;;) {
            char type = 0;
            QByteArray message;
            if (!read(type, message) || type != kPreLogin)
                return false;
            BIO_write(m_in, message.constData(), int(message.size()));
            const int done = SSL_do_handshake(m_ssl);
            const QByteArray reply = drainOut();
            if (!reply.isEmpty() && !sendPlain(tdsPacket(kPreLogin, reply)))
                return false;
            if (done == 1) {
                m_encrypted = true;
                return true;
            }
            if (SSL_get_error(m_ssl, done) != SSL_ERROR_WANT_READ)
                return false;
        }
    }

    // The client's first handshake message, then nothing more.
    bool readHello()
    {
        char type = 0;
        QByteArray hello;
        return read(type, hello) && type == kPreLogin;
    }

private:
    bool readBytes(QByteArray& out, int count)
    {
        out.clear();
        while (out.size() < count) {
            if (m_encrypted) {
                if (m_plain.isEmpty() && !decryptMore())
                    return false;
                const int take = std::min(int(m_plain.size()), count - int(out.size()));
                out += m_plain.left(take);
                m_plain.remove(0, take);
                continue;
            }
            char buffer[4096];
            const QByteArray chunk = receive(buffer, count - int(out.size()));
            if (chunk.isEmpty())
                return false;
            out += chunk;
        }
        return true;
    }

    QByteArray receive(char* buffer, int most)
    {
        if (!waitFor(m_fd, POLLIN, m_stopFd))
            return {};
        const ssize_t n = ::recv(m_fd, buffer, size_t(std::min(most, 4096)), 0);
        return n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
    }

    bool decryptMore()
    {
        char buffer[4096];
        for (;;) {
            const int n = SSL_read(m_ssl, buffer, int(sizeof buffer));
            if (n > 0) {
                m_plain.append(buffer, n);
                return true;
            }
            if (SSL_get_error(m_ssl, n) != SSL_ERROR_WANT_READ)
                return false;
            const QByteArray raw = receive(buffer, int(sizeof buffer));
            if (raw.isEmpty())
                return false;
            BIO_write(m_in, raw.constData(), int(raw.size()));
        }
    }

    bool send(const QByteArray& bytes)
    {
        if (!m_encrypted)
            return sendPlain(bytes);
        if (SSL_write(m_ssl, bytes.constData(), int(bytes.size())) <= 0)
            return false;
        return sendPlain(drainOut());
    }

    QByteArray drainOut()
    {
        QByteArray bytes;
        char buffer[4096];
        int n = 0;
        while ((n = BIO_read(m_out, buffer, int(sizeof buffer))) > 0)
            bytes.append(buffer, n);
        return bytes;
    }

    bool sendPlain(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    int m_fd;
    int m_stopFd;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;   // owned by m_ssl
    BIO* m_out = nullptr;  // owned by m_ssl
    bool m_encrypted = false;
    QByteArray m_plain;
};

// ---- the server ----

LoopbackTdsServer::LoopbackTdsServer(Mode mode, bool tls) : m_mode(mode), m_tls(tls)
{
    m_tlsContext = std::make_unique<Tls>(certificateFile());
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_stopFd < 0 || m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(m_listenFd, 16) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback server cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackTdsServer::~LoopbackTdsServer()
{
    const quint64 one = 1;
    if (::write(m_stopFd, &one, sizeof one) != sizeof one)
        std::terminate();
    m_acceptor.join();
    for (std::thread& t : m_threads)
        t.join();
    ::close(m_listenFd);
    ::close(m_stopFd);
}

QString LoopbackTdsServer::certificateFile() const
{
    return m_dir.filePath(QStringLiteral("server.pem"));
}

bool LoopbackTdsServer::asksForTls() const
{
    return m_tls || m_mode == Mode::SilentInHandshake || m_mode == Mode::CloseInHandshake;
}

void LoopbackTdsServer::acceptLoop()
{
    while (waitFor(m_listenFd, POLLIN, m_stopFd)) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        const std::lock_guard lock(m_threadsLock);
        m_threads.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackTdsServer::serve(int fd)
{
    if (m_mode == Mode::Silent) {
        waitForStop(m_stopFd);
        return;
    }
    TdsChannel channel(fd, m_stopFd);
    char type = 0;
    QByteArray message;
    if (!channel.read(type, message) || m_mode == Mode::CloseInPreLogin)
        return;
    if (m_mode == Mode::Garbage) {
        channel.writeRaw(QByteArrayLiteral("HTTP/1.0 400 Bad Request\r\nServer: not a database\r\n\r\n"));
        waitForStop(m_stopFd);
        return;
    }
    if (!channel.write(kTabularResult, preLoginAnswer(asksForTls() ? kEncryptOn : kEncryptNotSupported)))
        return;
    if (m_mode == Mode::CloseInHandshake) {
        channel.readHello();
        return;
    }
    if (m_mode == Mode::SilentInHandshake) {
        waitForStop(m_stopFd);
        return;
    }
    if (asksForTls() && !channel.handshake(m_tlsContext->context))
        return;
    if (!channel.read(type, message))  // the login
        return;
    ++m_logins;
    if (m_mode == Mode::SilentAfterLogin || m_quiet) {
        waitForStop(m_stopFd);
        return;
    }
    if (channel.write(kTabularResult, loginAcknowledged()))
        serveSession(channel);
}

// Every request gets an empty answer until the server goes quiet.
void LoopbackTdsServer::serveSession(TdsChannel& channel)
{
    char type = 0;
    QByteArray request;
    while (channel.read(type, request)) {
        if (m_quiet) {
            waitForStop(m_stopFd);
            return;
        }
        if (const QByteArray rows = answerQuery(type, request); !rows.isEmpty()) {
            if (!channel.write(kTabularResult, rows))
                return;
            continue;
        }
        if (type == kRpc && m_answerProcedures) {
            if (!channel.write(kTabularResult, answerCall(request)))
                return;
            continue;
        }
        const unsigned short status = type == kAttention ? kDoneAttention : kDoneCount;
        if (!channel.write(kTabularResult, doneToken(status)))
            return;
    }
}

// A query comes as a SQL batch, or prepared and run at once (sp_prepexec):
// then its rows come before the procedure's status and the prepared handle.
QByteArray LoopbackTdsServer::answerQuery(char type, const QByteArray& request)
{
    if (type != kSqlBatch && type != kRpc)
        return QByteArray();
    const QString select = QStringLiteral("SELECT");
    const QByteArray selectBytes(reinterpret_cast<const char*>(select.utf16()), select.size() * 2);
    const std::lock_guard lock(m_callLock);
    if (m_numericColumns.empty() || !request.contains(selectBytes))
        return QByteArray();
    if (type == kSqlBatch)
        return numericResult(m_numericColumns, false);
    return numericResult(m_numericColumns, true) + procedureAnswer(callParameters(request), 0, 1, QByteArray());
}

QByteArray LoopbackTdsServer::answerCall(const QByteArray& request)
{
    const std::vector<CallParameter> parameters = callParameters(request);
    const std::lock_guard lock(m_callLock);
    m_declaredBinarySizes.clear();
    m_declaredTextSizes.clear();
    for (const CallParameter& p : parameters) {
        if (p.type == kVarBinary)
            m_declaredBinarySizes.push_back(p.declaredSize);
        if (p.type == kNVarChar)
            m_declaredTextSizes.push_back(p.declaredSize == kMaxLength ? -1 : p.declaredSize / 2);
    }
    return procedureAnswer(parameters, m_procedureStatus, m_procedureOutput, m_binaryOutput, m_textOutput);
}

}  // namespace tamme::test
