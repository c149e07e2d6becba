#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"
#include "views/students/PathEditorView.h"
#include "views/students/StudentRecordContext.h"

class StudentDetailView;

// The actions of the student record's header, year bar and outcome section: archive,
// reactivation, deletion, the photo, the outcome of the shown year with its comment
// and the annual path. Each asks the students store and shows its failure in the
// record's alert; confirmations open over the record.
class StudentRecordActions : public QObject
{
    Q_OBJECT

public:
    StudentRecordActions(
        const StudentRecordContext& context, StudentDetailView& screen, std::function<void()> onDeleted);

    bool canEdit() const;

    void requestArchive();
    void requestDelete();
    void requestPhotoRemoval();
    void choosePhoto();
    void storePhoto(const QString& file, bool temporary);
    void unarchive();
    void setOutcome(EnrollmentOutcome outcome);
    void submitComment();
    // Activates the annual path of the shown year, then opens its editor; a failed
    // activation is said in the record's alert and opens nothing.
    void activatePath();
    // The editor of the shown year's annual path.
    void openPathEditor();

    static QString emptyPathMessage(const std::optional<Gender>& gender);

    static QString archiveTitle(const std::optional<Gender>& gender);

private:
    QCoro::Task<> runArchive(Student student);
    QCoro::Task<> runUnarchive(Student student);
    QCoro::Task<> runDelete(Student student);
    QCoro::Task<> runPhoto(QString studentId, QString file, bool temporary);
    QCoro::Task<> askPhotoRemoval(Student student);
    QCoro::Task<> runPhotoRemoval(QString studentId);
    QCoro::Task<> runOutcome(QString studentId,
        QString yearId,
        EnrollmentOutcome outcome,
        std::optional<QString> comment,
        bool keepDate,
        QString failureText);
    static QCoro::Task<> runActivatePath(StudentRecordContext context,
        QPointer<StudentDetailView> screen,
        QPointer<QWidget> window,
        PathEditorView::Inputs inputs);
    // What the path editor of the year is opened with; none without the student.
    std::optional<PathEditorView::Inputs> pathInputs(const QString& yearId) const;

    StudentRecordContext m_context;
    StudentDetailView& m_screen;
    std::function<void()> m_onDeleted;
};
