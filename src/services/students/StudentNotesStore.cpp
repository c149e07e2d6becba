/*
 * Reads and writes student notes and documents through the database queue, and publishes the notes
 * with their authors' names to the screens by signals. A note change goes through a write job and
 * then loadNotes, which replaces the whole list instead of patching it. Documents are not kept
 * here: their rows are returned to the caller, and their files lie in the student's folder under
 * names that StudentFiles checks. The current teacher is asked for again at each load, each new
 * note and each author check.
 */
#include "services/students/StudentNotesStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/LenientFetch.h"
#include "db/Record.h"
#include "models/students/Student.h"
#include "models/teachers/Teacher.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/students/StudentFiles.h"
#include "services/students/StudentsError.h"

namespace {

// Both results of one read job, so that loadNotes hands over the notes and the teachers together
// after a single wait.
struct NotesRead
{
    QList<StudentNote> notes;
    QList<Teacher> teachers;
};

// The rows of a student's record that do not decode are left out of its lists.
void warnLeftOut(const QStringList& reasons)
{
    for (const QString& reason : reasons) {
        qWarning() << "student record: row left out:" << reason;
    }
}

} // namespace

StudentNotesStore::StudentNotesStore(DatabaseService& database,
    Settings& settings,
    std::function<std::optional<QString>()> currentTeacherId,
    QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_settings(settings)
    , m_teacherId(std::move(currentTeacherId))
{
}

DatabaseQueue& StudentNotesStore::queue() const
{
    return m_database.queue();
}

void StudentNotesStore::setNotes(QList<StudentNote> notes)
{
    // The signal goes out even when the new list equals the old one, whereas loadNotes announces
    // the names and the teacher's id only on a difference.
    m_notes = std::move(notes);
    Q_EMIT notesChanged();
}

// Only the author changes or deletes a note (two absent authors count as the same),
// as the observations tab offers it.
void StudentNotesStore::requireNoteAuthor(const StudentNote& note) const
{
    if (note.authorTeacherId != m_teacherId()) {
        throw StudentsError(QStringLiteral("Seul l'auteur de cette note peut la modifier ou la supprimer."));
    }
}

QCoro::Task<> StudentNotesStore::loadNotes(QString studentId)
{
    // The ticket is taken before the first suspension: a load that resumes after a newer one has
    // begun finds its ticket stale and publishes neither notes nor names.
    const LoadGuard::Ticket ticket = m_noteLoads.begin(this);
    const std::optional<QString> teacher = m_teacherId();
    if (teacher != m_myTeacherId) {
        m_myTeacherId = teacher;
        Q_EMIT myTeacherIdChanged();
    }
    std::optional<NotesRead> read;
    try {
        // The SQL uses IS because the teacher may be absent: the bound value is then NULL, and
        // NULL IS NULL holds, so private notes without an author are listed. With = the comparison
        // would give NULL and hide them.
        read = co_await queue().read([studentId, teacher](Database& db) {
            NotesRead r;
            QStringList leftOut;
            r.notes = Records::fetchDecodable<StudentNote>(db,
                QStringLiteral("SELECT * FROM student_notes WHERE student_id = ? AND (is_private = 0 OR "
                               "author_teacher_id IS ?) ORDER BY created_at DESC"),
                { studentId, teacher ? QVariant(*teacher) : QVariant() },
                leftOut);
            warnLeftOut(leftOut);
            r.teachers = Records::fetchAll<Teacher>(db, QStringLiteral("SELECT * FROM teachers"));
            return r;
        });
    } catch (...) {
        // A failed read is not passed on to the caller. It empties the list further down, but only
        // after the ticket check, so that a stale failure cannot clear what a newer load
        // published; the author names stay as they were.
        read.reset();
    }
    if (!ticket) {
        co_return;
    }
    if (!read) {
        setNotes({});
        co_return;
    }
    setNotes(std::move(read->notes));
    // The names are built in full and compared with the held ones, so the signal goes out only if
    // a teacher or the way names are displayed has changed.
    QHash<QString, QString> names;
    for (const Teacher& t : read->teachers) {
        names.insert(t.id, Student::formatDisplayName(t.firstName, t.lastName, m_settings));
    }
    if (names != m_authorNames) {
        m_authorNames = std::move(names);
        Q_EMIT noteAuthorNamesChanged();
    }
}

QCoro::Task<> StudentNotesStore::addNote(QString studentId, QString content, NoteType type, bool isPrivate)
{
    StudentNote note;
    note.id = Uuid::generate();
    note.studentId = studentId;
    note.content = content;
    note.type = type;
    note.createdAt = DateTexts::isoNow();
    note.authorTeacherId = m_teacherId();
    note.isPrivate = isPrivate;
    // If the write throws, the exception leaves through the task, and neither the alert signal nor
    // the reload takes place.
    co_await queue().write([note](Database& db) { Records::insert(db, note); });
    Q_EMIT alertsNeedRefresh();
    co_await loadNotes(studentId);
}

QCoro::Task<> StudentNotesStore::updateNote(StudentNote note, QString content, NoteType type)
{
    // An unchanged note returns before the author check, so closing an editor without a change
    // raises no error for another teacher's note and leaves updatedAt alone.
    if (note.content == content && note.type == type) {
        co_return;
    }
    requireNoteAuthor(note);
    note.content = content;
    note.type = type;
    note.updatedAt = DateTexts::isoNow();
    co_await queue().write([note](Database& db) { Records::update(db, note); });
    Q_EMIT alertsNeedRefresh();
    co_await loadNotes(note.studentId);
}

QCoro::Task<> StudentNotesStore::setNotePrivate(StudentNote note, bool isPrivate)
{
    if (note.isPrivate == isPrivate) {
        co_return;
    }
    // A change of privacy keeps updatedAt and sends no alertsNeedRefresh, unlike a change of
    // content or type.
    requireNoteAuthor(note);
    note.isPrivate = isPrivate;
    co_await queue().write([note](Database& db) { Records::update(db, note); });
    co_await loadNotes(note.studentId);
}

QCoro::Task<> StudentNotesStore::deleteNote(StudentNote note)
{
    requireNoteAuthor(note);
    co_await queue().write(
        [id = note.id](Database& db) { db.execute(QStringLiteral("DELETE FROM student_notes WHERE id = ?"), { id }); });
    Q_EMIT alertsNeedRefresh();
    co_await loadNotes(note.studentId);
}

QCoro::Task<QList<StudentAttachment>> StudentNotesStore::loadAttachments(QString studentId)
{
    // A failed read reaches the caller here, whereas loadNotes turns it into an empty list. Rows
    // that do not decode are logged and skipped, so one bad row does not hide the other documents.
    QList<StudentAttachment> list = co_await queue().read([studentId](Database& db) {
        QStringList leftOut;
        QList<StudentAttachment> found = Records::fetchDecodable<StudentAttachment>(db,
            QStringLiteral("SELECT * FROM student_attachments WHERE student_id = ? ORDER BY created_at DESC"),
            { studentId },
            leftOut);
        warnLeftOut(leftOut);
        return found;
    });
    co_return list;
}

QCoro::Task<StudentAttachment> StudentNotesStore::addAttachment(QString sourceFile, QString studentId)
{
    const auto folder = StudentFiles::attachmentFolder(studentId);
    if (!folder) {
        throw StudentsError(QStringLiteral("Identifiant d'étudiant invalide : le document n'a pas été ajouté."));
    }
    const QFileInfo source(sourceFile);
    // The stored name is made with a fresh UUID, so two documents with the same original name can
    // lie side by side; the original name is kept in its own field.
    const QString stored = StudentAttachment::storedFileName(
        source.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(*folder)) {
        throw StudentsError(QStringLiteral("Le dossier des documents n'a pas pu être créé."));
    }
    const auto target = StudentFiles::attachmentFile(studentId, stored);
    // The file is copied before the row is inserted, so a failed copy leaves no row pointing to
    // nothing. QFile::copy does not overwrite: a name already taken is reported as a failure.
    if (!target || !QFile::copy(sourceFile, *target)) {
        throw StudentsError(QStringLiteral("Le document n'a pas pu être copié."));
    }
    StudentAttachment attachment;
    attachment.id = Uuid::generate();
    attachment.studentId = studentId;
    attachment.filename = stored;
    attachment.originalName = source.fileName();
    attachment.createdAt = DateTexts::isoNow();
    co_await queue().write([attachment](Database& db) { Records::insert(db, attachment); });
    co_return attachment;
}

QCoro::Task<> StudentNotesStore::deleteAttachment(StudentAttachment attachment)
{
    // A stored name that is not one plain file name inside the student's folder is
    // never used as a path: only the row goes.
    if (const auto file = StudentFiles::attachmentFile(attachment.studentId, attachment.filename)) {
        // The result is ignored so that a file already gone does not keep the row from being
        // deleted.
        QFile::remove(*file);
    }
    co_await queue().write([id = attachment.id](Database& db) {
        db.execute(QStringLiteral("DELETE FROM student_attachments WHERE id = ?"), { id });
    });
}

std::optional<QString> StudentNotesStore::attachmentPath(const StudentAttachment& attachment) const
{
    const auto file = StudentFiles::attachmentFile(attachment.studentId, attachment.filename);
    if (!file || !QFileInfo::exists(*file)) {
        return std::nullopt;
    }
    return file;
}
