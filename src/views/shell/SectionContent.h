#pragma once

#include <functional>

#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include "views/shell/NavEntry.h"
#include "views/shell/NavigationDependencies.h"

class DashboardView;
class NavigationModel;
class SectionColumns;

// The content of the selected section, below the main window's toolbar: a full-width
// screen for the dashboard and the personal schedule, a list beside the detail of its
// selection for the others. The selection and the search are the navigation model's;
// the list follows them and reports the user's choices back.
class SectionContent : public QStackedWidget
{
    Q_OBJECT

public:
    // Opens a record from a list; with a year, the record of that year.
    using Open = std::function<void(const NavEntry& entry, const QString& yearId)>;

    SectionContent(NavigationModel& model, const NavigationDependencies& dependencies, Open open, QWidget* parent);

    // The screen of the selected section, made again.
    void rebuild();
    // The detail column, made again when its section, selection, year or data changed.
    void rebuildDetail();
    // The search text and the selection of the model, given to the screen on display.
    void followModel();
    // A list screen on display receives the create commands of its section.
    void deliverPendingCreate();

    // True when the screen on display reads the toolbar's search.
    bool takesSearch() const;
    DashboardView* dashboard() const { return m_dashboard; }
    // What the dashboard's no-year message offers: the year menu's creation.
    void setYearCreation(std::function<void()> create) { m_createYear = std::move(create); }

private:
    QWidget* makeDetail(QWidget* parent);

    NavigationModel& m_model;
    NavigationDependencies m_deps;
    Open m_open;
    QPointer<QWidget> m_section; // the section's own screen, if any
    QPointer<SectionColumns> m_columns; // the same, when it offers a list column
    QPointer<QWidget> m_searchTarget; // the same, when it fills the column and takes a search
    QPointer<QWidget> m_detailHolder;
    QString m_detailKey; // the section and selection the detail column was built for
    QPointer<DashboardView> m_dashboard;
    std::function<void()> m_createYear;
};
