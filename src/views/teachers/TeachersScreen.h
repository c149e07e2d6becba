#pragma once

#include <functional>

#include <QPointer>

#include "views/lists/SectionColumns.h"
#include "views/teachers/TeacherDetailView.h"

class ActiveOptions;
class EditAccess;
class Settings;
class TeachersView;
class TeachersViewModel;
class YearService;

// The Teachers section of the main window: the list in the list column, and the
// page of the one selected teacher in the detail column. Selecting another teacher
// keeps the page (and its tab) and gives it the new id; a new identity of the data
// (after a synchronisation round or a change of the options catalogue) gives a new
// page, read afresh.
class TeachersScreen : public SectionColumns
{
    Q_OBJECT

public:
    TeachersScreen(TeachersViewModel& store,
        EditAccess& access,
        YearService& years,
        ActiveOptions& options,
        Settings& settings,
        QWidget* parent = nullptr);

    TeachersView* list() const { return m_list; }
    TeacherDetailView* page() const { return m_page; }

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void setSearchText(const QString& text) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;
    QList<SelectionSummaryModel::Row> summaryRows(const QStringList& ids) const override;

    // What the page follows besides its stores: the revision of the course teams (in
    // its load key) and the identity of the data it shows.
    void followRevisions(std::function<int()> teamRevision, std::function<QString()> dataIdentity);
    // The course teams changed: the page reads them again.
    void teamsChanged();
    // The data's identity may have changed: a page of another identity is replaced.
    void dataChanged();

private:
    TeacherDetailView* makePage(const QString& teacherId, QWidget* holder);

    TeachersViewModel& m_store;
    EditAccess& m_access;
    YearService& m_years;
    ActiveOptions& m_options;
    Settings& m_settings;
    TeachersView* m_list;
    QPointer<TeacherDetailView> m_page;
    std::function<int()> m_teamRevision;
    std::function<QString()> m_dataIdentity;
    QString m_pageIdentity; // the data's identity when the page was made
};
