#include "frame/threads/ThreadDatasetOpener.h"

#include "frame/common/Vead.h"
#include "frame/threads/TammeThread.h"
#include "UiFixture.h"
#include "tests/support/TempDatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace tamme;
using namespace tamme::threads;

namespace {

// Keeps what the opener logs, from whichever thread it logs.
class RecordingLog : public log::ILogi {
public:
    struct Entry {
        log::TLogLevel level;
        QString text;
        QString report;
        bool onUiThread;
    };
    void SetLevel(log::TLogLevel level) override { m_level = level; }
    log::TLogLevel GetLevel() const override { return m_level; }
    void Logi(log::TLogi, const QString& text, const QString& report, const log::Pilt&,
              log::TLogLevel level) override {
        const std::lock_guard lock(m_mutex);
        m_entries.push_back({level, text, report, isUiThread()});
    }
    std::vector<Entry> entries() const {
        const std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    log::TLogLevel m_level = log::TLogLevel::llALL;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

QString messageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

class OpenerTest : public tamme::testing::UiFixture {
protected:
    // An embedded database file in a folder that does not exist.
    QString unreachable() const {
        return QStringLiteral("Provider=SQLOLEDB.1;Data Source=(embedded);Initial Catalog=%1")
            .arg(QDir(tmp.path()).filePath(QStringLiteral("puudub/kiirvaade")));
    }
    QTemporaryDir tmp;
    std::shared_ptr<RecordingLog> logger = std::make_shared<RecordingLog>();
};

TEST_F(OpenerTest, MisuseRaisesThePartsMessages) {
    TThreadDatasetOpener opener;
    db::Query quKasDebug;
    EXPECT_EQ(messageOf([&] { opener.OpenDataset(quKasDebug, "quKasDebug"); }),
              "TThreadDatasetOpener: Connectionstring määramata");
    EXPECT_EQ(messageOf([&] { opener.WaitUntilDatasetOpen(quKasDebug, "quKasDebug"); }),
              "Dataseti quKasDebug ei ole ThreadDatasetOpeneri lisatud");
    EXPECT_EQ(messageOf([&] { opener.isDatasetOpen(quKasDebug, "quKasDebug"); }),
              "Dataseti quKasDebug ei ole ThreadDatasetOpeneri lisatud");
    opener.SetConnectionString(unreachable());
    EXPECT_EQ(messageOf([&] { opener.SetConnectionString(unreachable()); }),
              "TThreadDatasetOpener: ConnectionString juba määratud");
    EXPECT_EQ(opener.ConnectionString(), unreachable());
}

TEST_F(OpenerTest, UnreachableDatabaseIsLoggedAndTheWaitReturns) {
    db::Query quInfoteated;
    quInfoteated.setSql("SELECT Tekst FROM INFOTEADE WHERE Kuni > :Nyyd");
    // Rows from an earlier open must not survive a failed one.
    auto earlier = std::make_shared<db::RecordSet>();
    earlier->fields.append(db::FieldDef{"Tekst", db::FieldType::String, 0});
    earlier->rows.push_back({QVariant("vana")});
    quInfoteated.attach(earlier);

    TThreadDatasetOpener opener;
    opener.SetConnectionString(unreachable());
    opener.SetLogger(logger);
    opener.OpenDataset(quInfoteated, "quInfoteated");
    opener.WaitUntilDatasetOpen(quInfoteated, "quInfoteated");
    EXPECT_TRUE(opener.isDatasetOpen(quInfoteated, "quInfoteated"));
    EXPECT_FALSE(quInfoteated.isOpen());

    const auto entries = logger->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, log::TLogLevel::llDEBUG);
    EXPECT_EQ(entries[0].text, "TDatabaseThread: quInfoteated avamine.");
    EXPECT_EQ(entries[1].level, log::TLogLevel::llERROR);
    EXPECT_TRUE(entries[1].text.startsWith("TDatabaseThread: quInfoteated avamine ebaõnnestus. Täpsemalt: "))
        << entries[1].text.toStdString();
    EXPECT_GT(entries[1].text.size(), QString("TDatabaseThread: quInfoteated avamine ebaõnnestus. Täpsemalt: ").size());
    EXPECT_FALSE(entries[1].onUiThread);
    for (const auto& e : entries)
        EXPECT_FALSE(e.text.contains("Provider=")) << "connection string logged";
}

// The log-level poll's pattern: a worker opens and waits while the UI thread
// is itself waiting for that worker (the exit sequence).
TEST_F(OpenerTest, WorkerWaitsWhileTheUiThreadWaitsForTheWorker) {
    db::Query quKasDebug;
    quKasDebug.setSql("SELECT Level FROM DEBUGLEVEL WHERE DialoogID = :DialoogID");
    TThreadDatasetOpener opener;
    opener.SetConnectionString(unreachable());
    std::atomic<bool> returned{false};
    TTammeThread worker(60000, [&] {
        opener.OpenDataset(quKasDebug, "quKasDebug");
        opener.WaitUntilDatasetOpen(quKasDebug, "quKasDebug");
        returned = true;
    }, "");
    worker.SetRunThreadOnStart(true);
    worker.Start();
    waitServingUi([&] { return returned.load(); });
    worker.StopThread();
    worker.WaitFor();
    EXPECT_TRUE(opener.isDatasetOpen(quKasDebug, "quKasDebug"));
}

class OpenerDbTest : public OpenerTest {
protected:
    void SetUp() override {
        OpenerTest::SetUp();
        tdb.exec("CREATE TABLE TASE (DialoogID INTEGER, Level INTEGER)");
        tdb.exec("INSERT INTO TASE VALUES (1, 3), (2, 5)");
        tdb.exec("INSERT INTO tamme_routines (name, kind, definition) VALUES ('sp_Tase', 'P', "
                 "'CREATE PROCEDURE sp_Tase @DialoogID INT AS SELECT Level FROM TASE WHERE DialoogID = @DialoogID')");
    }
    tamme::test::TempDatabase tdb;
};

// The database answers, so a hand-over that were not dropped would open the targets.
TEST_F(OpenerDbTest, DestroyedWhileOpensAreRunning) {
    db::Query a, b;
    a.setSql("SELECT Level FROM TASE WHERE DialoogID = 1");
    b.setSql("SELECT Level FROM TASE WHERE DialoogID = 2");
    {
        TThreadDatasetOpener opener;
        opener.SetConnectionString(tdb.connectionString());
        opener.OpenDataset(a, "a");
        opener.OpenDataset(b, "b");
        opener.OpenDataset(a, "a");
    }  // joins its threads; late hand-overs are dropped
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
}

TEST_F(OpenerDbTest, QueryRunsWithTheTargetsParameters) {
    db::Query quKasDebug;
    quKasDebug.setSql("SELECT Level FROM TASE WHERE DialoogID = :DialoogID");
    quKasDebug.params().setValue("DialoogID", 2);
    TThreadDatasetOpener opener;
    opener.SetConnectionString(tdb.connectionString());
    opener.SetLogger(logger);
    opener.OpenDataset(quKasDebug, "quKasDebug");
    quKasDebug.params().setValue("DialoogID", 1);  // taken already
    opener.WaitUntilDatasetOpen(quKasDebug, "quKasDebug");
    ASSERT_TRUE(quKasDebug.isOpen());
    EXPECT_EQ(quKasDebug.value("Level").toInt(), 5);
    const auto entries = logger->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "TDatabaseThread: quKasDebug avamine.");
}

TEST_F(OpenerDbTest, StoredProcedureRunsWithItsParameters) {
    db::StoredProc proc;
    proc.setProcedureName("sp_Tase");
    proc.params().add("@DialoogID", db::FieldType::Integer).value = 1;
    TThreadDatasetOpener opener;
    opener.SetConnectionString(tdb.connectionString());
    opener.OpenDataset(proc, "spTase");
    opener.WaitUntilDatasetOpen(proc, "spTase");
    ASSERT_TRUE(proc.isOpen());
    EXPECT_EQ(proc.value("Level").toInt(), 3);
}

// A second open before the first is handed over: only the newer one may mark
// the entry or fill the target, whichever finishes first.
TEST_F(OpenerDbTest, LateHandOverNeverMarksANewerOpen) {
    for (int round = 0; round < 10; ++round) {
        db::Query target;
        TThreadDatasetOpener opener;
        opener.SetConnectionString(tdb.connectionString());
        target.setSql("SELECT 1 AS n");
        opener.OpenDataset(target, "target");
        target.setSql("SELECT 2 AS n");
        opener.OpenDataset(target, "target");
        opener.WaitUntilDatasetOpen(target, "target");
        ASSERT_TRUE(target.isOpen()) << round;
        EXPECT_EQ(target.value("n").toInt(), 2) << round;
        // Give the older open time to hand over before the opener closes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        waitServingUi([&] { return std::chrono::steady_clock::now() >= until; });
        EXPECT_EQ(target.value("n").toInt(), 2) << round;
    }
}

TEST_F(OpenerDbTest, DatabaseGoneAfterAnOpenIsLogged) {
    db::Query q;
    q.setSql("SELECT Level FROM TASE");
    TThreadDatasetOpener opener;
    opener.SetConnectionString(tdb.connectionString());
    opener.SetLogger(logger);
    tdb.takeOffline();
    opener.OpenDataset(q, "quKasDebug");
    opener.WaitUntilDatasetOpen(q, "quKasDebug");
    tdb.bringOnline();
    EXPECT_FALSE(q.isOpen());
    const auto entries = logger->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].level, log::TLogLevel::llERROR);
    EXPECT_FALSE(entries[1].text.contains("demo")) << "credentials logged";
}

}  // namespace
