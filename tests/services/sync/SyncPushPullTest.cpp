#include <utility>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"
#include "services/sync/SyncExchange.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString key = QStringLiteral("cle-poste-1");

class SyncPushPullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.addKey(key, SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
        computer = std::make_unique<SyncComputer>(server, key);
        computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server.syncAddress() });
        computer->exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES "
                                      "('79310000-0000-0000-0000-000000000000', '2025-2026', 1)"));
        computer->exec(QStringLiteral(
            "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('63310000-0000-0000-0000-000000000000', "
            "'79310000-0000-0000-0000-000000000000', 'Chimie', 'CHI1')"));
    }

    void round()
    {
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        TestSupport::await(computer->sync->syncBothWays());
    }
    // Buildings B0 … B<count - 1>, each a change waiting to be pushed.
    void addBuildings(int count)
    {
        for (int i = 0; i < count; ++i) {
            computer->exec(
                QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, ?, '2025-09-01')"),
                { TestSupport::recordId(QStringLiteral("b%1").arg(i)),
                    QStringLiteral("B%1").arg(i),
                    QStringLiteral("Bâtiment %1").arg(i) });
        }
    }
    QList<SchoolServer::Request> pushes() const
    {
        QList<SchoolServer::Request> out;
        for (const auto& r : server.requests()) {
            if (r.endpoint == QLatin1String("sync.php")) {
                out.append(r);
            }
        }
        return out;
    }
    const SyncReport::Entry* entry(SyncReport::Section section, const QString& table, const QString& id)
    {
        const auto& report = computer->sync->lastReport();
        if (!report) {
            return nullptr;
        }
        const auto at = report->index.constFind(SyncReport::entryKey(section, table, id));
        return at == report->index.constEnd() ? nullptr : &report->entries.at(at.value());
    }

    SchoolServer server;
    std::unique_ptr<SyncComputer> computer;
};

TEST_F(SyncPushPullTest, TheOutboxGoesInBatchesOfAHundred)
{
    addBuildings(248);
    ASSERT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 250);
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    const auto sent = pushes();
    ASSERT_EQ(sent.size(), 3);
    const QJsonObject first = QJsonDocument::fromJson(sent.first().body).object();
    EXPECT_EQ(first.value(QLatin1String("protocol")).toInt(), 12);
    EXPECT_EQ(first.value(QLatin1String("rows")).toObject().value(QLatin1String("buildings")).toArray().size()
            + first.value(QLatin1String("rows")).toObject().value(QLatin1String("academic_years")).toArray().size()
            + first.value(QLatin1String("rows")).toObject().value(QLatin1String("courses")).toArray().size(),
        100);
    EXPECT_EQ(sent.first().headers.value("content-type"), QByteArrayLiteral("application/json"));
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    EXPECT_TRUE(server.row(QStringLiteral("buildings"), QStringLiteral("62323437-0000-0000-0000-000000000000")));
}

