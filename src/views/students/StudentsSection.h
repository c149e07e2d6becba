#pragma once

#include <functional>

#include <QPointer>

#include "views/lists/SectionColumns.h"
#include "views/students/StudentDetailView.h"
#include "views/students/StudentRecordContext.h"

class ActiveOptions;
class Settings;
class StudentsListView;
class StudentsViewModel;

// The students section of the main window: the list, and in the detail column the
// record of the one selected student. Selecting another student keeps the record on
// screen (with its tab) and gives it the new id; a change of the synchronised data
// builds a new record with every state at its start.
class StudentsSection : public SectionColumns
{
    Q_OBJECT

public:
    StudentsSection(StudentsViewModel& students,
        Settings& settings,
        ActiveOptions& options,
        const StudentRecordContext& context,
        QWidget* parent = nullptr);

    StudentsListView* list() const { return m_list; }
    // The class-list import offered by the new-student form (StudentsListView::setListImport).
    void setListImport(std::function<void(QWidget* host)> open);
    StudentDetailView* detail() const { return m_detail; }

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void setSearchText(const QString& text) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;
    QList<SelectionSummaryModel::Row> summaryRows(const QStringList& ids) const override;
    SelectionSummary::Actions summaryActions(const QStringList& ids) override;

    // The revision that decides whether the record is kept (tests replace it).
    void setRevisionSource(std::function<qint64()> source) { m_revision = std::move(source); }
    // The pane last reported by the record.
    const std::optional<StudentDetailView::Pane>& pane() const { return m_pane; }

Q_SIGNALS:
    // The record reported another pane, or the record left the screen.
    void paneReported();

private:
    StudentsViewModel& m_students;
    Settings& m_settings;
    StudentsListView* m_list;
    StudentRecordContext m_context;
    std::function<qint64()> m_revision;
    QPointer<StudentDetailView> m_detail;
    qint64 m_detailRevision = 0;
    std::optional<StudentDetailView::Pane> m_pane;
};
