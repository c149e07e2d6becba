#include <gtest/gtest.h>

#include <QJsonObject>

#include "services/join/JoinService.h"
#include "support/SchoolFixture.h"

namespace {

// The bill of work of a join computed straight from a plan written by the test, so
// that each case names exactly the records it re-keys and the ones that stay here.
class JoinWorkTest : public SchoolFixture
{
protected:
    JoinService::Work work(const JoinPlan& plan, const JoinSnapshot& snapshot)
    {
        return m_queue->readBlocking([&](Database& db) { return JoinService::Work(plan, snapshot, std::nullopt, db); });
    }

    static JoinSnapshot serverWith(const QMap<QString, QStringList>& ids)
    {
        JoinSnapshot snapshot;
        snapshot.isAdmin = true;
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            for (const QString& id : it.value()) {
                snapshot.changes.rows[it.key()].append(QJsonObject { { QStringLiteral("id"), id } });
            }
        }
        return snapshot;
    }

    QString addStudentWithId(const QString& id)
    {
        exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES (?, ?, "
                            "?, 'Prénom', '2025-09-01T08:00:00Z')"),
            { id, id, id });
        return id;
    }
};

struct LostCase
{
    const char* name;
    QMap<QString, QString> studentMatches; // local -> server
    QList<std::pair<const char*, const char*>> criterionGrades; // criterion, student
    int expectedLost;
};

class JoinLostTest : public JoinWorkTest, public ::testing::WithParamInterface<LostCase>
{
};

