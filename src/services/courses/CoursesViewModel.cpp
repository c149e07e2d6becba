#include "services/courses/CoursesViewModel.h"

#include <algorithm>
#include <cstring>

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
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

QHash<QString, TeachingUnit> indexedById(const QList<TeachingUnit>& units)
{
    QHash<QString, TeachingUnit> byId;
    byId.reserve(units.size());
    for (const TeachingUnit& unit : units) {
        byId.insert(unit.id, unit);
    }
    return byId;
}

// The courses of the options shown (all of them when the set is empty): a course with
// option rows is kept when one of its options is shown; one without, when it has no
// known unit or its unit has no option or a shown one.
QList<Course> shownCourses(QList<Course> courses,
    const QHash<QString, QList<CourseBranch>>& branches,
    const QList<TeachingUnit>& units,
    const QSet<int>& shown)
{
    if (shown.isEmpty()) {
        return courses;
    }
    QHash<QString, std::optional<int>> unitOption;
    unitOption.reserve(units.size());
    for (const TeachingUnit& unit : units) {
        unitOption.insert(unit.id, unit.branch ? std::optional<int>(unit.branch->number) : std::nullopt);
    }
    QList<Course> kept;
    kept.reserve(courses.size());
    for (Course& course : courses) {
        bool keep = false;
        const auto rows = branches.constFind(course.id);
        if (rows != branches.constEnd() && !rows->isEmpty()) {
            keep = std::any_of(
                rows->begin(), rows->end(), [&](const CourseBranch& row) { return shown.contains(row.branchId); });
        } else if (!course.teachingUnitId || !unitOption.contains(*course.teachingUnitId)) {
            keep = true;
        } else {
            const std::optional<int> option = unitOption.value(*course.teachingUnitId);
            keep = !option || shown.contains(*option);
        }
        if (keep) {
            kept.append(std::move(course));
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

// Both say they are loading from their start, before the periods are read, until the
// year's courses and teams are published: a screen and whoever waits for the stores see
// the reload under way from its first read.
QCoro::Task<> CoursesViewModel::loadAfterUnlock()
{
    QPointer<CoursesViewModel> self(this);
    beginLoad();
    co_await loadPeriods();
    if (!self) {
        co_return;
    }
    co_await loadCourses();
    if (self) {
        endLoad();
    }
}

QCoro::Task<> CoursesViewModel::reloadAfterYearChange()
{
    if (!m_catalogueRead) {
        co_await loadAfterUnlock();
        co_return;
    }
    QPointer<CoursesViewModel> self(this);
    beginLoad();
    co_await loadPeriods();
    if (!self) {
        co_return;
    }
    co_await loadTeams();
    if (self) {
        endLoad();
    }
}

void CoursesViewModel::beginLoad()
{
    ++m_loadsUnderWay;
    setLoading(true);
}

void CoursesViewModel::endLoad()
{
    if (--m_loadsUnderWay == 0) {
        setLoading(false);
    }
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
    beginLoad();
    const QSet<int> shown = shownOptionNumbers(m_options);
    const std::optional<QString> year = workingYearId();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool uppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    // The maps shown, for the read to give back when its rows are the same.
    const TeamMaps shownTeams
        = m_teacherNamesLoaded ? TeamMaps { m_teacherNames, m_coursesByTeacher, m_avatars, m_teamRows } : TeamMaps();
    CatalogueRead read;
    bool readFailed = false;
    try {
        // One visit of the queue for the courses, their option rows, the units, the
        // local-only marks and the teams (the last two fail on their own), kept to the
        // options shown there, so that this thread only takes the lists over.
        auto job = [year, shown, lastNameFirst, uppercase, shownTeams](Database& db) {
            const ReadTransaction snapshot(db);
            CatalogueRead out;
            QList<Course> courses = Records::fetchAll<Course>(db, QStringLiteral("SELECT * FROM courses"));
            FrenchCollation::sortBy(courses, [](const Course& c) { return QStringList { c.name, c.code }; });
            for (const CourseBranch& row :
                Records::fetchAll<CourseBranch>(db, QStringLiteral("SELECT * FROM course_branches"))) {
                out.branches[row.courseId].append(row);
            }
            const QList<TeachingUnit> units
                = Records::fetchAll<TeachingUnit>(db, QStringLiteral("SELECT * FROM teaching_units ORDER BY code"));
            try {
                out.local = LocalOnly::localIds(db, QStringLiteral("courses"));
            } catch (...) {
                out.local.clear();
            }
            if (year) {
                try {
                    out.teams = buildTeamMaps(db, *year, lastNameFirst, uppercase, courses.size(), shownTeams);
                } catch (...) {
                    out.teamsFailed = true;
                }
            }
            out.courses = shownCourses(std::move(courses), out.branches, units, shown);
            out.units = shownUnits(units, shown);
            out.unitsById = indexedById(out.units);
            return out;
        };
        read = co_await database().queue().read(job);
    } catch (...) {
        readFailed = true;
    }
    if (!self) {
        co_return;
    }
    m_catalogueRead = !readFailed;
    if (readFailed) {
        m_courses.clear();
        Q_EMIT coursesChanged();
        endLoad();
        co_return;
    }
    // The new lists are taken over by swapping, so that `read` holds the ones they
    // replace; those are let go once this load has published (freeing a large
    // catalogue here takes about as long as taking the new one over).
    std::swap(m_branches, read.branches);
    std::swap(m_courses, read.courses);
    Q_EMIT coursesChanged();
    if (read.local != m_localOnly) {
        std::swap(m_localOnly, read.local);
        Q_EMIT localOnlyCourseIdsChanged();
    }
    std::swap(m_units, read.units);
    std::swap(m_unitsById, read.unitsById);
    Q_EMIT teachingUnitsChanged();
    if (read.teamsFailed) {
        read.teams = TeamMaps();
        publishTeams(read.teams, false);
    } else {
        publishTeams(read.teams, true);
    }
    endLoad();
    // The database thread, which made them, frees them when it is next free; the task
    // is not awaited.
    auto release = [replaced = std::move(read)](Database&) { Q_UNUSED(replaced); };
    auto released = database().queue().read(std::move(release));
}

QCoro::Task<> CoursesViewModel::loadTeams()
{
    QPointer<CoursesViewModel> self(this);
    beginLoad();
    const std::optional<QString> year = workingYearId();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool uppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    const TeamMaps shownTeams
        = m_teacherNamesLoaded ? TeamMaps { m_teacherNames, m_coursesByTeacher, m_avatars, m_teamRows } : TeamMaps();
    const qsizetype courseCount = m_courses.size();
    TeamMaps teams;
    bool failed = false;
    if (year) {
        try {
            teams = co_await database().queue().read(
                [year = *year, lastNameFirst, uppercase, courseCount, shownTeams](Database& db) {
                    return buildTeamMaps(db, year, lastNameFirst, uppercase, courseCount, shownTeams);
                });
        } catch (...) {
            failed = true;
        }
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        teams = TeamMaps();
    }
    publishTeams(teams, !failed);
    endLoad();
    // The replaced maps are freed on the database thread, as a catalogue load's are.
    auto release = [replaced = std::move(teams)](Database&) { Q_UNUSED(replaced); };
    auto released = database().queue().read(std::move(release));
}

void CoursesViewModel::publishTeams(TeamMaps& maps, bool loaded)
{
    // The same rows read with the same settings make the same maps: the published ones
    // stay, and the maps are only compared when the rows differ.
    if (loaded && m_teacherNamesLoaded && maps.rows == m_teamRows) {
        return;
    }
    const bool changed = maps.names != m_teacherNames || maps.coursesByTeacher != m_coursesByTeacher
        || maps.avatars != m_avatars || (loaded && !m_teacherNamesLoaded);
    std::swap(m_teacherNames, maps.names);
    std::swap(m_coursesByTeacher, maps.coursesByTeacher);
    std::swap(m_avatars, maps.avatars);
    std::swap(m_teamRows, maps.rows);
    if (loaded) {
        m_teacherNamesLoaded = true;
    }
    if (changed) {
        Q_EMIT teamsChanged();
    }
}

CoursesViewModel::TeamMaps CoursesViewModel::buildTeamMaps(Database& db,
    const QString& yearId,
    bool lastNameFirst,
    bool uppercase,
    qsizetype courseCount,
    const TeamMaps& shown)
{
    TeamMaps maps;
    // The settings and every value read, each behind its kind and length, in reading
    // order: the rows are gathered first, and the maps made from them only when they
    // differ from the ones shown (which are then given back as they are).
    maps.rows.reserve(shown.rows.size());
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
    QList<qint64> teacherRows; // each row's teacher, by row id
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
            teacherRows.append(row.integerAt(5));
            return true;
        });
    if (maps.rows == shown.rows) {
        return shown;
    }

    // The values back from the rows, in the order they were kept.
    const char* at = maps.rows.constData() + 2;
    const auto next = [&at]() {
        const char kind = at[0];
        qint32 size = 0;
        std::memcpy(&size, at + 1, sizeof(size));
        const char* data = at + 1 + sizeof(size);
        at = data + size;
        if (kind == '\0') {
            return QString();
        }
        return kind == '\1' ? QString::fromUtf8(data, size)
                            : QString(reinterpret_cast<const QChar*>(data), size / qint32(sizeof(QChar)));
    };
    const auto nextView = [&at]() {
        qint32 size = 0;
        std::memcpy(&size, at + 1, sizeof(size));
        const QByteArrayView bytes(at + 1 + sizeof(size), size);
        at = bytes.data() + size;
        return bytes;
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
    QByteArrayView courseKey; // the current course's id as kept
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
    for (const qint64 teacherRow : std::as_const(teacherRows)) {
        const char* const rowStart = at;
        const QByteArrayView key = nextView();
        if (courseId.isNull() || key != courseKey) {
            closeCourse();
            courseKey = key;
            at = rowStart;
            courseId = next();
        }
        auto found = faceByRow.constFind(teacherRow);
        if (found == faceByRow.constEnd()) {
            Face face;
            face.avatar.id = next();
            const QString first = next();
            const QString last = next();
            face.avatar.name = DisplayNameSettings::compose(first, last, lastNameFirst, uppercase);
            face.avatar.initials = TextRules::upper(TextRules::firstGrapheme(first) + TextRules::firstGrapheme(last));
            if (const QString photo = next(); !photo.isNull()) {
                face.avatar.photoPath = photo;
            }
            face.avatar.surname = uppercase ? TextRules::upper(last) : last;
            faces.append(std::move(face));
            found = faceByRow.insert(teacherRow, faces.size() - 1);
        } else {
            for (int i = 0; i < 4; ++i) {
                nextView();
            }
        }
        Face& face = faces[*found];
        face.courseIds.append(courseId);
        names.append(face.avatar.name);
        avatars.append(face.avatar);
    }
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
    QHash<QString, TeachingUnit> byId = indexedById(units);
    publishUnits(std::move(units), std::move(byId));
}

void CoursesViewModel::publishUnits(QList<TeachingUnit> units, QHash<QString, TeachingUnit> byId)
{
    m_units = std::move(units);
    m_unitsById = std::move(byId);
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
    const QList<Course>& courses, bool personalOnly, const std::optional<QString>& alwaysKept) const
{
    QList<Course> input = courses;
    if (personalOnly) {
        const QSet<QString> mine = personalTeacherCourseIds();
        QList<Course> kept;
        for (const Course& course : courses) {
            if (mine.contains(course.id) || course.id == alwaysKept) {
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
