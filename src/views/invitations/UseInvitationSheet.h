#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>

#include "services/invitations/InvitationJoin.h"

class InvitationJoinView;

// The sheet through which a computer past its first launch uses an invitation that
// the teacher pastes or types: it chooses once, when it shows, how the invitation is
// used here (a new key for the known server, a join keeping this computer's data, or
// the join of an empty computer), then hosts the join screen with that route. It
// closes when the join screen is left or finished, never while its exchange runs.
class UseInvitationSheet : public QDialog
{
    Q_OBJECT

public:
    UseInvitationSheet(
        std::optional<QString> restoredServer, InvitationJoin::Services services, QWidget* parent = nullptr);

    const std::optional<InvitationRoute>& mode() const { return m_mode; }
    InvitationJoinView* joinView() const { return m_view; }

    // Refused while the join screen may not go (its exchange runs).
    void reject() override;

Q_SIGNALS:
    // The route is chosen and the join screen shows.
    void routeChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<> chooseRoute();

    std::optional<QString> m_restoredServer;
    InvitationJoin::Services m_services;
    std::optional<InvitationRoute> m_mode;
    InvitationJoinView* m_view = nullptr;
    QWidget* m_waiting = nullptr;
    bool m_started = false;
};

// The sheet of an invitation opened from outside: the join screen with the link and
// the route the application chose for it. Like the sheet above, it stays while the
// exchange runs: Escape, Ctrl+W and the title bar's close do nothing then.
class InvitationJoinSheet : public QDialog
{
    Q_OBJECT

public:
    InvitationJoinSheet(
        InvitationLink link, InvitationRoute mode, InvitationJoin::Services services, QWidget* parent = nullptr);

    InvitationJoinView* joinView() const { return m_view; }

    // Refused while the join screen may not go (its exchange runs).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    InvitationJoinView* m_view = nullptr;
};
