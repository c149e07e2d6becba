#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "platform/SettingsKeys.h"

class AuthenticationService;
class QButtonGroup;
class QComboBox;
class QLabel;
class QStackedWidget;
class Settings;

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

// The content of the settings window: a sidebar of the six panes bound to
// "preferences.selectedTab" (read when shown and whenever the setting changes,
// written when the user picks a pane) and the selected pane on the right.
class PreferencesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* selectedTabKey = SettingsKeys::preferencesSelectedTab.data();
    static constexpr const char* autoLockKey = SettingsKeys::autoLockTimeout.data();
    static constexpr int defaultAutoLockSeconds = 900;

    struct AutoLockChoice
    {
        const char* label; // UTF-8
        int seconds;
    };
    static const QList<AutoLockChoice>& autoLockChoices();

    explicit PreferencesView(Settings& settings, AuthenticationService& auth, QWidget* parent = nullptr);
    // The shared settings and authentication service.
    explicit PreferencesView(QWidget* parent = nullptr);

    // The pane on display: the stored one, or the institution pane for any other number.
    PreferencesPane shownPane() const { return m_shown; }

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
    QWidget* buildAdvancedPane();
    void showStoredPane();
    void onPanePicked(int raw);
    void showStoredAutoLock();
    void onAutoLockPicked(int index);
    void onSettingChanged(const QString& key);

    Settings& m_settings;
    AuthenticationService& m_auth;
    PreferencesPane m_shown = PreferencesPane::institution;
    bool m_passwordChanged = false;
    bool m_applying = false;
    QButtonGroup* m_paneButtons = nullptr;
    QStackedWidget* m_panes = nullptr;
    QLabel* m_paneTitle = nullptr;
    QComboBox* m_autoLock = nullptr;
    QWidget* m_passwordChangedMark = nullptr;
};
