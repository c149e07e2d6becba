/*
 * Works out who may edit what, then answers permission and label questions from memory. refresh()
 * collects settings and inputs, load() builds a snapshot inside one database read, and publish()
 * stores the parts that changed and signals them. The queries read these stored fields, so their
 * answers are as old as the last publication. A data stamp and a text of the inputs let an
 * unchanged refresh reuse the kept snapshot, and a generation number discards reads that a later
 * refresh has overtaken.
 */
#include "services/access/EditAccess.h"

#include <algorithm>

#include <QPointer>

#include "db/Database.h"
#include "models/common/FrenchCollation.h"
#include "models/students/Student.h"
#include "platform/SettingsKeys.h"
#include "services/access/CourseTeamStore.h"
#include "services/access/CurrentTeacher.h"
#include "services/core/StampedMemo.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTables.h"

EditAccess& EditAccess::shared()
{
    static EditAccess* instance = new EditAccess();
    return *instance;
}

EditAccess::EditAccess(QueueSource queue, Settings& settings, Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_settings(settings)
    , m_inputs(std::move(inputs))
{
    // An input left empty gets a default that asks the shared service at each call, so refresh()
    // sees the mode, year and day of that moment.
    if (!m_inputs.synchronised) {
        m_inputs.synchronised = []() { return SyncService::shared().mode() == SyncMode::Synchronised; };
    }
    if (!m_inputs.labelsYearId) {
        m_inputs.labelsYearId = []() { return YearService::shared().yearOnScreenId(); };
    }
    if (!m_inputs.today) {
        m_inputs.today = []() { return CourseTeamStore::today(); };
    }
}

std::optional<int> EditAccess::activityBit(const QString& table)
{
    return EditRights::bit(table);
}

// Runs inside the queue's job without access to the object: settings and inputs come in as
// arguments, so the read stays valid even if the EditAccess is destroyed meanwhile.
EditAccess::Loaded EditAccess::load(Database& db,
    bool synchronised,
    const std::optional<QString>& personalTeacher,
    const std::optional<QString>& labelsYearId,
    const QString& today,
    bool lastNameFirst,
    bool lastNameUppercase)
{
    Loaded out;
    // The caller as the server last described it.
    const SyncExchange::Permissions permissions = SyncExchange::callerPermissions(db);
    const bool pending = CurrentTeacher::callerPending(db);
    const std::optional<bool> admin = SyncExchange::callerIsAdmin(db);
    const std::optional<QString> callerId = CurrentTeacher::callerId(db);
    const std::optional<QString> personal
        = personalTeacher && !personalTeacher->isEmpty() ? personalTeacher : std::nullopt;

    EditContext& c = out.context;
    c.synchronised = synchronised;
    if (synchronised) {
        // While the caller is pending no identity is set, so neither rights nor labels follow the
        // previous caller.
        if (pending) {
            c.callerKnown = false;
        } else {
            c.me = callerId;
            // Rights follow the caller the server named, labels may fall back to the personal
            // teacher. With no caller id and personal teacher T1, `me` is empty and `labelMe` is
            // T1: T1's courses are marked as own, but this gives no right to edit them.
            c.labelMe = callerId ? callerId : personal;
            c.callerKnown = admin.has_value();
        }
    } else {
        c.me = personal;
        c.labelMe = personal;
        c.callerKnown = !pending && admin.has_value();
    }
    // May be true for a pending caller too, from the stored answer; readers must test
    // `callerKnown` before `isAdmin`.
    c.isAdmin = admin.value_or(false);
    c.permissions = permissions.bits;
    c.permissionsKnown = permissions.known;

    // Teams: writers follow the current year by date.
    const QList<YearSpan> spans = CourseTeamStore::yearSpans(db);
    const std::optional<QString> currentYear = CourseTeam::currentYearId(today, spans);
    const QSet<QString> inactive = db.fetchStringSet(
        QStringLiteral("SELECT id FROM teachers WHERE inactive_since IS NOT NULL AND inactive_since <> ''"));
    if (currentYear) {
        QHash<QString, QList<TeamLink>> byCourse;
        for (const TeamLink& link : CourseTeamStore::links(db, *currentYear)) {
            byCourse[link.courseId].append(link);
        }
        for (auto it = byCourse.cbegin(); it != byCourse.cend(); ++it) {
            const QSet<QString> writers = CourseTeam::writers(it.key(), it.value(), today, spans, inactive);
            // A course without writers gets no entry; lookups then return an empty set, which
            // strip() reports as a course without a teacher.
            if (!writers.isEmpty()) {
                out.writers.insert(it.key(), writers);
            }
        }
    }
    // Names and own courses are needed for whichever year is on screen, so the teams of all years
    // are kept, not just the current one.
    for (const YearSpan& span : spans) {
        QHash<QString, QList<TeamLink>> byCourse;
        for (const TeamLink& link : CourseTeamStore::links(db, span.id)) {
            byCourse[link.courseId].append(link);
        }
        if (!byCourse.isEmpty()) {
            out.teamsByYear.insert(span.id, byCourse);
        }
    }
    out.currentYearId = currentYear;
    // Needs the context, the teams by year and the current year, which must be filled in before
    // this call.
    out.ended = endedFor(out, labelsYearId, today);
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, first_name, last_name FROM teachers"))) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString first = row.value(QStringLiteral("first_name")).toString();
        const QString last = row.value(QStringLiteral("last_name")).toString();
        out.names.insert(id, DisplayNameSettings::compose(first, last, lastNameFirst, lastNameUppercase));
        // The sort key puts the last name first whatever the display settings say, so changing the
        // name format does not reorder lists.
        out.sortKeys.insert(id, last + QLatin1Char(' ') + first);
    }

    // These ids matter where canEditShared() would otherwise refuse. An administrator or an
    // unsynchronised user is allowed anyway, so the map stays empty for them.
    if (synchronised && !(c.callerKnown && c.isAdmin) && LocalOnly::hasMarks(db)) {
        for (const SyncTable& table : SyncTables::all()) {
            // Tests whether a bit exists, not its value: a table whose bit is 0 is still an
            // activity table and is judged by its course instead.
            if (table.importRule.isRow() && !activityBit(table.name)) {
                out.localShared.insert(table.name, LocalOnly::localIds(db, table.name));
            }
        }
    }
    out.localCourses = LocalOnly::localIds(db, QStringLiteral("courses"));
    return out;
}

