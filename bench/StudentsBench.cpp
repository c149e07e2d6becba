// The students store on the benchmark school, its active year on screen and every
// option shown, as a teacher of that year opens the students section: the year's
// roster with the enrolment facts of every year, the teacher's own students, the
// students at risk and the local-only marks, beside the same answer read by
// hand-written SQL on a connection prepared as the application's. Also re-filtering
// the list for each keystroke of a search, and the existing-student match over every
// student.
//
// One change to the school as generated: its genders are written as the application
// writes them ("female", "male"); the generator's one-letter codes are no gender the
// application knows, and its strict decoding refuses the whole roster over them (the
// roster then read as empty).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>

#include <QStringList>

#include "db/Database.h"
#include "db/Record.h"
#include "models/students/StudentEnrollment.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using Reference::each;
using Reference::text;

struct Fixture : BenchSchool::SchoolServices
{
    QString yearId;
    QString teacherId;
    std::unique_ptr<StudentsViewModel> store;
    std::unique_ptr<Database> plain;

    explicit Fixture(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        {
            Database db(path);
            db.execute(QStringLiteral("UPDATE students SET gender = CASE gender WHEN 'F' THEN 'female' "
                                      "ELSE 'male' END WHERE gender IN ('F', 'M')"));
            yearId = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
            // The teacher of the most courses of the year.
            teacherId = db.fetchValue(QStringLiteral("SELECT teacher_id FROM course_teachers WHERE year_id = ? "
                                                     "GROUP BY teacher_id ORDER BY COUNT(*) DESC, teacher_id LIMIT 1"),
                              { yearId })
                            .toString();
        }
        openDatabase(BenchSchool::benchMigrators());
        options = std::make_unique<ActiveOptions>(settings);
        store = makeStore();
        BenchSchool::waitInLoop(store->loadStudents());
        plain = Reference::open(path);
    }

    ~Fixture()
    {
        plain.reset();
        store.reset();
    }

    std::unique_ptr<StudentsViewModel> makeStore()
    {
        StudentsCollaborators c;
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        const QString teacher = teacherId;
        c.currentTeacherId = [teacher]() { return std::optional<QString>(teacher); };
        return std::make_unique<StudentsViewModel>(*database, nullptr, loads, c);
    }
};

Fixture& fixture(int scale)
{
    return Reference::atScale<Fixture>(scale);
}

// What the students section shows of a year: the roster's ids in the list's order,
// the enrolment facts of every year, and the three sets of students it marks.
struct YearLoad
{
    QStringList roster;
    StudentEnrolmentFacts facts;
    QSet<QString> personal;
    QSet<QString> atRisk;
    QSet<QString> localOnly;

    bool operator==(const YearLoad& other) const
    {
        return roster == other.roster && facts.sameOutcomes(other.facts) && facts.sameEnrolments(other.facts)
            && personal == other.personal && atRisk == other.atRisk && localOnly == other.localOnly;
    }
};

QString describe(const YearLoad& load)
{
    const StudentEnrolmentFacts::Counts counts = load.facts.counts();
    return QStringLiteral("roster %1 (first %2), enrolled %3, groups %4, annual paths %5 with %6 students' courses, "
                          "outcomes %7, comments %8, personal %9, at risk %10, local-only %11")
        .arg(load.roster.size())
        .arg(load.roster.value(0))
        .arg(counts.enrolled)
        .arg(counts.groups)
        .arg(counts.pae)
        .arg(counts.paths)
        .arg(counts.outcomes)
        .arg(counts.comments)
        .arg(load.personal.size())
        .arg(load.atRisk.size())
        .arg(load.localOnly.size());
}

// --- the reference ---

// Every column the list shows, kept as the plain values a hand-written reader would.
struct PlainStudent
{
    QString texts[19];
    qint64 numbers[3] = {};
};

