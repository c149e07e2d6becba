/*
 * Creates, changes and deletes student records, enrolments, year outcomes and annual paths. A
 * typical method takes a ticket on the store, runs one job on the database queue, checks that the
 * store still exists and then has the students view model reload. Jobs capture copies of their
 * values, not the store, because they may outlast it. The enrolment, outcome and path methods
 * first ask whether the student may be edited. Most failures reach the caller as exceptions, but
 * path course edits end quietly, and the code and history reads fall back to an empty list.
 */
#include "services/students/StudentRecordsStore.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/students/StudentCode.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/LoadGuard.h"
#include "services/programme/ActiveOptions.h"
#include "services/students/StudentFiles.h"
#include "services/students/StudentsError.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/PortraitStore.h"

namespace {

// An invalid QVariant is bound as NULL, so a student without a group is stored with no value, not
// with an empty text.
QVariant groupValue(const std::optional<ClassGroup>& group)
{
    return group ? QVariant(group->rawValue()) : QVariant();
}

// Inserts the student row with its own class group (the record mapping leaves it out).
void insertStudent(Database& db, const Student& student)
{
    Records::insert(db, student);
    db.execute(QStringLiteral("UPDATE students SET class_group = ? WHERE id = ?"),
        { groupValue(student.classGroup), student.id });
}

// Adds a new row without looking for an existing one: createStudent calls it for a student just
// inserted, and upsertEnrollment only after finding no row for the year. The outcome starts as
// Pending.
void insertEnrollment(
    Database& db, const QString& studentId, const QString& yearId, const std::optional<ClassGroup>& group)
{
    StudentEnrollment e;
    e.id = Uuid::generate();
    e.studentId = studentId;
    e.yearId = yearId;
    e.classGroup = group;
    e.outcome = EnrollmentOutcome::Pending;
    Records::insert(db, e);
}

// The names come from the table itself, so an update names only columns that this database has.
// The portrait columns are left out so that saving a Student loaded before a portrait change does
// not put the old portrait values back.
QStringList portraitlessColumns(Database& db)
{
    QStringList columns = db.columns(QStringLiteral("students"));
    columns.removeAll(QStringLiteral("photo_path"));
    columns.removeAll(QStringLiteral("photo_hash"));
    columns.removeAll(QStringLiteral("photo_local_hash"));
    return columns;
}

// Two kinds of "nothing" must stay apart. An empty optional means the column is unknown here and
// has to be left out of the UPDATE; a null QVariant inside the optional means the column is known
// and is to be set to NULL, as for a student without a branch.
std::optional<QVariant> columnValue(const Student& s, const QString& column)
{
    // A column without an entry here is skipped by updateStudentRow without any error, so a new
    // field of Student needs its line in this table to be saved on update.
    static const QHash<QString, std::function<QVariant(const Student&)>> values {
        { QStringLiteral("id"), [](const Student& x) { return QVariant(x.id); } },
        { QStringLiteral("internal_code"), [](const Student& x) { return QVariant(x.internalCode); } },
        { QStringLiteral("last_name"), [](const Student& x) { return QVariant(x.lastName); } },
        { QStringLiteral("first_name"), [](const Student& x) { return QVariant(x.firstName); } },
        { QStringLiteral("chosen_first_name"),
            [](const Student& x) { return RecordCodec::encode(x.chosenFirstName); } },
        { QStringLiteral("email"), [](const Student& x) { return RecordCodec::encode(x.email); } },
        { QStringLiteral("phone"), [](const Student& x) { return RecordCodec::encode(x.phone); } },
        { QStringLiteral("street_address"), [](const Student& x) { return RecordCodec::encode(x.streetAddress); } },
        { QStringLiteral("zip_code"), [](const Student& x) { return RecordCodec::encode(x.zipCode); } },
        { QStringLiteral("city"), [](const Student& x) { return RecordCodec::encode(x.city); } },
        { QStringLiteral("country"), [](const Student& x) { return RecordCodec::encode(x.country); } },
        { QStringLiteral("class_group"), [](const Student& x) { return groupValue(x.classGroup); } },
        { QStringLiteral("gender"), [](const Student& x) { return RecordCodec::encode(x.gender); } },
        { QStringLiteral("pronouns"), [](const Student& x) { return RecordCodec::encode(x.pronouns); } },
        { QStringLiteral("notes"), [](const Student& x) { return RecordCodec::encode(x.notes); } },
        { QStringLiteral("created_at"), [](const Student& x) { return QVariant(x.createdAt); } },
        { QStringLiteral("is_archived"), [](const Student& x) { return QVariant(qint64(x.isArchived ? 1 : 0)); } },
        { QStringLiteral("branch"),
            [](const Student& x) { return x.branch ? QVariant(qint64(x.branch->number)) : QVariant(); } },
        { QStringLiteral("is_erasmus"), [](const Student& x) { return QVariant(qint64(x.isErasmus ? 1 : 0)); } },
    };
    const auto it = values.constFind(column);
    if (it == values.constEnd()) {
        return std::nullopt;
    }
    return (*it)(s);
}

// Every column but the portrait ones; columns this program does not know keep their value.
void updateStudentRow(Database& db, const Student& s)
{
    // Each column adds one entry to both lists, which keeps placeholders and values in step. With
    // the columns id, last_name, city and one unknown name, the statement sets "last_name" = ? and
    // "city" = ? where id = ?, with the last name, the city and the id as its three values.
    QStringList sets;
    QVariantList args;
    for (const QString& column : portraitlessColumns(db)) {
        const auto value = columnValue(s, column);
        if (column == QStringLiteral("id") || !value) {
            continue;
        }
        sets << QLatin1Char('"') + column + QStringLiteral("\" = ?");
        args << *value;
    }
    args << s.id;
    db.execute(
        QStringLiteral("UPDATE students SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?"),
        args);
    // SQLite counts a matched row as changed even when its values stay the same. Zero therefore
    // means that no student has this id, for instance after a deletion, and not that the form was
    // saved unmodified.
    if (db.changes() == 0) {
        throw DatabaseError(QStringLiteral("Étudiant introuvable."));
    }
}

} // namespace

