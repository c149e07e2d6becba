/*
 * Loads teaching units, teachers, courses and students into the database in one write, from CSV
 * bytes or from a ready payload, and applies the preferences a payload may carry. Both entry
 * points check the lock, copy the known options and the time, then hand a closure to the database
 * queue. Both paths meet in importPart, which skips what already exists and counts the outcome in
 * an ImportResult. One ImportWork carries codes and ids across the parts of a run. An exception
 * inside the write replaces the whole result with a failure, and the notification is posted either
 * way.
 */
#include "services/transfer/ImportService.h"

#include <atomic>
#include <limits>
#include <memory>

#include <QBuffer>
#include <QHash>

#include "db/Database.h"
#include "db/DatabaseErrorText.h"
#include "db/DatabaseQueue.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "models/transfer/ImportCsv.h"
#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/LongWrites.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

namespace {

// Separator_Space takes in the no-break spaces that spreadsheets and French text often hold. Line
// breaks are control characters and don't count as blank here.
bool importIsBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Moves both ends inwards and copies once. For a tab, a space, "Ana" and a space, start stops at 2
// and end at 5, so mid(2, 3) gives "Ana". In a text of blanks alone start reaches end, the second
// loop doesn't run and the result is empty.
QString importTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && importIsBlank(text.at(start))) {
        ++start;
    }
    while (end > start && importIsBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

// A class group written exactly as a level code, optionally followed by one letter A to H.
bool importWellFormedGroup(const QString& text)
{
    // Parsing alone isn't enough: a text may parse into a group that isn't well formed, and that
    // one is refused too.
    const std::optional<ClassGroup> group = ClassGroup::parse(text);
    return group && group->isWellFormed();
}

// An absent value becomes an invalid QVariant, the form in which this code hands NULL to a
// nullable column.
QVariant importText(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant importNumber(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// An option key of the preferences: a decimal number above 0 that an int holds.
std::optional<int> importOptionKey(const QString& key)
{
    const std::optional<qint64> number = ImportCsv::integer(key);
    // The range is tested on the 64-bit value, before the cast: 2147483647 passes, while
    // 2147483648 and 0 give none.
    if (!number || *number <= 0 || *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(*number);
}

} // namespace

// What one import knows of the database, kept up to date as it inserts.
class ImportWork
{
public:
    // Reads the existing codes, years and teachers once, so that most duplicate checks need no
    // query per row. Students are the exception and are looked up one at a time.
    explicit ImportWork(Database& db)
        : m_db(db)
    {
        unitCodes = db.fetchStringSet(QStringLiteral("SELECT code FROM teaching_units"));
        courseCodes = db.fetchStringSet(QStringLiteral("SELECT code FROM courses"));
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, label FROM academic_years"))) {
            // Labels are stored in canonical form, and importPart puts a student's year through
            // the same function before looking it up. Changing one side alone would break the
            // match.
            yearIds.insert(AcademicYear::canonicalLabel(row.value(QStringLiteral("label")).toString()),
                row.value(QStringLiteral("id")).toString());
        }
        // Teachers without an email are left out, as email is the key by which an imported teacher
        // is recognised.
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, email FROM teachers WHERE email IS NOT NULL"))) {
            teacherIds.insert(
                row.value(QStringLiteral("email")).toString(), row.value(QStringLiteral("id")).toString());
        }
    }

    // The student holding an internal code, asked of the database at each row
    // (the code is unique and indexed) so that a file of a million students
    // does not keep a million codes in memory.
    std::optional<QString> studentId(const QString& internalCode)
    {
        // The query runs on the connection that does the inserts, so it also finds a student added
        // earlier in the same import.
        const QVariant id
            = m_db.fetchValue(QStringLiteral("SELECT id FROM students WHERE internal_code = ?"), { internalCode });
        if (id.isNull()) {
            return std::nullopt;
        }
        return id.toString();
    }

    bool isEnrolled(const QString& studentId, const QString& yearId)
    {
        // The constant 1 comes back when a row matches, so a null value means there is no
        // enrolment for that year.
        return !m_db.fetchValue(
                        QStringLiteral("SELECT 1 FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
                        { studentId, yearId })
                    .isNull();
    }

    // Codes already taken, whether found in the database or inserted since. importPart must add
    // each code it inserts, or a repeat later in the file would be inserted again.
    QSet<QString> unitCodes;
    QSet<QString> courseCodes;
    QHash<QString, QString> yearIds;
    // Ids by email. It serves both to skip known teachers and to turn the emails listed in a
    // course into ids.
    QHash<QString, QString> teacherIds;
    // Ids of the units inserted by this import alone. Those that were there before are known only
    // by code in unitCodes, and their id is queried when a course needs it.
    QHash<QString, QString> createdUnits;

private:
    // Borrowed from the running write, so this object must not outlive it.
    Database& m_db;
};

namespace {

// Adds a pending enrolment without looking for an existing one. The caller must know there is
// none: importPart calls it for a student just inserted, or after isEnrolled has said no.
void importEnrol(Database& db, const QString& studentId, const QString& yearId, const QString& group)
{
    db.execute(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, "
                              "outcome_decided_at, outcome_comment, has_pae) VALUES (?, ?, ?, ?, 'pending', NULL, "
                              "NULL, 0)"),
        { Uuid::generate(), studentId, yearId, group });
}

} // namespace

ImportService::ImportService(Collaborators collaborators)
    : m_c(std::move(collaborators))
{
    // Falls back to the shared catalogue so that the other methods can dereference the pointer
    // untested. The other collaborators get no default and must be set by the creator.
    if (!m_c.catalog) {
        m_c.catalog = &BranchCatalog::current();
    }
}

bool ImportService::isLocked() const
{
    return m_c.access->locksAnything();
}

QString ImportService::refusal()
{
    return QStringLiteral("Import réservé à l'administration");
}

// The viewed year wins over the active one. It decides where imported group counts go; students
// and courses use the active year that the write reads from the database itself.
std::optional<QString> ImportService::yearOnScreen() const
{
    if (const auto& viewed = m_c.years->viewingYearId()) {
        return viewed;
    }
    if (const auto& active = m_c.years->activeYear()) {
        return active->id;
    }
    return std::nullopt;
}

QList<int> ImportService::optionNumbers() const
{
    QList<int> out;
    for (const BranchInfo& info : m_c.catalog->sorted()) {
        out.append(info.number);
    }
    return out;
}

QSet<qint64> ImportService::knownOptions() const
{
    // Held as 64-bit numbers, like those of the payload, so an oversized number is compared whole
    // instead of being narrowed first. The set is a copy the write can keep without going back to
    // the catalogue.
    QSet<qint64> known;
    for (int number : optionNumbers()) {
        known.insert(number);
    }
    return known;
}

bool ImportService::isKnownOption(qint64 number) const
{
    return optionNumbers().contains(number);
}

namespace {

// The active year's id; none (and the line that says so in `result`) without one.
std::optional<QString> importActiveYear(Database& db, ImportResult& result)
{
    // Asked inside the write, so the year used is the one active when the rows go in.
    const QVariant active = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1 LIMIT 1"));
    if (active.isNull()) {
        result.errors.append(QStringLiteral("Aucune année académique active trouvée. Impossible d'importer."));
        return std::nullopt;
    }
    return active.toString();
}

} // namespace

ImportResult ImportService::runImport(Database& db,
    const ImportPayload& payload,
    const std::optional<QString>& teamYearId,
    const QSet<qint64>& knownOptions,
    const QString& now)
{
    ImportResult result;
    const std::optional<QString> active = importActiveYear(db, result);
    // Without an active year nothing is written: the result carries the error line and zero
    // counts.
    if (!active) {
        return result;
    }
    // Built after the year check, as it reads several tables that would be of no use without a
    // year.
    ImportWork work(db);
    importPart(db, work, *active, payload, teamYearId, knownOptions, now, result);
    return result;
}

ImportResult ImportService::runCsvImport(Database& db,
    QIODevice& file,
    const std::optional<QString>& teamYearId,
    const QSet<qint64>& knownOptions,
    const QString& now,
    const RowsWritten& progress)
{
    ImportResult result;
    const std::optional<QString> active = importActiveYear(db, result);
    if (!active) {
        return result;
    }
    // One instance for all parts: a course in a later part can then find a unit or a teacher
    // inserted by an earlier one, and a repeated code is seen across parts.
    ImportWork work(db);
    ImportCsv::Reader reader(file);
    // A few thousand rows at a time: the file is never held whole as records.
    constexpr qsizetype partRows = 2000;
    QStringList refused;
    qint64 handled = 0;
    bool more = true;
    while (more) {
        ImportCsv::Reading part;
        qsizetype rows = 0;
        // The size is tested first, so a full part leaves `more` true and the outer loop goes
        // round again. With 4500 rows the parts hold 2000, 2000 and 500; with exactly 4000, a
        // third, empty part ends the loop.
        while (rows < partRows && (more = reader.next(part))) {
            ++rows;
        }
        importPart(db, work, *active, part.payload, teamYearId, knownOptions, now, result);
        refused += part.refusedLines;
        // A running total of the records read so far, skipped ones included. Refused lines are not
        // in it.
        handled += part.payload.teachingUnits.size() + part.payload.teachers.size() + part.payload.courses.size()
            + part.payload.students.size();
        // Called after each part, the last one included. The callback may throw, which leaves this
        // function and undoes the write, so a stop is noticed at part boundaries.
        if (progress) {
            progress(handled);
        }
    }
    // The rows refused for what they hold were not imported: the result says so first.
    for (qsizetype i = 0; i < refused.size(); ++i) {
        // Inserting at i, not at 0, keeps the refused lines in file order ahead of the errors
        // already gathered.
        result.errors.insert(i, QStringLiteral("Ligne refusée : ") + refused.at(i));
    }
    return result;
}

// The order of the four loops matters: units and teachers come before courses, which refer to both
// by code and email. Bad references become error lines and the row still goes in, while a database
// error is left to propagate and ends the import.
void ImportService::importPart(Database& db,
    ImportWork& work,
    const QString& activeYearId,
    const ImportPayload& payload,
    const std::optional<QString>& teamYearId,
    const QSet<qint64>& knownOptions,
    const QString& now,
    ImportResult& result)
{
    // Turns an option number into a column value and counts the unknown ones. No number gives NULL
    // uncounted, and an unknown one gives NULL and adds 1. A known number that isn't above 0 gives
    // NULL without being counted.
    const auto option = [&](const std::optional<qint64>& number) -> QVariant {
        if (!number) {
            return {};
        }
        const bool known = knownOptions.contains(*number);
        if (!known) {
            ++result.unknownOptions;
        }
        return known && *number > 0 ? QVariant(*number) : QVariant();
    };

    for (const ImportTeachingUnit& unit : payload.teachingUnits) {
        // Tested before option() is called, so a skipped unit adds nothing to the unknown options.
        if (work.unitCodes.contains(unit.code)) {
            ++result.teachingUnitsSkipped;
            continue;
        }
        const QVariant branch = option(unit.branch);
        const QString id = Uuid::generate();
        // The level must survive the trip through StudyLevels unchanged: a text that is understood
        // but would be written back differently is stored as NULL, which keeps the column to one
        // spelling per level.
        const bool level = unit.studyLevel && StudyLevels::fromRaw(*unit.studyLevel)
            && StudyLevels::rawText(*StudyLevels::fromRaw(*unit.studyLevel)) == *unit.studyLevel;
        db.execute(QStringLiteral("INSERT INTO teaching_units (id, year_id, code, name, study_level, is_archived, "
                                  "branch) VALUES (?, NULL, ?, ?, ?, 0, ?)"),
            { id, unit.code, unit.name, level ? QVariant(*unit.studyLevel) : QVariant(), branch });
        // Both are updated at once: the id lets later courses link to this unit without a query,
        // and the code makes a second row with it count as skipped.
        work.createdUnits.insert(unit.code, id);
        work.unitCodes.insert(unit.code);
        ++result.teachingUnitsCreated;
    }

    for (const ImportTeacher& teacher : payload.teachers) {
        // Only a non-empty email can identify a teacher. Without one there is nothing to compare,
        // so the row is inserted each time.
        const bool hasEmail = teacher.email && !teacher.email->isEmpty();
        if (hasEmail && work.teacherIds.contains(*teacher.email)) {
            ++result.teachersSkipped;
            continue;
        }
        const QString id = Uuid::generate();
        db.execute(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, email, photo, photo_hash, "
                                  "photo_local_hash, inactive_since) VALUES (?, ?, ?, ?, NULL, NULL, NULL, NULL)"),
            { id, teacher.firstName, teacher.lastName, importText(teacher.email) });
        if (hasEmail) {
            // Makes the new teacher available to the courses below and to later parts.
            work.teacherIds.insert(*teacher.email, id);
        }
        ++result.teachersCreated;
    }

    static const QStringList courseTypes
        = { QStringLiteral("atelier"), QStringLiteral("technique"), QStringLiteral("theorique") };
    for (const ImportCourse& course : payload.courses) {
        if (work.courseCodes.contains(course.code)) {
            ++result.coursesSkipped;
            continue;
        }
        // Stays null when the course names no unit, which is no error. A code that can't be found
        // also leaves it null, but adds a line; the course is created in both cases.
        QVariant unitId;
        if (course.teachingUnitCode && !course.teachingUnitCode->isEmpty()) {
            const QString& code = *course.teachingUnitCode;
            // Units of this import are looked up first and cost no query; the database is asked
            // only for those that existed before.
            if (const auto created = work.createdUnits.constFind(code); created != work.createdUnits.constEnd()) {
                unitId = created.value();
            } else {
                unitId
                    = db.fetchValue(QStringLiteral("SELECT id FROM teaching_units WHERE code = ? LIMIT 1"), { code });
            }
            if (unitId.isNull()) {
                result.errors.append(QStringLiteral("Cours ") + course.code + QStringLiteral(" : UE « ") + code
                    + QStringLiteral(" » introuvable."));
            }
        }
        const QString id = Uuid::generate();
        // A type outside the three known ones is stored as "theorique" without an error line.
        db.execute(QStringLiteral("INSERT INTO courses (id, created_in_year_id, period_id, name, code, color, "
                                  "description, type, ects, teaching_unit_id, total_hours, language, prerequisites, "
                                  "sheet_url, room_id) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"),
            { id,
                activeYearId,
                course.name,
                course.code,
                course.color,
                importText(course.description),
                courseTypes.contains(course.type) ? course.type : QStringLiteral("theorique"),
                importNumber(course.ects),
                unitId,
                importNumber(course.totalHours),
                importText(course.language),
                importText(course.prerequisites),
                importText(course.sheetUrl) });
        work.courseCodes.insert(course.code);
        // An option or a teacher named twice in one course is written once.
        QSet<qint64> branches;
        for (const ImportCourseBranch& branch : course.branches) {
            // Checked before the duplicate test, so an unknown option counts at each mention. With
            // only 3 known, the list 3, 3, 99 writes one row and adds 1 to unknownOptions.
            if (!knownOptions.contains(branch.branchId)) {
                ++result.unknownOptions;
                continue;
            }
            if (branches.contains(branch.branchId)) {
                continue;
            }
            branches.insert(branch.branchId);
            db.execute(
                QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, ?)"),
                { id, branch.branchId, branch.branchCode });
        }
        // Holds teacher ids, not the emails as written, so two entries that differ only by blanks
        // around them still give one row.
        QSet<QString> team;
        for (const QString& entry : course.teachers) {
            const QString email = importTrimmed(entry);
            if (email.isEmpty()) {
                continue;
            }
            const auto teacher = work.teacherIds.constFind(email);
            if (teacher == work.teacherIds.constEnd()) {
                // The three cases are tried in this order: an unknown teacher is reported as such
                // even when no year is shown, and a teacher already in the team is passed over
                // silently.
                result.errors.append(QStringLiteral("Cours ") + course.code + QStringLiteral(" : enseignant « ") + email
                    + QStringLiteral(" » introuvable."));
            } else if (!teamYearId) {
                result.errors.append(QStringLiteral("Cours ") + course.code + QStringLiteral(" : enseignant « ") + email
                    + QStringLiteral(" » non assigné (aucune année affichée)."));
            } else if (!team.contains(teacher.value())) {
                team.insert(teacher.value());
                db.execute(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, "
                                          "start_date, end_date) VALUES (?, ?, ?, 'titulaire', NULL, NULL)"),
                    { id, teacher.value(), *teamYearId });
            }
        }
        ++result.coursesCreated;
    }

    static const QStringList genders = { QStringLiteral("male"),
        QStringLiteral("female"),
        QStringLiteral("non_binary"),
        QStringLiteral("other"),
        QStringLiteral("prefer_not_to_say") };
    for (const ImportStudent& student : payload.students) {
        // The active year is the default, and stays in use when the student's own label matches no
        // known year.
        QString yearId = activeYearId;
        if (student.academicYear) {
            if (const auto named = work.yearIds.constFind(AcademicYear::canonicalLabel(*student.academicYear));
                named != work.yearIds.constEnd()) {
                yearId = named.value();
            }
        }
        const bool group = student.classGroup && importWellFormedGroup(*student.classGroup);
        // A student who already exists is never updated; at most an enrolment is added. That needs
        // a valid group and no enrolment yet for the year, and it counts as created. Otherwise the
        // row counts as skipped.
        if (const std::optional<QString> known = work.studentId(student.internalCode)) {
            if (!group || work.isEnrolled(*known, yearId)) {
                ++result.studentsSkipped;
                continue;
            }
            importEnrol(db, *known, yearId, *student.classGroup);
            ++result.studentsCreated;
            continue;
        }
        const QVariant branch = option(student.branch);
        // A chosen name made of blanks alone trims to nothing and is stored as NULL, as if it had
        // not been given.
        const QString chosen = student.chosenFirstName ? importTrimmed(*student.chosenFirstName) : QString();
        const QString id = Uuid::generate();
        // class_group is left NULL on the student: the group is recorded on the enrolment of a
        // given year.
        db.execute(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, chosen_first_name, "
                                  "email, phone, street_address, zip_code, city, country, class_group, gender, "
                                  "pronouns, photo_path, photo_hash, photo_local_hash, notes, created_at, is_archived, "
                                  "branch, is_erasmus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, NULL, NULL, "
                                  "NULL, NULL, ?, ?, 0, ?, 0)"),
            { id,
                student.internalCode,
                student.lastName,
                student.firstName,
                chosen.isEmpty() ? QVariant() : QVariant(chosen),
                importText(student.email),
                importText(student.phone),
                importText(student.streetAddress),
                importText(student.zipCode),
                importText(student.city),
                importText(student.country),
                student.gender && genders.contains(*student.gender) ? QVariant(*student.gender) : QVariant(),
                importText(student.notes),
                now,
                branch });
        // Without a valid group the student is created but not enrolled.
        if (group) {
            importEnrol(db, id, yearId, *student.classGroup);
        }
        ++result.studentsCreated;
    }
}

