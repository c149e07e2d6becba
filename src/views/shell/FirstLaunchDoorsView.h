#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "services/invitations/InvitationLink.h"

class InvitationOpenRequest;
class QFileDialog;
class QLabel;
class QStackedWidget;

// One door of the first-launch screen: a whole clickable rounded card holding a
// symbol, a title above its detail, and a trailing chevron. Return and Enter open
// it as Space does.
class DoorButton : public QAbstractButton
{
    Q_OBJECT

public:
    DoorButton(
        const QString& symbol, const QString& title, const QString& detail, bool main, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshSymbol();

    QString m_symbol;
    bool m_main = false;
    QLabel* m_symbolLabel = nullptr;
};

// The screen of a computer that was never set up: a welcome header and three doors,
// one per way of starting here. Starting without a server calls `onOffline`;
// `onJoined` is called when a join started from the invitation door has finished.
// While the doors show they take the invitations opened from outside: a join screen
// whose exchange has not begun is replaced by one that starts from the opened link.
class FirstLaunchDoorsView : public QWidget
{
    Q_OBJECT

public:
    enum class Step { doors, invitation };

    // What the embedded join screen reports.
    struct JoinCallbacks
    {
        std::function<void()> back;
        std::function<void()> started;
        std::function<void()> finished;
    };
    // Makes the join screen of a fresh computer, from the opened link if any.
    using JoinFactory = std::function<QWidget*(
        const std::optional<InvitationLink>& initial, JoinCallbacks callbacks, QWidget* parent)>;

    FirstLaunchDoorsView(std::function<void()> onJoined, std::function<void()> onOffline, QWidget* parent = nullptr);

    // The tooltip of the doors whose subsystem is not in this version.
    static QString laterVersionNote();

    // Opens the restore door: `choose` asks for a backup file and prepares it.
    void setRestoreAction(std::function<void()> choose);
    // While a chosen backup is being prepared the restore door is off.
    void setRestorePreparing(bool preparing);
    // The open panel of the restore door (not shown): backup files, "Restaurer".
    static QFileDialog* restorePanel(QWidget* parent, const QString& folder = {});
    // Opens the invitation door, and takes the links opened from outside from now on
    // (the one waiting, at once).
    void setInvitationJoin(InvitationOpenRequest* requests, JoinFactory factory);

    Step step() const { return m_step; }
    bool joinStarted() const { return m_joinStarted; }
    int linkGeneration() const { return m_linkGeneration; }
    QWidget* joinView() const { return m_joinView; }

private:
    void takeOpenedLink();
    void showInvitation(const std::optional<InvitationLink>& initial);
    void showDoors();

    QStackedWidget* m_steps = nullptr;
    QWidget* m_doorsPage = nullptr;
    QWidget* m_invitationPage = nullptr;
    QPointer<QWidget> m_joinView;
    DoorButton* m_invitationDoor = nullptr;
    InvitationOpenRequest* m_requests = nullptr;
    JoinFactory m_joinFactory;
    Step m_step = Step::doors;
    std::optional<InvitationLink> m_initialLink;
    int m_linkGeneration = 0;
    bool m_joinStarted = false;
    DoorButton* m_restoreDoor = nullptr;
    std::function<void()> m_onRestore;
    bool m_restorePreparing = false;
    std::function<void()> m_onJoined;
    std::function<void()> m_onOffline;
};