StudentRecordsStore::StudentRecordsStore(StudentsViewModel& students, DatabaseService& database)
    : m_students(students)
    , m_database(database)
{
}

QString StudentRecordsStore::refusedText()
{
    return QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
}

QString StudentRecordsStore::archivedText()
{
    return QStringLiteral("Un étudiant archivé ne peut pas être modifié — rien n'a été enregistré.");
}

bool StudentRecordsStore::mayEdit(const QString& studentId) const
{
    return m_students.access().canEditShared(QStringLiteral("students"), studentId);
}

// The throwing form of mayEdit, for operations that show their refusal. setPathCourse and
// prefillPath call mayEdit themselves and return without an error.
void StudentRecordsStore::requireEdit(const QString& studentId) const
{
    if (!mayEdit(studentId)) {
        throw StudentsError(refusedText());
    }
}

// The store may go while one of its writes runs (at the end of a run, with its
// students store): each write's continuation checks it is still there before it
// reloads anything.
DatabaseQueue& StudentRecordsStore::queue() const
{
    return m_database.queue();
}

// --- records ---

QCoro::Task<Student> StudentRecordsStore::createStudent(StudentDraft draft)
{
    // Taken before the first suspension, while the store surely exists. After a co_await, members
    // such as m_students may be used only once this ticket confirms that the store is still there.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const Student student = draft.newStudent(Uuid::generate(), DateTexts::isoNow());
    // Read before the write starts, so the enrolment goes to the year viewed when the student was
    // created, even if the view changes meanwhile. Without a viewed year the student is stored
    // with no enrolment.
    const std::optional<QString> year = m_students.viewedYearId();
    // The student and its enrolment are one write: a failed enrolment leaves no
    // student behind whose code would block the next try.
    co_await queue().write([student, year](Database& db) {
        insertStudent(db, student);
        if (year) {
            insertEnrollment(db, student.id, *year, student.classGroup);
        }
    });
    Student result = student;
    if (!alive.ownerAlive()) {
        co_return result;
    }
    // The portrait comes after the row because it is attached to a stored student. The row is then
    // read again, since the local copy lacks what the portrait store has just written; if it is no
    // longer found, the copy is returned.
    if (!draft.selectedPhotoJpeg.isEmpty()) {
        co_await setPhoto(student.id, draft.selectedPhotoJpeg);
        const auto stored
            = co_await queue().read([id = student.id](Database& db) { return Records::find<Student>(db, id); });
        if (stored) {
            result = *stored;
        }
    }
    // The portrait steps suspend again, so the earlier check no longer proves that the store
    // exists.
    if (!alive.ownerAlive()) {
        co_return result;
    }
    co_await m_students.afterWrite(true);
    co_return result;
}

