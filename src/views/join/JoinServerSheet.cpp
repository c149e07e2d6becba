/*
 * Shows the join one step at a time and decides how the sheet may close. The buttons start the
 * coroutines of JoinFlow, and each stepChanged leads to render(), which rebuilds the content area
 * from the flow's current step. Closing goes through done() to finishOnce(), which settles the
 * outcome a single time from the flow's committed flag. The host's callback has two routes:
 * runConfirm() calls it after a join without warning, and finishOnce() calls it when the sheet
 * closes on a documents warning.
 */
#include "views/join/JoinServerSheet.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/join/JoinValues.h"
#include "platform/Settings.h"
#include "views/join/JoinLook.h"
#include "views/join/JoinSummaryView.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kJoinSheetWidth = 540;
constexpr int kJoinBlockedHeight = 160;

} // namespace

QString JoinServerSheet::warningText()
{
    return QStringLiteral("Les données du serveur vont remplacer les données de cet ordinateur. Votre propre travail "
                          "(évaluations, notes, présences, remarques) est déplacé sur les fiches du serveur, puis "
                          "envoyé. Une sauvegarde est faite avant tout changement.");
}

// The server's wording is the starting value and is replaced only when this computer is involved,
// so with both flags false the text still names the server.
QString JoinServerSheet::blockedText(bool here, bool onServer)
{
    QString whose = QStringLiteral("du serveur");
    QString where = QStringLiteral("sur le serveur");
    if (here && onServer) {
        whose = QStringLiteral("de cet ordinateur et du serveur");
        where = QStringLiteral("de chaque côté");
    } else if (here) {
        whose = QStringLiteral("de cet ordinateur");
        where = QStringLiteral("sur cet ordinateur");
    }
    return QStringLiteral("Le rattachement est impossible : plusieurs fiches %1 portent le même code. Corrigez-les %2, "
                          "puis recommencez. Rien n'a été modifié sur cet ordinateur.")
        .arg(whose, where);
}

QString JoinServerSheet::nothingChangedText()
{
    return QStringLiteral("Rien n'a été modifié sur cet ordinateur.");
}

// If the table labelled "Étudiants" shares code A1 here and B2 on the server, the lines are
// "Étudiants (cet ordinateur) : A1" and "Étudiants (serveur) : B2"; with the server's codes alone
// the line is "Étudiants : B2".
QStringList JoinServerSheet::blockedLines(
    const QMap<QString, QStringList>& here, const QMap<QString, QStringList>& onServer)
{
    // A table blocked on both sides is in this list twice. Sorting puts the two side by side so
    // that unique and erase keep one; otherwise the loop below would write its lines twice.
    QStringList tables = here.keys() + onServer.keys();
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    QStringList lines;
    // Codes shared on the server alone are fixed there: "{label} : {codes}". Once this
    // computer shares codes too, each line names its side, since those are fixed here.
    const bool named = !here.isEmpty();
    const auto add = [&lines, named](const QString& table, const QString& side, const QStringList& keys) {
        QStringList shown;
        for (const QString& key : keys) {
            shown.append(JoinService::shownKey(key));
        }
        const QString where = named ? QStringLiteral(" (") + side + QLatin1Char(')') : QString();
        lines.append(
            JoinSummaryView::tableLabel(table) + where + QStringLiteral(" : ") + shown.join(QStringLiteral(", ")));
    };
    for (const QString& table : tables) {
        if (here.contains(table)) {
            add(table, QStringLiteral("cet ordinateur"), here.value(table));
        }
        if (onServer.contains(table)) {
            add(table, QStringLiteral("serveur"), onServer.value(table));
        }
    }
    return lines;
}

