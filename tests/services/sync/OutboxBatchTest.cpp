// Rows inserted together and queued for the sync by one statement leave the outbox
// exactly as the insert trigger leaves it for the same rows one by one.
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/sync/OutboxBatch.h"

namespace {

std::unique_ptr<Database> migratedSchool(const QString& path)
{
    auto db = std::make_unique<Database>(path);
    DatabaseService::prepareConnection(*db);
    Settings settings;
    MigrationContext context;
    context.settings = &settings;
    DatabaseService::makeMigrator(context).migrate(*db);
    db->executeScript(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Dessin', 'DES1');"
        "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES ('a1', 'c1', '2026-01-10', '');"
        "INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
        "('s1', 'S1', 'Dubois', 'Léa', 'x'), ('s2', 'S2', 'Martin', 'Paul', 'x'), "
        "('s3', 'S3', 'Lambert', 'Zoé', 'x'), ('s4', 'S4', 'Leroy', 'Nina', 'x');"));
    return db;
}

// The outbox and its counter, as the sync push reads them.
QStringList outbox(Database& db)
{
    QStringList out = db.fetchStrings(QStringLiteral(
        "SELECT entity || '|' || record_id || '|' || op || '|' || seq FROM sync_outbox ORDER BY entity, record_id"));
    out.append(db.fetchStrings(
        QStringLiteral("SELECT key || '=' || value || ':' || typeof(value) FROM sync_state WHERE key IN ('outbox_seq', "
                       "'applying_pull') ORDER BY key")));
    return out;
}

// The records r1.. for students s1.., in two statements as a roster writer makes them;
// a student who already has a record in the session keeps it.
void insertRecords(Database& db, int count)
{
    for (int i = 1; i <= count; i += 2) {
        QString sql = QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES ");
        QVariantList args;
        for (int k = i; k <= std::min(count, i + 1); ++k) {
            sql += k == i ? QStringLiteral("(?, 'a1', ?, 'present')") : QStringLiteral(", (?, 'a1', ?, 'present')");
            args << QStringLiteral("r%1").arg(k) << QStringLiteral("s%1").arg(k);
        }
        db.execute(sql + QStringLiteral(" ON CONFLICT (session_id, student_id) DO NOTHING"), args);
    }
}

struct Case
{
    const char* name;
    const char* before; // run on both files first
    int records;
};

class OutboxBatchCases : public testing::TestWithParam<Case>
{
};

TEST_P(OutboxBatchCases, QueuesWhatTheTriggerQueues)
{
    QTemporaryDir dir;
    auto byTrigger = migratedSchool(dir.filePath(QStringLiteral("trigger.db")));
    auto batched = migratedSchool(dir.filePath(QStringLiteral("batch.db")));
    for (Database* db : { byTrigger.get(), batched.get() }) {
        db->executeScript(QString::fromUtf8(GetParam().before));
    }
    insertRecords(*byTrigger, GetParam().records);
    OutboxBatch::insertQueued(
        *batched, QStringLiteral("attendance_records"), [&]() { insertRecords(*batched, GetParam().records); });
    EXPECT_EQ(outbox(*batched), outbox(*byTrigger));
    const bool queues = GetParam().records > 0 && std::string(GetParam().name) != "pull";
    EXPECT_EQ(outbox(*byTrigger).filter(QStringLiteral("attendance_records|r2|upsert|")).size(), queues ? 1 : 0);
    EXPECT_EQ(batched->fetchStrings(QStringLiteral("SELECT id FROM attendance_records ORDER BY id")),
        byTrigger->fetchStrings(QStringLiteral("SELECT id FROM attendance_records ORDER BY id")));
}

INSTANTIATE_TEST_SUITE_P(Outbox,
    OutboxBatchCases,
    testing::Values(Case { "fresh", "SELECT 1", 3 },
        // Earlier changes waiting, one of them for a record written again: it moves
        // to the end of the queue.
        Case { "waiting",
            "UPDATE students SET last_name = 'Durand' WHERE id = 's2';"
            "INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES ('attendance_records', 'r3', 'delete', "
            "(SELECT CAST(value AS INTEGER) + 1 FROM sync_state WHERE key = 'outbox_seq'));"
            "UPDATE sync_state SET value = CAST(value AS INTEGER) + 1 WHERE key = 'outbox_seq';",
            4 },
        // Students who already have a record: theirs is kept and not queued again.
        Case { "skipped",
            "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES ('old1', 'a1', 's1', "
            "'absent'), ('old3', 'a1', 's3', 'late');"
            "DELETE FROM sync_outbox;",
            4 },
        // While a pull is applied nothing is queued.
        Case { "pull", "UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';", 3 },
        Case { "nothing", "SELECT 1", 0 }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Rows whose row ids leave gaps (given by the insert, or left by rows deleted in
// between) are numbered in row id order all the same, without gaps in the sequence.
TEST(OutboxBatch, RowIdsWithGapsQueueLikeTheTrigger)
{
    QTemporaryDir dir;
    auto byTrigger = migratedSchool(dir.filePath(QStringLiteral("trigger.db")));
    auto batched = migratedSchool(dir.filePath(QStringLiteral("batch.db")));
    const auto insert = [](Database& db) {
        db.executeScript(QStringLiteral(
            "INSERT INTO attendance_records (rowid, id, session_id, student_id, status) VALUES "
            "(10, 'r1', 'a1', 's1', 'present'), (14, 'r2', 'a1', 's2', 'present'), (15, 'r3', 'a1', 's3', 'late');"
            "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES ('r4', 'a1', 's4', "
            "'present');"));
    };
    insert(*byTrigger);
    OutboxBatch::insertQueued(*batched, QStringLiteral("attendance_records"), [&]() { insert(*batched); });
    EXPECT_EQ(outbox(*batched), outbox(*byTrigger));
    const QList<qint64> seqs = batched->fetchIntegers(
        QStringLiteral("SELECT seq FROM sync_outbox WHERE entity = 'attendance_records' ORDER BY record_id"));
    ASSERT_EQ(seqs.size(), 4);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(seqs.at(i), seqs.at(0) + i);
    }
}

TEST(OutboxBatch, AFailedInsertQueuesNothingAndKeepsTheGuard)
{
    QTemporaryDir dir;
    auto db = migratedSchool(dir.filePath(QStringLiteral("quillbrook.db")));
    const QStringList before = outbox(*db);
    db->beginTransaction();
    EXPECT_THROW(OutboxBatch::insertQueued(*db,
                     QStringLiteral("attendance_records"),
                     [&]() {
                         insertRecords(*db, 2);
                         db->execute(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, "
                                                    "status) VALUES ('bad', 'a1', 's3', 'bogus')"));
                     }),
        DatabaseError);
    EXPECT_EQ(db->fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString(),
        QStringLiteral("0"));
    db->rollback();
    EXPECT_EQ(outbox(*db), before);
    // Later inserts are queued by the trigger again.
    insertRecords(*db, 1);
    EXPECT_EQ(db->fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id = 'r1'")).toInt(), 1);
}

} // namespace
