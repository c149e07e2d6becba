#include "services/courses/CoursesViewModel.h"

#include <algorithm>
#include <cstring>

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/TextRules.h"
#include "models/students/Student.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/access/StoreDefaults.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"

namespace {

CoursesViewModel::Dependencies filled(CoursesViewModel::Dependencies d)
{
    StoreDefaults::fillShared(d);
    if (!d.personalTeacherId) {
        d.personalTeacherId = []() { return CurrentTeacher::id(); };
    }
    return d;
}

QSet<int> shownOptionNumbers(const ActiveOptions& options)
{
    QSet<int> numbers;
    for (const Branch& branch : options.branches()) {
        numbers.insert(branch.number);
    }
    return numbers;
}

QList<TeachingUnit> shownUnits(const QList<TeachingUnit>& units, const QSet<int>& shown)
{
    QList<TeachingUnit> kept;
    kept.reserve(units.size());
    for (const TeachingUnit& unit : units) {
        if (shown.isEmpty() || !unit.branch || shown.contains(unit.branch->number)) {
            kept.append(unit);
        }
    }
    return kept;
}

// A read transaction for the life of the object: the statements of one load see one
// state of the file, and the file's read lock is taken once for all of them.
class ReadTransaction
{
public:
    explicit ReadTransaction(Database& db)
        : m_db(db)
        , m_own(!db.isInTransaction())
    {
        if (m_own) {
            m_db.execute(QStringLiteral("BEGIN"));
        }
    }
    ~ReadTransaction()
    {
        if (!m_own) {
            return;
        }
        try {
            m_db.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& m_db;
    bool m_own; // false inside a transaction already open
};

} // namespace

CoursesViewModel::CoursesViewModel(DatabaseService& database, QObject* parent)
    : CoursesViewModel(database, Dependencies {}, parent)
{
}

CoursesViewModel::CoursesViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent)
    : StoreBase(database, parent, *filled(dependencies).loads)
    , m_years(*filled(dependencies).years)
    , m_options(*filled(dependencies).options)
    , m_access(*filled(dependencies).access)
    , m_settings(*filled(dependencies).settings)
    , m_personalTeacherId(filled(dependencies).personalTeacherId)
{
}

QCoro::Task<> CoursesViewModel::loadAfterUnlock()
{
    QPointer<CoursesViewModel> self(this);
    co_await loadPeriods();
    if (!self) {
        co_return;
    }
    co_await loadCourses();
}

std::optional<QString> CoursesViewModel::workingYearId() const
{
    return m_years.yearOnScreenId();
}

QSet<QString> CoursesViewModel::personalTeacherCourseIds() const
{
    const std::optional<QString> teacher = m_personalTeacherId();
    if (!teacher || teacher->isEmpty()) {
        return {};
    }
    return m_coursesByTeacher.value(*teacher);
}

// ---------------------------------------------------------------- loads

QCoro::Task<> CoursesViewModel::loadCourses()
{
    QPointer<CoursesViewModel> self(this);
    setLoading(true);
    const QSet<int> shown = shownOptionNumbers(m_options);
    const std::optional<QString> year = workingYearId();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool uppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    const qsizetype teamRowsSize = m_teamRows.size();
    CatalogueRead read;
    bool readFailed = false;
    try {
        // One visit of the queue for the courses, their option rows, the units, the
        // local-only marks and the teams; the last two fail on their own.
        auto job = [year, lastNameFirst, uppercase, teamRowsSize](Database& db) {
            const ReadTransaction snapshot(db);
            CatalogueRead out;
            out.courses = Records::fetchAll<Course>(db, QStringLiteral("SELECT * FROM courses ORDER BY name"));
            for (const CourseBranch& row :
                Records::fetchAll<CourseBranch>(db, QStringLiteral("SELECT * FROM course_branches"))) {
                out.branches[row.courseId].append(row);
            }
            out.units
                = Records::fetchAll<TeachingUnit>(db, QStringLiteral("SELECT * FROM teaching_units ORDER BY code"));
            try {
                out.local = LocalOnly::localIds(db, QStringLiteral("courses"));
            } catch (...) {
                out.local.clear();
            }
            if (year) {
                try {
                    out.teams = buildTeamMaps(db, *year, lastNameFirst, uppercase, out.courses.size(), teamRowsSize);
                } catch (...) {
                    out.teamsFailed = true;
                }
            }
            return out;
        };
        read = co_await database().queue().read(job);
    } catch (...) {
        readFailed = true;
    }
    if (!self) {
        co_return;
    }
    if (readFailed) {
        m_courses.clear();
        Q_EMIT coursesChanged();
        setLoading(false);
        co_return;
    }
    m_branches = read.branches;
    QHash<QString, std::optional<int>> unitOption;
    for (const TeachingUnit& unit : read.units) {
        unitOption.insert(unit.id, unit.branch ? std::optional<int>(unit.branch->number) : std::nullopt);
    }
    QList<Course> kept;
    kept.reserve(read.courses.size());
    for (const Course& course : read.courses) {
        bool keep = shown.isEmpty();
        if (!keep) {
            const auto rows = m_branches.constFind(course.id);
            if (rows != m_branches.constEnd() && !rows->isEmpty()) {
                keep = std::any_of(
                    rows->begin(), rows->end(), [&](const CourseBranch& row) { return shown.contains(row.branchId); });
            } else if (!course.teachingUnitId || !unitOption.contains(*course.teachingUnitId)) {
                keep = true;
            } else {
                const std::optional<int> option = unitOption.value(*course.teachingUnitId);
                keep = !option || shown.contains(*option);
            }
        }
        if (keep) {
            kept.append(course);
        }
    }
    m_courses = kept;
    Q_EMIT coursesChanged();
    if (read.local != m_localOnly) {
        m_localOnly = read.local;
        Q_EMIT localOnlyCourseIdsChanged();
    }
    publishUnits(shownUnits(read.units, shown));
    if (read.teamsFailed) {
        publishTeams(TeamMaps(), false);
    } else {
        publishTeams(read.teams, true);
    }
    setLoading(false);
}

void CoursesViewModel::publishTeams(const TeamMaps& maps, bool loaded)
{
    // The same rows read with the same settings make the same maps: the published ones
    // stay, and the maps are only compared when the rows differ.
    if (loaded && m_teacherNamesLoaded && maps.rows == m_teamRows) {
        return;
    }
    const bool changed = maps.names != m_teacherNames || maps.coursesByTeacher != m_coursesByTeacher
        || maps.avatars != m_avatars || (loaded && !m_teacherNamesLoaded);
    m_teacherNames = maps.names;
    m_coursesByTeacher = maps.coursesByTeacher;
    m_avatars = maps.avatars;
    m_teamRows = maps.rows;
    if (loaded) {
        m_teacherNamesLoaded = true;
    }
    if (changed) {
        Q_EMIT teamsChanged();
    }
}

CoursesViewModel::TeamMaps CoursesViewModel::buildTeamMaps(
    Database& db, const QString& yearId, bool lastNameFirst, bool uppercase, qsizetype courseCount, qsizetype rowsSize)
{
    TeamMaps maps;
    // The settings and every value read, each behind its length, in reading order.
    maps.rows.reserve(rowsSize);
    maps.rows.append(char(lastNameFirst ? 1 : 0)).append(char(uppercase ? 1 : 0));
    const auto keep = [&maps](const RowValues& row, int index) {
        const bool null = row.kindAt(index) == ValueKind::Null;
        const QAnyStringView text = null ? QAnyStringView() : row.textViewAt(index);
        const qint32 size = qint32(text.size_bytes());
        const qsizetype at = maps.rows.size();
        maps.rows.resize(at + 1 + qsizetype(sizeof(size)) + size);
        char* out = maps.rows.data() + at;
        out[0] = null ? '\0' : (size == text.size() ? '\1' : '\2'); // 8 or 16 bits a character
        std::memcpy(out + 1, &size, sizeof(size));
        if (size > 0) {
            std::memcpy(out + 1 + sizeof(size), text.data(), std::size_t(size));
        }
    };
    maps.names.reserve(courseCount);
    maps.avatars.reserve(courseCount);
    // A teacher is in many teams: the face (id, name, initials, photo, surname) is made
    // once, and every avatar of the teacher shares its texts. Faces are found by the
    // teacher's row id, so that no text is made or hashed for a teacher already seen.
    struct Face
    {
        TeacherAvatar avatar;
        QList<QString> courseIds;
    };
    QList<Face> faces;
    QHash<qint64, qsizetype> faceByRow;
    // The rows come course by course: a course's names and avatars are gathered, then
    // stored once when the next course starts.
    QByteArray courseKey; // the current course's id as stored
    QString courseId;
    QStringList names;
    QList<TeacherAvatar> avatars;
    const auto closeCourse = [&]() {
        if (courseId.isNull()) {
            return;
        }
        maps.names.insert(courseId, names.join(QStringLiteral(" · ")));
        maps.avatars.insert(courseId, avatars);
        names.clear();
        avatars.clear();
    };
    db.visitRows(QStringLiteral("SELECT ct.course_id, ct.teacher_id, t.first_name, t.last_name, t.photo, t.rowid\n"
                                "FROM course_teachers ct\n"
                                "JOIN teachers t ON t.id = ct.teacher_id\n"
                                "WHERE ct.year_id = ?\n"
                                "ORDER BY ct.course_id, ct.role = 'suppleant', ct.start_date IS NOT NULL, "
                                "ct.start_date, t.last_name"),
        { yearId },
        [&](const RowValues& row) {
            if (row.kindAt(0) == ValueKind::Null || row.kindAt(1) == ValueKind::Null) {
                return true;
            }
            for (int i = 0; i < 5; ++i) {
                keep(row, i);
            }
            const QAnyStringView key = row.textViewAt(0);
            if (courseId.isNull() || !QAnyStringView::equal(key, QUtf8StringView(courseKey))) {
                closeCourse();
                courseKey = row.bytesAt(0);
                courseId = row.textAt(0);
            }
            const qint64 teacherRow = row.integerAt(5);
            auto found = faceByRow.constFind(teacherRow);
            if (found == faceByRow.constEnd()) {
                const QString first = row.kindAt(2) == ValueKind::Null ? QString() : row.textAt(2);
                const QString last = row.kindAt(3) == ValueKind::Null ? QString() : row.textAt(3);
                Face face;
                face.avatar.id = row.textAt(1);
                face.avatar.name = DisplayNameSettings::compose(first, last, lastNameFirst, uppercase);
                face.avatar.initials
                    = TextRules::upper(TextRules::firstGrapheme(first) + TextRules::firstGrapheme(last));
                if (row.kindAt(4) != ValueKind::Null) {
                    face.avatar.photoPath = row.textAt(4);
                }
                face.avatar.surname = uppercase ? TextRules::upper(last) : last;
                faces.append(std::move(face));
                found = faceByRow.insert(teacherRow, faces.size() - 1);
            }
            Face& face = faces[*found];
            face.courseIds.append(courseId);
            names.append(face.avatar.name);
            avatars.append(face.avatar);
            return true;
        });
    closeCourse();
    maps.coursesByTeacher.reserve(faces.size());
    for (const Face& face : std::as_const(faces)) {
        maps.coursesByTeacher.insert(face.avatar.id, QSet<QString>(face.courseIds.cbegin(), face.courseIds.cend()));
    }
    return maps;
}

QCoro::Task<> CoursesViewModel::loadTeachingUnits()
{
    QPointer<CoursesViewModel> self(this);
    const QSet<int> shown = shownOptionNumbers(m_options);
    QList<TeachingUnit> units;
    try {
        auto job = [](Database& db) {
            return Records::fetchAll<TeachingUnit>(db, QStringLiteral("SELECT * FROM teaching_units ORDER BY code"));
        };
        units = shownUnits(co_await database().queue().read(job), shown);
    } catch (...) {
        units.clear();
    }
    if (!self) {
        co_return;
    }
    publishUnits(units);
}

void CoursesViewModel::publishUnits(QList<TeachingUnit> units)
{
    m_units = std::move(units);
    m_unitsById.clear();
    m_unitsById.reserve(m_units.size());
    for (const TeachingUnit& unit : m_units) {
        m_unitsById.insert(unit.id, unit);
    }
    Q_EMIT teachingUnitsChanged();
}

QCoro::Task<> CoursesViewModel::loadPeriods()
{
    QPointer<CoursesViewModel> self(this);
    const std::optional<QString> year = workingYearId();
    QList<AcademicPeriod> periods;
    try {
        auto job = [year](Database& db) {
            if (year) {
                return Records::fetchAll<AcademicPeriod>(db,
                    QStringLiteral("SELECT * FROM academic_periods WHERE year_id = ? ORDER BY start_date"),
                    { *year });
            }
            return Records::fetchAll<AcademicPeriod>(
                db, QStringLiteral("SELECT * FROM academic_periods ORDER BY start_date"));
        };
        periods = co_await database().queue().read(job);
    } catch (...) {
        periods.clear();
    }
    if (!self) {
        co_return;
    }
    m_periods = periods;
    Q_EMIT periodsChanged();
}

// ---------------------------------------------------------------- teaching units

std::optional<TeachingUnit> CoursesViewModel::teachingUnit(const std::optional<QString>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    const auto it = m_unitsById.constFind(*id);
    return it == m_unitsById.constEnd() ? std::nullopt : std::optional<TeachingUnit>(*it);
}

// ---------------------------------------------------------------- list query

CourseListing::Choices CoursesViewModel::listChoices() const
{
    CourseListing::Choices choices;
    choices.periodId = m_settings.stringValue(QStringLiteral("filter.courses.periodId"), QString());
    choices.type = enumFromText<CourseType>(m_settings.stringValue(QStringLiteral("filter.courses.type"), QString()));
    choices.branch = m_settings.intValue(QStringLiteral("filter.courses.branch"), 0);
    choices.myOnly = m_settings.boolValue(QStringLiteral("filter.courses.myOnly"), false);
    choices.ascending = m_settings.boolValue(QStringLiteral("filter.courses.sortAsc"), true);
    choices.sortKey
        = CourseListing::sortKeyFromRaw(m_settings.stringValue(QStringLiteral("filter.courses.sortKey"), QString()))
              .value_or(CourseListing::SortKey::Name);
    return choices;
}

QList<Course> CoursesViewModel::visibleCourses(const QString& searchText) const
{
    const CourseListing::Choices choices = listChoices();
    CourseListing::Inputs inputs;
    inputs.courses = &m_courses;
    inputs.branchesByCourseId = &m_branches;
    inputs.teacherNamesByCourseId = &m_teacherNames;
    inputs.unitsById = &m_unitsById;
    if (choices.branch >= 1) {
        inputs.shownOptions = shownOptionNumbers(m_options);
    }
    if (choices.myOnly) {
        inputs.personalCourseIds = personalTeacherCourseIds();
        inputs.endedCourseIds = m_access.endedCourseIds();
    }
    return CourseListing::visible(inputs, choices, searchText);
}

QList<StudyLevels::Section<Course>> CoursesViewModel::groupedByLevel(const QList<Course>& courses) const
{
    return CourseListing::groupedByLevel(courses, m_unitsById);
}

QList<std::pair<QString, QList<Course>>> CoursesViewModel::pickerGroups(
    const QList<Course>& courses, bool personalOnly) const
{
    QList<Course> input = courses;
    if (personalOnly) {
        const QSet<QString> mine = personalTeacherCourseIds();
        QList<Course> kept;
        for (const Course& course : courses) {
            if (mine.contains(course.id)) {
                kept.append(course);
            }
        }
        input = CourseListing::endedLast(kept, m_access.endedCourseIds());
    }
    QList<std::pair<QString, QList<Course>>> out;
    for (const auto& section : groupedByLevel(input)) {
        out.append({ section.title, section.items });
    }
    return out;
}