// The flow is a child of the sheet and lives as long as it does. The signal is connected before
// the first render(), which draws the flow's initial step without waiting for a change.
JoinServerSheet::JoinServerSheet(JoinFlow::Dependencies dependencies, std::function<void()> onJoined, QWidget* parent)
    : QDialog(parent)
    , m_flow(new JoinFlow(std::move(dependencies), this))
    , m_onJoined(std::move(onJoined))
{
    m_content = JoinLook::sheetFrame(*this,
        QStringLiteral("prefs.sync.join"),
        QStringLiteral("Rattacher cet ordinateur au serveur"),
        kJoinSheetWidth);
    // This relies on sheetFrame() giving the area a QVBoxLayout; with another kind of layout the
    // cast would yield null and render() would have no column to fill.
    m_contentColumn = qobject_cast<QVBoxLayout*>(m_content->layout());
    connect(m_flow, &JoinFlow::stepChanged, this, &JoinServerSheet::render);
    render();
}

// Covers a sheet destroyed without passing through done(). The flow can still be read here,
// because QObject deletes its children after this body has run.
JoinServerSheet::~JoinServerSheet()
{
    finishOnce();
}

QPushButton* JoinServerSheet::addButton(const QString& title, const QString& testId, bool isDefault)
{
    return JoinLook::button(title, testId, isDefault, m_content);
}