QSet<QString> EditAccess::endedFor(
    const Loaded& loaded, const std::optional<QString>& labelsYearId, const QString& today)
{
    QSet<QString> ended;
    const EditContext& c = loaded.context;
    // Ended courses are marked while the labels show the current year; for another year, or
    // without a teacher to label, the set is empty.
    if (!c.labelMe || !labelsYearId || !loaded.currentYearId || *labelsYearId != *loaded.currentYearId) {
        return ended;
    }
    const auto teams = loaded.teamsByYear.value(*loaded.currentYearId);
    for (auto it = teams.cbegin(); it != teams.cend(); ++it) {
        for (const TeamLink& link : it.value()) {
            // ISO days compare correctly as text. The end day itself still counts as active: an
            // end date of 2025-03-14 is not ended on 2025-03-14 but is on 2025-03-15.
            if (link.teacherId == *c.labelMe && link.role == TeacherRole::Suppleant && link.endDate
                && *link.endDate < today) {
                ended.insert(it.key());
            }
        }
    }
    return ended;
}

QCoro::Task<> EditAccess::refresh()
{
    // Taken before the wait and compared after it: if another refresh() has started since, this
    // one's result is dropped and the latest call wins.
    const quint64 token = ++m_generation;
    const bool synchronised = m_inputs.synchronised();
    const std::optional<QString> personal = m_settings.stringValue(SettingsKeys::personalTeacherId);
    const std::optional<QString> labelsYear = m_inputs.labelsYearId();
    const QString today = m_inputs.today();
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool lastNameUppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    // Everything but the labels' year that the read depends on besides the file.
    const QString inputs = QStringList { synchronised ? QStringLiteral("1") : QStringLiteral("0"),
        personal.value_or(QString()),
        personal ? QStringLiteral("1") : QStringLiteral("0"),
        today,
        lastNameFirst ? QStringLiteral("1") : QStringLiteral("0"),
        lastNameUppercase ? QStringLiteral("1") : QStringLiteral("0") }
                               .join(QLatin1Char('|'));
    // The stamp covers the file alone. It is passed on just when the inputs match, otherwise an
    // unchanged file would hide a changed day, mode or name format.
    const std::optional<DataStamp> known
        = m_kept && m_kept->inputs == inputs ? std::optional<DataStamp>(m_kept->stamp) : std::nullopt;
    // The object may be destroyed during the wait, so `self` is checked before any member is
    // touched again.
    QPointer<EditAccess> self(this);
    std::optional<Stamped<Loaded>> loaded;
    try {
        auto job = [synchronised, personal, labelsYear, today, lastNameFirst, lastNameUppercase, known](Database& db) {
            return readStamped(db, known, [&]() {
                return load(db, synchronised, personal, labelsYear, today, lastNameFirst, lastNameUppercase);
            });
        };
        loaded = co_await m_queue().read(job);
    } catch (...) {
        // A failed read keeps the previous snapshot and is not reported to the caller, but it
        // still counts as loaded, so that whoever waits for the first load can go on.
        if (self && m_generation == token) {
            markLoaded();
        }
        co_return;
    }
    if (!self || m_generation != token) {
        co_return;
    }
    if (loaded->value) {
        // The order matters: publish() clears `m_kept`, so the new one is stored afterwards, and
        // the value is moved from once publish() has read it.
        publish(*loaded->value, labelsYear);
        m_kept = Kept { loaded->stamp, inputs, std::move(*loaded->value) };
    } else if (m_kept && m_kept->stamp == loaded->stamp) {
        // The file and the inputs as the last read found them: the same snapshot, its
        // labels for the year now on screen.
        publishLabels(labelsYear, endedFor(m_kept->loaded, labelsYear, today));
    } else {
        // The kept read went meanwhile (a snapshot published from elsewhere): read again.
        m_kept.reset();
        co_await refresh();
    }
}