QCoro::Task<> StudentRecordsStore::updateStudent(Student student)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // For an id that is not in the table, updateStudentRow throws a DatabaseError, which leaves
    // through the task before any reload.
    co_await queue().write([student](Database& db) { updateStudentRow(db, student); });
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

QCoro::Task<> StudentRecordsStore::deleteStudent(Student student)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    co_await queue().write(
        [id = student.id](Database& db) { db.execute(QStringLiteral("DELETE FROM students WHERE id = ?"), { id }); });
    // The file goes only after the row: if the deletion throws, the student keeps its photo. This
    // call uses no member of the store, so it can come before the check on the ticket and still
    // runs when the store is gone.
    StudentFiles::removePhoto(student.photoPath);
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

// Archiving reports its failure, so that the record screen can show it.
QCoro::Task<> StudentRecordsStore::archiveStudent(Student student)
{
    // updateStudent writes every known column from this copy, not the flag alone, so any other
    // field changed in the copy passed in is stored too.
    student.isArchived = true;
    co_await updateStudent(student);
}

QCoro::Task<> StudentRecordsStore::unarchiveStudent(Student student)
{
    student.isArchived = false;
    co_await updateStudent(student);
}

QCoro::Task<QString> StudentRecordsStore::generateCode(QString lastName, QString firstName)
{
    QStringList codes;
    try {
        // The codes in use are read anew at each call. A failed read counts as no codes in use, so
        // the caller still gets a code made from the names. Nothing after the wait uses the store,
        // so no ticket is needed.
        codes = co_await queue().read([](Database& db) { return StudentCode::existingCodes(db); });
    } catch (...) {
        codes = {};
    }
    co_return InitialsIncrementStrategy().generate(lastName, firstName, codes);
}

// Portraits are written and removed through the portrait store, like the synchronised
// ones: the hash is that of the web copy, and a removal is remembered for the
// reconciliation with the server.
QCoro::Task<QString> StudentRecordsStore::setPhoto(QString studentId, QByteArray jpeg)
{
    if (!StudentFiles::isUuidText(studentId)) {
        throw StudentsError(QStringLiteral("Identifiant d'étudiant invalide."));
    }
    if (jpeg.isEmpty()) {
        throw StudentsError(QStringLiteral("La photo n'a pas pu être lue."));
    }
    // The lambda holds the database service and not the store, so the portrait store can go on
    // asking for the queue after this store has gone. It asks the service at each call instead of
    // keeping one queue.
    DatabaseService* database = &m_database;
    const QueueSource source = [database]() -> DatabaseQueue& { return database->queue(); };
    // The students are not reloaded here; createStudent does so itself once the portrait is
    // stored.
    co_return co_await PortraitStore::setBytes(
        source, QStringLiteral("students"), studentId, jpeg, QStringLiteral("jpg"));
}