// Each batch asks again whether the caller may change portraits: once it may not, the
// following batches no longer carry the portrait seed.
TEST_F(SyncPushPullTest, EachBatchReadsTheCallersPortraitRightAgain)
{
    addBuildings(248);
    computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_seed', '1')"));
    bool first = true;
    server.setPushArrival([this, &first]() {
        if (std::exchange(first, false)) {
            computer->exec(
                QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', '0')"));
        }
    });
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    const auto sent = pushes();
    ASSERT_EQ(sent.size(), 3);
    const auto seeded = [&sent](qsizetype i) {
        return QJsonDocument::fromJson(sent.at(i).body).object().value(QLatin1String("portraits_seed")).toBool();
    };
    EXPECT_TRUE(seeded(0));
    EXPECT_FALSE(seeded(1));
    EXPECT_FALSE(seeded(2));
}

TEST_F(SyncPushPullTest, RefusedChangesAreRevertedOrKeptOnThisComputer)
{
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success);
    computer->exec(
        QStringLiteral("UPDATE courses SET name = 'Physique' WHERE id = '63310000-0000-0000-0000-000000000000'"));
    computer->exec(QStringLiteral(
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('63320000-0000-0000-0000-000000000000', "
        "'79310000-0000-0000-0000-000000000000', 'Biologie', 'BIO1')"));
    server.refuseNextPushOf(QStringLiteral("courses"), QStringLiteral("63310000-0000-0000-0000-000000000000"));
    server.refuseNextPushOf(QStringLiteral("courses"), QStringLiteral("63320000-0000-0000-0000-000000000000"));
    server.setNextPushReply({ { QStringLiteral("stats"),
        QJsonObject { { QStringLiteral("quarantined"), 2 }, { QStringLiteral("rejected"), 2 } } } });
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();

    EXPECT_EQ(
        computer->value(QStringLiteral("SELECT name FROM courses WHERE id = '63310000-0000-0000-0000-000000000000'"))
            .toString(),
        QStringLiteral("Chimie"));
    const auto* reverted = entry(SyncReport::Section::reverted,
        QStringLiteral("courses"),
        QStringLiteral("63310000-0000-0000-0000-000000000000"));
    ASSERT_TRUE(reverted);
    EXPECT_EQ(reverted->label, QStringLiteral("Cours CHI1 · Chimie"));

    // The refused new course stays here, kept on this computer only.
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM courses WHERE id = '63320000-0000-0000-0000-000000000000'")),
        1);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM local_only WHERE entity = 'courses' AND record_id = "
                                             "'63320000-0000-0000-0000-000000000000'")),
        1);
    EXPECT_TRUE(entry(SyncReport::Section::keptRefused,
        QStringLiteral("courses"),
        QStringLiteral("63320000-0000-0000-0000-000000000000")));

    const QStringList warnings = computer->sync->lastReport()->warnings;
    EXPECT_TRUE(warnings.contains(QStringLiteral("2 enregistrement(s) refusé(s) par le serveur — voir synclog.php")));
    EXPECT_TRUE(warnings.contains(QStringLiteral("2 modification(s) refusée(s) (droits insuffisants)")));
}

// The batch after a reply is built in the reply's write, through statements kept since
// the first batch: it must see what the reply's corrections changed.
TEST_F(SyncPushPullTest, TheBatchAfterACorrectionSeesWhatItChanged)
{
    addBuildings(150);
    // Refused while new: kept on this computer only, from the first reply on.
    server.refuseNextPushOf(QStringLiteral("buildings"), QStringLiteral("62313000-0000-0000-0000-000000000000"));
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();

    ASSERT_EQ(pushes().size(), 2);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM local_only WHERE entity = 'buildings' AND record_id "
                                             "= '62313000-0000-0000-0000-000000000000'")),
        1);
    EXPECT_FALSE(server.row(QStringLiteral("buildings"), QStringLiteral("62313000-0000-0000-0000-000000000000")));
    EXPECT_TRUE(server.row(QStringLiteral("buildings"), QStringLiteral("62313439-0000-0000-0000-000000000000")));

    // A later change of the kept record stays here: the next round sends nothing for it.
    computer->exec(
        QStringLiteral("UPDATE buildings SET name = 'Annexe' WHERE id = '62313000-0000-0000-0000-000000000000'"));
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    EXPECT_FALSE(server.row(QStringLiteral("buildings"), QStringLiteral("62313000-0000-0000-0000-000000000000")));
}

// The batch after a reply is prepared while the request travels; a change made in the
// meantime must still go with it, as it is now.
TEST_F(SyncPushPullTest, AChangeMadeWhileABatchTravelsGoesWithTheNextOne)
{
    addBuildings(150);
    int arrived = 0;
    server.setPushArrival([this, &arrived]() {
        if (++arrived == 1) {
            computer->exec(QStringLiteral(
                "UPDATE buildings SET name = 'Annexe' WHERE id = '62313430-0000-0000-0000-000000000000'"));
        }
    });
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();

    const auto sent = pushes();
    ASSERT_EQ(sent.size(), 2);
    const QJsonArray second = QJsonDocument::fromJson(sent.at(1).body)
                                  .object()
                                  .value(QLatin1String("rows"))
                                  .toObject()
                                  .value(QLatin1String("buildings"))
                                  .toArray();
    QString sentName;
    for (const QJsonValue& row : second) {
        if (row.toObject().value(QLatin1String("id")).toString()
            == QLatin1String("62313430-0000-0000-0000-000000000000")) {
            sentName = row.toObject().value(QLatin1String("name")).toString();
        }
    }
    EXPECT_EQ(sentName, QStringLiteral("Annexe"));
    EXPECT_EQ(server.row(QStringLiteral("buildings"), QStringLiteral("62313430-0000-0000-0000-000000000000"))
                  ->value(QLatin1String("name"))
                  .toString(),
        QStringLiteral("Annexe"));
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
}

