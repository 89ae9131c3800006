#pragma once
// Opens a query or stored procedure off the caller's thread: the statement
// runs on a connection of its own, on a thread of its own, and the fetched
// rows are handed to the target dataset on the user-interface thread.
//
// Calling order: close the target, set its parameters, set ConnectionString
// and Logger, OpenDataset, WaitUntilDatasetOpen, then read the target only
// when it is open.

#include "db/Database.h"
#include "frame/log/ILogi.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tamme::threads {

class TThreadDatasetOpener {
public:
    // Seconds a statement may run on the opener's connections.
    static constexpr int kCommandTimeout = 600;

    TThreadDatasetOpener();
    // Waits for every database thread it started (serving hand-overs on the
    // user-interface thread); hand-overs that arrive meanwhile are dropped.
    ~TThreadDatasetOpener();
    TThreadDatasetOpener(const TThreadDatasetOpener&) = delete;
    TThreadDatasetOpener& operator=(const TThreadDatasetOpener&) = delete;

    // Write once: a second value raises. The value carries credentials and is
    // never logged.
    void SetConnectionString(const QString& value);
    QString ConnectionString() const;
    void SetLogger(log::ILogiPtr logger);
    log::ILogiPtr Logger() const;

    // Takes the statement (or procedure name) and the parameter values now,
    // on the calling thread, and starts the open. A new open of the same
    // dataset replaces its entry; the hand-over of an earlier open is then
    // dropped. The dataset must outlive the opener or its own entry's wait.
    void OpenDataset(db::Query& dataset, const QString& name);

    // True once the hand-over of the latest open of this dataset has run,
    // whether or not the statement succeeded. Raises for a dataset that was
    // never opened here; name is for that message.
    bool isDatasetOpen(const db::Query& dataset, const QString& name) const;
    void WaitUntilDatasetOpen(const db::Query& dataset, const QString& name) const;

private:
    struct Entry {
        const db::Query* dataset = nullptr;
        QString name;
        std::uint64_t ticket = 0;
        bool opened = false;
    };
    struct Job;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    const Entry* findEntry(const db::Query& dataset) const;
    bool openedLocked(const db::Query& dataset, const QString& name) const;
    std::uint64_t registerOpen(db::Query& dataset, const QString& name);
    void startWorker(std::shared_ptr<Job> job);
    void runJob(const Job& job);
    void handOver(db::Query& dataset, std::uint64_t ticket, const db::RecordSetPtr& rows);
    void reapFinishedWorkers();
    void joinAllWorkers();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_handedOver;
    QString m_connectionString;
    log::ILogiPtr m_logger;
    std::vector<Entry> m_entries;
    std::uint64_t m_lastTicket = 0;
    bool m_closing = false;
    std::mutex m_workersMutex;
    std::list<Worker> m_workers;
};

}  // namespace tamme::threads
