#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "services/core/QueueSource.h"
#include "services/programme/YearService.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/SidebarItem.h"

class ActiveOptions;
class AppNotifications;
class Branches;
class AttendanceViewModel;
class CoursesViewModel;
class DashboardView;
class EditAccess;
class FailureAlert;
class InvitationOpenRequest;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SectionColumns;
class Settings;
class SidebarView;
class StudentExportChoice;
class SyncService;

// The main window's content below the banners: the sidebar of sections, the toolbar
// (sidebar toggle, Back, year menu, search, synchronisation) and the content of the
// selected section: a full-width screen for the dashboard and the personal schedule,
// a list beside the detail of its selection for the others. Its state and rules are
// the navigation model's; this view shows them and forwards what the user does.
class MainNavigationView : public QWidget
{
    Q_OBJECT

public:
    // What the window works with, handed down by its owner. The services are required;
    // the section screens, the stores and the report view may be left out.
    struct Dependencies
    {
        // Locks the application.
        std::function<void()> lock;
        // Holds the one-shot request to open on the timetable.
        InvitationOpenRequest* invitations = nullptr;
        AppNotifications* notifications = nullptr;
        // The screen of a section, made for `parent`; none shows the section's empty state.
        std::function<QWidget*(SidebarItem item, QWidget* parent)> makeSection;
        Settings* settings = nullptr;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        Branches* branches = nullptr;
        EditAccess* access = nullptr;
        SyncService* sync = nullptr;
        CoursesViewModel* courses = nullptr; // none: no course store
        AttendanceViewModel* attendance = nullptr; // none: no overdue badge
        QueueSource queue;
        // Reloads the areas' stores for the year on screen.
        std::function<QCoro::Task<>()> reloadStores;
        // The view of the last round's report for the popover under the sync button,
        // made for `parent`; `close` closes the popover. None: no report popover.
        std::function<QWidget*(QWidget* parent, std::function<void()> close)> syncReport;
    };

    explicit MainNavigationView(Dependencies dependencies, QWidget* parent = nullptr);
    ~MainNavigationView() override;

    SidebarItem selectedItem() const { return m_model.selectedItem().value_or(SidebarItem::dashboard); }
    // Empties the back stack and shows `item`.
    void select(SidebarItem item);
    // Opens a record from a detail screen or a report line: the record on screen goes
    // on the back stack first. With a year, the record of that year: the window
    // switches years first when it is not the year on screen.
    void open(const NavEntry& entry);
    void open(const NavEntry& entry, const QString& yearId);
    // The window's content built again after a lock: back on the section it showed.
    void resume(SidebarItem item);

    // True while the root view shows a banner above this view.
    bool hasBannerAbove() const { return m_hasBannerAbove; }
    void setHasBannerAbove(bool hasBannerAbove);

    // Opens the report of the last round under the sync button; nothing without one.
    void showSyncReport();
    QWidget* syncReportPopover() const { return m_reportPopover; }

    // The widget that fills the content area for the selected section.
    QWidget* currentContent() const;

    NavigationModel& model() { return m_model; }
    SidebarView* sidebar() const { return m_sidebar; }
    bool isSidebarHidden() const;
    void setSidebarHidden(bool hidden);
    // The day of the edit-access key, "yyyy-MM-dd" (local).
    QString calendarDay() const { return m_calendarDay; }
    QString editAccessKey() const;
    // The pane of the student record on screen, for the share panel.
    StudentExportChoice* studentExport() const { return m_studentExport; }

    // Window-level reactions, public for the window and for tests.
    QCoro::Task<> reloadAllViewModels();
    // A round changed data (the stores reload on their own): the screens that show it
    // are built again and the edit rights refreshed.
    void followDataRevision(qint64 revision);
    QCoro::Task<> handleActiveOptionsChange();
    // The year menu's actions.
    QCoro::Task<> createYear(QString label);
    QCoro::Task<> askToDeleteYear(AcademicYear year);
    QCoro::Task<> deleteYear(AcademicYear year);
    void chooseYear(const QString& yearId);

Q_SIGNALS:
    void selectedItemChanged(SidebarItem item);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildToolbar(QWidget* bar);
    void onNavigateTo(const QVariant& object);
    void onSectionChanged(std::optional<SidebarItem> item);
    void onModelChanged();
    void rebuildContent();
    void rebuildDetail();
    QWidget* makeDetail(QWidget* parent);
    void refreshToolbar();
    void refreshYearMenu();
    void refreshSyncButton();
    void onYearOnScreenMaybeChanged();
    QCoro::Task<> runYearChange();
    void scheduleEditAccessRefresh();
    void armMidnight();
    void setCalendarDay(const QString& day);
    void routeCreate(CreateKind kind);
    void deliverPendingCreate();
    void onSplitterMoved();
    void settleSidebar();
    void openCreateYearDialog();
    void showCarryOverIfOffered();
    std::optional<QString> yearOnScreenId() const;

    Dependencies m_deps;
    NavigationModel m_model;
    bool m_hasBannerAbove = false;
    bool m_appeared = false;
    bool m_initialWidthApplied = false;
    std::optional<QString> m_lastYearOnScreen;
    QSet<int> m_lastOptions;
    QString m_calendarDay;
    QString m_lastEditAccessKey;
    qint64 m_lastDataRevision = 0;
    int m_lastBranchesRevision = 0;

    QSplitter* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_toggle = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_year = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_syncButton = nullptr;
    QPointer<QWidget> m_reportPopover;
    bool m_reportWaiting = false;
    QStackedWidget* m_content = nullptr;
    QPointer<QWidget> m_section; // the section's own screen, if any
    QPointer<SectionColumns> m_columns; // the same, when it offers a list column
    QPointer<QWidget> m_searchTarget; // the same, when it fills the column and takes a search
    QPointer<QWidget> m_detailHolder;
    QString m_detailKey; // the section and selection the detail column was built for
    QPointer<DashboardView> m_dashboard;
    QPointer<QWidget> m_carryOver;
    FailureAlert* m_failure = nullptr;
    StudentExportChoice* m_studentExport = nullptr;
    QTimer* m_editAccessTimer = nullptr;
    QTimer* m_midnight = nullptr;
    QTimer* m_settle = nullptr;
};
