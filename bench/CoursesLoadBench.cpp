// The courses store on the benchmark school, its active year on screen: loading the
// catalogue (the courses of the options shown with their option rows, the units, the
// local-only marks and the year's teams with their names and faces) and grouping the
// list by level, against the same answer read by hand-written SQL on a connection
// prepared as the application's (goal: at most 1.5 times as long); the same load when
// the name order changes between loads, so that the teams are made anew; and
// re-sorting and re-filtering the loaded list (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QHash>
#include <QSet>
#include <QStringList>

#include "db/Database.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/students/Student.h"
#include "services/courses/CoursesViewModel.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using BenchSchool::waitInLoop;

const QString kLastNameFirst = QStringLiteral("preferences.display.lastNameFirst");

// A copy of the school at one scale, the services the store reads (settings in memory:
// the name order is turned over between loads) and a reference connection.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<CoursesViewModel> store;
    std::unique_ptr<Database> reference;
    QString yearId;

    explicit Bench(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        openDatabase();
        yearId = years->yearOnScreenId().value_or(QString());
        // The edit rights are made but never refreshed.
        openAccess(std::nullopt, false);
        CoursesViewModel::Dependencies deps { years.get(), options.get(), access.get(), &settings, &loads, []() {
                                                 return std::optional<QString>();
                                             } };
        store = std::make_unique<CoursesViewModel>(*database, deps);
        reference = Reference::open(path);
    }
};

// What the list screen has after a load: the courses kept in name order, the units
// shown, each course's option rows, the local-only marks, the team maps and the list's
// level groups.
struct Catalogue
{
    QList<Course> courses;
    QList<TeachingUnit> units;
    QHash<QString, QList<CourseBranch>> branches;
    QSet<QString> local;
    QHash<QString, QString> names;
    QHash<QString, QSet<QString>> coursesByTeacher;
    QHash<QString, QList<TeacherAvatar>> avatars;
    QList<StudyLevels::Section<Course>> groups;
};

QString opt(const std::optional<QString>& value)
{
    return value ? QStringLiteral("'") + *value + QStringLiteral("'") : QStringLiteral("-");
}

