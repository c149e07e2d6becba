#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "services/dashboard/DashboardStats.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "views/shell/SidebarItem.h"

class ActiveOptions;
class AppNotifications;
class CoursesViewModel;
class DashboardStatsLoader;
class EditAccess;
class QComboBox;
class QStackedLayout;
class QVBoxLayout;
class Settings;
class YearService;

// The dashboard of the year on screen: the alerts banner, the heading, the quick
// actions, the statistics with their period and the latest evaluations. It never
// navigates by itself: it calls the window's callbacks.
class DashboardView : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        DashboardStatsLoader::Factory loader;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        EditAccess* access = nullptr;
        AppNotifications* notifications = nullptr;
        Settings* settings = nullptr;
        CoursesViewModel* courses = nullptr; // none: no course to ask the rights of
        // The number of alerts waiting (none: no alert centre yet).
        std::function<int()> alertCount;
        // Whether the alert centre has counted once (none: taken as counted). Until
        // then the banner's place is kept, so that its arrival moves nothing.
        std::function<bool()> alertsCounted;
        // Opens the creation of an academic year (none: the no-year message offers none).
        std::function<void()> createYear;
    };

    DashboardView(Dependencies dependencies,
        std::function<void(SidebarItem)> onNavigateTo,
        std::function<void(const QString&)> onNavigateToEvaluation,
        QWidget* parent = nullptr);

    DashboardStatsLoader* loader() const { return m_loader; }
    const std::optional<DashboardRange>& customRange() const { return m_range; }
    QString statsPeriod() const;
    // The key of the figures asked for last.
    QString loadKey() const;

    // Follows the year on screen: a new year drops the custom range, then the figures
    // are read again when their key changed. Runs on every change of the years; the
    // window may call it first, so that the figures are read before anything else.
    void followYear();
    // Re-reads the figures when the key changed since the last load (or `force`).
    void reloadIfNeeded(bool force = false);
    // The data may have changed: the figures are read again, staying on screen, and
    // change only when the file did.
    void followData();
    // The alert count changed.
    void refreshBanner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildContent();
    QWidget* buildQuickActions(QWidget* parent);
    QWidget* buildStatistics(QWidget* parent);
    QWidget* buildRecent(QWidget* parent);
    void onPeriodPicked(int index);
    std::optional<QString> yearId() const;

    Dependencies m_deps;
    std::function<void(SidebarItem)> m_onNavigateTo;
    std::function<void(const QString&)> m_onNavigateToEvaluation;
    DashboardStatsLoader* m_loader = nullptr;
    std::optional<DashboardRange> m_range;
    std::optional<QString> m_lastYearId;
    QString m_loadedKey;
    bool m_everLoaded = false;
    // The year shown changed and its figures are not read yet: the previous year's are
    // not kept on screen meanwhile, since they would stand under the new year's name.
    bool m_yearPending = false;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_page = nullptr;
};