// Can run while a clicked button is still handling its click, which is why the old widgets are
// cleared with a deferred deletion.
void JoinServerSheet::render()
{
    // The step's widgets are replaced as a whole; the focus goes to the default button.
    JoinLook::clear(m_contentColumn);
    const JoinFlow::Step& step = m_flow->step();
    QHBoxLayout* buttons = nullptr;
    QPushButton* focus = nullptr;
    // Serves the steps that can only be closed. It captures by reference, so calling it sets the
    // row and the focus target that are used after the switch.
    const auto closeButton = [&]() {
        buttons = JoinLook::buttonRow();
        QPushButton* close = addButton(QStringLiteral("Fermer"), QStringLiteral("prefs.sync.join.close"), true);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(close);
        focus = close;
    };
    switch (step.kind) {
    case JoinFlow::Step::Kind::warning: {
        m_contentColumn->addWidget(
            TestId::set(JoinLook::text(warningText(), m_content), QStringLiteral("prefs.sync.join.warning")));
        buttons = JoinLook::buttonRow();
        QPushButton* cancel = addButton(QStringLiteral("Annuler"), QStringLiteral("prefs.sync.join.cancel"), false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* proceed = addButton(QStringLiteral("Continuer"), QStringLiteral("prefs.sync.join.proceed"), true);
        connect(proceed, &QPushButton::clicked, this, [this]() { runProceed(); });
        buttons->addWidget(cancel);
        buttons->addWidget(proceed);
        focus = proceed;
        break;
    }
    // No button is made, so the row and the focus target stay null and the two blocks after the
    // switch do nothing.
    case JoinFlow::Step::Kind::working:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::progress(step.text, m_content), QStringLiteral("prefs.sync.join.working")));
        break;
    case JoinFlow::Step::Kind::blocked: {
        m_contentColumn->addWidget(TestId::set(
            JoinLook::text(blockedText(!step.blockedHere.isEmpty(), !step.blockedOnServer.isEmpty()), m_content),
            QStringLiteral("prefs.sync.join.blocked")));
        auto* scroll = TestId::set(new QScrollArea(m_content), QStringLiteral("prefs.sync.join.blocked-lines"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto* lines = new QWidget(scroll);
        auto* linesColumn = new QVBoxLayout(lines);
        linesColumn->setContentsMargins(0, 0, 0, 0);
        linesColumn->setSpacing(4);
        for (const QString& line : blockedLines(step.blockedHere, step.blockedOnServer)) {
            linesColumn->addWidget(JoinLook::callout(line, false, lines));
        }
        linesColumn->addStretch(1);
        scroll->setWidget(lines);
        // The height follows the lines up to the limit: a hint of 60 gives 62, a hint of 300 gives
        // 160 and the rest scrolls. The lines have to be added before the hint is read.
        scroll->setFixedHeight(std::min(kJoinBlockedHeight, lines->sizeHint().height() + 2));
        m_contentColumn->addWidget(scroll);
        closeButton();
        break;
    }
    case JoinFlow::Step::Kind::summary: {
        m_contentColumn->addWidget(new JoinSummaryView(step.summary, m_content));
        buttons = JoinLook::buttonRow();
        QPushButton* cancel = addButton(QStringLiteral("Annuler"), QStringLiteral("prefs.sync.join.cancel"), false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* confirm
            = addButton(QStringLiteral("Rattacher et synchroniser"), QStringLiteral("prefs.sync.join.confirm"), true);
        connect(confirm, &QPushButton::clicked, this, [this]() { runConfirm(); });
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        focus = confirm;
        break;
    }
    case JoinFlow::Step::Kind::failed:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::failure(step.text, m_content), QStringLiteral("prefs.sync.join.failure")));
        m_contentColumn->addWidget(JoinLook::callout(nothingChangedText(), true, m_content));
        closeButton();
        break;
    // The join is written by now, so there is nothing to cancel. Closing goes through done() to
    // finishOnce(), which then calls the host.
    case JoinFlow::Step::Kind::joinedWithWarning:
        m_contentColumn->addWidget(
            TestId::set(JoinLook::text(step.text, m_content), QStringLiteral("prefs.sync.join.documents-warning")));
        closeButton();
        break;
    }
    if (buttons) {
        m_contentColumn->addLayout(buttons);
    }
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

// Touches nothing of the sheet after the wait; a line added there would first need the QPointer
// test that runConfirm() makes.
QCoro::Task<> JoinServerSheet::runProceed()
{
    co_await m_flow->proceed();
}

QCoro::Task<> JoinServerSheet::runConfirm()
{
    QPointer<JoinServerSheet> self(this);
    // Kept here: a sheet destroyed during the write (its window gone) still hands a
    // written join over to its host, once; its destructor found nothing written yet.
    const std::function<void()> onJoined = m_onJoined;
    const bool written = co_await m_flow->confirm();
    // The sheet may have been deleted during the write, so the pointer is tested before a member
    // is read, and this path uses the local copy of the callback.
    if (!self) {
        if (written && onJoined) {
            onJoined();
        }
        co_return;
    }
    // When nothing was written the sheet stays open on the flow's step. It also stays open on a
    // documents warning, and the host is then called from finishOnce() when the teacher closes it.
    if (!written || m_flow->step().kind == JoinFlow::Step::Kind::joinedWithWarning) {
        co_return;
    }
    // Closed first, then the host's round.
    accept();
    // accept() has already run finishOnce(), which leaves the callback alone unless the step is
    // joinedWithWarning, so the host hears of a plain join from here.
    if (onJoined) {
        onJoined();
    }
}

// QDialog turns Escape into reject(), which does not pass through closeEvent(), so a running step
// has to swallow the key here as well.
void JoinServerSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_flow->step().kind == JoinFlow::Step::Kind::working) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Refuses to close the window while a step runs and nothing is written. Once the flow has
// committed, closing is allowed even during the working step, as finishOnce() then no longer
// switches synchronisation off.
void JoinServerSheet::closeEvent(QCloseEvent* event)
{
    if (m_flow->step().kind == JoinFlow::Step::Kind::working && !m_flow->committed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// accept() and reject() both end here. The base class hides the dialog first, so a callback made
// by finishOnce() finds the sheet already closed.
void JoinServerSheet::done(int result)
{
    QDialog::done(result);
    finishOnce();
}

void JoinServerSheet::finishOnce()
{
    if (m_finished) {
        return;
    }
    // Set before the callback, so that a host which closes or deletes the sheet from inside it
    // does not bring a second round.
    m_finished = true;
    // Cancelling at the first warning counts as no written join too. The settings pointer may be
    // null, in which case nothing is stored.
    if (!m_flow->committed()) {
        if (Settings* settings = m_flow->settings()) {
            settings->setBool(QStringLiteral("sync.enabled"), false);
        }
        return;
    }
    if (m_flow->step().kind == JoinFlow::Step::Kind::joinedWithWarning && m_onJoined) {
        m_onJoined();
    }
}
