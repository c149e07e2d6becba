/*
 * Draws a dialog from the current step of the LinkFlow it owns and hands a written link over to
 * its host. The first show starts the flow, each stepChanged makes render() rebuild the content
 * column, and the confirm button enters runConfirm(). A link written without a warning is handed
 * over by runConfirm() once the sheet has closed; one with a warning waits for finishOnce(),
 * reached from done() or the destructor. These paths share m_finished, which marks the handover as
 * settled. While the step is working, Escape and the window's close button are refused.
 */
#include "views/join/LinkToServerSheet.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/sync/SyncService.h"
#include "views/join/DisclosureGroup.h"
#include "views/join/JoinLook.h"
#include "views/join/JoinServerSheet.h"
#include "views/join/JoinSummaryView.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kLinkSheetWidth = 540;
constexpr int kLinkLinesHeight = 160;

// `sync` is a coroutine parameter, so the pointer is copied into the coroutine frame and the round
// goes on after the lambda that started it has returned. That lambda drops the task: nobody waits
// for the end of the round.
QCoro::Task<> roundAfterLink(SyncService* sync)
{
    co_await sync->syncBothWays();
}

} // namespace

QString LinkToServerSheet::recordsExplanation()
{
    return QStringLiteral("Les fiches du serveur remplacent celles de cet ordinateur ; le travail rattaché (notes, "
                          "présences, remarques…) est déplacé sur elles puis envoyé.");
}

QString LinkToServerSheet::courseWorkExplanation()
{
    return QStringLiteral("Votre travail sur ce cours, gardé jusqu'ici sur cet ordinateur, n'est plus marqué « local » "
                          "et est envoyé au serveur.");
}

QString LinkToServerSheet::noBackupText()
{
    return QStringLiteral(
        "Aucun dossier de sauvegarde n'est défini : le rattachement se fera sans sauvegarde préalable.");
}

QString LinkToServerSheet::nothingTitle(int lines)
{
    return lines <= 1 ? QStringLiteral("Cette fiche ne peut pas être rattachée au serveur.")
                      : QStringLiteral("Aucune de ces fiches ne peut être rattachée au serveur.");
}

// The count is the number of refusal lines: 3 refusals give "Non rattachés (3) — …".
QString LinkToServerSheet::refusedTitle(int lines)
{
    return QStringLiteral("Non rattachés (%1) — rien ne change pour eux").arg(lines);
}

std::function<void()> LinkToServerSheet::onLinkedFor(SyncService& sync)
{
    // The callback holds the service and nothing of the sheet, because it may run after the sheet
    // is destroyed. The service must outlive the callback.
    SyncService* service = &sync;
    return [service]() {
        service->adoptCaller(service->callerTeacherId());
        roundAfterLink(service);
    };
}

// The flow is a child of the sheet, so it is deleted after the destructor's body has run, and
// finishOnce() can still read its step there. The render() at the end draws the flow's initial
// step, so the sheet has content before it is first shown.
LinkToServerSheet::LinkToServerSheet(BulkActionState::LinkRequest request,
    LinkFlow::Dependencies dependencies,
    std::function<void()> onLinked,
    QWidget* parent)
    : QDialog(parent)
    , m_request(std::move(request))
    , m_flow(new LinkFlow(std::move(dependencies), this))
    , m_onLinked(std::move(onLinked))
{
    m_content = JoinLook::sheetFrame(
        *this, QStringLiteral("sync.link"), QStringLiteral("Rattacher au serveur"), kLinkSheetWidth);
    m_contentColumn = qobject_cast<QVBoxLayout*>(m_content->layout());
    connect(m_flow, &LinkFlow::stepChanged, this, &LinkToServerSheet::render);
    render();
}

LinkToServerSheet::~LinkToServerSheet()
{
    // For a sheet deleted without passing through done(), for example with its parent: a link
    // written with a warning still reaches the host.
    finishOnce();
}

QPushButton* LinkToServerSheet::addButton(const QString& title, const QString& testId, bool isDefault)
{
    return JoinLook::button(title, testId, isDefault, m_content);
}

void LinkToServerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the flag keeps the flow from
    // starting a second time.
    if (!m_started) {
        m_started = true;
        runStart();
    }
}

QCoro::Task<> LinkToServerSheet::runStart()
{
    co_await m_flow->start(m_request);
}

// Rebuilds the whole column from the step and keeps no widget from one step to the next. Each case
// adds its widgets and may set `buttons` and `focus`, which are applied after the switch; both
// stay null while working, so that step has no button row.
void LinkToServerSheet::render()
{
    JoinLook::clear(m_contentColumn);
    const LinkFlow::Step& step = m_flow->step();
    QHBoxLayout* buttons = nullptr;
    QPushButton* focus = nullptr;
    // Fills `buttons` and `focus` by reference for the code after the switch. The click goes
    // through reject() to done(), which is how closing a warning hands the written link over.
    const auto closeButton = [&]() {
        buttons = JoinLook::buttonRow();
        QPushButton* close = addButton(QStringLiteral("Fermer"), QStringLiteral("sync.link.close"), true);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(close);
        focus = close;
    };
    switch (step.kind) {
    case LinkFlow::Step::Kind::working:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::progress(step.text, m_content), QStringLiteral("sync.link.working")));
        break;
    case LinkFlow::Step::Kind::summary: {
        const JoinService::LinkPreview& preview = step.preview;
        m_contentColumn->addWidget(TestId::set(
            JoinLook::callout(preview.courseWork ? courseWorkExplanation() : recordsExplanation(), true, m_content),
            QStringLiteral("sync.link.explanation")));
        if (!preview.matches.isEmpty()) {
            auto* matches = TestId::set(new QWidget(m_content), QStringLiteral("sync.link.matches"));
            auto* matchesColumn = new QVBoxLayout(matches);
            matchesColumn->setContentsMargins(0, 0, 0, 0);
            matchesColumn->setSpacing(2);
            for (const QString& line : preview.matches) {
                QLabel* label = JoinLook::callout(line, false, matches);
                QFont font = label->font();
                font.setWeight(QFont::Medium);
                label->setFont(font);
                matchesColumn->addWidget(label);
            }
            m_contentColumn->addWidget(matches);
        }
        if (preview.summary) {
            m_contentColumn->addWidget(new JoinSummaryView(*preview.summary, m_content));
        }
        // Refusals do not prevent the link here: they are listed beside what will be linked, and
        // the confirm button stays available. A request with nothing to link is the separate
        // `nothing` step.
        if (!preview.refusals.isEmpty()) {
            m_contentColumn->addWidget(new DisclosureGroup(refusedTitle(int(preview.refusals.size())),
                preview.refusals,
                QStringLiteral("sync.link.refused"),
                m_content));
        }
        if (!m_flow->hasBackupFolder()) {
            m_contentColumn->addWidget(
                TestId::set(JoinLook::callout(noBackupText(), true, m_content), QStringLiteral("sync.link.no-backup")));
        }
        buttons = JoinLook::buttonRow();
        QPushButton* cancel = addButton(QStringLiteral("Annuler"), QStringLiteral("sync.link.cancel"), false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* confirm
            = addButton(QStringLiteral("Rattacher et synchroniser"), QStringLiteral("sync.link.confirm"), true);
        connect(confirm, &QPushButton::clicked, this, [this]() { runConfirm(); });
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        focus = confirm;
        break;
    }
    case LinkFlow::Step::Kind::nothing: {
        m_contentColumn->addWidget(TestId::set(
            JoinLook::text(nothingTitle(int(step.lines.size())), m_content), QStringLiteral("sync.link.nothing")));
        auto* scroll = TestId::set(new QScrollArea(m_content), QStringLiteral("sync.link.refusals"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps the list out of the tab order, so keyboard focus stays with the close button.
        scroll->setFocusPolicy(Qt::NoFocus);
        auto* lines = new QWidget(scroll);
        auto* linesColumn = new QVBoxLayout(lines);
        linesColumn->setContentsMargins(0, 0, 0, 0);
        linesColumn->setSpacing(4);
        for (const QString& line : step.lines) {
            linesColumn->addWidget(JoinLook::callout(line, false, lines));
        }
        linesColumn->addStretch(1);
        scroll->setWidget(lines);
        // The height follows the content up to the cap, so it is measured after the lines are
        // added: a hint of 90 gives 92, a hint of 300 gives 160 and the list scrolls.
        scroll->setFixedHeight(std::min(kLinkLinesHeight, lines->sizeHint().height() + 2));
        m_contentColumn->addWidget(scroll);
        m_contentColumn->addWidget(JoinLook::callout(
            QStringLiteral(
                "Rien n'a été modifié sur cet ordinateur. Corrigez le code (« Code de l'école ») puis recommencez."),
            true,
            m_content));
        closeButton();
        break;
    }
    case LinkFlow::Step::Kind::notYet:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::text(step.text, m_content), QStringLiteral("sync.link.not-yet")));
        m_contentColumn->addWidget(JoinLook::callout(
            QStringLiteral("Rien n'a été modifié sur cet ordinateur : votre travail sur ce cours y reste gardé."),
            true,
            m_content));
        closeButton();
        break;
    case LinkFlow::Step::Kind::failed:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::failure(step.text, m_content), QStringLiteral("sync.link.failure")));
        m_contentColumn->addWidget(JoinLook::callout(JoinServerSheet::nothingChangedText(), true, m_content));
        closeButton();
        break;
    case LinkFlow::Step::Kind::linkedWithWarning:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::text(step.text, m_content), QStringLiteral("sync.link.warning")));
        closeButton();
        break;
    }
    if (buttons) {
        m_contentColumn->addLayout(buttons);
    }
    // The widget that had the focus went with the former step, so each rebuild with buttons sets
    // it anew.
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

