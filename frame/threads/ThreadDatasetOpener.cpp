#include "frame/threads/ThreadDatasetOpener.h"

#include "frame/common/Vead.h"
#include "frame/threads/UiThread.h"

#include <algorithm>

namespace tamme::threads {

namespace {

const QString kOpenerClass = QStringLiteral("TThreadDatasetOpener");
const QString kThreadClass = QStringLiteral("TDatabaseThread");

// The driver's error list, one record a line, as the report of a failed open.
QString errorReport(const std::exception& error) {
    const auto* dbError = dynamic_cast<const db::DbException*>(&error);
    if (dbError == nullptr)
        return {};
    QStringList lines;
    for (const db::DbError& record : dbError->errors())
        lines << QStringLiteral("%1 [%2] %3 (%4)")
                     .arg(record.sqlState)
                     .arg(record.nativeError)
                     .arg(record.text, record.source);
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

// Everything a database thread needs, copied on the caller's thread so the
// thread never reads the target dataset.
struct TThreadDatasetOpener::Job {
    db::Query* dataset = nullptr;
    QString name;
    std::uint64_t ticket = 0;
    bool storedProc = false;
    QString command;  // statement text or procedure name
    db::Parameters params;
    QString connectionString;
    log::ILogiPtr logger;
};

TThreadDatasetOpener::TThreadDatasetOpener() = default;

TThreadDatasetOpener::~TThreadDatasetOpener() {
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_handedOver.notify_all();
    joinAllWorkers();
}

void TThreadDatasetOpener::SetConnectionString(const QString& value) {
    const std::lock_guard lock(m_mutex);
    if (!m_connectionString.isEmpty())
        throw Exception(kOpenerClass + QStringLiteral(": ConnectionString juba määratud"));
    m_connectionString = value;
}

QString TThreadDatasetOpener::ConnectionString() const {
    const std::lock_guard lock(m_mutex);
    return m_connectionString;
}

void TThreadDatasetOpener::SetLogger(log::ILogiPtr logger) {
    const std::lock_guard lock(m_mutex);
    m_logger = std::move(logger);
}

log::ILogiPtr TThreadDatasetOpener::Logger() const {
    const std::lock_guard lock(m_mutex);
    return m_logger;
}

void TThreadDatasetOpener::OpenDataset(db::Query& dataset, const QString& name) {
    auto job = std::make_shared<Job>();
    job->dataset = &dataset;
    job->name = name;
    if (const auto* proc = dynamic_cast<const db::StoredProc*>(&dataset)) {
        job->storedProc = true;
        job->command = proc->procedureName();
    } else {
        job->command = dataset.sql();
    }
    job->params = dataset.params();
    {
        const std::lock_guard lock(m_mutex);
        if (m_connectionString.isEmpty())
            throw Exception(kOpenerClass + QStringLiteral(": Connectionstring määramata"));
        job->connectionString = m_connectionString;
        job->logger = m_logger;
    }
    job->ticket = registerOpen(dataset, name);
    reapFinishedWorkers();
    startWorker(std::move(job));
}

std::uint64_t TThreadDatasetOpener::registerOpen(db::Query& dataset, const QString& name) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.dataset == &dataset; });
    m_entries.push_back(Entry{&dataset, name, ++m_lastTicket, false});
    return m_lastTicket;
}

const TThreadDatasetOpener::Entry* TThreadDatasetOpener::findEntry(const db::Query& dataset) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.dataset == &dataset; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool TThreadDatasetOpener::openedLocked(const db::Query& dataset, const QString& name) const {
    const Entry* const entry = findEntry(dataset);
    if (entry == nullptr)
        throw Exception(QStringLiteral("Dataseti ") + name +
                        QStringLiteral(" ei ole ThreadDatasetOpeneri lisatud"));
    return entry->opened;
}

bool TThreadDatasetOpener::isDatasetOpen(const db::Query& dataset, const QString& name) const {
    const std::lock_guard lock(m_mutex);
    return openedLocked(dataset, name);
}

void TThreadDatasetOpener::WaitUntilDatasetOpen(const db::Query& dataset, const QString& name) const {
    if (isUiThread()) {
        // The hand-over itself runs here, so this wait has to serve it.
        waitServingUi([&] { return isDatasetOpen(dataset, name); });
        return;
    }
    std::unique_lock lock(m_mutex);
    m_handedOver.wait(lock, [&] { return m_closing || openedLocked(dataset, name); });
}

void TThreadDatasetOpener::startWorker(std::shared_ptr<Job> job) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard lock(m_workersMutex);
    m_workers.push_back(Worker{std::thread([this, job, finished] {
                                   runJob(*job);
                                   *finished = true;
                               }),
                               finished});
}

void TThreadDatasetOpener::runJob(const Job& job) {
    db::RecordSetPtr rows;
    try {
        if (job.logger)
            job.logger->Debug(kThreadClass + QStringLiteral(": ") + job.name + QStringLiteral(" avamine."));
        db::Connection connection;
        connection.setConnectionString(job.connectionString);
        connection.setCommandTimeout(kCommandTimeout);
        connection.open();
        if (job.storedProc) {
            db::StoredProc proc(&connection);
            proc.setProcedureName(job.command);
            proc.params() = job.params;
            proc.open();
            rows = proc.recordSet();
        } else {
            db::Query query(&connection);
            query.setSql(job.command);
            for (db::Parameter& param : query.params())
                if (const db::Parameter* source = job.params.find(param.name))
                    param = *source;
            query.open();
            rows = query.recordSet();
        }
        connection.close();
    } catch (const std::exception& e) {
        if (job.logger)
            job.logger->Error(kThreadClass + QStringLiteral(": ") + job.name +
                                  QStringLiteral(" avamine ebaõnnestus. Täpsemalt: ") + exceptionMessage(e),
                              errorReport(e));
    }
    try {
        synchronize([&] { handOver(*job.dataset, job.ticket, rows); });
    } catch (...) {
        // Nothing may escape a thread; the hand-over itself does not throw.
    }
}

void TThreadDatasetOpener::handOver(db::Query& dataset, std::uint64_t ticket, const db::RecordSetPtr& rows) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.dataset == &dataset && e.ticket == ticket;
        });
        // A newer open of the same dataset owns the entry now.
        if (it == m_entries.end())
            return;
        if (rows)
            dataset.attach(rows);
        else
            dataset.close();
        it->opened = true;
    }
    m_handedOver.notify_all();
}

void TThreadDatasetOpener::reapFinishedWorkers() {
    const std::lock_guard lock(m_workersMutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (*it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void TThreadDatasetOpener::joinAllWorkers() {
    std::list<Worker> workers;
    {
        const std::lock_guard lock(m_workersMutex);
        workers.swap(m_workers);
    }
    if (isUiThread())
        waitServingUi([&] {
            return std::all_of(workers.begin(), workers.end(), [](const Worker& w) { return w.finished->load(); });
        });
    for (Worker& worker : workers)
        worker.thread.join();
}

}  // namespace tamme::threads
