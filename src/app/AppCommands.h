#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class AppNotifications;
class AuthenticationService;
class CoursesViewModel;
class EditAccess;
class QAction;
class QMainWindow;
class QMenu;
class ShareCenter;
class SyncService;
class UpdateService;

// The menu bar of a main window: the application menu, the file menu and the window
// menu. Nearly every item posts an application notification; the enabled states
// follow the lock, the edit rights, the loaded courses, the update gate, the share
// centre and the last synchronisation report, and are worked out again before a menu
// opens. An item that posts a notification is enabled only while something observes
// it, so that no command is offered before what it opens exists; while the
// application is not unlocked only "À propos", the update check, "Quitter" and
// "Sauvegarder" (always enabled, with nothing left to save) are.
// Every menu and item has an underlined letter (Alt and that letter), and F10 opens
// the first menu.
class AppCommands : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // The services the menus follow; all required.
        EditAccess* editAccess = nullptr;
        UpdateService* updates = nullptr;
        ShareCenter* shareCenter = nullptr;
        SyncService* sync = nullptr;
        AppNotifications* notifications = nullptr;
        AuthenticationService* auth = nullptr;
        std::function<void()> quit; // default: quit the application
        // Whether the settings window's import and export pane exists.
        std::function<bool()> hasTransferPane;
    };

    // Fills `window`'s menu bar; belongs to `window`. `courses` outlives the window.
    AppCommands(QMainWindow* window, CoursesViewModel& courses, Dependencies dependencies);

    // Recomputes every item's enabled state.
    void refreshEnabled();

private:
    QAction* addAction(QMenu* menu, const QString& title, const QString& testId, std::function<void()> action);
    QAction* addPosting(QMenu* menu,
        const QString& title,
        const QString& testId,
        const char* notification,
        const QVariant& object = {});
    bool observed(const QString& testId) const;
    bool canCreateActivity(const QString& table) const;

    CoursesViewModel& m_courses;
    Dependencies m_deps;
    QHash<QString, QAction*> m_actions;
    // The notification each posting item sends.
    QHash<QString, const char*> m_postings;
};
