/*
 * Keeps what the main window offers to the share centre in step with the screen. Signals from the
 * navigation model, the record's pane, the synchronisation, the settings and the stores lead to a
 * fresh read or to update(), which builds a provider from the snapshot of state() and hands it to
 * the registration. Whether a record's grades carry comments and how many students a session has
 * are read by coroutines, so their answers reach a later snapshot. The remembered identities keep
 * repeated signals from starting the same read again.
 */
#include "views/shell/MainWindowShare.h"

#include <QWidget>

#include "platform/Settings.h"
#include "services/core/AppNotifications.h"
#include "services/sync/SyncService.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/ShareAlerts.h"
#include "views/shell/ShareToolbarButton.h"
#include "views/shell/StudentExportChoice.h"
#include "views/widgets/ShareProviderRegistration.h"

namespace {

const QString kMyCoursesOnlyKey = QStringLiteral("studentDetail.myCoursesOnly");

// Named coroutines over copies: the window may close while they wait.
QCoro::Task<> presenceRun(std::function<QCoro::Task<bool>(StudentExportChoice::Pane)> hasComments,
    StudentExportChoice::Pane pane,
    QPointer<StudentExportChoice> choice,
    std::function<bool()> stillWanted)
{
    bool commented = false;
    try {
        commented = co_await hasComments(pane);
    } catch (...) {
        // A failed read counts as no comments, so a key left by an earlier pane is cleared below
        // instead of kept.
        commented = false;
    }
    // Tested after the wait, since the window may have closed or another pane opened meanwhile.
    if (!choice || !stillWanted()) {
        co_return;
    }
    choice->setCommentedKey(commented ? std::optional<QString>(StudentExportChoice::key(pane)) : std::nullopt);
}

QCoro::Task<> rosterRun(std::function<QCoro::Task<std::optional<int>>(QString)> count,
    QString sessionId,
    std::function<void(const QString&, int)> store)
{
    std::optional<int> students;
    try {
        students = co_await count(sessionId);
    } catch (...) {
        // Without a number nothing is stored, so a count read earlier for this session stays.
        students.reset();
    }
    if (students) {
        store(sessionId, *students);
    }
}

} // namespace

MainWindowShare::MainWindowShare(NavigationShare share,
    NavigationModel& model,
    StudentExportChoice& studentExport,
    Settings& settings,
    SyncService& sync,
    AppNotifications& notifications,
    QWidget* window)
    : QObject(window)
    , m_share(std::move(share))
    , m_model(model)
    , m_studentExport(studentExport)
    , m_settings(settings)
    , m_sync(sync)
    , m_window(window)
{
    if (!m_share.center) {
        return;
    }
    m_registration = new ShareProviderRegistration(window, ShareCenter::mainOwner(), m_share.center);
    // Built on the window but owned by this object, so it goes when this object does.
    m_registration->setParent(this);
    m_alerts = new ShareAlerts(window, m_share.center);
    m_alerts->setParent(this);
    connect(&m_model, &NavigationModel::changed, this, [this]() {
        // The reads start before update(): closing a record clears its commented key at once, and
        // the snapshot must already see that.
        followSession();
        followCommentIdentity();
        followEvaluationComments();
        update();
    });
    connect(&m_studentExport, &StudentExportChoice::paneChanged, this, [this]() {
        followCommentIdentity();
        update();
    });
    connect(&m_studentExport, &StudentExportChoice::commentedKeyChanged, this, &MainWindowShare::update);
    // The data revision is part of both comment identities, so a new revision reads again even
    // when the selection stays the same.
    connect(&m_sync, &SyncService::dataRevisionChanged, this, &MainWindowShare::followCommentIdentity);
    connect(&m_sync, &SyncService::dataRevisionChanged, this, &MainWindowShare::followEvaluationComments);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kMyCoursesOnlyKey) {
            followCommentIdentity();
        }
        // The texts of some providers follow settings (the attendance filters, the
        // display of names).
        if (key.startsWith(QLatin1String("preferences.")) || key.startsWith(QLatin1String("filter."))) {
            update();
        }
    });
    if (m_share.inputs) {
        connect(m_share.inputs, &ShareInputs::changed, this, &MainWindowShare::update);
    }
    connect(&notifications, &AppNotifications::quillbrookOpenSharePanel, this, &MainWindowShare::openPanel);
    // Covers an evaluation already selected at construction, which would otherwise wait for the
    // next signal.
    followEvaluationComments();
    update();
}

// Returns null without a share centre. The button's callback uses this object, so it must not be
// called after this object is gone.
ShareToolbarButton* MainWindowShare::makeButton(QWidget* parent)
{
    if (!m_share.center) {
        return nullptr;
    }
    m_button = new ShareToolbarButton(
        *m_share.center, m_settings, [this]() { registerForPanel(); }, SharePanel::desktopServices(), parent);
    ShareDelivery::Context delivery;
    delivery.center = m_share.center;
    delivery.settings = &m_settings;
    delivery.window = m_window;
    m_button->setDeliveryContext(delivery);
    return m_button;
}