QCoro::Task<> StudentRecordsStore::removePhoto(QString studentId)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    std::optional<QString> stored;
    // The path is taken from the loaded list, not from the database. A student absent from that
    // list gives no path, and the file removal below then does nothing; the portrait store is
    // still asked to remove the portrait by id.
    for (const Student& s : m_students.students()) {
        if (s.id == studentId) {
            stored = s.photoPath;
        }
    }
    // A file an older version named otherwise goes too, when it lies in the photos folder.
    StudentFiles::removePhoto(stored);
    DatabaseService* database = &m_database;
    const QueueSource source = [database]() -> DatabaseQueue& { return database->queue(); };
    co_await PortraitStore::remove(source, QStringLiteral("students"), studentId);
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.loadStudents();
}

// --- enrolments, outcomes, annual paths ---

QCoro::Task<> StudentRecordsStore::upsertEnrollment(QString studentId, QString yearId, std::optional<ClassGroup> group)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    requireEdit(studentId);
    // The lookup and the change are in one write job, so that no other queued write can add or
    // remove the enrolment between them.
    co_await queue().write([studentId, yearId, group](Database& db) {
        const auto existing = Records::fetchOne<StudentEnrollment>(db,
            QStringLiteral("SELECT * FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
            { studentId, yearId });
        if (!existing) {
            insertEnrollment(db, studentId, yearId, group);
            return;
        }
        // Starting from the stored record keeps its id, outcome and other fields; only the group
        // is replaced, and an empty group clears it.
        StudentEnrollment e = *existing;
        e.classGroup = group;
        Records::update(db, e);
    });
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

QCoro::Task<> StudentRecordsStore::setOutcome(EnrollmentOutcome outcome,
    QStringList studentIds,
    std::optional<QString> comment,
    bool preserveDecidedAt,
    std::optional<QString> yearId)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const auto year = m_students.yearOr(yearId);
    // Without a year or without students there is nothing to decide, and the call ends with no
    // write, no reload and no error. It also keeps the IN list below from being empty.
    if (!year || studentIds.isEmpty()) {
        co_return;
    }
    // The rights are checked for the whole list before anything is written, so a single refusal
    // stops the batch.
    for (const QString& id : std::as_const(studentIds)) {
        requireEdit(id);
    }
    // Going back to Pending clears the decision date, and any other outcome sets it to now. With
    // preserveDecidedAt the column is left out of the statement, so the stored date stays in both
    // cases.
    const QVariant decidedAt = outcome == EnrollmentOutcome::Pending ? QVariant() : QVariant(DateTexts::isoNow());
    QStringList sets { QStringLiteral("outcome = ?") };
    QVariantList args { enumText(outcome) };
    if (!preserveDecidedAt) {
        sets << QStringLiteral("outcome_decided_at = ?");
        args << decidedAt;
    }
    // The comment has three cases: none given leaves the stored one, an empty text clears it to
    // NULL, and any other text replaces it.
    if (comment) {
        sets << QStringLiteral("outcome_comment = ?");
        args << (comment->isEmpty() ? QVariant() : QVariant(*comment));
    }
    // The values must follow the order of the placeholders: the SET values, then the year, then
    // the ids. With a date, a comment and two students that makes 3 + 1 + 2 = 6 values for "SET
    // outcome = ?, outcome_decided_at = ?, outcome_comment = ? WHERE year_id = ? AND student_id IN
    // (?, ?)".
    args << *year;
    QStringList marks;
    for (const QString& id : studentIds) {
        marks << QStringLiteral("?");
        args << id;
    }
    const QString in = QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    const QString sql = QStringLiteral("UPDATE student_enrollments SET ") + sets.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE year_id = ? AND student_id") + in;
    co_await queue().write([sql, args, in, studentIds](Database& db) {
        // An archived student is read-only, its decisions too: read in the write, as stored.
        const QVariantList ids(studentIds.cbegin(), studentIds.cend());
        // This query reuses the IN text but takes the ids alone, as it has no other placeholder.
        // One archived student refuses the whole batch, and the throw comes before the UPDATE, so
        // no outcome changes.
        if (db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM students WHERE is_archived = 1 AND id") + in, ids)
                .toLongLong()
            > 0) {
            throw StudentsError(archivedText());
        }
        // A student with no enrolment in that year matches no row and is passed over without an
        // error.
        db.execute(sql, args);
    });
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.loadStudents();
}