// Changing the year on screen touches just these three fields; own courses come from the map by
// year that publish() built, without another computation of the teams.
void EditAccess::publishLabels(const std::optional<QString>& labelsYearId, const QSet<QString>& ended)
{
    bool changed = false;
    // `|=` evaluates its right side even when `changed` is already true; with `||` the later
    // assignments would be skipped.
    changed |= assign(m_labelsYearId, labelsYearId);
    changed |= assign(m_myCourseIds, labelsYearId ? m_myCoursesByYear.value(*labelsYearId) : QSet<QString>());
    changed |= assign(m_endedCourseIds, ended);
    if (changed) {
        Q_EMIT snapshotChanged();
    }
    markLoaded();
}

// Reports whether the value differed, which lets the callers stay silent when a refresh brings
// nothing new.
template <typename T> bool EditAccess::assign(T& field, const T& value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

void EditAccess::publish(const Loaded& loaded, const std::optional<QString>& labelsYearId)
{
    // The kept read no longer matches the fields about to be replaced; refresh() stores its own
    // again after this call.
    m_kept.reset();
    const bool contextChanged = assign(m_context, loaded.context);

    QHash<QString, QStringList> writerNames;
    for (auto it = loaded.writers.cbegin(); it != loaded.writers.cend(); ++it) {
        QStringList ids;
        for (const QString& id : it.value()) {
            // A writer missing from `teachers` has no name to show and is left out here, though
            // the id stays in `m_teachersByCourse` and counts for rights.
            if (loaded.names.contains(id)) {
                ids.append(id);
            }
        }
        // A QSet has no dependable order, so the names are sorted to keep the list, and the
        // comparison in assign(), steady between reads.
        std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
            return FrenchCollation::less(loaded.sortKeys.value(a), loaded.sortKeys.value(b));
        });
        QStringList names;
        for (const QString& id : ids) {
            names.append(loaded.names.value(id));
        }
        writerNames.insert(it.key(), names);
    }
    QHash<QString, QHash<QString, QStringList>> namesByYear;
    QHash<QString, QSet<QString>> myCoursesByYear;
    for (auto year = loaded.teamsByYear.cbegin(); year != loaded.teamsByYear.cend(); ++year) {
        QHash<QString, QStringList> courses;
        for (auto course = year.value().cbegin(); course != year.value().cend(); ++course) {
            QStringList names;
            for (const TeamLink& link : CourseTeam::ordered(course.value())) {
                if (loaded.names.contains(link.teacherId)) {
                    names.append(loaded.names.value(link.teacherId));
                }
                // Own courses follow `labelMe`, not `me`, so the personal teacher's courses are
                // marked even when the server named no teacher.
                if (loaded.context.labelMe && link.teacherId == *loaded.context.labelMe) {
                    myCoursesByYear[year.key()].insert(course.key());
                }
            }
            courses.insert(course.key(), names);
        }
        namesByYear.insert(year.key(), courses);
    }
    const QSet<QString> mine = labelsYearId ? myCoursesByYear.value(*labelsYearId) : QSet<QString>();

    bool changed = false;
    changed |= assign(m_teachersByCourse, loaded.writers);
    changed |= assign(m_writerNamesByCourse, writerNames);
    changed |= assign(m_namesByYear, namesByYear);
    changed |= assign(m_myCoursesByYear, myCoursesByYear);
    changed |= assign(m_labelsYearId, labelsYearId);
    changed |= assign(m_myCourseIds, mine);
    changed |= assign(m_endedCourseIds, loaded.ended);
    changed |= assign(m_localOnlyCourseIds, loaded.localCourses);
    changed |= assign(m_localOnlyShared, loaded.localShared);
    // Both signals wait until all fields are assigned, so a slot of either sees context and maps
    // from the same read. `this->` is needed because the local bool hides the signal's name.
    if (contextChanged) {
        Q_EMIT this->contextChanged();
    }
    if (changed) {
        Q_EMIT snapshotChanged();
    }
    markLoaded();
}

