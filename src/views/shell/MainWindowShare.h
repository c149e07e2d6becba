#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "views/shell/MainShareState.h"
#include "views/shell/SharePanel.h"

class AppNotifications;
class NavigationModel;
class Settings;
class ShareAlerts;
class ShareProviderRegistration;
class ShareToolbarButton;
class StudentExportChoice;
class SyncService;
class QWidget;

// The main window's part in sharing: it registers the provider of the section on
// screen under "main" (again whenever what it offers changes), places the toolbar's
// share button, opens the panel for the menu command, shows the share alerts, and
// keeps the two counts the providers' texts use (whether the open student record's
// grades carry comments, and how many students each selected session has), and has
// the selected evaluation's comments looked up again whenever it or the data changes.
class MainWindowShare : public QObject
{
    Q_OBJECT

public:
    MainWindowShare(NavigationShare share,
        NavigationModel& model,
        StudentExportChoice& studentExport,
        Settings& settings,
        SyncService& sync,
        AppNotifications& notifications,
        QWidget* window);

    // The button for the toolbar (owned by `parent`); none without a centre.
    ShareToolbarButton* makeButton(QWidget* parent);
    ShareToolbarButton* button() const { return m_button; }

    MainShareState state() const;
    // The provider the window offers now.
    std::optional<ShareProvider> provider() const;
    // Registers the current provider again (what changed is read anew).
    void update();
    // The menu command: registers the provider under "main" without token, then opens.
    void openPanel();

    // Exposed for tests: the identity of the comment-presence load.
    QString commentIdentity() const;
    // The same for the selected evaluation: its id and the data revision.
    QString evaluationCommentIdentity() const;

private:
    void registerForPanel();
    void followCommentIdentity();
    void followEvaluationComments();
    void followSession();
    void loadStudentCommentPresence();
    void loadShareRosterCount(const QString& sessionId);

    NavigationShare m_share;
    NavigationModel& m_model;
    StudentExportChoice& m_studentExport;
    Settings& m_settings;
    SyncService& m_sync;
    QPointer<QWidget> m_window;
    ShareProviderRegistration* m_registration = nullptr;
    ShareAlerts* m_alerts = nullptr;
    QPointer<ShareToolbarButton> m_button;
    QHash<QString, int> m_rosterCounts;
    QString m_commentIdentity;
    std::optional<QString> m_evaluationCommentIdentity;
    quint64 m_commentGeneration = 0;
    std::optional<QString> m_lastSession;
};
