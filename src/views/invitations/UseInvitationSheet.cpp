/*
 * Two window-modal dialogs host the same join view and close under the same rule. One shows a busy
 * bar first and builds its view once the route has been chosen asynchronously; the other receives
 * link and route ready-made and builds its view in the constructor. In both, the view's back
 * signal leads to reject() and its finished signal to accept(). The overrides of reject() and
 * closeEvent() consult the view, so a refusal there keeps the dialog open.
 */
#include "views/invitations/UseInvitationSheet.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "services/invitations/InvitationSheetRoute.h"
#include "views/invitations/InvitationJoinView.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int invitationKSheetWidth = 520;

// Runs in both constructors, before the dialog is shown, because Qt applies a change of modality
// only at the next show. InvitationJoinSheet replaces the title afterwards.
void invitationShapeSheet(QDialog* sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(invitationKSheetWidth);
    sheet->setWindowTitle(QStringLiteral("Utiliser une invitation"));
}

// Whether a sheet hosting `view` may close now.
bool invitationSheetMayClose(const InvitationJoinView* view)
{
    return !view || view->mayLeave();
}

} // namespace

UseInvitationSheet::UseInvitationSheet(
    std::optional<QString> restoredServer, InvitationJoin::Services services, QWidget* parent)
    : QDialog(parent)
    , m_restoredServer(std::move(restoredServer))
    , m_services(std::move(services))
{
    TestId::set(this, QStringLiteral("invitation.sheet"));
    invitationShapeSheet(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_waiting = new QWidget(this);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(40, 40, 40, 40);
    auto* spinner = new QProgressBar(m_waiting);
    // An equal minimum and maximum of 0 makes the bar a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    waiting->addWidget(spinner);
    column->addWidget(m_waiting);
}

void UseInvitationSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the flag keeps that from choosing a
    // second route and adding a second view.
    if (!m_started) {
        m_started = true;
        chooseRoute();
    }
}

QCoro::Task<> UseInvitationSheet::chooseRoute()
{
    // The dialog may be destroyed while the route is being chosen. The guarded pointer is then
    // null and the coroutine ends before touching a member.
    QPointer<UseInvitationSheet> self(this);
    const InvitationRoute route
        = co_await InvitationSheetRoute::choose(m_restoredServer, m_services.settings, m_services.queue);
    if (!self) {
        co_return;
    }
    m_mode = route;
    InvitationJoin::Inputs inputs;
    inputs.mode = route;
    inputs.restoredServer = m_restoredServer;
    m_view = new InvitationJoinView(inputs, m_services, QStringLiteral("Annuler"), this);
    // Back goes through the overridden reject(), so it is still subject to mayLeave().
    connect(m_view, &InvitationJoinView::backRequested, this, &QDialog::reject);
    connect(m_view, &InvitationJoinView::finished, this, &QDialog::accept);
    m_waiting->hide();
    layout()->addWidget(m_view);
    m_view->show();
    adjustSize();
    // Emitted last, so a listener already finds mode() and joinView() set.
    Q_EMIT routeChosen();
}

InvitationJoinSheet::InvitationJoinSheet(
    InvitationLink link, InvitationRoute mode, InvitationJoin::Services services, QWidget* parent)
    : QDialog(parent)
{
    TestId::set(this, QStringLiteral("invitation.opened"));
    invitationShapeSheet(this);
    setWindowTitle(QStringLiteral("Invitation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    InvitationJoin::Inputs inputs;
    inputs.initial = std::move(link);
    inputs.mode = mode;
    m_view = new InvitationJoinView(inputs, std::move(services), QStringLiteral("Annuler"), this);
    connect(m_view, &InvitationJoinView::backRequested, this, &QDialog::reject);
    connect(m_view, &InvitationJoinView::finished, this, &QDialog::accept);
    column->addWidget(m_view);
}

void UseInvitationSheet::reject()
{
    if (invitationSheetMayClose(m_view)) {
        QDialog::reject();
    }
}

// The title bar's close arrives here as an event, which has to be ignored explicitly for the
// window to stay.
void UseInvitationSheet::closeEvent(QCloseEvent* event)
{
    if (!invitationSheetMayClose(m_view)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void InvitationJoinSheet::reject()
{
    if (invitationSheetMayClose(m_view)) {
        QDialog::reject();
    }
}

void InvitationJoinSheet::closeEvent(QCloseEvent* event)
{
    if (!invitationSheetMayClose(m_view)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
