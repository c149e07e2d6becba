#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "app/AppEnvironment.h"
#include "app/RootServices.h"

class QWidget;

// The invitation links opened from the desktop, and the offer to use an invitation
// for a restored backup's server. Once the application is ready, a link is routed:
// the join sheet, or why the invitation cannot be used, is shown over the host; a link
// that could not be read is said in an alert. One of each is on screen at a time: a
// newer request replaces the waiting one and is shown when the one on screen goes.
class OpenedInvitation : public QObject
{
    Q_OBJECT

public:
    // `ready` says whether a link may be taken now (start-up done, unlocked, the data
    // presence known, no first-launch doors).
    OpenedInvitation(
        QWidget* host, const AppEnvironment& environment, const RootServices& services, std::function<bool()> ready);

    // The host is on screen: a link that could not be read is said from now on.
    void start();
    // Takes the waiting link, if any, when ready and no join sheet is waiting.
    void route();
    // Presents the sheet for using an invitation with the restored backup's server.
    void useInvitation(const std::optional<QString>& restoredServer);

private:
    QCoro::Task<> routeTask(InvitationLink link, QString capturedServer);
    void presentPending();
    // Says why the last opened link could not be read, once.
    void showLinkError();

    QWidget* m_host;
    AppEnvironment m_env;
    RootServices m_services;
    std::function<bool()> m_ready;
    bool m_started = false;

    std::optional<InvitationSheetRequest> m_sheet;
    std::optional<QString> m_refusal;
    bool m_useInvitationOpen = false;
    std::optional<QString> m_restoredServer;

    bool m_sheetShown = false;
    bool m_useInvitationShown = false;
    bool m_refusalShown = false;
    bool m_linkErrorShown = false;
};
