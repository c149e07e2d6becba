#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "services/programme/YearService.h"
#include "views/shell/NavigationDependencies.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/SidebarItem.h"

class DashboardView;
class FailureAlert;
class QLineEdit;
class QSplitter;
class QTimer;
class QToolButton;
class MainWindowShare;
class SectionContent;
class SidebarView;
class StudentExportChoice;
class SyncButton;
class YearMenu;

// The main window's content below the banners: the sidebar of sections, the toolbar
// (sidebar toggle, Back, year menu, search, synchronisation) and the content of the
// selected section: a full-width screen for the dashboard and the personal schedule,
// a list beside the detail of its selection for the others. Its state and rules are
// the navigation model's; this view shows them and forwards what the user does.
class MainNavigationView : public QWidget
{
    Q_OBJECT

public:
    using Dependencies = NavigationDependencies;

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
    // The window's content built again after a lock: back on the section it showed,
    // with its selections (the record or sheet open) and its back stack.
    void resume(SidebarItem item);
    void resume(const NavigationModel::Place& place);

    // True while the root view shows a banner above this view.
    bool hasBannerAbove() const { return m_hasBannerAbove; }
    void setHasBannerAbove(bool hasBannerAbove);

    // The widget that fills the content area for the selected section.
    QWidget* currentContent() const;
    // The toolbar's synchronisation button, with the last round's report.
    SyncButton* syncButton() const;
    // The toolbar's year menu.
    YearMenu* yearMenu() const { return m_yearMenu; }

    NavigationModel& model() { return m_model; }
    SidebarView* sidebar() const { return m_sidebar; }
    bool isSidebarHidden() const;
    void setSidebarHidden(bool hidden);
    // The day of the edit-access key, "yyyy-MM-dd" (local).
    QString calendarDay() const { return m_calendarDay; }
    QString editAccessKey() const;
    // Gives the keyboard to the toolbar's search field (Ctrl+F); false when the
    // section on screen has none.
    bool focusSearch();
    // The pane of the student record on screen, for the share panel.
    StudentExportChoice* studentExport() const { return m_studentExport; }
    // The window's part in sharing: its provider, the share button, the alerts.
    MainWindowShare* share() const { return m_share; }

    // Window-level reactions, public for the window and for tests.
    QCoro::Task<> reloadAllViewModels();
    // A round changed data (the stores reload on their own): the screens that show it
    // are built again and the edit rights refreshed.
    void followDataRevision(qint64 revision);
    // The last data revision the window showed.
    qint64 lastDataRevision() const { return m_lastDataRevision; }
    QCoro::Task<> handleActiveOptionsChange();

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
    void refreshToolbar();
    void onYearOnScreenMaybeChanged();
    QCoro::Task<> runYearChange();
    void scheduleEditAccessRefresh();
    QCoro::Task<> refreshEditAccess();
    void applyStoredSidebarWidth();
    void armMidnight();
    void setCalendarDay(const QString& day);
    void routeCreate(CreateKind kind);
    void onSplitterMoved();
    void settleSidebar();
    void showCarryOverIfOffered();
    std::optional<QString> yearOnScreenId() const;

    Dependencies m_deps;
    NavigationModel m_model;
    bool m_hasBannerAbove = false;
    bool m_showingModelSearch = false; // the search field is being given the model's text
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
    YearMenu* m_yearMenu = nullptr;
    QLineEdit* m_search = nullptr;
    SyncButton* m_syncButton = nullptr;
    SectionContent* m_content = nullptr;
    QPointer<QWidget> m_carryOver;
    FailureAlert* m_failure = nullptr;
    StudentExportChoice* m_studentExport = nullptr;
    MainWindowShare* m_share = nullptr;
    QTimer* m_editAccessTimer = nullptr;
    QTimer* m_midnight = nullptr;
    QTimer* m_settle = nullptr;
};