// The statements a push keeps would stop the database from closing.
TEST_F(SyncPushPullTest, APushLeavesNoStatementOpenWhetherItEndsWellOrNot)
{
    addBuildings(120);
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    // Statements kept prepared for the next write are reset; none may still be running.
    computer->queue->readBlocking([](Database& db) {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s)) {
            EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
        }
    });

    computer->exec(
        QStringLiteral("UPDATE buildings SET name = 'Annexe' WHERE id = '62310000-0000-0000-0000-000000000000'"));
    server.setForcedStatus(500);
    round();
    EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 1);
    EXPECT_NO_THROW(computer->queue->close());
}

TEST_F(SyncPushPullTest, ADeltaWithAFailingRowAppliesTheRestAndKeepsItsCursor)
{
    computer->exec(QStringLiteral(
        "INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('65310000-0000-0000-0000-000000000000', "
        "'63310000-0000-0000-0000-000000000000', 'Examen', 'formal')"));
    computer->exec(
        QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                       "('73310000-0000-0000-0000-000000000000', 'S1', 'Dubois', 'Léa', '2025-09-01T08:00:00Z')"));
    computer->exec(QStringLiteral(
        "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at, private_comment, "
        "graded_by) VALUES ('67310000-0000-0000-0000-000000000000', '65310000-0000-0000-0000-000000000000', "
        "'73310000-0000-0000-0000-000000000000', 10, '2025-10-01', 'mon avis', 'moi')"));
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    const auto cursor = computer->state(QStringLiteral("cursor"));

    // Another computer's changes: one good, one the local table cannot take, one with
    // a column name that tries to leave its quotes, and one with columns that never travel.
    server.putRow(QStringLiteral("buildings"),
        { { QStringLiteral("id"), QStringLiteral("62310000-0000-0000-0000-000000000000") },
            { QStringLiteral("code"), QStringLiteral("A") },
            { QStringLiteral("name"), QStringLiteral("Aile A") },
            { QStringLiteral("created_at"), QStringLiteral("2025-09-01") } });
    server.putRow(QStringLiteral("buildings"),
        { { QStringLiteral("id"), QStringLiteral("62320000-0000-0000-0000-000000000000") },
            { QStringLiteral("name"), QStringLiteral("Aile B") },
            { QStringLiteral("code"), QStringLiteral("B") },
            { QStringLiteral("created_at"), QStringLiteral("2025-09-01") },
            { QStringLiteral("colonne_inconnue"), 1 } });
    server.putRow(QStringLiteral("buildings"),
        { { QStringLiteral("id"), QStringLiteral("62330000-0000-0000-0000-000000000000") },
            { QStringLiteral("code"), QStringLiteral("C") },
            { QStringLiteral("created_at"), QStringLiteral("2025-09-01") },
            { QStringLiteral("name"), QStringLiteral("Aile C") },
            { QStringLiteral("name\" = 'x', \"id"), QStringLiteral("62310000-0000-0000-0000-000000000000") } });
    server.putRow(QStringLiteral("grades"),
        { { QStringLiteral("id"), QStringLiteral("67310000-0000-0000-0000-000000000000") },
            { QStringLiteral("evaluation_id"), QStringLiteral("65310000-0000-0000-0000-000000000000") },
            { QStringLiteral("student_id"), QStringLiteral("73310000-0000-0000-0000-000000000000") },
            { QStringLiteral("score"), 17 },
            { QStringLiteral("graded_at"), QStringLiteral("2025-10-02") },
            { QStringLiteral("private_comment"), QStringLiteral("du serveur") },
            { QStringLiteral("graded_by"), QStringLiteral("autre") } });
    round();
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();

    EXPECT_EQ(
        computer->value(QStringLiteral("SELECT name FROM buildings WHERE id = '62310000-0000-0000-0000-000000000000'"))
            .toString(),
        QStringLiteral("Aile A"));
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM buildings WHERE id IN ('62320000-0000-0000-0000-000000000000', "
                                 "'62330000-0000-0000-0000-000000000000')")),
        0);
    EXPECT_EQ(
        computer->value(QStringLiteral("SELECT score FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'"))
            .toDouble(),
        17.0);
    EXPECT_EQ(computer
                  ->value(QStringLiteral(
                      "SELECT private_comment FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("mon avis"));
    EXPECT_EQ(
        computer->value(
                    QStringLiteral("SELECT graded_by FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'"))
            .toString(),
        QStringLiteral("moi"));
    EXPECT_EQ(computer->state(QStringLiteral("cursor")), cursor);
    EXPECT_TRUE(
        computer->sync->lastReport()->warnings.contains(QStringLiteral("2 ligne(s) ignorée(s) — buildings : 2")));
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
}

TEST(SyncExchangeValuesTest, IntegersNeverPassThroughADouble)
{
    const QJsonDocument doc = QJsonDocument::fromJson(R"({"big": 9007199254740993, "max": 9223372036854775807,
        "real": 12.5, "yes": true, "list": [1], "none": null, "text": "12"})");
    const QJsonObject o = doc.object();
    EXPECT_EQ(SyncExchange::toDatabaseValue(o.value(QLatin1String("big"))).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(
        SyncExchange::toDatabaseValue(o.value(QLatin1String("max"))).toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(SyncExchange::toDatabaseValue(o.value(QLatin1String("real"))).typeId(), QMetaType::Double);
    EXPECT_EQ(SyncExchange::toDatabaseValue(o.value(QLatin1String("yes"))).toLongLong(), 1);
    EXPECT_FALSE(SyncExchange::toDatabaseValue(o.value(QLatin1String("list"))).isValid());
    EXPECT_FALSE(SyncExchange::toDatabaseValue(o.value(QLatin1String("none"))).isValid());
    EXPECT_EQ(SyncExchange::toDatabaseValue(o.value(QLatin1String("text"))).typeId(), QMetaType::QString);
    EXPECT_EQ(SyncExchange::quoted(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

// The batch that follows an accepted one is built in the reply's write. When that
// build fails half way (here after it has already dropped the change of one record
// kept on this computer), what it wrote is taken back: the reply's clearing stays,
// and both changes are still queued for the next round.
TEST_F(SyncPushPullTest, AFailingNextBatchTakesBackWhatItWroteAndKeepsTheReply)
{
    addBuildings(100);
    ASSERT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 102); // a full batch and two more
    computer->exec(QStringLiteral(
        "INSERT INTO local_only (entity, record_id) VALUES ('buildings', '78310000-0000-0000-0000-000000000000'), "
        "('buildings', '78320000-0000-0000-0000-000000000000')"));
    computer->exec(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT 'buildings', "
                                  "'78310000-0000-0000-0000-000000000000', "
                                  "'upsert', MAX(seq) + 1 FROM sync_outbox"));
    computer->exec(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT 'buildings', "
                                  "'78320000-0000-0000-0000-000000000000', "
                                  "'upsert', MAX(seq) + 1 FROM sync_outbox"));
    computer->exec(QStringLiteral("CREATE TRIGGER refuse_drop BEFORE DELETE ON sync_outbox WHEN OLD.record_id = "
                                  "'78320000-0000-0000-0000-000000000000' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));

    round();

    EXPECT_NE(computer->sync->state().phase, SyncService::State::Phase::success);
    EXPECT_TRUE(server.row(QStringLiteral("buildings"), QStringLiteral("62393700-0000-0000-0000-000000000000")))
        << "the first batch went";
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id NOT IN "
                                 "('78310000-0000-0000-0000-000000000000', '78320000-0000-0000-0000-000000000000')")),
        2)
        << "the first batch's hundred entries stay cleared";
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id IN "
                                 "('78310000-0000-0000-0000-000000000000', '78320000-0000-0000-0000-000000000000')")),
        2);
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM local_only WHERE record_id IN "
                                 "('78310000-0000-0000-0000-000000000000', '78320000-0000-0000-0000-000000000000')")),
        2);
}

} // namespace
