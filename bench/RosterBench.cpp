// The roster of a course and the promotion proposals of a year on the benchmark
// school, each beside the same answer read by hand-written SQL on a connection
// prepared as the application's. The course is the first by code of the active year's
// courses with a level (a BAC1 course of its option); its roster is the year's
// unarchived students of that level off an annual path, and those whose path of the
// year lists it. The proposals are those of last year into the active year, as they
// were made when it began: most of last year's students are already enrolled in it.
//
// One change to the school as generated: its genders are written as the application
// writes them ("female", "male"); the generator's one-letter codes are no gender the
// application knows, and its strict decoding refuses the whole roster over them.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/OptionFilter.h"
#include "models/programme/PromotionPlanner.h"
#include "models/students/Student.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/PromotionViewModel.h"
#include "services/programme/YearService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using Reference::optionalText;
using Reference::text;

struct School
{
    QTemporaryDir dir;
    QString path;
    QString courseId;
    QString yearId;
    QString sourceYearId;
    Settings settings { QString() };
    std::shared_ptr<DatabaseQueue> queue;
    std::unique_ptr<YearService> years;
    std::unique_ptr<ActiveOptions> options;
    std::unique_ptr<PromotionViewModel> promotions;
    std::unique_ptr<Database> store;
    std::unique_ptr<Database> plain;

    explicit School(int scale)
        : path(dir.filePath(QStringLiteral("quillbrook.db")))
    {
        LargeSchool::copyDatabase(LargeSchool::largeFile({ double(scale) }), path);
        {
            Database db(path);
            db.execute(QStringLiteral("UPDATE students SET gender = CASE gender WHEN 'F' THEN 'female' "
                                      "ELSE 'male' END WHERE gender IN ('F', 'M')"));
            yearId = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
            sourceYearId
                = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE label < (SELECT label "
                                               "FROM academic_years WHERE id = ?) ORDER BY label DESC LIMIT 1"),
                        { yearId })
                      .toString();
            courseId = db.fetchValue(QStringLiteral("SELECT c.id FROM courses c "
                                                    "JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                                                    "WHERE tu.study_level IS NOT NULL AND EXISTS (SELECT 1 FROM "
                                                    "course_teachers ct WHERE ct.course_id = c.id AND ct.year_id = ?) "
                                                    "ORDER BY c.code LIMIT 1"),
                             { yearId })
                           .toString();
        }
        queue = DatabaseQueue::openBlocking(path, &DatabaseService::prepareConnection);
        years = std::make_unique<YearService>(fixedQueue(*queue), settings);
        BenchSchool::waitInLoop(years->loadYears());
        options = std::make_unique<ActiveOptions>(settings);
        promotions = std::make_unique<PromotionViewModel>(fixedQueue(*queue), *options, *years, settings);
        store = Reference::open(path);
        plain = Reference::open(path);
    }

    ~School()
    {
        plain.reset();
        store.reset();
        promotions.reset();
        years.reset();
        queue.reset();
    }
};

School& school(int scale)
{
    return Reference::atScale<School>(scale);
}

struct Statement
{
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const QString& value)
    {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    bool step() { return sqlite3_step(stmt) == SQLITE_ROW; }
};

// Every column the roster shows, kept as the plain values a hand-written reader would.
struct PlainStudent
{
    QString texts[19];
    qint64 numbers[3] = {};
};

// The course's roster in plain SQL: the course's level first, then the year's
// unarchived enrolments of that level (every level when it has none) off an annual
// path, and those on a path that lists the course, in the store's order.
QStringList plainRoster(sqlite3* db, const QString& yearId, const QString& courseId)
{
    Statement course(db,
        "SELECT tu.study_level FROM courses c LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
        "WHERE c.id = ?");
    course.bind(1, courseId);
    if (!course.step()) {
        return {};
    }
    const std::optional<QString> level = optionalText(course.stmt, 0);
    Statement roster(db,
        "SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, se.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus "
        "FROM students s JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ?1 "
        "WHERE ((se.has_pae = 0 AND (?3 IS NULL OR (length(?3) > 0 AND substr(se.class_group, 1, length(?3)) = ?3))) "
        "OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p WHERE p.student_id = s.id "
        "AND p.year_id = se.year_id AND p.course_id = ?2))) AND s.is_archived = 0 "
        "ORDER BY s.last_name, s.first_name");
    roster.bind(1, yearId);
    roster.bind(2, courseId);
    if (level) {
        roster.bind(3, *level);
    }
    QList<PlainStudent> rows;
    while (roster.step()) {
        PlainStudent& s = rows.emplaceBack();
        for (int i = 0; i < 19; ++i) {
            s.texts[i] = text(roster.stmt, i);
        }
        for (int i = 0; i < 3; ++i) {
            s.numbers[i] = sqlite3_column_int64(roster.stmt, 19 + i);
        }
    }
    // Rosters list the students in the French order of their last and first names (the
    // chosen one when there is one).
    FrenchCollation::sortBy(rows, [](const PlainStudent& s) {
        const QString chosen = TextRules::trimHorizontal(s.texts[4]);
        return QStringList { s.texts[2], chosen.isEmpty() ? s.texts[3] : chosen };
    });
    QStringList ids;
    ids.reserve(rows.size());
    for (const PlainStudent& s : rows) {
        ids.append(s.texts[0]);
    }
    return ids;
}