// Activating and deactivating report their failures: the record and the path editor
// show them, and the path editor stays open.
QCoro::Task<std::optional<ClassGroup>> StudentRecordsStore::activatePAE(QString studentId, QString yearId)
{
    // Turns on the annual path for one enrolment and reduces its class group to the study level
    // alone. The former group is returned so that the caller can hand it to deactivatePAE later;
    // once reduced, the row no longer holds it.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    requireEdit(studentId);
    const std::optional<ClassGroup> former = co_await queue().write([studentId, yearId](Database& db) {
        const auto row = db.fetchOne(
            QStringLiteral("SELECT class_group FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
            { studentId, yearId });
        std::optional<ClassGroup> before;
        if (!row) {
            // No enrolment that year (a round may just have removed it): nothing to
            // change, and the reload shows the enrolments as they are.
            return before;
        }
        QVariant group;
        // An absent group stays absent. A text that ClassGroup cannot parse is written back as it
        // was, and the caller then gets no former group.
        if (row->value(QStringLiteral("class_group")).isValid()) {
            const QString text = row->value(QStringLiteral("class_group")).toString();
            before = ClassGroup::parse(text);
            group = before ? StudyLevels::rawText(before->level()) : text;
        }
        db.execute(
            QStringLiteral(
                "UPDATE student_enrollments SET has_pae = 1, class_group = ? WHERE student_id = ? AND year_id = ?"),
            { group, studentId, yearId });
        return before;
    });
    if (alive.ownerAlive()) {
        co_await m_students.afterWrite(true);
    }
    // Returned even when the store has gone, because the write is done and this value is the
    // caller's only copy of the former group.
    co_return former;
}

QCoro::Task<> StudentRecordsStore::deactivatePAE(
    QString studentId, QString yearId, std::optional<ClassGroup> restoredGroup)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    requireEdit(studentId);
    // The courses, the flag and the group change in one job. The path's courses are deleted, so
    // activating the path again starts from an empty one. Without a restored group, the enrolment
    // keeps the group that activatePAE left.
    co_await queue().write([studentId, yearId, restoredGroup](Database& db) {
        db.execute(QStringLiteral("DELETE FROM student_path_courses WHERE student_id = ? AND year_id = ?"),
            { studentId, yearId });
        db.execute(QStringLiteral("UPDATE student_enrollments SET has_pae = 0 WHERE student_id = ? AND year_id = ?"),
            { studentId, yearId });
        if (restoredGroup) {
            db.execute(
                QStringLiteral("UPDATE student_enrollments SET class_group = ? WHERE student_id = ? AND year_id = ?"),
                { restoredGroup->rawValue(), studentId, yearId });
        }
    });
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

QCoro::Task<> StudentRecordsStore::setPathCourse(QString courseId, bool included, QString studentId, QString yearId)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    if (!mayEdit(studentId)) {
        co_return;
    }
    try {
        co_await queue().write([courseId, included, studentId, yearId](Database& db) {
            if (included) {
                // The row id is new at each call, so OR IGNORE can skip a course already on the
                // path only through a unique constraint on the other columns.
                db.execute(
                    QStringLiteral("INSERT OR IGNORE INTO student_path_courses (id, student_id, year_id, course_id) "
                                   "VALUES (?, ?, ?, ?)"),
                    { Uuid::generate(), studentId, yearId, courseId });
            } else {
                db.execute(
                    QStringLiteral(
                        "DELETE FROM student_path_courses WHERE student_id = ? AND year_id = ? AND course_id = ?"),
                    { studentId, yearId, courseId });
            }
        });
    } catch (...) {
        // A failed write ends the task without an error and without a reload, so the caller cannot
        // tell it from a success by the task alone.
        co_return;
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

// Adds to the path the courses of one level that fit the active options. It only adds: courses
// already on the path stay, including those of other levels or options.
QCoro::Task<> StudentRecordsStore::prefillPath(StudyLevel level, QString studentId, QString yearId)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    if (!mayEdit(studentId)) {
        co_return;
    }
    // Copied before the write so that the job works on a fixed filter and does not reach into the
    // view model.
    const OptionFilter filter = m_students.optionFilter();
    try {
        co_await queue().write([level, studentId, yearId, filter](Database& db) {
            const QList<Row> courses = db.fetchAll(
                QStringLiteral("SELECT c.id AS id, tu.branch AS unit_branch FROM courses c "
                               "JOIN teaching_units tu ON tu.id = c.teaching_unit_id WHERE tu.study_level = ?"),
                { StudyLevels::rawText(level) });
            QStringList ids;
            for (const Row& r : courses) {
                ids << r.value(QStringLiteral("id")).toString();
            }
            // The branches that courses carry themselves, by course id. A course without any has
            // no entry, and that absence is what sends the test below to its teaching unit.
            QHash<QString, QSet<int>> options;
            if (!ids.isEmpty()) {
                QStringList marks;
                QVariantList args;
                for (const QString& id : ids) {
                    marks << QStringLiteral("?");
                    args << id;
                }
                for (const Row& r : db.fetchAll(QStringLiteral("SELECT course_id, branch_id FROM course_branches WHERE "
                                                               "course_id IN (")
                             + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                         args)) {
                    options[r.value(QStringLiteral("course_id")).toString()].insert(
                        r.value(QStringLiteral("branch_id")).toInt());
                }
            }
            for (const Row& r : courses) {
                const QString id = r.value(QStringLiteral("id")).toString();
                // With no active option every course fits. Otherwise a course's own branches
                // decide, and its unit's branch counts only when it has none. With a filter that
                // shows 2 but not 5, a course with branches 2 and 5 fits, and one with 5 alone
                // does not, even if its unit has branch 2. A course without branches fits when its
                // unit has branch 2 or no branch.
                bool fits = filter.active().isEmpty();
                if (!fits) {
                    if (options.contains(id)) {
                        for (int number : options.value(id)) {
                            fits = fits || filter.shows(number);
                        }
                    } else {
                        const QVariant unit = r.value(QStringLiteral("unit_branch"));
                        fits = !unit.isValid() || filter.shows(unit.toInt());
                    }
                }
                if (fits) {
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO student_path_courses (id, student_id, year_id, "
                                              "course_id) VALUES (?, ?, ?, ?)"),
                        { Uuid::generate(), studentId, yearId, id });
                }
            }
        });
    } catch (...) {
        co_return;
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_students.afterWrite(true);
}

QCoro::Task<QList<EnrollmentHistoryItem>> StudentRecordsStore::enrollmentHistory(QString studentId)
{
    QList<EnrollmentHistoryItem> items;
    try {
        items = co_await queue().read([studentId](Database& db) {
            QList<EnrollmentHistoryItem> out;
            // The inner join leaves out enrolments whose year has no row in academic_years. The
            // order is that of the label's text, not of a date.
            for (const Row& r : db.fetchAll(QStringLiteral("SELECT e.year_id, y.label, e.class_group, y.is_active "
                                                           "FROM student_enrollments e JOIN academic_years y ON y.id = "
                                                           "e.year_id WHERE e.student_id = ? ORDER BY y.label"),
                     { studentId })) {
                EnrollmentHistoryItem item;
                item.yearId = r.value(QStringLiteral("year_id")).toString();
                item.yearLabel = r.value(QStringLiteral("label")).toString();
                const QVariant group = r.value(QStringLiteral("class_group"));
                if (group.isValid()) {
                    // A group text that does not parse leaves the item without a group, but the
                    // year still appears in the history.
                    item.classGroup = ClassGroup::parse(group.toString());
                }
                item.isActive = r.value(QStringLiteral("is_active")).toLongLong() == 1;
                out.append(item);
            }
            return out;
        });
    } catch (...) {
        // A failed read gives an empty history, which the caller sees just like that of a student
        // who was never enrolled.
        items = {};
    }
    co_return items;
}