MainShareState MainWindowShare::state() const
{
    MainShareState state;
    state.section = m_model.selectedItem();
    state.selections = m_model.selections();
    state.searchText = m_model.searchText();
    const std::optional<StudentExportChoice::Pane>& pane = m_studentExport.pane();
    // The pane can belong to a record no longer shown. With a pane of student A, a selection of
    // {A} passes, while {B} or {A, B} leaves the pane out. The size is tested before begin() is
    // dereferenced.
    if (state.section == SidebarItem::students && pane && state.selections.students.size() == 1
        && *state.selections.students.begin() == pane->studentId) {
        state.openStudentPane = pane;
    }
    state.commentedKey = m_studentExport.commentedKey();
    state.rosterCounts = m_rosterCounts;
    return state;
}

std::optional<ShareProvider> MainWindowShare::provider() const
{
    if (!m_share.provider) {
        return std::nullopt;
    }
    return m_share.provider(state());
}

void MainWindowShare::update()
{
    if (m_registration) {
        m_registration->setProvider(provider());
    }
}

void MainWindowShare::registerForPanel()
{
    if (m_share.center) {
        m_share.center->registerProvider(provider(), ShareCenter::mainOwner());
    }
}

void MainWindowShare::openPanel()
{
    if (!m_share.center) {
        return;
    }
    // Registering first lets the panel open on a provider built from the present state.
    registerForPanel();
    m_share.center->openPanel();
}

// Everything the presence answer depends on, joined into one string: student "s1" without a year,
// at revision 7 with the switch off, gives "s1||7|false".
QString MainWindowShare::commentIdentity() const
{
    const std::optional<StudentExportChoice::Pane> pane = state().openStudentPane;
    return QStringList { pane ? pane->studentId : QString(),
        pane ? pane->yearId.value_or(QString()) : QString(),
        QString::number(m_sync.dataRevision()),
        m_settings.boolValue(kMyCoursesOnlyKey, false) ? QStringLiteral("true") : QStringLiteral("false") }
        .join(QLatin1Char('|'));
}

void MainWindowShare::followCommentIdentity()
{
    const QString identity = commentIdentity();
    if (identity == m_commentIdentity) {
        return;
    }
    // Stored before the read starts, so signals arriving during the wait don't start a second one.
    // A failed read is likewise not repeated until the identity changes.
    m_commentIdentity = identity;
    loadStudentCommentPresence();
}

QString MainWindowShare::evaluationCommentIdentity() const
{
    return m_model.selections().evaluationId.value_or(QString()) + QLatin1Char('|')
        + QString::number(m_sync.dataRevision());
}

void MainWindowShare::followEvaluationComments()
{
    const QString identity = evaluationCommentIdentity();
    if (identity == m_evaluationCommentIdentity) {
        return;
    }
    m_evaluationCommentIdentity = identity;
    const std::optional<QString> evaluation = m_model.selections().evaluationId;
    // The store publishes what it finds; the evaluation's provider follows it.
    if (evaluation && m_share.refreshEvaluationComments) {
        m_share.refreshEvaluationComments(*evaluation);
    }
}

void MainWindowShare::loadStudentCommentPresence()
{
    // A newer identity makes this run's answer stale.
    const quint64 generation = ++m_commentGeneration;
    const std::optional<StudentExportChoice::Pane> pane = state().openStudentPane;
    if (!pane || !m_share.paneHasComments) {
        // The generation has already moved on, so a run still waiting can't bring the key back: a
        // run started as 3 finds 4 and drops its answer.
        m_studentExport.setCommentedKey(std::nullopt);
        return;
    }
    QPointer<MainWindowShare> self(this);
    presenceRun(m_share.paneHasComments, *pane, QPointer<StudentExportChoice>(&m_studentExport), [self, generation]() {
        return self && self->m_commentGeneration == generation;
    });
}

void MainWindowShare::followSession()
{
    // Outside the attendance section the session counts as none, so coming back to the same
    // session reads its count again.
    const std::optional<QString> session
        = m_model.selectedItem() == SidebarItem::attendance ? m_model.selections().sessionId : std::nullopt;
    if (session == m_lastSession) {
        return;
    }
    m_lastSession = session;
    if (session) {
        loadShareRosterCount(*session);
    }
}

void MainWindowShare::loadShareRosterCount(const QString& sessionId)
{
    if (!m_share.sessionRosterCount) {
        return;
    }
    QPointer<MainWindowShare> self(this);
    // Needs no generation: each answer is stored under its own session's id, so a late one can't
    // overwrite another session's count.
    rosterRun(m_share.sessionRosterCount, sessionId, [self](const QString& id, int count) {
        if (self) {
            self->m_rosterCounts.insert(id, count);
            self->update();
        }
    });
}