// Starts from an empty result, so the counts reached before the exception are dropped along with
// the rows they described. The sentence goes both in `failure` and in the error lines.
ImportResult ImportService::undone(const std::exception& error)
{
    ImportResult result;
    // French alone: a failure of SQLite's own gives its sentence, not SQLite's text.
    result.failure = DatabaseErrorText::sentenceOfWrite(error);
    result.errors.append(QStringLiteral("Erreur inattendue : ") + *result.failure);
    return result;
}

QCoro::Task<ImportResult> ImportService::execute(
    CsvImportFile file, std::optional<QString> teamYearId, RowsWritten progress)
{
    ImportResult result;
    // Checked before anything is read or written. A refused import returns its one line and posts
    // no notification.
    if (isLocked()) {
        result.errors.append(refusal());
        co_return result;
    }
    // Taken here and captured by value, so the closure run by the queue needs neither the
    // catalogue nor this service.
    const QSet<qint64> known = knownOptions();
    const QString now = DateTexts::isoNow();
    // The end of the run waits for the import, saying so, and may stop it: the write then
    // rolls back at the end of the part under way. A run killed meanwhile loses it whole,
    // which the next start says.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    // Created before the write is awaited and kept until the coroutine ends, so it covers the
    // whole import. The callback and the progress wrapper share the flag through a shared_ptr, so
    // neither depends on the other's lifetime.
    const LongWrites::Hold running(
        LongWrites::shared(),
        [stopped]() { *stopped = true; },
        QStringLiteral("Quillbrook a été fermé pendant un import : rien de cet import n'a été enregistré."));
    // The caller's callback is moved into the wrapper before the wrapper takes its place, so
    // `told` is the original and not the wrapper itself.
    progress = [stopped, told = std::move(progress)](qint64 rows) {
        // The stop is tested before the caller is told. Throwing is what makes the queue undo the
        // write: a plain return would let the import go on.
        if (*stopped) {
            throw AppError(QStringLiteral("L'import a été arrêté : rien n'en a été enregistré."));
        }
        if (told) {
            told(rows);
        }
    };
    try {
        result = co_await m_c.queue().write([bytes = file.bytes, teamYearId, known, now, progress](Database& db) {
            // The closure isn't mutable, so its captured bytes are const, while QBuffer needs a
            // pointer to an array it could modify.
            QByteArray read = bytes; // shares the bytes, which reading leaves as they are
            QBuffer buffer(&read);
            buffer.open(QIODevice::ReadOnly);
            return runCsvImport(db, buffer, teamYearId, known, now, progress);
        });
    } catch (const std::exception& error) {
        result = undone(error);
    }
    // Reached after a success and after a failure alike, so listeners can't take it as proof that
    // rows were written.
    m_c.notifications->post("quillbrookImportCompleted");
    co_return result;
}

