/*
 * Checks how SyncExchange turns queued outbox entries into a push body and how it clears them
 * afterwards, on an in-memory database built by the real migrations. A test inserts records,
 * replaces the outbox with rows of known sequence numbers, then calls buildPush inside a
 * transaction. The resulting PushBatch carries the JSON body together with the entries it consumes
 * and the keys and portrait hashes that were sent. Building drops only entries that must stay on
 * this computer; the consumed ones remain queued until clearSent removes those whose sequence
 * number still matches.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/migrations/Migrations.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncExchange.h"

namespace {

using SyncExchange::OutboxEntry;
using SyncExchange::PushBatch;

// A parse failure is reported with EXPECT, since the ASSERT macros cannot be used in a function
// that returns a value; the caller then gets an empty object.
QJsonObject bodyOf(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body.toStdString();
    return doc.object();
}

// Reads the expected JSON written in the tests, so a typing mistake there shows up as a parser
// error and not just as a puzzling mismatch.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// A database at the current schema, with nothing queued.
class SyncPushBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The date is pinned so that whatever the migrations derive from it is the same on every
        // run.
        MigrationContext context;
        context.settings = &settings;
        context.today = []() { return QStringLiteral("2025-10-01"); };
        Migrations::all(context).migrate(db);
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        db.execute(QStringLiteral("DELETE FROM sync_state WHERE key IN ('portraits_reconcile', 'portraits_seed')"));
    }

    void sql(const QString& text, const QVariantList& args = {}) { db.execute(text, args); }
    // Replaces the outbox with exactly these rows.
    void queue(const QList<std::tuple<const char*, const char*, const char*, qint64>>& rows)
    {
        // Inserting test records queues changes through the triggers, with numbers the test did
        // not choose; they are removed first so that the listed rows are the whole outbox.
        sql(QStringLiteral("DELETE FROM sync_outbox"));
        for (const auto& [entity, id, op, seq] : rows) {
            // Record ids are decoded as UTF-8 because one test uses an accented id, while entities
            // and ops are plain ASCII.
            sql(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES (?, ?, ?, ?)"),
                { QString::fromLatin1(entity), QString::fromUtf8(id), QString::fromLatin1(op), seq });
        }
    }
    qint64 count(const QString& text, const QVariantList& args = {}) { return db.fetchValue(text, args).toLongLong(); }
    // The commit matters because building also writes: it deletes the outbox entries that must not
    // leave this computer.
    PushBatch build(int limit, const QSet<QString>& skip = {}, const QSet<QString>& carried = {}, bool seed = false)
    {
        db.beginTransaction();
        PushBatch batch = SyncExchange::buildPush(db, limit, skip, carried, seed);
        db.commit();
        return batch;
    }

    Settings settings;
    Database db { QStringLiteral(":memory:") };
};

// The records of a small school with every kind of value and every portrait state.
class SyncPushBatchBodyTest : public SyncPushBatchTest, public ::testing::WithParamInterface<bool>
{
protected:
    // The records are inserted with applying_pull at '1', which keeps the triggers from queueing
    // them. The flag goes back to '0' before queue() sets up the outbox by hand.
    void SetUp() override
    {
        SyncPushBatchTest::SetUp();
        sql(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        sql(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)"));
        sql(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES "
                           "('c1', 'y1', 'Chimie', 'CHI1'), ('c3', 'y1', 'Brouillon', 'BRO1')"));
        sql(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES "
                           "('c1', 2, 'INFO'), ('c3', 1, 'GEST')"));
        // These rows hold the values that are hard to carry in JSON: quotes, a backslash, an emoji
        // and control characters in a name, and integers at both ends of the 64-bit range. The
        // designation takes three forms: NULL is sent as null, an empty string stays an empty
        // string, and the blob of b2 is left out of its row.
        sql(QStringLiteral("INSERT INTO buildings (id, code, name, designation, sort_order, created_at) VALUES "
                           "('b1', 'B1', ?, NULL, 9007199254740993, '2025-09-01'), "
                           "('b2', 'B2', 'Annexe', X'00ff', ?, '2025-09-02'), "
                           "('b3', 'B3', 'Tour', '', ?, '2025-09-03'), "
                           "('bm', 'BM', 'Local', NULL, 0, '2025-09-04')"),
            { QStringLiteral("Aile \"A\" \\ é 😀\n\t\x01 fin"),
                std::numeric_limits<qint64>::min(),
                std::numeric_limits<qint64>::max() });
        // The body expected below holds none of this teacher's photo columns.
        sql(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, photo, photo_hash, photo_local_hash) "
                           "VALUES ('t1', 'Ada', 'Lovelace', 'photos/t1.jpg', 'h', 'h')"));
        // s1 has a portrait hash with no local counterpart, and s2 has only a local hash, which
        // stands for a removed portrait. s3 and s4 have the same shape as s1; they differ through
        // the sets passed to build().
        sql(QStringLiteral(
            "INSERT INTO students (id, internal_code, last_name, first_name, created_at, photo_path, photo_hash, "
            "photo_local_hash) VALUES "
            "('s1', 'E1', 'Un', 'Ana', '2025-09-01', 'photos/s1.jpg', 'h1', NULL), "
            "('s2', 'E2', 'Deux', 'Bo', '2025-09-01', NULL, NULL, 'old'), "
            "('s3', 'E3', 'Trois', 'Cy', '2025-09-01', 'photos/s3.jpg', 'h3', NULL), "
            "('s4', 'E4', 'Quatre', 'Di', '2025-09-01', 'photos/s4.jpg', 'h4', NULL)"));
        sql(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, max_score) VALUES "
                           "('ev1', 'c1', 'Examen', 'formal', 20.0), ('ev3', 'c3', 'Essai', 'informal', 12.5)"));
        sql(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
        // The sequence numbers deliberately disagree with the push order: ev1 has 3 but goes after
        // t1 with 30. The list also names a building without a row, a course without links and a
        // table unknown to the push.
        queue({
            { "evaluations", "ev1", "upsert", 3 },
            { "grades", "g9", "delete", 9 },
            { "buildings", "b1", "upsert", 11 },
            { "buildings", "b2", "upsert", 12 },
            { "buildings", "b3", "upsert", 13 },
            { "buildings", "gone", "upsert", 14 },
            { "course_branches", "c1", "upsert", 15 },
            { "course_branches", "c2", "upsert", 16 },
            { "course_branches", "c3", "upsert", 17 },
            { "evaluations", "ev3", "upsert", 18 },
            { "buildings", "bm", "delete", 20 },
            { "teachers", "t1", "upsert", 30 },
            { "students", "s1", "upsert", 40 },
            { "students", "s2", "upsert", 41 },
            { "students", "s3", "upsert", 42 },
            { "students", "s4", "upsert", 43 },
            { "old_table", "x", "upsert", 1 },
        });
        if (GetParam()) {
            // Kept on this computer: a deleted building, and a course with what hangs on it.
            LocalOnly::mark(db, QStringLiteral("buildings"), { QStringLiteral("bm") });
            LocalOnly::mark(db, QStringLiteral("courses"), { QStringLiteral("c3") });
        }
    }
};

// Deletions are listed first, then teachers, buildings, course links, students and evaluations,
// with the unknown table last. Within one table the upserts follow their sequence numbers, as b1,
// b2 and b3 do with 11, 12 and 13.
TEST_P(SyncPushBatchBodyTest, TheBodyHoldsTheCurrentRowsInPushOrderAndTheEntriesItConsumes)
{
    const bool marked = GetParam();
    // A student named only in the first set, s3, still sends its row but without photo_hash, and
    // its entry is held. One named in both sets, s4, is left out of the body, the consumed entries
    // and the held keys alike.
    const PushBatch batch = build(SyncExchange::unlimited,
        { QStringLiteral("students:s3"), QStringLiteral("students:s4") },
        { QStringLiteral("students:s4") });

    // This is the body of the marked run; the other run adds its extra records further down. The
    // building "gone" leaves no trace in it, while c2 sends an empty list, which tells the server
    // that the course has no links.
    QJsonObject expected = parse(R"({
        "protocol": 12,
        "rows": {
            "teachers": [{"id": "t1", "first_name": "Ada", "last_name": "Lovelace", "email": null,
                          "inactive_since": null}],
            "buildings": [
                {"id": "b1", "code": "B1", "name": "Aile \"A\" \\ é 😀\n\t\u0001 fin", "designation": null,
                 "sort_order": 9007199254740993, "created_at": "2025-09-01"},
                {"id": "b2", "code": "B2", "name": "Annexe", "sort_order": -9223372036854775808,
                 "created_at": "2025-09-02"},
                {"id": "b3", "code": "B3", "name": "Tour", "designation": "", "sort_order": 9223372036854775807,
                 "created_at": "2025-09-03"}],
            "evaluations": [{"id": "ev1", "course_id": "c1", "session_id": null, "jury_session_id": null,
                             "name": "Examen", "eval_type": "formal", "date": null, "period_id": null,
                             "max_score": 20.0, "coefficient": 1.0, "is_visible_to_export": 1,
                             "description": null}]
        },
        "deleted_ids": {"grades": ["g9"]},
        "pivots": {"course_branches": {"c1": [{"course_id": "c1", "branch_id": 2, "branch_code": "INFO"}],
                                       "c2": []}}
    })");
    // Students: s1's new portrait and s2's removal travel; s3 goes without its hash.
    QJsonArray students;
    // Only the columns that differ between the students are written out; the loop fills in the
    // twelve null columns and the two shared values.
    for (const QJsonObject& student :
        { parse(R"({"id": "s1", "internal_code": "E1", "first_name": "Ana", "last_name": "Un",
                       "photo_hash": "h1"})"),
            parse(R"({"id": "s2", "internal_code": "E2", "first_name": "Bo", "last_name": "Deux",
                       "photo_hash": null})"),
            parse(R"({"id": "s3", "internal_code": "E3", "first_name": "Cy", "last_name": "Trois"})") }) {
        QJsonObject row = student;
        for (const char* column : { "email",
                 "phone",
                 "street_address",
                 "zip_code",
                 "city",
                 "country",
                 "class_group",
                 "gender",
                 "pronouns",
                 "notes",
                 "branch",
                 "chosen_first_name" }) {
            row.insert(QLatin1String(column), QJsonValue::Null);
        }
        row.insert(QStringLiteral("created_at"), QStringLiteral("2025-09-01"));
        row.insert(QStringLiteral("is_archived"), 0);
        students.append(row);
    }
    QJsonObject rows = expected.value(QLatin1String("rows")).toObject();
    rows.insert(QStringLiteral("students"), students);
    // Entries that put nothing in the rows, such as "gone" and old_table, are consumed too, so
    // they can be cleared and do not come back in each batch. s3 and s4 are absent and therefore
    // stay queued.
    QList<OutboxEntry> entries {
        { QStringLiteral("grades"), QStringLiteral("g9"), 9 },
        { QStringLiteral("buildings"), QStringLiteral("bm"), 20 },
        { QStringLiteral("teachers"), QStringLiteral("t1"), 30 },
        { QStringLiteral("buildings"), QStringLiteral("b1"), 11 },
        { QStringLiteral("buildings"), QStringLiteral("b2"), 12 },
        { QStringLiteral("buildings"), QStringLiteral("b3"), 13 },
        { QStringLiteral("buildings"), QStringLiteral("gone"), 14 },
        { QStringLiteral("course_branches"), QStringLiteral("c1"), 15 },
        { QStringLiteral("course_branches"), QStringLiteral("c2"), 16 },
        { QStringLiteral("course_branches"), QStringLiteral("c3"), 17 },
        { QStringLiteral("students"), QStringLiteral("s1"), 40 },
        { QStringLiteral("students"), QStringLiteral("s2"), 41 },
        { QStringLiteral("evaluations"), QStringLiteral("ev1"), 3 },
        { QStringLiteral("evaluations"), QStringLiteral("ev3"), 18 },
        { QStringLiteral("old_table"), QStringLiteral("x"), 1 },
    };
    // These keys cover the records whose row is in the body, so deletions and link lists are not
    // among them. s3 is included although its entry is not consumed.
    QSet<QString> sentKeys { QStringLiteral("teachers:t1"),
        QStringLiteral("buildings:b1"),
        QStringLiteral("buildings:b2"),
        QStringLiteral("buildings:b3"),
        QStringLiteral("students:s1"),
        QStringLiteral("students:s2"),
        QStringLiteral("students:s3"),
        QStringLiteral("evaluations:ev1") };
    // Taking three entries out leaves 12 of the 15. The same three are deleted from the outbox
    // during the build, which is why it ends at 17 - 3 = 14 rows in this run.
    if (marked) {
        // The marked deletion, the local course's links and its evaluation stay here.
        entries.removeAt(entries.indexOf(OutboxEntry { QStringLiteral("evaluations"), QStringLiteral("ev3"), 18 }));
        entries.removeAt(entries.indexOf(OutboxEntry { QStringLiteral("course_branches"), QStringLiteral("c3"), 17 }));
        entries.removeAt(entries.indexOf(OutboxEntry { QStringLiteral("buildings"), QStringLiteral("bm"), 20 }));
    } else {
        // Qt's JSON containers are values, so a nested array or object is a copy: it has to be
        // taken out, changed and inserted again at each level, or the change is lost.
        QJsonArray evaluations = rows.value(QLatin1String("evaluations")).toArray();
        evaluations.append(parse(R"({"id": "ev3", "course_id": "c3", "session_id": null, "jury_session_id": null,
                             "name": "Essai", "eval_type": "informal", "date": null, "period_id": null,
                             "max_score": 12.5, "coefficient": 1.0, "is_visible_to_export": 1,
                             "description": null})"));
        rows.insert(QStringLiteral("evaluations"), evaluations);
        QJsonObject pivots = expected.value(QLatin1String("pivots")).toObject();
        QJsonObject links = pivots.value(QLatin1String("course_branches")).toObject();
        links.insert(QStringLiteral("c3"),
            QJsonArray { parse(R"({"course_id": "c3", "branch_id": 1, "branch_code": "GEST"})") });
        pivots.insert(QStringLiteral("course_branches"), links);
        expected.insert(QStringLiteral("pivots"), pivots);
        QJsonObject deleted = expected.value(QLatin1String("deleted_ids")).toObject();
        deleted.insert(QStringLiteral("buildings"), QJsonArray { QStringLiteral("bm") });
        expected.insert(QStringLiteral("deleted_ids"), deleted);
        sentKeys.insert(QStringLiteral("evaluations:ev3"));
    }
    expected.insert(QStringLiteral("rows"), rows);

    // Comparing parsed objects ignores the order of keys but still checks the order of rows inside
    // each array.
    const QJsonObject body = bodyOf(batch.body);
    EXPECT_EQ(body, expected) << QJsonDocument(body).toJson().toStdString();
    EXPECT_EQ(batch.entries, entries);
    EXPECT_EQ(batch.heldKeys, QSet<QString> { QStringLiteral("students:s3") });
    // An empty optional records that a removal was sent, which differs from having no entry at
    // all, as for s3.
    const QHash<QString, std::optional<QString>> hashes { { QStringLiteral("students:s1"), QStringLiteral("h1") },
        { QStringLiteral("students:s2"), std::nullopt } };
    EXPECT_EQ(batch.sentHashes, hashes);
    EXPECT_EQ(batch.sentKeys, sentKeys);

    // Integers travel exactly, not through a double.
    const QJsonArray buildings
        = body.value(QLatin1String("rows")).toObject().value(QLatin1String("buildings")).toArray();
    ASSERT_EQ(buildings.size(), 3);
    // This is 2^53 + 1, the smallest positive integer a double cannot hold; passing through one
    // would turn it into 9007199254740992.
    EXPECT_EQ(buildings.at(0).toObject().value(QLatin1String("sort_order")).toInteger(), 9007199254740993LL);
    EXPECT_EQ(
        buildings.at(1).toObject().value(QLatin1String("sort_order")).toInteger(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(
        buildings.at(2).toObject().value(QLatin1String("sort_order")).toInteger(), std::numeric_limits<qint64>::max());

    // Only the dropped entries left the outbox, and the deleted record lost its mark.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), marked ? 14 : 17);
    // In the unmarked run this holds from the start, as nothing was marked; in the marked run it
    // shows that dropping the deletion of bm removed its mark as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM local_only WHERE entity = 'buildings'")), 0);
}

// Bool() supplies false and true, and each run gets a fresh fixture with its own database.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutLocalRecords, SyncPushBatchBodyTest, ::testing::Bool());

// The three containers are present even when empty, while portraits_seed appears only when it is
// asked for.
TEST_F(SyncPushBatchTest, AnEmptyOutboxGivesTheEmptyBodyAndTheSeedWhenAsked)
{
    const PushBatch plain = build(100);
    EXPECT_EQ(bodyOf(plain.body), parse(R"({"protocol": 12, "rows": {}, "deleted_ids": {}, "pivots": {}})"));
    EXPECT_TRUE(plain.entries.isEmpty());
    const PushBatch seeded = build(100, {}, {}, true);
    EXPECT_EQ(bodyOf(seeded.body),
        parse(R"({"protocol": 12, "rows": {}, "deleted_ids": {}, "pivots": {}, "portraits_seed": true})"));
}

// If the limit counted dropped entries, the 60 teachers would use up most of it and only 40
// buildings would travel. Here the batch takes b60 to b159, a full hundred.
TEST_F(SyncPushBatchTest, TheLimitCountsOnlyTheEntriesTheBatchTakes)
{
    // 60 teachers kept on this computer come first in push order, 150 buildings after them.
    QList<std::tuple<const char*, const char*, const char*, qint64>> rows;
    // The queued rows keep raw pointers into these byte arrays, so the list has to stay alive and
    // unchanged until queue() has run.
    QList<QByteArray> ids;
    QStringList teachers;
    for (int i = 0; i < 210; ++i) {
        // The numbering runs on across both kinds: t0 to t59, then b60 to b209. Sequence numbers
        // are one higher, so b60 has 61.
        ids.append((i < 60 ? "t" : "b") + QByteArray::number(i));
    }
    for (int i = 0; i < 210; ++i) {
        const QString id = QString::fromLatin1(ids.at(i));
        if (i < 60) {
            sql(QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, 'T', 'T')"), { id });
            teachers.append(id);
        } else {
            sql(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, 'x', '2025')"),
                { id, id });
        }
        rows.append({ i < 60 ? "teachers" : "buildings", ids.at(i).constData(), "upsert", i + 1 });
    }
    queue(rows);
    LocalOnly::mark(db, QStringLiteral("teachers"), teachers);

    const PushBatch batch = build(100);
    ASSERT_EQ(batch.entries.size(), 100);
    EXPECT_EQ(batch.entries.first(), (OutboxEntry { QStringLiteral("buildings"), QStringLiteral("b60"), 61 }));
    EXPECT_EQ(batch.entries.last(), (OutboxEntry { QStringLiteral("buildings"), QStringLiteral("b159"), 160 }));
    const QJsonObject body = bodyOf(batch.body);
    EXPECT_EQ(body.value(QLatin1String("rows")).toObject().value(QLatin1String("buildings")).toArray().size(), 100);
    EXPECT_FALSE(body.value(QLatin1String("rows")).toObject().contains(QLatin1String("teachers")));
    // The teachers' entries were dropped during the build, leaving 210 - 60 = 150. The hundred
    // buildings in the batch are still counted, because building does not clear what it sends.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'teachers'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 150);
}

TEST_F(SyncPushBatchTest, ClearingSentEntriesSparesThoseChangedSince)
{
    queue({ { "buildings", "b1", "upsert", 5 },
        { "buildings", "b2", "delete", 6 },
        { "rooms", "r1", "upsert", 7 },
        { "rooms", "r\"2\\ é", "upsert", 8 } });
    // b2 was sent with number 4 but now waits with 6, so its newer change must survive, and r9 is
    // not queued at all. That leaves b1, r1 and the id with a quote, a backslash and an accent:
    // three rows cleared.
    const QList<OutboxEntry> sent { { QStringLiteral("buildings"), QStringLiteral("b1"), 5 },
        { QStringLiteral("buildings"), QStringLiteral("b2"), 4 },
        { QStringLiteral("rooms"), QStringLiteral("r1"), 7 },
        { QStringLiteral("rooms"), QStringLiteral("r\"2\\ é"), 8 },
        { QStringLiteral("rooms"), QStringLiteral("r9"), 9 } };
    EXPECT_EQ(SyncExchange::clearSent(db, sent), 3);
    // A record named twice goes once, by the sequence number that matches.
    queue({ { "buildings", "b1", "upsert", 5 }, { "buildings", "b2", "delete", 6 } });
    EXPECT_EQ(SyncExchange::clearSent(db,
                  { { QStringLiteral("buildings"), QStringLiteral("b1"), 4 },
                      { QStringLiteral("buildings"), QStringLiteral("b1"), 5 } }),
        1);
    EXPECT_EQ(
        db.fetchStrings(QStringLiteral("SELECT record_id FROM sync_outbox")), QStringList { QStringLiteral("b2") });
    // b2 is still queued at this point, so a result of 0 shows that an empty list does not mean
    // clearing everything.
    EXPECT_EQ(SyncExchange::clearSent(db, {}), 0);
}

// The batch after one that travels is built before its reply, leaving out the
// travelling entries: it must be the batch built once they are cleared, an entry
// queued again since it left (another sequence number) included.
TEST_F(SyncPushBatchTest, TheBatchBesideATravellingOneIsTheOneBuiltAfterItsClearing)
{
    QList<std::tuple<const char*, const char*, const char*, qint64>> rows;
    QList<QByteArray> ids;
    for (int i = 0; i < 150; ++i) {
        ids.append("b" + QByteArray::number(i));
    }
    for (int i = 0; i < 150; ++i) {
        sql(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, 'x', '2025')"),
            { QString::fromLatin1(ids.at(i)), QString::fromLatin1(ids.at(i)) });
        // One deletion is mixed in so that the batch has both kinds of entry. As deletions go
        // first, b57 leads the batch and b0 to b99 without it fill the other 99 places.
        rows.append({ "buildings", ids.at(i).constData(), i == 57 ? "delete" : "upsert", i + 1 });
    }
    queue(rows);
    const PushBatch travelling = build(100);
    // The hundred entries have to be there before at(10) is read below; with b57 at index 0, that
    // entry is b9.
    ASSERT_EQ(travelling.entries.size(), 100);
    // Queued again while the batch travels: it goes with the next batch either way.
    sql(QStringLiteral("UPDATE sync_outbox SET seq = 1000 WHERE record_id = ?"),
        { travelling.entries.at(10).recordId });

    // The rollback undoes whatever this build wrote, so the later build starts from the same
    // outbox and the two can be compared fairly.
    db.beginTransaction();
    const PushBatch beside = SyncExchange::buildPush(db, 100, {}, {}, false, nullptr, travelling.entries);
    db.rollback();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 150);
    // b9 left with number 10 and now has 1000, so it no longer matches and 99 of the hundred go.
    // The next batch then holds b100 to b149 and b9, 51 entries in all.
    EXPECT_EQ(SyncExchange::clearSent(db, travelling.entries), 99);
    const PushBatch after = build(100);
    EXPECT_EQ(beside.entries, after.entries);
    // The bodies are compared byte for byte here, which also requires the same order of keys and
    // rows.
    EXPECT_EQ(beside.body, after.body);
    EXPECT_EQ(beside.sentKeys, after.sentKeys);
    EXPECT_TRUE(
        beside.entries.contains(OutboxEntry { QStringLiteral("buildings"), travelling.entries.at(10).recordId, 1000 }));
}

} // namespace
