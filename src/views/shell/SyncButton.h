#pragma once

#include <functional>

#include <QColor>
#include <QPointer>
#include <QToolButton>

class QVariantAnimation;
class AppNotifications;
class QMenu;
class Settings;
class SyncService;

// The toolbar's synchronisation button: it starts a round, shows the state of the
// last one, and opens the report of a round in a popover under itself, at once in
// the key window or else when its window becomes key.
class SyncButton : public QToolButton
{
    Q_OBJECT

public:
    // The view of the last round's report, made for `parent`; `close` closes the popover.
    using ReportView = std::function<QWidget*(QWidget* parent, std::function<void()> close)>;

    // The popover belongs to `host`. Without a report view there is no popover.
    SyncButton(SyncService& sync,
        Settings& settings,
        AppNotifications& notifications,
        ReportView reportView,
        QWidget* host,
        QWidget* parent);

    // Shows the state of the last round and whether a round can start.
    void refresh();
    // Opens the report of the last round; nothing without one.
    void showReport();
    QWidget* reportPopover() const { return m_popover; }
    // The menu the button opens while a round runs ("Arrêter").
    QMenu* runningMenu() const { return m_runningMenu; }

    // The "Mise à jour nécessaire" alert of an app-too-old hold.
    void showHoldAlert(AppNotifications& notifications);

    // Whether the button shows its turning progress indicator (a round pushes or pulls).
    bool showsProgress() const;

private:
    void showSymbol(const QColor& colour, const QString& tint);
    void showProgressFrame(double angle);
    SyncService& m_sync;
    ReportView m_reportView;
    QWidget* m_host;
    QPointer<QWidget> m_popover;
    QMenu* m_runningMenu = nullptr;
    bool m_reportWaiting = false;
    QVariantAnimation* m_spin = nullptr;
    bool m_holdAlertShown = false;
};