QString describeIds(const QStringList& ids)
{
    return QStringLiteral("%1 students (first %2)").arg(ids.size()).arg(ids.value(0));
}

void BM_CourseRoster(benchmark::State& state)
{
    School& s = school(int(state.range(0)));
    Reference::compare(
        state,
        [&s]() {
            QStringList ids;
            for (const Student& student :
                Student::fetchEnrolled(s.courseId, s.yearId, OptionFilter(), true, *s.store)) {
                ids.append(student.id);
            }
            return ids;
        },
        [&s]() { return plainRoster(s.plain->handle(), s.yearId, s.courseId); },
        describeIds);
}
BENCHMARK(BM_CourseRoster)->Apply(Reference::atScales);

// The proposals as the screen shows them, and the number of archived students left out.
struct Proposals
{
    QList<PromotionProposal> list;
    int archived = 0;

    bool operator==(const Proposals& other) const
    {
        if (archived != other.archived || list.size() != other.list.size()) {
            return false;
        }
        for (qsizetype i = 0; i < list.size(); ++i) {
            const PromotionProposal& a = list.at(i);
            const PromotionProposal& b = other.list.at(i);
            if (a.id != b.id || a.studentId != b.studentId || a.displayName != b.displayName
                || a.sourceGroup != b.sourceGroup || a.targetGroup != b.targetGroup || a.kind != b.kind
                || a.needsGroupChoice != b.needsGroupChoice || a.targetChoices != b.targetChoices
                || a.isSelected != b.isSelected || a.alreadyEnrolled != b.alreadyEnrolled) {
                return false;
            }
        }
        return true;
    }
};

QString describeProposals(const Proposals& p)
{
    int already = 0;
    for (const PromotionProposal& proposal : p.list) {
        already += proposal.alreadyEnrolled ? 1 : 0;
    }
    return QStringLiteral("%1 proposals (first %2), %3 already enrolled, %4 archived left out")
        .arg(p.list.size())
        .arg(p.list.isEmpty() ? QString() : p.list.first().studentId)
        .arg(already)
        .arg(p.archived);
}

// The proposals from plain SQL: the source year's unarchived enrolments with their
// students' names and options in the screen's order, the target year's enrolled
// students and the archived count, planned by the same rule as the store's.
Proposals plainProposals(sqlite3* db, const School& s)
{
    QList<PromotionInput> inputs;
    Statement rows(db,
        "SELECT se.id, se.student_id, se.class_group, se.outcome, "
        "COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name), s.last_name, s.branch "
        "FROM student_enrollments se JOIN students s ON s.id = se.student_id "
        "WHERE se.year_id = ? AND s.is_archived = 0 ORDER BY s.last_name, s.first_name");
    rows.bind(1, s.sourceYearId);
    while (rows.step()) {
        PromotionInput& input = inputs.emplaceBack();
        input.enrollmentId = text(rows.stmt, 0);
        input.studentId = text(rows.stmt, 1);
        if (const auto group = optionalText(rows.stmt, 2)) {
            input.group = ClassGroup::parse(*group);
        }
        input.outcome = enumFromText<EnrollmentOutcome>(text(rows.stmt, 3)).value_or(EnrollmentOutcome::Pending);
        input.displayName = DisplayNameSettings::compose(text(rows.stmt, 4), text(rows.stmt, 5), false, false);
        if (sqlite3_column_type(rows.stmt, 6) != SQLITE_NULL) {
            input.branch = int(sqlite3_column_int64(rows.stmt, 6));
        }
    }
    QSet<QString> existing;
    Statement target(db, "SELECT student_id FROM student_enrollments WHERE year_id = ?");
    target.bind(1, s.yearId);
    while (target.step()) {
        existing.insert(text(target.stmt, 0));
    }
    Proposals out;
    Statement archived(db,
        "SELECT COUNT(*) FROM student_enrollments se JOIN students s ON s.id = se.student_id "
        "WHERE se.year_id = ? AND s.is_archived = 1");
    archived.bind(1, s.sourceYearId);
    if (archived.step()) {
        out.archived = int(sqlite3_column_int64(archived.stmt, 0));
    }
    QHash<int, LevelCounts> counts;
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        counts.insert(info.number, s.years->groupCounts(s.yearId, info.number));
    }
    out.list = PromotionPlanner::plan(inputs, existing, counts);
    return out;
}

void BM_PromotionProposals(benchmark::State& state)
{
    School& s = school(int(state.range(0)));
    Reference::compare(
        state,
        [&s]() {
            BenchSchool::waitInLoop(s.promotions->load(s.sourceYearId, s.yearId));
            return Proposals { s.promotions->proposals(), s.promotions->archivedExcludedCount() };
        },
        [&s]() { return Reference::onQueueThread(*s.queue, [&s]() { return plainProposals(s.plain->handle(), s); }); },
        describeProposals);
}
BENCHMARK(BM_PromotionProposals)->Apply(Reference::atScales);

} // namespace