// A criterion grade has no id of its own: once its student is re-keyed, a row that
// would repeat another's (criterion, student) pair merges into it and is lost.
TEST_P(JoinLostTest, LinkRowsThatRekeyingMergesAreCountedLost)
{
    const LostCase& c = GetParam();
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString evaluation = addEvaluation(addCourse(year, QStringLiteral("Chimie"), QStringLiteral("ABC")),
        QStringLiteral("Examen"),
        QStringLiteral("2025-10-10"));
    exec(QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) VALUES "
                        "('c1', ?, 'Un', 10, 1), ('c2', ?, 'Deux', 10, 2)"),
        { evaluation, evaluation });
    for (const char* id : { "s-a", "s-b", "s-server" }) {
        addStudentWithId(QString::fromLatin1(id));
    }
    for (const auto& [criterion, student] : c.criterionGrades) {
        exec(QStringLiteral("INSERT INTO criterion_grades (criterion_id, student_id, score) VALUES (?, ?, 5)"),
            { QString::fromLatin1(criterion), QString::fromLatin1(student) });
    }
    JoinPlan plan;
    plan.matches.insert(QStringLiteral("students"), c.studentMatches);

    const JoinService::Work w = work(plan, serverWith({ { "students", { "s-server" } } }));
    EXPECT_EQ(w.lost.value(QStringLiteral("criterion_grades")), c.expectedLost);
    EXPECT_EQ(w.lost.size(), c.expectedLost > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases,
    JoinLostTest,
    ::testing::Values(LostCase { "onto_a_row_of_the_server_record",
                          { { "s-a", "s-server" } },
                          { { "c1", "s-a" }, { "c1", "s-server" }, { "c2", "s-a" } },
                          1 },
        LostCase { "no_two_rows_meet", { { "s-a", "s-server" } }, { { "c1", "s-a" }, { "c2", "s-server" } }, 0 },
        LostCase { "two_local_records_onto_one",
            { { "s-a", "s-server" }, { "s-b", "s-server" } },
            { { "c1", "s-a" }, { "c1", "s-b" }, { "c2", "s-b" } },
            1 },
        LostCase { "both_onto_a_row_already_there",
            { { "s-a", "s-server" }, { "s-b", "s-server" } },
            { { "c1", "s-a" }, { "c1", "s-b" }, { "c1", "s-server" } },
            2 },
        LostCase { "equal_ids_rekey_nothing", { { "s-server", "s-server" } }, { { "c1", "s-server" } }, 0 }),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// Links to a period or a teacher that stays on this computer are cleared on what goes
// to the server: set to NULL on a record, the pivot row deleted for a course's team;
// nothing is cleared on what stays here, nor on a team that the server's replaces.
TEST_F(JoinWorkTest, LinksToReferenceRecordsThatStayHereAreClearedOnWhatGoesToTheServer)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    addPeriod(QStringLiteral("p-local"), year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    const QString localTeacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Locale"));
    const QString serverTeacher = addTeacher(QStringLiteral("Bob"), QStringLiteral("Serveur"));
    const QString shared = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("ABC")); // already the server's
    const QString matched = addCourse(year, QStringLiteral("Physique"), QStringLiteral("PHY"));
    const QString local = addCourse(year, QStringLiteral("Atelier"), QStringLiteral("LOC"));
    for (const QString& course : { shared, matched, local }) {
        link(course, localTeacher, year, QStringLiteral("titulaire"));
        link(course, serverTeacher, year, QStringLiteral("suppleant"));
    }
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode, period_id) "
                        "VALUES ('e-shared', ?, 'Examen', 'formal', '2025-10-10', 20, 'single', 'p-local'), "
                        "('e-local', ?, 'Examen', 'formal', '2025-10-10', 20, 'single', 'p-local')"),
        { shared, local });

    JoinPlan plan;
    plan.matches.insert(QStringLiteral("courses"), { { matched, QStringLiteral("c-server") } });
    plan.unmatched.insert(QStringLiteral("courses"), { local });
    plan.unmatched.insert(QStringLiteral("teachers"), { localTeacher });
    plan.unmatched.insert(QStringLiteral("academic_periods"), { QStringLiteral("p-local") });
    const JoinService::Work w = work(plan,
        serverWith({ { "courses", { shared, "c-server" } },
            { "teachers", { serverTeacher } },
            { "academic_years", { year } } }));

    EXPECT_EQ(w.clears,
        (QList<JoinLink> { { "course_teachers", shared, "teacher_id", localTeacher },
            { "evaluations", "e-shared", "period_id", "p-local" } }));
    EXPECT_EQ(w.queue.value(QStringLiteral("evaluations")), QStringList { "e-shared" });
    EXPECT_EQ(w.keptLocal.value(QStringLiteral("evaluations")), QStringList { "e-local" });
    EXPECT_EQ(w.keptLocal.value(QStringLiteral("course_teachers")), QStringList { local });
}

struct ChainCase
{
    const char* name;
    bool deepestFirst; // the order the rows are read in
};

class JoinDepthTest : public JoinWorkTest, public ::testing::WithParamInterface<ChainCase>
{
};