// The sheet can be destroyed while the write is awaited, so no member may be read after the await
// until `self` has been checked. What is needed in that case, the callback, is a local of the
// coroutine frame.
QCoro::Task<> LinkToServerSheet::runConfirm()
{
    QPointer<LinkToServerSheet> self(this);
    // Kept here: a sheet destroyed during the write (its window gone) still hands a
    // written link over to its host, once; its destructor found nothing written yet.
    const std::function<void()> onLinked = m_onLinked;
    const bool written = co_await m_flow->confirm();
    if (!self) {
        if (written && onLinked) {
            onLinked();
        }
        co_return;
    }
    if (!written || m_flow->step().kind == LinkFlow::Step::Kind::linkedWithWarning) {
        co_return;
    }
    m_finished = true; // nothing more to do when the sheet goes
    // Closes before the callback, so the host reloads with the sheet gone. accept() runs done()
    // and finishOnce(), which stops at the flag set above; the call below uses the local copy, not
    // the member.
    accept();
    if (onLinked) {
        onLinked();
    }
}

void LinkToServerSheet::keyPressEvent(QKeyEvent* event)
{
    // QDialog turns Escape into reject(), which would close the sheet in the middle of the
    // snapshot or the write. The event is accepted so that it does not travel on to the parent.
    if (event->key() == Qt::Key_Escape && m_flow->step().kind == LinkFlow::Step::Kind::working) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LinkToServerSheet::closeEvent(QCloseEvent* event)
{
    // Covers the window's close button and also close() called from code, such as
    // BulkActionPresentation replacing the sheet; deleting the sheet is not held back by this.
    if (m_flow->step().kind == LinkFlow::Step::Kind::working) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void LinkToServerSheet::done(int result)
{
    // accept(), reject() and an allowed close all arrive here. The base call hides the sheet and
    // emits finished first, and finishOnce() still uses the object afterwards, so a handler of
    // finished must use deleteLater() and not delete the sheet directly.
    QDialog::done(result);
    finishOnce();
}

void LinkToServerSheet::finishOnce()
{
    if (m_finished) {
        return;
    }
    // Set before the callback, so a callback that leads back here finds the work done. Only the
    // warning case is handed over here; a plain written link belongs to runConfirm().
    m_finished = true;
    if (m_flow->step().kind == LinkFlow::Step::Kind::linkedWithWarning && m_onLinked) {
        m_onLinked();
    }
}