// The same question in plain SQL: the roster with every column the list shows, the
// enrolments and annual paths of every year, the teacher's students by the level rule
// and the annual paths, the three at-risk rules over the year's window for the year's
// unarchived students, and the students marked local-only (a student has no parent
// record whose mark it would follow). Every option is shown: no option condition.
// The year's students are a list the notes are checked against ("+" keeps SQLite from
// probing the index once per student with it instead), and the teacher's students are
// tested against the few levels of the teacher's courses. The grades and absences rules
// sum in hashes by student, course by course and over the window's records, from the
// covering indexes. Forms tried for them (EXPLAIN QUERY PLAN, 1x): one GROUP BY per rule
// over the window joined to the students' list (grades 0.28 s, records 0.15 s: the sort of
// every grade or record); the same with the students' list materialised first and the
// grades read by the (student) index (0.59 s); with the window's evaluations materialised
// too (0.40 s); the sums in hashes, kept, brought the whole reference from 0.60-0.69 s to
// 0.45 s at 1x (busy machine), where the store takes about as long.
YearLoad referenceLoad(sqlite3* db, const QString& yearId, const QString& teacherId)
{
    YearLoad out;
    QList<PlainStudent> rows;
    each(db,
        "SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, e.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus "
        "FROM students s JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
        "ORDER BY s.last_name, s.first_name, s.id",
        { yearId },
        [&rows](sqlite3_stmt* st) {
            PlainStudent& s = rows.emplaceBack();
            for (int i = 0; i < 19; ++i) {
                s.texts[i] = text(st, i);
            }
            for (int i = 0; i < 3; ++i) {
                s.numbers[i] = sqlite3_column_int64(st, 19 + i);
            }
        });
    out.roster.reserve(rows.size());
    for (const PlainStudent& s : rows) {
        out.roster.append(s.texts[0]);
    }

    StudentEnrolmentFacts::Builder facts;
    each(db,
        "SELECT year_id, student_id, class_group, has_pae, outcome, outcome_comment FROM student_enrollments",
        {},
        [&facts](sqlite3_stmt* st) {
            const QString year = text(st, 0);
            const QString student = text(st, 1);
            std::optional<ClassGroup> group;
            if (sqlite3_column_type(st, 2) == SQLITE_TEXT) {
                group = ClassGroup::parse(text(st, 2));
            }
            facts.addEnrolment(year, student, group, sqlite3_column_int64(st, 3) != 0);
            facts.addOutcome(year,
                student,
                enumFromText<EnrollmentOutcome>(text(st, 4)).value_or(EnrollmentOutcome::Pending),
                sqlite3_column_type(st, 5) == SQLITE_TEXT ? text(st, 5) : QString());
        });
    each(db, "SELECT year_id, student_id, course_id FROM student_path_courses", {}, [&facts](sqlite3_stmt* st) {
        facts.addPathCourse(text(st, 0), text(st, 1), text(st, 2));
    });
    out.facts = facts.finish();

    const auto add = [](QSet<QString>& to) { return [&to](sqlite3_stmt* st) { to.insert(text(st, 0)); }; };
    each(db,
        "WITH levels AS (SELECT DISTINCT tu.study_level AS level FROM course_teachers ct "
        "JOIN courses c ON c.id = ct.course_id LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
        "WHERE ct.teacher_id = ?1 AND ct.year_id = ?2) "
        "SELECT e.student_id FROM student_enrollments e WHERE e.year_id = ?2 AND ((e.has_pae = 0 AND EXISTS "
        "(SELECT 1 FROM levels WHERE levels.level IS NULL OR e.class_group IS NULL OR (length(levels.level) > 0 "
        "AND substr(e.class_group, 1, length(levels.level)) = levels.level))) "
        "OR (e.has_pae = 1 AND e.student_id IN (SELECT p.student_id FROM course_teachers ct "
        "JOIN student_path_courses p ON p.course_id = ct.course_id AND p.year_id = ct.year_id "
        "WHERE ct.teacher_id = ?1 AND ct.year_id = ?2)))",
        { teacherId, yearId },
        add(out.personal));

    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
    each(db,
        "SELECT MIN(start_date), MAX(end_date) FROM academic_periods WHERE year_id = ?",
        { yearId },
        [&start, &end](sqlite3_stmt* st) {
            if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
                start = text(st, 0);
            }
            if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                end = text(st, 1);
            }
        });
    const QVariantList window { yearId, start, end };
    // The year's unarchived students, the ones the rules are checked for.
    QSet<QString> candidates;
    each(db,
        "SELECT e.student_id FROM student_enrollments e JOIN students s ON s.id = e.student_id "
        "WHERE e.year_id = ? AND s.is_archived = 0",
        { yearId },
        add(candidates));
    // The grades rule, course by course: each evaluation's grades read from the
    // (evaluation, student, score) index and summed per student in a hash, where a GROUP BY
    // sorts every grade of the window (0.28 s of 0.69 s at 1x); in the evaluations' order,
    // as SQLite's AVG adds them. A maximum of zero gives no score, as SQLite's division.
    struct Sum
    {
        double total = 0.0;
        qint64 count = 0;
    };
    QHash<QString, Sum> sums;
    const auto closeCourse = [&sums, &out]() {
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            if (it->total / double(it->count) < 10.0) {
                out.atRisk.insert(it.key());
            }
        }
        sums.clear();
    };
    sqlite3_stmt* grades = nullptr;
    sqlite3_prepare_v2(db, "SELECT student_id, score * 20.0 FROM grades WHERE evaluation_id = ?", -1, &grades, nullptr);
    QString course;
    each(db,
        "SELECT ev.id, c.id, ev.max_score FROM courses c CROSS JOIN evaluations ev ON ev.course_id = c.id "
        "WHERE ev.date BETWEEN ?2 AND ?3",
        window,
        [&](sqlite3_stmt* st) {
            const QString evaluationCourse = text(st, 1);
            if (evaluationCourse != course) {
                closeCourse();
                course = evaluationCourse;
            }
            const double max = sqlite3_column_double(st, 2);
            if (max == 0.0) {
                return;
            }
            const QByteArray evaluation = text(st, 0).toUtf8();
            sqlite3_bind_text(grades, 1, evaluation.constData(), int(evaluation.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(grades) == SQLITE_ROW) {
                const QString student = text(grades, 0);
                if (sqlite3_column_type(grades, 1) == SQLITE_NULL || !candidates.contains(student)) {
                    continue;
                }
                Sum& sum = sums[student];
                sum.total += sqlite3_column_double(grades, 1) / max;
                ++sum.count;
            }
            sqlite3_reset(grades);
        });
    closeCourse();
    sqlite3_finalize(grades);
    // The absences rule: the window's records, counted per student in a hash.
    QHash<QString, std::pair<qint64, qint64>> absences;
    each(db,
        "SELECT r.student_id, r.status = 'absent' FROM attendance_sessions se "
        "CROSS JOIN attendance_records r ON r.session_id = se.id WHERE se.date BETWEEN ?2 AND ?3",
        window,
        [&absences, &candidates](sqlite3_stmt* st) {
            const QString student = text(st, 0);
            if (candidates.contains(student)) {
                auto& [records, absent] = absences[student];
                ++records;
                absent += sqlite3_column_int64(st, 1);
            }
        });
    for (auto it = absences.cbegin(); it != absences.cend(); ++it) {
        if (double(it->second) / double(it->first) * 100.0 > 20.0) {
            out.atRisk.insert(it.key());
        }
    }
    each(db,
        "SELECT n.student_id FROM student_notes n WHERE n.type = 'concerning' AND +n.student_id IN "
        "(SELECT e.student_id FROM student_enrollments e JOIN students s ON s.id = e.student_id "
        "WHERE e.year_id = ?1 AND s.is_archived = 0) GROUP BY n.student_id HAVING COUNT(*) >= 3",
        { yearId },
        add(out.atRisk));

    each(db,
        "SELECT l.record_id FROM local_only l JOIN students s ON s.id = l.record_id WHERE l.entity = 'students'",
        {},
        add(out.localOnly));
    return out;
}