QString opt(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString line(const Course& c)
{
    return QStringList { c.id,
        c.createdInYearId,
        opt(c.periodId),
        c.name,
        c.code,
        c.color,
        opt(c.description),
        enumText(c.type),
        opt(c.ects),
        opt(c.teachingUnitId),
        opt(c.totalHours),
        opt(c.language),
        opt(c.prerequisites),
        opt(c.sheetUrl),
        opt(c.roomId) }
        .join(QLatin1Char('|'));
}

QString line(const TeachingUnit& u)
{
    return QStringList { u.id,
        opt(u.yearId),
        u.code,
        u.name,
        u.studyLevel ? enumText(*u.studyLevel) : QStringLiteral("-"),
        QString::number(u.isArchived),
        u.branch ? QString::number(u.branch->number) : QStringLiteral("-") }
        .join(QLatin1Char('|'));
}

QString line(const TeacherAvatar& a)
{
    return QStringList { a.id, a.name, a.initials, opt(a.photoPath), a.surname }.join(QLatin1Char('|'));
}

// Every value of the answer as lines, maps in key order: what the two sides compare.
QStringList lines(const Catalogue& c)
{
    QStringList out;
    for (const Course& course : c.courses) {
        out.append(QStringLiteral("course ") + line(course));
    }
    for (const TeachingUnit& unit : c.units) {
        out.append(QStringLiteral("unit ") + line(unit));
    }
    QStringList keyed;
    for (auto it = c.branches.cbegin(); it != c.branches.cend(); ++it) {
        QStringList rows;
        for (const CourseBranch& row : it.value()) {
            rows.append(
                row.courseId + QLatin1Char(':') + QString::number(row.branchId) + QLatin1Char(':') + row.branchCode);
        }
        rows.sort();
        keyed.append(QStringLiteral("branches ") + it.key() + QLatin1Char(' ') + rows.join(QLatin1Char(',')));
    }
    for (const QString& id : c.local) {
        keyed.append(QStringLiteral("local ") + id);
    }
    for (auto it = c.names.cbegin(); it != c.names.cend(); ++it) {
        keyed.append(QStringLiteral("names ") + it.key() + QLatin1Char(' ') + it.value());
    }
    for (auto it = c.coursesByTeacher.cbegin(); it != c.coursesByTeacher.cend(); ++it) {
        QStringList ids(it.value().cbegin(), it.value().cend());
        ids.sort();
        keyed.append(QStringLiteral("teaches ") + it.key() + QLatin1Char(' ') + ids.join(QLatin1Char(',')));
    }
    for (auto it = c.avatars.cbegin(); it != c.avatars.cend(); ++it) {
        QStringList faces;
        for (const TeacherAvatar& avatar : it.value()) {
            faces.append(line(avatar));
        }
        keyed.append(QStringLiteral("faces ") + it.key() + QLatin1Char(' ') + faces.join(QLatin1Char(',')));
    }
    keyed.sort();
    out.append(keyed);
    for (const auto& section : c.groups) {
        QStringList ids;
        for (const Course& course : section.items) {
            ids.append(course.id);
        }
        out.append(QStringLiteral("group ") + section.title + QLatin1Char(' ') + ids.join(QLatin1Char(',')));
    }
    return out;
}

bool operator==(const Catalogue& a, const Catalogue& b)
{
    return lines(a) == lines(b);
}

QString describe(const Catalogue& c)
{
    QStringList groups;
    for (const auto& section : c.groups) {
        groups.append(QStringLiteral("%1: %2").arg(section.title).arg(section.items.size()));
    }
    return QStringLiteral("%1 courses, %2 units, %3 team lines, %4 faces, groups %5, checksum %6")
        .arg(c.courses.size())
        .arg(c.units.size())
        .arg(c.names.size())
        .arg(c.avatars.size())
        .arg(groups.join(QStringLiteral(", ")))
        .arg(qHash(lines(c).join(QLatin1Char('\n'))));
}

// The store's load, then the list's level groups (the store's containers are shared,
// not copied).
Catalogue storeLoad(Bench& b)
{
    waitInLoop(b.store->loadCourses());
    Catalogue out;
    out.courses = b.store->courses();
    out.units = b.store->teachingUnits();
    out.branches = b.store->courseBranchesByCourseId();
    out.local = b.store->localOnlyCourseIds();
    out.names = b.store->teacherNamesByCourseId();
    out.coursesByTeacher = b.store->courseIdsByTeacherId();
    out.avatars = b.store->teacherAvatarsByCourseId();
    out.groups = b.store->groupedByLevel(out.courses);
    return out;
}

// ---------------------------------------------------------------- the reference

class Query
{
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    bool next() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    QString text(int i) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    }
    QUtf8StringView view(int i) const
    {
        return QUtf8StringView(
            reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    }
    std::optional<QString> optText(int i) const { return isNull(i) ? std::nullopt : std::optional(text(i)); }
    std::optional<int> optInt(int i) const
    {
        return isNull(i) ? std::nullopt : std::optional(sqlite3_column_int(m_stmt, i));
    }
    int integer(int i) const { return sqlite3_column_int(m_stmt, i); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The same answer by hand: the five reads in one read transaction, the option rule of
// the list (a course is kept when one of its option rows is shown, else when its unit
// has no option or a shown one, else when it has no unit), the faces made once per
// teacher, and the levels of the units shown.
Catalogue plainLoad(sqlite3* db, const QByteArray& year, const QSet<int>& shown, bool lastNameFirst, bool uppercase)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Catalogue out;
    QList<Course> courses;
    {
        Query q(db,
            "SELECT id, created_in_year_id, period_id, name, code, color, description, type, ects, "
            "teaching_unit_id, total_hours, language, prerequisites, sheet_url, room_id FROM courses ORDER BY name");
        while (q.next()) {
            Course c;
            c.id = q.text(0);
            c.createdInYearId = q.text(1);
            c.periodId = q.optText(2);
            c.name = q.text(3);
            c.code = q.text(4);
            c.color = q.text(5);
            c.description = q.optText(6);
            c.type = enumFromText<CourseType>(q.view(7)).value_or(CourseType::Theorique);
            c.ects = q.optInt(8);
            c.teachingUnitId = q.optText(9);
            c.totalHours = q.optInt(10);
            c.language = q.optText(11);
            c.prerequisites = q.optText(12);
            c.sheetUrl = q.optText(13);
            c.roomId = q.optText(14);
            courses.append(std::move(c));
        }
        // The catalogue lists the courses in the French order of their names, then codes.
        FrenchCollation::sortBy(courses, [](const Course& c) { return QStringList { c.name, c.code }; });
    }
    {
        Query q(db, "SELECT course_id, branch_id, branch_code FROM course_branches");
        while (q.next()) {
            CourseBranch row { q.text(0), q.integer(1), q.text(2) };
            out.branches[row.courseId].append(std::move(row));
        }
    }
    QList<TeachingUnit> units;
    {
        Query q(
            db, "SELECT id, year_id, code, name, study_level, is_archived, branch FROM teaching_units ORDER BY code");
        while (q.next()) {
            TeachingUnit u;
            u.id = q.text(0);
            u.yearId = q.optText(1);
            u.code = q.text(2);
            u.name = q.text(3);
            if (!q.isNull(4)) {
                u.studyLevel = enumFromText<StudyLevel>(q.view(4));
            }
            u.isArchived = q.integer(5) != 0;
            if (!q.isNull(6)) {
                u.branch = Branch { q.integer(6) };
            }
            units.append(std::move(u));
        }
    }
    {
        Query q(db, "SELECT record_id FROM local_only WHERE entity = 'courses'");
        while (q.next()) {
            out.local.insert(q.text(0));
        }
    }
    {
        Query q(db,
            "SELECT ct.course_id, ct.teacher_id, t.first_name, t.last_name, t.photo FROM course_teachers ct "
            "JOIN teachers t ON t.id = ct.teacher_id WHERE ct.year_id = ? ORDER BY ct.course_id, "
            "ct.role = 'suppleant', ct.start_date IS NOT NULL, ct.start_date, t.last_name");
        q.bind(1, year);
        QHash<QString, TeacherAvatar> faces;
        QHash<QString, QStringList> names;
        while (q.next()) {
            const QString course = q.text(0);
            const QString teacher = q.text(1);
            auto face = faces.find(teacher);
            if (face == faces.end()) {
                const QString first = q.text(2);
                const QString last = q.text(3);
                TeacherAvatar avatar;
                avatar.id = teacher;
                avatar.name = DisplayNameSettings::compose(first, last, lastNameFirst, uppercase);
                avatar.initials = TextRules::upper(TextRules::firstGrapheme(first) + TextRules::firstGrapheme(last));
                avatar.photoPath = q.optText(4);
                avatar.surname = uppercase ? TextRules::upper(last) : last;
                face = faces.insert(teacher, avatar);
            }
            names[course].append(face->name);
            out.avatars[course].append(*face);
            out.coursesByTeacher[teacher].insert(course);
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            out.names.insert(it.key(), it.value().join(QStringLiteral(" · ")));
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    QHash<QString, const TeachingUnit*> unitById;
    for (const TeachingUnit& unit : units) {
        unitById.insert(unit.id, &unit);
        if (shown.isEmpty() || !unit.branch || shown.contains(unit.branch->number)) {
            out.units.append(unit);
        }
    }
    for (const Course& course : courses) {
        bool keep = shown.isEmpty();
        if (!keep) {
            const auto rows = out.branches.constFind(course.id);
            const TeachingUnit* unit = course.teachingUnitId ? unitById.value(*course.teachingUnitId) : nullptr;
            if (rows != out.branches.constEnd() && !rows->isEmpty()) {
                for (const CourseBranch& row : *rows) {
                    keep = keep || shown.contains(row.branchId);
                }
            } else {
                keep = !unit || !unit->branch || shown.contains(unit->branch->number);
            }
        }
        if (keep) {
            out.courses.append(course);
        }
    }
    QHash<QString, StudyLevel> levelOfShownUnit;
    for (const TeachingUnit& unit : out.units) {
        if (unit.studyLevel) {
            levelOfShownUnit.insert(unit.id, *unit.studyLevel);
        }
    }
    for (const StudyLevel level : StudyLevels::all()) {
        StudyLevels::Section<Course> section { level, StudyLevels::sectionTitle(level), {} };
        for (const Course& course : out.courses) {
            const auto found = course.teachingUnitId ? levelOfShownUnit.constFind(*course.teachingUnitId)
                                                     : levelOfShownUnit.constEnd();
            if (found != levelOfShownUnit.constEnd() && *found == level) {
                section.items.append(course);
            }
        }
        if (!section.items.isEmpty()) {
            out.groups.append(std::move(section));
        }
    }
    StudyLevels::Section<Course> others { std::nullopt, QStringLiteral("Autres"), {} };
    for (const Course& course : out.courses) {
        if (!course.teachingUnitId || !levelOfShownUnit.contains(*course.teachingUnitId)) {
            others.items.append(course);
        }
    }
    if (!others.items.isEmpty()) {
        out.groups.append(std::move(others));
    }
    return out;
}

QSet<int> shownOptions(const Bench& b)
{
    QSet<int> shown;
    for (const Branch& branch : b.options->branches()) {
        shown.insert(branch.number);
    }
    return shown;
}

Catalogue referenceLoad(Bench& b)
{
    const QSet<int> shown = shownOptions(b);
    const bool lastNameFirst = b.settings.boolValue(kLastNameFirst, false);
    const bool uppercase = b.settings.boolValue(QStringLiteral("preferences.display.lastNameUppercase"), false);
    return Reference::onQueueThread(b.database->queue(), [&]() {
        return plainLoad(b.reference->handle(), b.yearId.toUtf8(), shown, lastNameFirst, uppercase);
    });
}

void BM_CoursesLoad(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    b.settings.setBool(kLastNameFirst, false);
    Reference::compare(
        state, [&b]() { return storeLoad(b); }, [&b]() { return referenceLoad(b); }, describe);
    state.counters["courses"] = double(b.store->courses().size());
}
BENCHMARK(BM_CoursesLoad)->Apply(Reference::atScales);

// The same load when the teams differ from the shown ones every time: the name order
// is turned over at the start of each iteration by whichever side runs first (a
// setting in memory, a few microseconds), so that every load builds, compares and
// publishes its maps anew, and both sides read the same order.
void BM_CoursesLoadChangedTeams(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    int sides = 0;
    const auto turnOverFirst = [&b, &sides]() {
        if (sides++ % 2 == 0) {
            b.settings.setBool(kLastNameFirst, !b.settings.boolValue(kLastNameFirst, false));
        }
    };
    Reference::compare(
        state,
        [&]() {
            turnOverFirst();
            return storeLoad(b);
        },
        [&]() {
            turnOverFirst();
            return referenceLoad(b);
        },
        describe);
    b.settings.setBool(kLastNameFirst, false);
}
BENCHMARK(BM_CoursesLoadChangedTeams)->Apply(Reference::atScales);

// One change of the sort or the filters as the list screen sees it: the visible list
// and its level groups computed again.
void BM_CoursesResortAndFilter(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    waitInLoop(b.store->loadCourses());
    const QStringList keys { "name", "unit", "type", "teacher" };
    int turn = 0;
    for (auto _ : state) {
        // The settings are the screen's, not the list's: left out of the timing.
        state.PauseTiming();
        b.settings.setString(QStringLiteral("filter.courses.sortKey"), keys.at(turn % 4));
        b.settings.setBool(QStringLiteral("filter.courses.sortAsc"), turn % 2 == 0);
        b.settings.setInt(QStringLiteral("filter.courses.branch"), turn % 3);
        state.ResumeTiming();
        const auto visible = b.store->visibleCourses(turn % 5 == 0 ? QStringLiteral("cours 1") : QString());
        auto groups = b.store->groupedByLevel(visible);
        benchmark::DoNotOptimize(groups);
        state.counters["visible"] = double(visible.size());
        ++turn;
    }
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_CoursesResortAndFilter)->Unit(benchmark::kMillisecond)->ArgName("scale")->Arg(1);

} // namespace