// Emits loaded() once in the object's life, at the first refresh or publication to end, even if
// its read failed.
void EditAccess::markLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        Q_EMIT loaded();
    }
}

bool EditAccess::canEditShared(const QString& table, const std::optional<QString>& recordId) const
{
    // Without a record id, as for a record not yet created, nothing counts as local and the
    // caller's rights decide.
    const bool local = recordId && m_localOnlyShared.value(table).contains(*recordId);
    if (!m_context.synchronised || local) {
        return true;
    }
    if (!m_context.callerKnown) {
        return false;
    }
    return m_context.isAdmin;
}

bool EditAccess::rowIsLocal(const QString& courseId, bool rowLocalOnly) const
{
    // A local course makes all its rows local, whatever the row's own mark says.
    return rowLocalOnly || m_localOnlyCourseIds.contains(courseId);
}

// Tests run from the widest permission to the narrowest: local data, then the administrator, then
// a teacher, who must be among the course's writers and also hold the table's permission.
bool EditAccess::canEditActivity(const QString& table, const QString& courseId, bool rowLocalOnly) const
{
    if (!m_context.synchronised || rowIsLocal(courseId, rowLocalOnly)) {
        return true;
    }
    // Must precede the administrator test, because a pending caller can still carry `isAdmin` from
    // the stored answer.
    if (!m_context.callerKnown) {
        return false;
    }
    if (m_context.isAdmin) {
        return true;
    }
    const auto bit = activityBit(table);
    if (!bit || !m_context.permissionsKnown || !m_context.me) {
        return false;
    }
    if (!m_teachersByCourse.value(courseId).contains(*m_context.me)) {
        return false;
    }
    // A bit of 0 asks for no particular permission, and known permissions without a value restrict
    // nothing; being a writer is then enough.
    if (*bit == 0 || !m_context.permissions) {
        return true;
    }
    // For a bit of 4, permissions 5 allow the edit (5 & 4 = 4) and permissions 3 refuse it (3 & 4
    // = 0).
    return (*m_context.permissions & *bit) != 0;
}

