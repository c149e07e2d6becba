#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "models/students/StudentAttachment.h"
#include "services/core/LoadGuard.h"
#include "views/students/StudentRecordContext.h"

class EmptyState;
class FailureAlert;
class QScrollArea;
class QStackedWidget;

// The "Documents" tab of the student record: the documents filed on the student,
// newest first; add one (a copy kept in the data folder), open one with the desktop's
// application, delete one after confirmation. Failed additions and deletions are
// shown in the failure alert.
class StudentDocumentsTab : public QWidget
{
    Q_OBJECT

public:
    StudentDocumentsTab(const StudentRecordContext& context, const QString& studentId, QWidget* parent = nullptr);

    void setStudentId(const QString& studentId);

    bool isLoading() const { return m_loading; }
    const QList<StudentAttachment>& attachments() const { return m_attachments; }
    FailureAlert& failure() const { return *m_failure; }

    // The open panel, then the copy.
    void addDocument();
    void addFile(const QString& file);
    void openAttachment(const StudentAttachment& attachment);
    void requestDelete(const StudentAttachment& attachment);

Q_SIGNALS:
    void loaded();
    // An addition or a deletion finished (successfully or not).
    void changed();

private:
    void refresh();
    QWidget* attachmentRow(const StudentAttachment& attachment, QWidget* parent);
    QCoro::Task<> load(QString studentId);
    QCoro::Task<> add(QString file, QString studentId);
    QCoro::Task<> remove(StudentAttachment attachment);

    StudentRecordContext m_context;
    QString m_studentId;
    LoadGuard m_loads;
    QList<StudentAttachment> m_attachments;
    bool m_loading = true;
    QStackedWidget* m_stack;
    QWidget* m_loadingPage;
    QScrollArea* m_list;
    EmptyState* m_empty;
    FailureAlert* m_failure;
};
