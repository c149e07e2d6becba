#include <gtest/gtest.h>

#include <QJsonDocument>

#include "services/sync/SyncExchange.h"
#include "support/SchoolFixture.h"

namespace {

ServerChanges changesFrom(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return ServerChanges::fromJson(doc.object());
}

class SyncExchangeApplyTest : public SchoolFixture
{
protected:
    SyncExchange::ApplyResult apply(const ServerChanges& changes, bool full)
    {
        return m_queue->writeBlocking([changes, full](Database& db) {
            return SyncExchange::apply(db, changes, 5, full, std::nullopt, false, {});
        });
    }
};

// A snapshot whose rows come in several shapes, some of them failing: rows of one
// shape share one statement, a shape never serves another table with the same
// columns nor a row with as many columns of other names, a column that never travels
// is left out of every row that carries it, and each failing row costs only itself,
// wherever it stands.
TEST_F(SyncExchangeApplyTest, AFullPullWritesEveryShapeAndSkipsOnlyItsFailingRows)
{
    exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, photo) VALUES "
                        "('74310000-0000-0000-0000-000000000000', 'Anne', 'Petit', "
                        "'ici.jpg')"));
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    const auto result = apply(changesFrom(R"({"rows": {
        "teachers": [{"id": "74310000-0000-0000-0000-000000000000", "first_name": "Anne", "last_name": "Grand", "photo": "6c612d62-6173-0000-0000-000000000000.jpg"},
            {"id": "74320000-0000-0000-0000-000000000000", "first_name": "Paul", "last_name": "Roux", "photo": "autre.jpg"},
            {"id": "74330000-0000-0000-0000-000000000000", "first_name": "Lise", "last_name": "Brun"}],
        "buildings": [
            {"id": "62310000-0000-0000-0000-000000000000", "code": "A", "name": "Aile « A »", "created_at": "2025-09-01", "sort_order": 9007199254740993},
            {"id": "62320000-0000-0000-0000-000000000000", "code": "B", "name": null, "created_at": "2025-09-01", "sort_order": 2},
            {"id": "62330000-0000-0000-0000-000000000000", "code": "C", "name": "Aile C", "created_at": "2025-09-01", "sort_order": 3},
            {"id": "62340000-0000-0000-0000-000000000000", "code": "D", "name": "Aile D", "created_at": "2025-09-01", "designation": ""},
            {"id": "62350000-0000-0000-0000-000000000000", "code": "E", "name": "Aile E", "created_at": "2025-09-01", "colonne_inconnue": 1},
            {"id": "62360000-0000-0000-0000-000000000000", "code": "F", "name": "Aile F", "created_at": "2025-09-01", "colonne_inconnue": 2},
            {"id": "62370000-0000-0000-0000-000000000000", "code": "G", "name": "Aile G", "created_at": "2025-09-01"}],
        "rooms": [
            {"id": "72300000-0000-0000-0000-000000000000", "code": "R0", "name": "Sans bâtiment", "created_at": "2025-09-01"},
            {"id": "72310000-0000-0000-0000-000000000000", "building_id": "62310000-0000-0000-0000-000000000000", "code": "R1", "name": "Salle 1", "created_at": "2025-09-01",
             "level": 1.5, "capacity": 30, "is_workspace": true}]}})"),
        true);

    EXPECT_EQ(result.skips.value(QStringLiteral("buildings")), 3);
    EXPECT_EQ(result.skippedIds.value(QStringLiteral("buildings")),
        (QStringList { QStringLiteral("62320000-0000-0000-0000-000000000000"),
            QStringLiteral("62350000-0000-0000-0000-000000000000"),
            QStringLiteral("62360000-0000-0000-0000-000000000000") }));
    EXPECT_EQ(result.skippedIds.value(QStringLiteral("rooms")),
        QStringList { QStringLiteral("72300000-0000-0000-0000-000000000000") });
    EXPECT_EQ(result.report.fullPull, 8);

    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM buildings ORDER BY id")),
        (QStringList { QStringLiteral("62310000-0000-0000-0000-000000000000"),
            QStringLiteral("62330000-0000-0000-0000-000000000000"),
            QStringLiteral("62340000-0000-0000-0000-000000000000"),
            QStringLiteral("62370000-0000-0000-0000-000000000000") }));
    EXPECT_EQ(
        count(QStringLiteral("SELECT sort_order FROM buildings WHERE id = '62310000-0000-0000-0000-000000000000'")),
        9007199254740993LL);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM buildings WHERE id = '62310000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("Aile « A »"));
    EXPECT_EQ(
        count(QStringLiteral("SELECT sort_order FROM buildings WHERE id = '62370000-0000-0000-0000-000000000000'")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT typeof(designation) || '/' || sort_order FROM buildings WHERE id = "
                                   "'62340000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("text/0"));
    EXPECT_EQ(value(QStringLiteral("SELECT typeof(level) || '/' || level || '/' || capacity || '/' || is_workspace "
                                   "FROM rooms WHERE id = '72310000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("real/1.5/30/1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rooms")), 1);

    // The photo never travels: the local one stays beside the pulled name.
    EXPECT_EQ(
        value(QStringLiteral(
                  "SELECT last_name || '/' || photo FROM teachers WHERE id = '74310000-0000-0000-0000-000000000000'"))
            .toString(),
        QStringLiteral("Grand/ici.jpg"));
    // Nor for the rows after it, whether or not they carry one.
    EXPECT_EQ(strings(QStringLiteral("SELECT id || '/' || last_name || '/' || coalesce(photo, '-') FROM teachers "
                                     "WHERE id <> '74310000-0000-0000-0000-000000000000' ORDER BY id")),
        (QStringList { QStringLiteral("74320000-0000-0000-0000-000000000000/Roux/-"),
            QStringLiteral("74330000-0000-0000-0000-000000000000/Brun/-") }));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString(),
        QStringLiteral("0"));
    // A snapshot moves the cursor on even past its failing rows.
    EXPECT_EQ(
        value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'cursor'")).toString(), QStringLiteral("5"));
}

// Link sets written one parent after the other through one statement: a set that
// fails is rolled back whole, its stored links intact, and the sets after it land.
TEST_F(SyncExchangeApplyTest, AFailingLinkSetKeepsItsStoredLinksAndTheOthersLand)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Petit"));
    QStringList courses;
    for (int i = 0; i < 4; ++i) {
        courses.append(addCourse(year, QStringLiteral("Cours %1").arg(i), QStringLiteral("C%1").arg(i)));
        exec(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, ?, "
                            "'suppleant')"),
            { courses.last(), teacher, year });
    }
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    QJsonObject sets;
    for (int i = 0; i < courses.size(); ++i) {
        const QString role = i == 1 ? QStringLiteral("inconnu") : QStringLiteral("titulaire");
        sets.insert(courses.at(i),
            QJsonArray { QJsonObject { { QStringLiteral("course_id"), courses.at(i) },
                { QStringLiteral("teacher_id"), teacher },
                { QStringLiteral("year_id"), year },
                { QStringLiteral("role"), role } } });
    }
    const auto result = apply(ServerChanges::fromJson(QJsonObject { { QStringLiteral("pivots"),
                                  QJsonObject { { QStringLiteral("course_teachers"), sets } } } }),
        false);

    EXPECT_EQ(result.skips.value(QStringLiteral("course_teachers")), 1);
    for (int i = 0; i < courses.size(); ++i) {
        EXPECT_EQ(strings(QStringLiteral("SELECT role FROM course_teachers WHERE course_id = ?"), { courses.at(i) }),
            QStringList { i == 1 ? QStringLiteral("suppleant") : QStringLiteral("titulaire") })
            << "course " << i;
    }
    EXPECT_EQ(result.report.entries.size(), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
}

// Grades typed here and not yet sent go with the evaluation the server deleted: the
// report says so instead of losing them silently. A deletion that takes no queued
// change with it says nothing.
TEST_F(SyncExchangeApplyTest, LocalChangesLostWithADeletedParentAreNamed)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CHI1"));
    const QString kept = addEvaluation(course, QStringLiteral("Examen"), QStringLiteral("2025-10-01"));
    const QString gone = addEvaluation(course, QStringLiteral("Interrogation"), QStringLiteral("2025-10-02"));
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    for (const QString& evaluation : { kept, gone, gone }) {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                            "VALUES (lower(hex(randomblob(16))), ?, ?, 12, '2025-10-01')"),
            { evaluation,
                evaluation == kept ? student : addStudent(QStringLiteral("B"), QStringLiteral("C"), QVariant()) });
    }
    exec(QStringLiteral("DELETE FROM sync_outbox WHERE entity <> 'grades'"));

    const SyncExchange::ApplyResult result
        = apply(changesFrom(QStringLiteral(R"({"deleted": {"evaluations": ["%1"]}})").arg(gone).toUtf8()), false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM grades")), 1);
    EXPECT_EQ(result.notices,
        QStringList { QStringLiteral(
            "Modifications perdues avec leur parent, supprimé sur le serveur, avant leur envoi : 2 notes") });

    const SyncExchange::ApplyResult quiet
        = apply(changesFrom(QStringLiteral(R"({"deleted": {"students": ["nobody"]}})").toUtf8()), false);
    EXPECT_TRUE(quiet.notices.isEmpty());
}

// A failing row that takes the whole transaction with it (as a full disk or an I/O error
// does) fails the apply: no later row is written outside the pull's transaction, and the
// file keeps nothing of the reply, whether rows are written one statement each (a full
// pull) or each in its savepoint (a delta).
TEST_F(SyncExchangeApplyTest, AFailureThatEndsTheTransactionFailsTheWholeApply)
{
    exec(QStringLiteral("CREATE TRIGGER lose_everything BEFORE INSERT ON buildings WHEN NEW.id = "
                        "'62320000-0000-0000-0000-000000000000' "
                        "BEGIN SELECT RAISE(ROLLBACK, 'disque plein'); END"));
    for (const bool full : { true, false }) {
        SCOPED_TRACE(full ? "full pull" : "delta");
        const ServerChanges changes = changesFrom(R"({"rows": {"buildings": [
            {"id": "62310000-0000-0000-0000-000000000000", "code": "A", "name": "Aile A", "created_at": "2025-09-01"},
            {"id": "62320000-0000-0000-0000-000000000000", "code": "B", "name": "Aile B", "created_at": "2025-09-01"},
            {"id": "62330000-0000-0000-0000-000000000000", "code": "C", "name": "Aile C", "created_at": "2025-09-01"}]}})");
        EXPECT_ANY_THROW(apply(changes, full));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM buildings")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_state WHERE key = 'cursor' AND value = '5'")), 0);
    }
}

} // namespace
