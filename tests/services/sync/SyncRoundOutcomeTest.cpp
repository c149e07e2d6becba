#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include "services/sync/PortraitImage.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString key = QStringLiteral("cle-poste-issue");

QJsonObject student(const QString& id, const QString& lastName)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("internal_code"), QStringLiteral("E-") + id.left(6) },
        { QStringLiteral("last_name"), lastName },
        { QStringLiteral("first_name"), QStringLiteral("Alex") },
        { QStringLiteral("created_at"), QStringLiteral("2025-09-01T08:00:00Z") },
        { QStringLiteral("is_archived"), 0 },
        { QStringLiteral("is_erasmus"), 0 } };
}

// A computer of the school and the server, the computer joined before each test
// (one round, the server holding one student) unless the test joins it itself.
class SyncRoundOutcomeTest : public ::testing::Test
{
protected:
    void start(const SchoolServer::Caller& caller, bool join = true)
    {
        computer.reset();
        server = std::make_unique<SchoolServer>();
        server->addKey(key, caller);
        computer = std::make_unique<SyncComputer>(*server, key);
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server->syncAddress() });
        if (join) {
            server->putRow(QStringLiteral("students"), student(QStringLiteral("732d6669-7273-7400-0000-000000000000"), QStringLiteral("Martin")));
            round();
        }
    }
    void round()
    {
        TestSupport::await(computer->sync->syncBothWays());
        ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
            << computer->sync->state().message.toStdString();
    }
    // A local change for the next push.
    void changeLocally(const QString& id)
    {
        computer->exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, 'Bâtiment', "
                                      "'2025-09-01')"),
            { id, id.toUpper() });
    }

    std::unique_ptr<SchoolServer> server;
    std::unique_ptr<SyncComputer> computer;
};

