#pragma once
// A stand-in for SQL Server on loopback that speaks just enough of its wire
// protocol (pre-login, TLS carried in pre-login packets, login, requests) to
// fail the ways a hung server, a wrong service on the port or a broken link
// do. Every wait of its threads ends when the object is destroyed.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tamme::test {

class TdsChannel;

class LoopbackTdsServer {
public:
    enum class Mode {
        Silent,             // accepts and never answers
        Garbage,            // answers the pre-login with bytes that are no TDS
        CloseInPreLogin,    // reads the pre-login and closes
        SilentInHandshake,  // answers the pre-login asking for TLS, then says nothing
        CloseInHandshake,   // answers the pre-login asking for TLS, reads the client's hello, closes
        SilentAfterLogin,   // reads the login and says nothing
        Session,            // logs every login in and answers every request until quiet
    };

    // tls: the pre-login answer asks for encryption of the whole session;
    // otherwise the server does without (the handshake modes always ask).
    LoopbackTdsServer(Mode mode, bool tls);
    ~LoopbackTdsServer();
    LoopbackTdsServer(const LoopbackTdsServer&) = delete;
    LoopbackTdsServer& operator=(const LoopbackTdsServer&) = delete;

    int port() const { return m_port; }
    // The server's self-signed certificate (PEM) for a client that checks it;
    // it names 127.0.0.1 and localhost.
    QString certificateFile() const;
    // From now on no request is answered; the connections stay open.
    void goQuiet() { m_quiet = true; }
    bool quiet() const { return m_quiet; }
    // A procedure call (a remote procedure call request) is answered as a
    // procedure that returns the given status and sets its output
    // parameters: an int to the given value, a varbinary to the given bytes
    // and an nvarchar to the given text, each cut to the size the call
    // declared for it, as SQL Server cuts an output to its parameter's type.
    // Otherwise it gets an empty answer.
    void answerProcedures(int status, int output, const QByteArray& binaryOutput = QByteArray(),
                          const QString& textOutput = QString())
    {
        const std::lock_guard lock(m_callLock);
        m_procedureStatus = status;
        m_procedureOutput = output;
        m_binaryOutput = binaryOutput;
        m_textOutput = textOutput;
        m_answerProcedures = true;
    }
    // A numeric column of a query's answer: its name, its type's precision
    // and scale, and the value's digits ("-1.50"), or none for Null.
    struct NumericColumn {
        QString name;
        int precision = 18;
        int scale = 0;
        QString digits;
    };
    // A query (a SQL batch) that selects is answered with one row of these
    // numeric columns, as SQL Server sends them; another gets an empty answer.
    void answerQueries(std::vector<NumericColumn> columns)
    {
        const std::lock_guard lock(m_callLock);
        m_numericColumns = std::move(columns);
    }
    // The sizes the last procedure call declared for its varbinary
    // parameters, in their order.
    std::vector<int> declaredBinarySizes() const
    {
        const std::lock_guard lock(m_callLock);
        return m_declaredBinarySizes;
    }
    // The same of its nvarchar parameters, in characters (-1 for max).
    std::vector<int> declaredTextSizes() const
    {
        const std::lock_guard lock(m_callLock);
        return m_declaredTextSizes;
    }
    // Connections accepted so far.
    int connections() const { return m_connections; }
    // Logins read so far.
    int loginsRead() const { return m_logins; }
    Mode mode() const { return m_mode; }

    struct Tls;

private:
    void acceptLoop();
    void serve(int fd);
    void serveSession(TdsChannel& channel);
    QByteArray answerCall(const QByteArray& request);
    // The answer to a query, empty when it gets the plain one.
    QByteArray answerQuery(char type, const QByteArray& request);
    bool asksForTls() const;

    Mode m_mode;
    bool m_tls;
    QTemporaryDir m_dir;
    std::unique_ptr<Tls> m_tlsContext;
    int m_listenFd = -1;
    int m_stopFd = -1;
    int m_port = 0;
    std::atomic<bool> m_quiet{false};
    std::atomic<bool> m_answerProcedures{false};
    mutable std::mutex m_callLock;
    int m_procedureStatus = 0;
    int m_procedureOutput = 0;
    QByteArray m_binaryOutput;
    QString m_textOutput;
    std::vector<int> m_declaredBinarySizes;
    std::vector<int> m_declaredTextSizes;
    std::vector<NumericColumn> m_numericColumns;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_logins{0};
    std::mutex m_threadsLock;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}  // namespace tamme::test