// A table of this database whose rows hang one under the other, 70 levels below a
// record marked to stay here. A row up to 64 levels below it stays here too, whatever
// order the rows are read in; a deeper one is not followed to the end and, read
// before the rows above it, counts as not staying: its link to the period that stays
// here is cleared. A ring of rows ends at the limit.
TEST_P(JoinDepthTest, ARowStaysWithAnAncestorUpToSixtyFourLevelsAbove)
{
    const ChainCase& c = GetParam();
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    addPeriod(QStringLiteral("p-local"), year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    exec(QStringLiteral("CREATE TABLE chain_links (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES chain_links(id), "
                        "period_id TEXT REFERENCES academic_periods(id))"));
    const auto name = [](int level) { return QStringLiteral("n%1").arg(level, 2, 10, QLatin1Char('0')); };
    constexpr int levels = 70;
    for (int level = 0; level <= levels; ++level) {
        exec(QStringLiteral("INSERT INTO chain_links (rowid, id, parent_id, period_id) VALUES (?, ?, ?, 'p-local')"),
            { c.deepestFirst ? 1000 - level : level, name(level), level > 0 ? QVariant(name(level - 1)) : QVariant() });
    }
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('chain_links', 'n00')"));
    exec(QStringLiteral("INSERT INTO chain_links (id, parent_id, period_id) VALUES ('ring-a', NULL, 'p-local'), "
                        "('ring-b', 'ring-a', 'p-local')"));
    exec(QStringLiteral("UPDATE chain_links SET parent_id = 'ring-b' WHERE id = 'ring-a'"));

    JoinPlan plan;
    plan.unmatched.insert(QStringLiteral("academic_periods"), { QStringLiteral("p-local") });
    const JoinService::Work w = work(plan, serverWith({ { "academic_years", { year } } }));

    QStringList cleared;
    for (const JoinLink& link : w.clears) {
        if (link.table == QLatin1String("chain_links")) {
            EXPECT_EQ(link.column, QStringLiteral("period_id"));
            cleared.append(link.id);
        }
    }
    for (int level = 0; level <= 64; ++level) {
        EXPECT_FALSE(cleared.contains(name(level))) << name(level).toStdString();
    }
    EXPECT_TRUE(cleared.contains(QStringLiteral("ring-a")));
    EXPECT_TRUE(cleared.contains(QStringLiteral("ring-b")));
    if (c.deepestFirst) {
        for (int level = 65; level <= levels; ++level) {
            EXPECT_TRUE(cleared.contains(name(level))) << name(level).toStdString();
        }
    }
}

// With a scope, a teacher hanging under a chain of rows whose top row belongs to the
// selected course is queued while the course is at most 64 levels above it, whatever
// order the rows are read in.
TEST_P(JoinDepthTest, ARecordReachesTheSelectedCourseUpToSixtyFourLevelsAbove)
{
    const ChainCase& c = GetParam();
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("ABC"));
    exec(QStringLiteral("CREATE TABLE chain_links (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES chain_links(id), "
                        "course_id TEXT REFERENCES courses(id))"));
    exec(QStringLiteral("ALTER TABLE teachers ADD COLUMN chain_id TEXT REFERENCES chain_links(id)"));
    const auto name = [](const char* prefix, int level) {
        return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(level, 2, 10, QLatin1Char('0'));
    };
    constexpr int levels = 70;
    for (int level = 0; level <= levels; ++level) {
        const int rowid = c.deepestFirst ? 1000 - level : level + 1;
        exec(QStringLiteral("INSERT INTO chain_links (rowid, id, parent_id, course_id) VALUES (?, ?, ?, ?)"),
            { rowid,
                name("n", level),
                level > 0 ? QVariant(name("n", level - 1)) : QVariant(),
                level == 0 ? QVariant(course) : QVariant() });
        exec(QStringLiteral("INSERT INTO teachers (rowid, id, first_name, last_name, chain_id) VALUES (?, ?, 'Ada', "
                            "'Prof', ?)"),
            { rowid, name("t", level), name("n", level) });
    }

    JoinPlan plan;
    plan.matches.insert(QStringLiteral("courses"), { { course, QStringLiteral("c-server") } });
    const JoinSnapshot snapshot = serverWith({ { "courses", { "c-server" } }, { "academic_years", { year } } });
    const JoinService::Work w = m_queue->readBlocking([&](Database& db) {
        return JoinService::Work(plan, snapshot, QSet<QString> { QStringLiteral("courses:") + course }, db);
    });

    QStringList expected;
    for (int level = 0; level <= 63; ++level) {
        expected.append(name("t", level));
    }
    QStringList queued = w.queue.value(QStringLiteral("teachers"));
    if (!c.deepestFirst) {
        queued = queued.mid(0, 64); // deeper ones may be found through rows met before
    }
    EXPECT_EQ(queued.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases,
    JoinDepthTest,
    ::testing::Values(ChainCase { "deepest_first", true }, ChainCase { "ancestors_first", false }),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

} // namespace