// One keystroke of the search field: the whole list filtered and sorted again.
void BM_StudentsListRefilterPerKeystroke(benchmark::State& state)
{
    Fixture& f = fixture(1);
    const QStringList keystrokes { QStringLiteral("N"),
        QStringLiteral("No"),
        QStringLiteral("Nom"),
        QStringLiteral("Nom1"),
        QStringLiteral("Nom12"),
        QStringLiteral("Nom1"),
        QStringLiteral("Nom"),
        QString() };
    int i = 0;
    for (auto _ : state) {
        auto list = f.store->visibleStudents(keystrokes[i++ % keystrokes.size()]);
        benchmark::DoNotOptimize(list);
    }
    state.counters["roster"] = double(f.store->students().size());
}
BENCHMARK(BM_StudentsListRefilterPerKeystroke)->Unit(benchmark::kMillisecond);

template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

// A name nobody has, so that every student is compared.
void BM_StudentsExistingMatch(benchmark::State& state)
{
    Fixture& f = fixture(1);
    for (auto _ : state) {
        std::optional<std::optional<ExistingStudentMatch>> match;
        BenchSchool::waitInLoop(
            keep(f.store->bulkStore().findExisting(
                     QString(), QStringLiteral("Personne"), QStringLiteral("Inconnue"), std::nullopt),
                &match));
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_StudentsExistingMatch)->Unit(benchmark::kMillisecond);

// The load of the year as the section opens it, or after any write: a store of its
// own each time, so that the enrolment facts are read too (a store keeps them while
// the file is unchanged).
void BM_StudentsYearLoad(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    sqlite3* db = f.plain->handle();
    Reference::compare(
        state,
        [&f]() {
            auto store = f.makeStore();
            BenchSchool::waitInLoop(store->loadStudents());
            YearLoad out;
            const PackedStudents& roster = store->students();
            out.roster.reserve(roster.size());
            for (qsizetype i = 0; i < roster.size(); ++i) {
                out.roster.append(roster.id(i));
            }
            out.facts = store->enrolmentFacts();
            out.personal = store->personalTeacherStudentIds();
            out.atRisk = store->atRiskStudentIds();
            out.localOnly = store->localOnlyStudentIds();
            return out;
        },
        [&f, db]() { return referenceLoad(db, f.yearId, f.teacherId); },
        describe);
    state.counters["students"] = double(f.store->students().size());
    state.counters["atRisk"] = double(f.store->atRiskStudentIds().size());
}
BENCHMARK(BM_StudentsYearLoad)->Apply(Reference::atScales)->Iterations(5);

} // namespace