// What the server says of a push it took only in part comes back as the round's
// warnings, in the report kept for the window and in the service's own list; the round
// still succeeds, and a round after it without trouble says nothing.
TEST_F(SyncRoundOutcomeTest, WhatTheServerRefusedOrCouldNotInstallEndsAsTheRoundsWarnings)
{
    const struct
    {
        const char* name;
        std::function<void(SchoolServer&)> setup;
        QString warning;
    } cases[] = {
        { "rows put aside by the server",
            [](SchoolServer& s) {
                s.setNextPushReply(
                    { { QStringLiteral("stats"), QJsonObject { { QStringLiteral("quarantined"), 2 } } } });
            },
            QStringLiteral("2 enregistrement(s) refusé(s) par le serveur — voir synclog.php") },
        { "a change the caller may not make",
            [](SchoolServer& s) { s.refuseNextPushOf(QStringLiteral("buildings"), QStringLiteral("62310000-0000-0000-0000-000000000000")); },
            QStringLiteral("1 modification(s) refusée(s) (droits insuffisants)") },
        { "a portrait the server could not install",
            [](SchoolServer& s) {
                s.setNextPushReply(
                    { { QStringLiteral("stats"), QJsonObject { { QStringLiteral("portrait_failed"), 1 } } } });
            },
            QStringLiteral("1 portrait non installé sur le serveur") },
        { "the server's own warning",
            [](SchoolServer& s) {
                s.setNextPushReply(
                    { { QStringLiteral("warnings"), QJsonArray { QStringLiteral("Portrait trop lourd : refusé") } } });
            },
            QStringLiteral("Portrait trop lourd : refusé") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
        changeLocally(QStringLiteral("62310000-0000-0000-0000-000000000000"));
        c.setup(*server);
        QSignalSpy reports(computer->sync.get(), &SyncService::reportRevisionChanged);
        round();
        EXPECT_EQ(computer->sync->reportWarnings(), QStringList { c.warning });
        ASSERT_TRUE(computer->sync->lastReport().has_value());
        EXPECT_EQ(computer->sync->lastReport()->warnings, QStringList { c.warning });
        EXPECT_EQ(reports.count(), 1) << "a new report to show";

        changeLocally(QStringLiteral("62320000-0000-0000-0000-000000000000"));
        round();
        EXPECT_TRUE(computer->sync->reportWarnings().isEmpty());
    }
}

// Corrections of any other shape than a map are no corrections: the push goes on, its
// entries leave the outbox and the round says nothing of them.
TEST_F(SyncRoundOutcomeTest, CorrectionsThatAreNotAMapAreNoCorrections)
{
    const QJsonValue shapes[] = { QStringLiteral("aucune"), QJsonArray { 1 }, QJsonValue::Null, 3, true };
    for (const QJsonValue& shape : shapes) {
        SCOPED_TRACE(QJsonDocument(QJsonArray { shape }).toJson(QJsonDocument::Compact).toStdString());
        start(SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
        changeLocally(QStringLiteral("62310000-0000-0000-0000-000000000000"));
        server->setNextPushReply({ { QStringLiteral("corrections"), shape } });
        round();
        EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::success);
        EXPECT_EQ(computer->sync->reportWarnings(), QStringList());
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    }
}

// The caller the server names for this device's key is the teacher the window works
// for; forgetting it (a replaced key) leaves none and marks it pending until the next
// round names it again. Each change of the caller makes the screens read again.
TEST_F(SyncRoundOutcomeTest, TheCallerIsTheTeacherTheServerNamesForTheKey)
{
    start(SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    EXPECT_EQ(computer->sync->callerTeacherId(), std::optional<QString>(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    EXPECT_EQ(computer->state(QStringLiteral("caller_teacher_id")), std::optional<QString>(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    EXPECT_EQ(computer->settings.stringValue(QStringLiteral("app.personalTeacherId")),
        std::optional<QString>(QStringLiteral("74310000-0000-0000-0000-000000000000")));

    server->addKey(key, SchoolServer::Caller(QStringLiteral("74320000-0000-0000-0000-000000000000")));
    QSignalSpy named(computer->sync.get(), &SyncService::callerTeacherIdChanged);
    round();
    EXPECT_EQ(computer->sync->callerTeacherId(), std::optional<QString>(QStringLiteral("74320000-0000-0000-0000-000000000000")));
    EXPECT_EQ(named.count(), 1);

    QSignalSpy revisions(computer->sync.get(), &SyncService::dataRevisionChanged);
    TestSupport::await(computer->sync->forgetCaller());
    EXPECT_FALSE(computer->sync->callerTeacherId().has_value());
    EXPECT_TRUE(computer->sync->callerPending());
    EXPECT_EQ(computer->state(QStringLiteral("caller_pending")), std::optional<QString>(QStringLiteral("1")));
    EXPECT_FALSE(computer->state(QStringLiteral("caller_teacher_id")).has_value());
    EXPECT_EQ(revisions.count(), 1);

    round();
    EXPECT_EQ(computer->sync->callerTeacherId(), std::optional<QString>(QStringLiteral("74320000-0000-0000-0000-000000000000")));
    EXPECT_FALSE(computer->sync->callerPending());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !computer->state(QStringLiteral("caller_pending")); }));

    // A key that names no teacher: the window works for nobody in particular.
    server->addKey(key, SchoolServer::Caller(std::nullopt));
    round();
    EXPECT_FALSE(computer->sync->callerTeacherId().has_value());
}

// The data revision tells the screens to read again: once after a round that brought
// changes, not after a round that brought none, whatever it pushed.
TEST_F(SyncRoundOutcomeTest, OnlyARoundThatChangedDataMakesTheScreensReadAgain)
{
    start(SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    QSignalSpy revisions(computer->sync.get(), &SyncService::dataRevisionChanged);
    const qint64 before = computer->sync->dataRevision();

    changeLocally(QStringLiteral("62310000-0000-0000-0000-000000000000"));
    round();
    EXPECT_EQ(revisions.count(), 0) << "only pushed";

    server->putRow(QStringLiteral("students"), student(QStringLiteral("732d7365-636f-6e64-0000-000000000000"), QStringLiteral("Petit")));
    server->putRow(QStringLiteral("students"), student(QStringLiteral("732d7468-6972-6400-0000-000000000000"), QStringLiteral("Grand")));
    round();
    EXPECT_EQ(revisions.count(), 1) << "one round, one reading again";
    EXPECT_GT(computer->sync->dataRevision(), before);

    round();
    EXPECT_EQ(revisions.count(), 1) << "nothing new";
}

// Portraits stored before their hashes were recorded meet the server's on the first
// full pull: the same image is adopted without travelling; an administrator's portrait
// the server lacks is sent; anyone else's waits for the server and stays on this
// computer.
TEST_F(SyncRoundOutcomeTest, StoredPortraitsAreReconciledWithTheServersOnTheFirstFullPull)
{
    QImage image(200, 260, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "jpeg"));
    }
    const QString hash = PortraitImage::hash(PortraitImage::webCopy(jpeg, QStringLiteral("jpg")).data);
    ASSERT_EQ(hash.size(), 64);
    const QString id = QStringLiteral("3f2b8c1e-5d4a-4e6f-9a7b-1c2d3e4f5a6b");
    const QString path = QStringLiteral("photos/") + id + QStringLiteral(".jpg");

    const struct
    {
        const char* name;
        bool admin;
        bool serverHasIt;
        QVariant localHash; // the confirmed hash after the round
        QVariant serverHash; // the server's hash after the round
        bool uploaded;
    } cases[] = {
        { "the server holds the same image", true, true, hash, hash, false },
        { "an administrator's portrait the server lacks", true, false, hash, hash, true },
        { "a teacher's portrait the server lacks", false, false, QVariant(), QVariant(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000"), c.admin), false);
        QJsonObject row = student(id, QStringLiteral("Martin"));
        if (c.serverHasIt) {
            row.insert(QStringLiteral("photo_hash"), hash);
        }
        server->putRow(QStringLiteral("students"), row);
        // The same student with a portrait file, as an older version left them: no hash
        // recorded, nothing queued, the reconciliation pending.
        computer->exec(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        computer->exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at, "
                                      "photo_path) VALUES (?, 'E-1', 'Martin', 'Alex', '2025-09-01T08:00:00Z', ?)"),
            { id, path });
        computer->exec(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
        ASSERT_EQ(computer->state(QStringLiteral("portraits_reconcile")), std::optional<QString>(QStringLiteral("1")));
        const QString file = computer->dir.filePath(QStringLiteral("data/") + path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(jpeg);
        }

        round();
        round(); // what the first round queued travels

        const auto local = [&](const char* column) {
            return computer->value(
                QStringLiteral("SELECT %1 FROM students WHERE id = ?").arg(QLatin1String(column)), { id });
        };
        EXPECT_EQ(local("photo_local_hash").toString(), c.localHash.toString());
        EXPECT_EQ(local("photo_local_hash").isNull(), c.localHash.isNull());
        EXPECT_EQ(local("photo_path").toString(), path) << "the file stays";
        EXPECT_TRUE(QFile::exists(file));
        const auto onServer = server->row(QStringLiteral("students"), id);
        ASSERT_TRUE(onServer.has_value());
        EXPECT_EQ(onServer->value(QLatin1String("photo_hash")).toString(), c.serverHash.toString());
        EXPECT_EQ(server->portraits().contains(hash), c.uploaded);
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
        EXPECT_FALSE(computer->state(QStringLiteral("portraits_reconcile")).has_value()) << "settled";
    }
}

} // namespace
