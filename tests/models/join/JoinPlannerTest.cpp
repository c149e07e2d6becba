/*
 * Checks the steps that pair local records with server records, from raw rows to the French texts
 * that report the result. Column values become text, keyed() turns rows grouped by table into
 * records of table, id and natural key, and the planner compares those keys to sort records into
 * matched, unmatched and ambiguous. Shared keys then feed the error messages, worded by the side
 * that holds them, and record counts feed the summary sentences. The row() and rec() helpers build
 * the input rows and the expected records in short form.
 */
#include <tuple>

#include <gtest/gtest.h>

#include <QJsonValue>

#include "models/join/JoinError.h"
#include "models/join/JoinPlan.h"
#include "models/join/JoinRecord.h"
#include "models/join/JoinSummary.h"
#include "models/join/JoinValues.h"

namespace {

using JoinService::TextRow;

// Builds one row from column and value pairs. A null pointer as the value stores the column as
// nullopt, whereas a column left out of the list is absent from the row.
TextRow row(std::initializer_list<std::pair<const char*, const char*>> values)
{
    TextRow out;
    for (const auto& [column, value] : values) {
        out.insert(QString::fromUtf8(column), value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt);
    }
    return out;
}

JoinRecord rec(const char* table, const char* id, const QString& key)
{
    return JoinRecord { QString::fromUtf8(table), QString::fromUtf8(id), key };
}

TEST(JoinValuesTest, ValuesBecomeTextByOneRule)
{
    // JSON numbers have no separate integer type, so 3 must come out without a decimal part. Null
    // and containers such as an object have no text.
    EXPECT_EQ(JoinService::text(QJsonValue(3)), QStringLiteral("3"));
    EXPECT_EQ(JoinService::text(QJsonValue(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(JoinService::text(QJsonValue(true)), QStringLiteral("1"));
    EXPECT_EQ(JoinService::text(QJsonValue(QStringLiteral("x"))), QStringLiteral("x"));
    EXPECT_EQ(JoinService::text(QJsonValue(QJsonValue::Null)), std::nullopt);
    EXPECT_EQ(JoinService::text(QJsonValue(QJsonObject())), std::nullopt);
    // QVariant does tell integers from doubles, and the text keeps that difference: qint64 3 gives
    // "3" but the double 20.0 gives "20.0". A byte array is treated as having no text, like an
    // invalid variant.
    EXPECT_EQ(JoinService::text(QVariant(qint64(3))), QStringLiteral("3"));
    EXPECT_EQ(JoinService::text(QVariant(20.0)), QStringLiteral("20.0"));
    EXPECT_EQ(JoinService::text(QVariant(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(JoinService::text(QVariant(QByteArray("blob"))), std::nullopt);
    EXPECT_EQ(JoinService::text(QVariant()), std::nullopt);
}

TEST(JoinKeysTest, EachKeyTableHasItsNaturalKey)
{
    JoinService::KeyRows rows;
    // Two rows share the id y1. Each yields its own record, but keys that refer to y1 take the
    // label of the first row, so p1 below gets 2025-2026 and not "second copy".
    rows[QStringLiteral("academic_years")]
        = { row({ { "id", "y1" }, { "label", " 2025-2026 " } }), row({ { "id", "y1" }, { "label", "second copy" } }) };
    // p2 points to a year that is not in the rows. Its key cannot be composed, so the record is
    // kept with an empty key instead of a partial one.
    rows[QStringLiteral("academic_periods")] = { row({ { "id", "p1" }, { "year_id", "y1" }, { "type", "Q1" } }),
        row({ { "id", "p2" }, { "year_id", "nowhere" }, { "type", "Q2" } }) };
    // j1 has each part of a jury key: year label, period type, jury type, date and trimmed name.
    // j2 lacks the period and the name, which leaves its whole key empty.
    rows[QStringLiteral("jury_sessions")] = { row({ { "id", "j1" },
                                                  { "year_id", "y1" },
                                                  { "period_id", "p1" },
                                                  { "type", "jan" },
                                                  { "date", "2026-01-20" },
                                                  { "name", " Jury Q1 — BAC 1 " } }),
        row({ { "id", "j2" }, { "year_id", "y1" }, { "type", "jan" }, { "date", "2026-01-20" } }) };
    rows[QStringLiteral("year_level_groups")]
        = { row({ { "id", "g1" }, { "year_id", "y1" }, { "branch", "3" }, { "level", "BAC1" } }) };
    rows[QStringLiteral("branches")] = { row({ { "id", "b1" }, { "number", "3" } }) };
    // The id "me" is the one passed to keyed() below, so this row gets the fixed own-teacher key
    // and its e-mail is ignored. The other teacher is keyed by e-mail, trimmed but with its
    // capitals kept.
    rows[QStringLiteral("teachers")] = { row({ { "id", "me" }, { "email", "moi@ecole.be" } }),
        row({ { "id", "t2" }, { "email", " Autre@Ecole.be" } }) };
    // A row whose id is blank gives no record, so code X does not appear among the expected ones.
    rows[QStringLiteral("courses")]
        = { row({ { "id", "c1" }, { "code", "  AB1 " } }), row({ { "id", "   " }, { "code", "X" } }) };
    // A student without an internal code still gives a record, with an empty key, so that the
    // planner can report it as unmatched.
    rows[QStringLiteral("students")] = { row({ { "id", "s1" }, { "internal_code", "S1" } }), row({ { "id", "s2" } }) };

    // Parts of a composite key are joined by the control character U+001F.
    const QChar us(0x1F);
    // Order counts in this comparison. Tables come in a fixed sequence, with branches, years,
    // periods and level groups before teachers and juries, and rows keep their input order within
    // a table.
    const QList<JoinRecord> expected {
        rec("branches", "b1", QStringLiteral("3")),
        rec("academic_years", "y1", QStringLiteral("2025-2026")),
        rec("academic_years", "y1", QStringLiteral("second copy")),
        rec("academic_periods", "p1", QStringLiteral("2025-2026") + us + QStringLiteral("Q1")),
        rec("academic_periods", "p2", QString()),
        rec("year_level_groups",
            "g1",
            QStringLiteral("2025-2026") + us + QStringLiteral("3") + us + QStringLiteral("BAC1")),
        rec("teachers", "me", JoinService::ownTeacherKey()),
        rec("teachers", "t2", QStringLiteral("Autre@Ecole.be")),
        rec("jury_sessions",
            "j1",
            QStringLiteral("2025-2026") + us + QStringLiteral("Q1") + us + QStringLiteral("jan") + us
                + QStringLiteral("2026-01-20") + us + QStringLiteral("Jury Q1 — BAC 1")),
        rec("jury_sessions", "j2", QString()),
        rec("courses", "c1", QStringLiteral("AB1")),
        rec("students", "s1", QStringLiteral("S1")),
        rec("students", "s2", QString()),
    };
    EXPECT_EQ(JoinService::keyed(rows, QStringLiteral("me")), expected);

    // Without `me` (or with an empty one) the own teacher is keyed by its e-mail.
    for (const std::optional<QString>& me : { std::optional<QString>(), std::optional<QString>(QString()) }) {
        const QList<JoinRecord> records = JoinService::keyed(rows, me);
        // Index 6 is the own teacher: one branch, two years, two periods and one level group come
        // before it.
        EXPECT_EQ(records.at(6), rec("teachers", "me", QStringLiteral("moi@ecole.be")));
    }
}

// Juries of one date (one per level) are told apart by their names, on both sides:
// each matches the server's jury of the same name, whatever its case and spaces.
TEST(JoinKeysTest, JuriesOfOneDateMatchOneToOneByName)
{
    // Builds the keyed records of one side: one year, one period and a jury for each name. The ids
    // are the prefix and a counter from 1, so the third name given with "l" becomes l3. Since the
    // other columns are the same for each jury, only the name can tell the keys apart.
    const auto juries = [](const char* prefix, std::initializer_list<const char*> names) {
        JoinService::KeyRows rows;
        rows[QStringLiteral("academic_years")] = { row({ { "id", "y" }, { "label", "2025-2026" } }) };
        rows[QStringLiteral("academic_periods")] = { row({ { "id", "p" }, { "year_id", "y" }, { "type", "Q1" } }) };
        int n = 0;
        for (const char* name : names) {
            const QByteArray id = QByteArray(prefix) + QByteArray::number(++n);
            // row() converts the characters to QString before it returns, so the pointer from
            // constData() need only stay valid for this statement.
            rows[QStringLiteral("jury_sessions")].append(row({ { "id", id.constData() },
                { "year_id", "y" },
                { "period_id", "p" },
                { "type", "mid_year" },
                { "date", "2026-01-20" },
                { "name", name } }));
        }
        return JoinService::keyed(rows, std::nullopt);
    };
    const QList<JoinRecord> local = juries("l", { "Jury Q1 — BAC 1", "Jury Q1 — BAC 2", "Jury Q1 — BAC 3" });
    const QList<JoinRecord> server = juries("s", { "jury q1 — bac 3 ", "JURY Q1 — BAC 1", "Jury Q1 — BAC 2" });
    const JoinPlan plan = JoinPlanner::plan(local, server, {});
    EXPECT_TRUE(plan.ambiguous.isEmpty());
    // The server lists its juries in another order, so pairing by position would fail: l1 (BAC 1)
    // belongs to s2, l2 (BAC 2) to s3 and l3 (BAC 3) to s1.
    EXPECT_EQ(plan.matches.value("jury_sessions"),
        (QMap<QString, QString> { { "l1", "s2" }, { "l2", "s3" }, { "l3", "s1" } }));
    // With each jury matched, the table has no entry at all in unmatched, not an empty list.
    EXPECT_FALSE(plan.unmatched.contains("jury_sessions"));

    // Two juries of one date with the same name are still ambiguous, on their side.
    const JoinPlan twice = JoinPlanner::plan(juries("l", { "Jury A", "jury a" }), server, {});
    // The size counts shared keys, not records: "Jury A" and "jury a" fold to one key and give one
    // entry.
    EXPECT_EQ(twice.ambiguousHere.value("jury_sessions").size(), 1);
    EXPECT_TRUE(twice.ambiguousOnServer.isEmpty());
}

// Keys are compared after trimming white space, line breaks and tabs included, and lowering case
// beyond ASCII, so É equals é. Accents still count, and two blank keys do not match each other.
TEST(JoinPlannerTest, MatchesByTrimmedLowerCasedKeys)
{
    struct Case
    {
        const char* name;
        QString local;
        QString server;
        bool matched;
    };
    const Case cases[] = {
        { "case and spaces", QStringLiteral("ABC"), QStringLiteral("abc "), true },
        { "accented capital", QStringLiteral("ÉCO1"), QStringLiteral("éco1"), true },
        { "accent differs", QStringLiteral("eco1"), QStringLiteral("éco1"), false },
        { "line break", QStringLiteral("\nX9\t"), QStringLiteral("x9"), true },
        { "both empty", QString(), QStringLiteral("  "), false },
    };
    for (const Case& c : cases) {
        const JoinPlan plan
            = JoinPlanner::plan({ rec("courses", "L", c.local) }, { rec("courses", "S", c.server) }, { "S" });
        // A lookup that finds no match returns a default-constructed string, which lets one
        // expectation serve both outcomes.
        EXPECT_EQ(plan.matches.value("courses").value("L"), c.matched ? "S" : "") << c.name;
        EXPECT_EQ(plan.unmatched.value("courses"), c.matched ? QStringList() : QStringList { "L" }) << c.name;
        EXPECT_TRUE(plan.ambiguous.isEmpty()) << c.name;
    }
}

TEST(JoinPlannerTest, SharedKeysOnEitherSideAreAmbiguous)
{
    // Two server students share S1: the local s1 is neither matched nor unmatched.
    JoinPlan plan = JoinPlanner::plan({ rec("students", "l1", "s1"), rec("students", "l2", "S2") },
        { rec("students", "a", "S1"), rec("students", "b", "s1 "), rec("students", "c", "S2") },
        {});
    // The key is reported as the server wrote it, S1, although the local record spells it s1.
    EXPECT_EQ(plan.ambiguous.value("students"), QStringList { "S1" });
    EXPECT_EQ(plan.ambiguousOnServer.value("students"), QStringList { "S1" });
    EXPECT_TRUE(plan.ambiguousHere.isEmpty());
    // An ambiguous key does not hold back the others in its table: S2 is unique on both sides, so
    // l2 still matches c.
    EXPECT_EQ(plan.matches.value("students"), (QMap<QString, QString> { { "l2", "c" } }));
    EXPECT_TRUE(plan.unmatched.isEmpty());

    // Two local students share a code the server lacks; a server-only duplicate counts too.
    plan = JoinPlanner::plan({ rec("students", "l1", "dup"), rec("students", "l2", "DUP") },
        { rec("courses", "x", "Z1"), rec("courses", "y", "z1") },
        {});
    // Codes are reported trimmed but not lowered, hence "Z1". A duplicate counts even when the
    // other side has no record with that key.
    EXPECT_EQ(plan.ambiguous.value("students"), QStringList { "dup" });
    EXPECT_EQ(plan.ambiguous.value("courses"), QStringList { "Z1" });
    // Whole maps are compared, so this also proves that a table shared on one side has no entry in
    // the map of the other side.
    EXPECT_EQ(plan.ambiguousHere, (QMap<QString, QStringList> { { "students", { "dup" } } }));
    EXPECT_EQ(plan.ambiguousOnServer, (QMap<QString, QStringList> { { "courses", { "Z1" } } }));

    // A code shared on both sides is listed for each, in the form first written.
    plan = JoinPlanner::plan({ rec("courses", "l1", "x1"), rec("courses", "l2", "X1 ") },
        { rec("courses", "a", "X1"), rec("courses", "b", "x1") },
        {});
    EXPECT_EQ(plan.ambiguous.value("courses"), QStringList { "X1" });
    // The first local record spells the code x1 and the first server record X1, and X1 is expected
    // in both lists, so the same code reads alike on either side.
    EXPECT_EQ(plan.ambiguousHere.value("courses"), QStringList { "X1" });
    EXPECT_EQ(plan.ambiguousOnServer.value("courses"), QStringList { "X1" });
    EXPECT_TRUE(plan.matches.isEmpty());
    EXPECT_TRUE(plan.unmatched.isEmpty());

    // Empty keys are never ambiguous, however many share them.
    plan = JoinPlanner::plan(
        { rec("students", "l1", ""), rec("students", "l2", " ") }, { rec("students", "a", "") }, {});
    EXPECT_TRUE(plan.ambiguous.isEmpty());
    EXPECT_EQ(plan.unmatched.value("students"), (QStringList { "l1", "l2" }));
}

TEST(JoinPlannerTest, MatchedCoursesThatAreNotTheCallersAreNamed)
{
    const JoinPlan plan = JoinPlanner::plan(
        { rec("courses", "l2", "B"), rec("courses", "l1", "A"), rec("courses", "l3", "C"), rec("teachers", "t", "") },
        { rec("courses", "s1", "a"), rec("courses", "s2", "b"), rec("branches", "x", "1") },
        { "s2" });
    // notMine holds local ids, not server ids, and a course without a match such as l3 stays out
    // of it.
    EXPECT_EQ(plan.notMine, QStringList { "l1" });
    EXPECT_EQ(plan.unmatched.value("courses"), QStringList { "l3" });
    EXPECT_EQ(plan.unmatched.value("teachers"), QStringList { "t" });
    // A record that exists on the server only creates no entry, since matched and unmatched are
    // both listed from the local side.
    EXPECT_FALSE(plan.matches.contains("branches"));
    EXPECT_FALSE(plan.unmatched.contains("branches"));
}

TEST(JoinErrorTest, MessagesNameWhatBlocks)
{
    // The first argument holds the codes shared on this computer, the second those shared on the
    // server. Codes are listed in the order of their table names, so AB of courses comes before S1
    // and S2 of students although students are given first.
    EXPECT_EQ(JoinError::blocked({}, { { "students", { "S1", "S2" } }, { "courses", { "AB" } } }).message(),
        QStringLiteral("Plusieurs fiches du serveur portent le même code (AB, S1, S2) — corrigez-les sur le serveur "
                       "avant de rattacher cet ordinateur"));
    EXPECT_EQ(JoinError::serverRowMissing("courses", "c9").message(),
        QStringLiteral("Une fiche du serveur n'a pas pu être enregistrée (courses c9) — rien n'a été modifié"));
}

// The message says whose records share a code, and shows a composite code's parts
// apart instead of their separator characters.
TEST(JoinErrorTest, SharedCodesAreWordedByTheSideThatHoldsThem)
{
    // The key is built with the same separator as keyed() uses, and the message is expected to
    // show " · " in its place.
    const QChar us(0x1F);
    const QString jury = QStringLiteral("2025-2026") + us + QStringLiteral("Q1") + us + QStringLiteral("mid_year");
    const QString shown = QStringLiteral("2025-2026 · Q1 · mid_year");
    const JoinError here = JoinError::blocked({ { "jury_sessions", { jury } } }, {});
    EXPECT_EQ(here.message(),
        QStringLiteral("Plusieurs fiches de cet ordinateur portent le même code (") + shown
            + QStringLiteral(") — corrigez-les sur cet ordinateur avant de le rattacher au serveur"));
    EXPECT_FALSE(here.message().contains(us));
    // With both sides at fault, each gets its own list, so S1 is named twice because it is shared
    // here and on the server.
    EXPECT_EQ(JoinError::blocked({ { "students", { "S1" } } }, { { "courses", { "AB" } }, { "students", { "S1" } } })
                  .message(),
        QStringLiteral("Plusieurs fiches portent le même code, sur cet ordinateur (S1) et sur le serveur (AB, S1) — "
                       "corrigez-les avant de rattacher cet ordinateur"));
    // Only the message rewrites the separators. The error object keeps the raw key, so callers can
    // still compare it with record keys.
    EXPECT_EQ(JoinError::blocked({ { "jury_sessions", { jury } } }, {}).ambiguousHere().value("jury_sessions"),
        QStringList { jury });
}

// French uses the singular for 0 as well as 1, and the participle agrees in gender and number with
// the nouns it follows. These cases pin both rules and the words used for each table.
TEST(JoinTextsTest, CountedTextsTakeTheSingularForZeroAndOne)
{
    JoinSummary summary;
    summary.matchedCourses = 4;
    for (const auto& [students, text] :
        std::initializer_list<std::pair<int, const char*>> { { 0, "0 étudiant et 4 cours reconnus." },
            { 1, "1 étudiant et 4 cours reconnus." },
            { 2, "2 étudiants et 4 cours reconnus." } }) {
        summary.matchedStudents = students;
        EXPECT_EQ(JoinTexts::headline(summary), QString::fromUtf8(text));
    }
    // No local students or courses are set yet, so there is no sentence. Once one of the lists is
    // filled, the sentence names both counts, even the one that is 0.
    EXPECT_EQ(JoinTexts::localSentence(summary), QString());
    summary.localCourses = { "a", "b", "c" };
    EXPECT_EQ(JoinTexts::localSentence(summary),
        QStringLiteral("0 étudiant et 3 cours inconnus du serveur restent sur cet ordinateur."));

    // The noun decides the gender: note and remarque are feminine and take "rattachée", while
    // cours below is masculine and takes "rattaché".
    EXPECT_EQ(JoinTexts::movedLine({ { "grades", 1 } }), QStringLiteral("1 note sera rattachée et envoyée."));
    EXPECT_EQ(
        JoinTexts::movedLine({ { "student_notes", 1 } }), QStringLiteral("1 remarque sera rattachée et envoyée."));
    EXPECT_EQ(JoinTexts::movedLine({ { "student_path_courses", 1 } }),
        QStringLiteral("1 cours de PAE sera rattaché et envoyé."));
    // The text follows its own table order, not the order given: evaluations come first although
    // grades are passed first. The nouns are all feminine, so the participle is too.
    EXPECT_EQ(JoinTexts::movedLine({ { "grades", 1 }, { "student_notes", 2 }, { "evaluations", 2 } }),
        QStringLiteral("2 évaluations, 1 note et 2 remarques seront rattachées et envoyées."));
    // One masculine noun, groupes, is enough to turn the whole participle masculine plural.
    // Presences come after notes here, so the order is not alphabetical by table name either.
    EXPECT_EQ(JoinTexts::movedLine(
                  { { "evaluations", 2 }, { "grades", 31 }, { "attendance_records", 1 }, { "evaluation_groups", 3 } }),
        QStringLiteral("2 évaluations, 31 notes, 1 présence et 3 groupes d'évaluation seront rattachés et envoyés."));
    // A table without a wording of its own is shown by its raw name with feminine agreement. The
    // verb is plural here although the count is 0.
    EXPECT_EQ(JoinTexts::movedLine({ { "zz_table", 0 } }), QStringLiteral("0 zz_table seront rattachées et envoyées."));
    EXPECT_EQ(JoinTexts::movedLine({}), QString());
    EXPECT_EQ(JoinTexts::movedLine({ { "jury_grades", 1 }, { "student_enrollments", 1 }, { "grades", 2 } }),
        QStringLiteral("2 notes, 1 note de jury et 1 inscription seront rattachées et envoyées."));

    // In compound names only the head noun takes the plural, as in "notes de jury" and "créneaux
    // d'horaire". Nouns such as cours and prérequis do not change, and an unknown table name gets
    // no plural mark.
    for (const auto& [table, n, text] : std::initializer_list<std::tuple<const char*, int, const char*>> {
             { "jury_grades", 0, "0 note de jury" },
             { "jury_grades", 1, "1 note de jury" },
             { "jury_grades", 2, "2 notes de jury" },
             { "student_enrollments", 1, "1 inscription" },
             { "student_enrollments", 3, "3 inscriptions" },
             { "teaching_schedule_slots", 1, "1 créneau d'horaire" },
             { "teaching_schedule_slots", 2, "2 créneaux d'horaire" },
             { "academic_years", 1, "1 année académique" },
             { "evaluation_group_members", 2, "2 membres de groupes d'évaluation" },
             { "student_path_courses", 1, "1 cours de PAE" },
             { "student_path_courses", 2, "2 cours de PAE" },
             { "courses", 2, "2 cours" },
             { "course_prerequisites", 1, "1 prérequis" },
             { "zz_table", 2, "2 zz_table" },
         }) {
        EXPECT_EQ(JoinTexts::countedRecords(QString::fromLatin1(table), n), QString::fromUtf8(text)) << table << n;
    }
}

} // namespace