bool EditAccess::canCreateActivity(const QString& table, const QList<QString>& among) const
{
    if (!locksAnything()) {
        return true;
    }
    // When locks apply, an empty list gives false; one editable course is enough, and a local
    // course passes as such.
    return std::any_of(
        among.begin(), among.end(), [&](const QString& id) { return canEditActivity(table, id, false); });
}

bool EditAccess::locksAnything() const
{
    if (!m_context.synchronised) {
        return false;
    }
    // An unknown caller counts as locked, in line with the refusals in canEditShared() and
    // canEditActivity().
    if (!m_context.callerKnown) {
        return true;
    }
    return !m_context.isAdmin;
}

QSet<QString> EditAccess::myCourseIds(const std::optional<QString>& yearId) const
{
    return yearId ? m_myCoursesByYear.value(*yearId) : QSet<QString>();
}

QStringList EditAccess::teacherNames(const QString& courseId, const std::optional<QString>& yearId) const
{
    if (!yearId) {
        return {};
    }
    // An unknown year or course gives an empty list. Unlike the writer names, these cover the
    // year's whole team, in the order of CourseTeam::ordered().
    return m_namesByYear.value(*yearId).value(courseId);
}

// Follows the tests of canEditActivity() in the same order, so a refusal there has a notice here;
// a change to one must be made in the other. The administrator is the exception, who may edit and
// can still get a notice.
std::optional<EditRights::Strip> EditAccess::strip(
    const QString& table, const QString& courseId, bool rowLocalOnly) const
{
    using Strip = EditRights::Strip;
    if (!m_context.synchronised || rowIsLocal(courseId, rowLocalOnly)) {
        return std::nullopt;
    }
    const QSet<QString> teachers = m_teachersByCourse.value(courseId);
    const QStringList names = m_writerNamesByCourse.value(courseId);
    if (!m_context.callerKnown) {
        return Strip::readOnlyCourse(names);
    }
    if (m_context.isAdmin) {
        // An administrator is told of the override when the course has writers and they are not
        // one of them; a course with no writers has nobody to override.
        if (teachers.isEmpty()) {
            return std::nullopt;
        }
        if (!m_context.labelMe || !teachers.contains(*m_context.labelMe)) {
            return Strip::adminOverride(names);
        }
        return std::nullopt;
    }
    if (!m_context.permissionsKnown || !m_context.me) {
        return Strip::readOnlyCourse(names);
    }
    // Comes before the membership test, which an empty set would also fail, so that the notice
    // gives the more exact reason.
    if (teachers.isEmpty()) {
        return Strip::courseWithoutTeacher();
    }
    if (!teachers.contains(*m_context.me)) {
        return Strip::readOnlyCourse(names);
    }
    const auto bit = activityBit(table);
    if (!bit) {
        return Strip::readOnlyCourse(names);
    }
    if (*bit == 0 || !m_context.permissions) {
        return std::nullopt;
    }
    if ((*m_context.permissions & *bit) == 0) {
        return Strip::missingPermission(*bit);
    }
    return std::nullopt;
}
