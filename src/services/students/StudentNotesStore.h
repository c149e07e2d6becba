#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "models/students/StudentAttachment.h"
#include "models/students/StudentNote.h"
#include "services/core/LoadGuard.h"

class DatabaseQueue;
class DatabaseService;
class Settings;

// The notes of the open student and every student's documents: it reads the notes the
// current teacher may see with their authors' names, and is the only writer of notes
// and documents. Only a note's author changes or deletes it.
//
// A note write that can alter an alert announces it (alertsNeedRefresh), then reads
// the student's notes again. Overlapping note loads publish only the newest.
class StudentNotesStore : public QObject
{
    Q_OBJECT

public:
    StudentNotesStore(DatabaseService& database,
        Settings& settings,
        std::function<std::optional<QString>()> currentTeacherId,
        QObject* parent = nullptr);

    const QList<StudentNote>& notes() const { return m_notes; }
    const QHash<QString, QString>& noteAuthorNames() const { return m_authorNames; }
    const std::optional<QString>& myTeacherId() const { return m_myTeacherId; }

    // Notes.
    QCoro::Task<> loadNotes(QString studentId);
    QCoro::Task<> addNote(QString studentId, QString content, NoteType type, bool isPrivate);
    QCoro::Task<> updateNote(StudentNote note, QString content, NoteType type);
    QCoro::Task<> setNotePrivate(StudentNote note, bool isPrivate);
    QCoro::Task<> deleteNote(StudentNote note);

    // Documents.
    QCoro::Task<QList<StudentAttachment>> loadAttachments(QString studentId);
    QCoro::Task<StudentAttachment> addAttachment(QString sourceFile, QString studentId);
    QCoro::Task<> deleteAttachment(StudentAttachment attachment);
    // The stored file of a document; none when it is missing or its stored name is unsafe.
    std::optional<QString> attachmentPath(const StudentAttachment& attachment) const;

Q_SIGNALS:
    void notesChanged();
    void noteAuthorNamesChanged();
    void myTeacherIdChanged();
    // A note that can alter an alert was written.
    void alertsNeedRefresh();

private:
    DatabaseQueue& queue() const;
    void setNotes(QList<StudentNote> notes);
    void requireNoteAuthor(const StudentNote& note) const;

    DatabaseService& m_database;
    Settings& m_settings;
    std::function<std::optional<QString>()> m_teacherId;

    LoadGuard m_noteLoads;

    QList<StudentNote> m_notes;
    QHash<QString, QString> m_authorNames;
    std::optional<QString> m_myTeacherId;
};
