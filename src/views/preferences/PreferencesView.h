#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "services/preferences/PreferenceKeys.h"
#include "views/preferences/PreferencesServices.h"

class AuthenticationService;
class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;
class AdvancedPane;
class BackupsPane;
class DisplayPane;
class FailureAlert;
class InstitutionPane;
class Settings;
class TransferPane;

// The preferences panes; the raw value is the number stored in
// "preferences.selectedTab" and carried by quillbrookOpenSettings.
enum class PreferencesPane {
    institution = 0,
    display = 1,
    backups = 2,
    transfer = 3,
    sync = 4,
    advanced = 5,
};

namespace PreferencesPanes {
const QList<PreferencesPane>& all();
// The pane with that raw value; none outside 0 to 5.
std::optional<PreferencesPane> fromRawValue(qint64 raw);
QString title(PreferencesPane pane);
QString symbol(PreferencesPane pane);
} // namespace PreferencesPanes

// The settings window: a sidebar of the six panes bound to "preferences.selectedTab"
// (read when shown and whenever the setting changes, written when the user picks a
// pane), the selected pane on the right and the window's one failure alert. Each
// pane follows the services it shows.
class PreferencesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* selectedTabKey = PreferenceKeys::selectedTab;
    static constexpr const char* autoLockKey = PreferenceKeys::autoLockTimeout;
    static constexpr int defaultAutoLockSeconds = 900;
    static constexpr int sidebarWidth = 230;
    static constexpr int maximumContentHeight = 780;

    explicit PreferencesView(const PreferencesServices& services, QWidget* parent = nullptr);

    // The pane on display: the stored one, or the institution pane for any other number.
    PreferencesPane shownPane() const { return m_shown; }
    // The pane's content.
    QWidget* pane(PreferencesPane pane) const;
    InstitutionPane* institutionPane() const;
    DisplayPane* displayPane() const;
    BackupsPane* backupsPane() const;
    AdvancedPane* advancedPane() const;
    TransferPane* transferPane() const;
    FailureAlert* failureAlert() const { return m_alert; }

    bool sidebarShown() const;
    void toggleSidebar();

    // After a successful password change: shows "Mot de passe modifié" for the
    // rest of this view's life.
    void markPasswordChanged();
    // "Changer le mot de passe…": asks the owner of the window for the password sheet
    // in its change mode (it calls markPasswordChanged once a change is saved).
    void openPasswordChange();
    bool passwordChanged() const { return m_passwordChanged; }

Q_SIGNALS:
    void passwordChangeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSidebar(QWidget* column);
    QWidget* ensurePane(PreferencesPane pane);
    QWidget* buildPane(PreferencesPane pane);
    void showStoredPane();
    void onPanePicked(int raw);
    void onSettingChanged(const QString& key);
    void reportFailure(const QString& message);

    PreferencesServices m_services;
    PreferencesPane m_shown = PreferencesPane::institution;
    bool m_passwordChanged = false;
    QHash<int, QWidget*> m_built;
    QHash<int, QWidget*> m_pages;
    QWidget* m_sidebar = nullptr;
    QToolButton* m_sidebarToggle = nullptr;
    QButtonGroup* m_paneButtons = nullptr;
    QStackedWidget* m_panes = nullptr;
    QLabel* m_paneTitle = nullptr;
    FailureAlert* m_alert = nullptr;
};