// The payload is already in memory and goes through in one part, with no progress and no stop. It
// is copied into the closure because its preferences are still needed after the write.
QCoro::Task<ImportResult> ImportService::execute(ImportPayload payload, std::optional<QString> teamYearId)
{
    ImportResult result;
    if (isLocked()) {
        result.errors.append(refusal());
        co_return result;
    }
    const QSet<qint64> known = knownOptions();
    const QString now = DateTexts::isoNow();
    try {
        result = co_await m_c.queue().write(
            [payload, teamYearId, known, now](Database& db) { return runImport(db, payload, teamYearId, known, now); });
    } catch (const std::exception& error) {
        result = undone(error);
    }
    if (payload.preferences) {
        // Runs outside the write above, as settings and group counts have their own storage calls.
        // What couldn't be applied comes back as lines, and preferencesApplied is set even when
        // there are some.
        result.errors.append(co_await applyPreferences(*payload.preferences));
        result.preferencesApplied = true;
    }
    m_c.notifications->post("quillbrookImportCompleted");
    co_return result;
}

// Takes its argument by value: the coroutine suspends at each count it stores and must own what it
// reads afterwards.
QCoro::Task<QStringList> ImportService::applyPreferences(ImportPreferences preferences)
{
    QStringList lines;
    Settings& settings = *m_c.settings;
    if (preferences.activeBranches) {
        // Goes through the catalogue, not the imported list, so options that aren't listed are
        // switched off. With options 1, 2 and 3 and an imported list of 2 alone, 2 becomes true,
        // and 1 and 3 false.
        for (int number : optionNumbers()) {
            settings.setBool(ActiveOptions::activeKey(number), preferences.activeBranches->contains(number));
        }
    }
    const bool carriesCounts = preferences.levelGroups || preferences.bac1Split;
    bool countsAllowed = true;
    // The refusal concerns the group counts alone; colours and the startup view are still applied
    // below.
    if (carriesCounts && !m_c.access->canEditShared(QStringLiteral("year_level_groups"))) {
        lines.append(QStringLiteral("Groupes par niveau non importés : réservés à l'administrateur."));
        countsAllowed = false;
    }
    const std::optional<QString> yearId = yearOnScreen();
    // Counts belong to a year, so they are handled only when one is viewed or active.
    if (carriesCounts && countsAllowed && yearId) {
        struct Write
        {
            int option;
            StudyLevel level;
            qint64 count;
        };
        // Both shapes of the preferences are brought to this one list, so the range check and the
        // error handling exist once.
        QList<Write> writes;
        // When both shapes are present, levelGroups is used and bac1Split ignored. The else branch
        // can dereference bac1Split because carriesCounts guarantees at least one of them.
        if (preferences.levelGroups) {
            for (auto it = preferences.levelGroups->cbegin(); it != preferences.levelGroups->cend(); ++it) {
                const std::optional<int> number = importOptionKey(it.key());
                if (!number) {
                    continue;
                }
                for (auto level = it->cbegin(); level != it->cend(); ++level) {
                    const std::optional<StudyLevel> parsed = StudyLevels::fromRaw(level.key());
                    // Same test as for a unit's level: a key that isn't the exact raw text is
                    // passed over.
                    if (parsed && StudyLevels::rawText(*parsed) == level.key()) {
                        writes.append({ *number, *parsed, level.value() });
                    }
                }
            }
        } else {
            for (auto it = preferences.bac1Split->cbegin(); it != preferences.bac1Split->cend(); ++it) {
                if (const std::optional<int> number = importOptionKey(it.key())) {
                    // A split first year means two groups, an unsplit one means one.
                    writes.append({ *number, StudyLevel::Bac1, it.value() ? 2 : 1 });
                }
            }
        }
        for (const Write& write : writes) {
            // A count no int holds is as far out of range as 0.
            const int count = write.count < 0 || write.count > 1000 ? 0 : int(write.count);
            QString failure;
            // Each count has its own try, so one that is refused adds a line and the following
            // ones are still attempted.
            try {
                co_await m_c.years->setGroupCount(count, *yearId, write.option, write.level);
            } catch (const std::exception& error) {
                failure = AppError::messageOf(error);
            }
            if (!failure.isEmpty()) {
                lines.append(QStringLiteral("Groupes de BAC ") + QString::number(StudyLevels::digit(write.level))
                    + QStringLiteral(" (") + m_c.catalog->info(write.option).label
                    + QStringLiteral(") non enregistrés : ") + failure);
            }
        }
    }
    if (preferences.colors) {
        for (auto it = preferences.colors->cbegin(); it != preferences.colors->cend(); ++it) {
            // The group is part of the settings key, so a key that isn't a well-formed group is
            // dropped and leaves no stray setting behind.
            if (importWellFormedGroup(it.key())) {
                settings.setString(ImportService::colourKeyPrefix() + it.key(), it.value());
            }
        }
    }
    if (preferences.startupView) {
        settings.setString(ImportService::startupViewKey(), *preferences.startupView);
    }
    co_return lines;
}
