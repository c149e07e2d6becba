/*
 * Runs the roll call of one session as a stack of pages, driven by the roster, the statuses by
 * student id and m_flow, which holds the position and the flash. Loads, record signals, keys and
 * clicks change that state and call refresh, which alone picks the page. A chosen status goes
 * through choose, then write, then on to the next student, while keys typed meanwhile wait in
 * m_typed for applyTyped. The coroutines can resume after the view is destroyed or a newer load
 * has begun, so they check their ticket after an await before touching members.
 */
#include "views/attendance/AttendanceCheckView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RollCallGonePage.h"
#include "views/attendance/RollCallLabels.h"
#include "views/attendance/RollCallPanel.h"
#include "views/attendance/RollCallSummaryPage.h"
#include "views/attendance/SessionCounts.h"
#include "views/style/Colours.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/SlideFade.h"
#include "views/widgets/TestId.h"
#include "views/widgets/WindowCloseGuard.h"
#include "views/widgets/WindowHandle.h"

namespace {

const QString kRecordsTable = QStringLiteral("attendance_records");
// How long the flash stays after a successful write before the view moves to the next student;
// keys pressed during it go to the queue.
constexpr std::chrono::milliseconds kPause(350);
constexpr std::chrono::milliseconds kSlide(300);

} // namespace

AttendanceCheckView::AttendanceCheckView(
    const QString& sessionId, AttendanceViewModel& store, EditAccess& access, ActiveOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_sessionId(sessionId)
    , m_store(store)
    , m_access(access)
    , m_options(options)
    , m_handle(new WindowHandle(this))
{
    TestId::set(this, QStringLiteral("attendance.check"));
    setWindowTitle(QStringLiteral("Contrôle des présences"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 440);
    // The callback answers whether the window may close now. Outside marking it may; during
    // marking the callback opens the quit question and refuses, and the close then comes from the
    // answer to that question.
    m_closeGuard = new WindowCloseGuard(
        this,
        [this]() {
            if (!markingInProgress()) {
                return true;
            }
            askToQuit();
            return false;
        },
        m_handle);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // No course is known before the first load, so the strip starts with an empty course id and
    // stays hidden until refresh can give it the real one.
    m_accessStrip = new CourseAccessStrip(kRecordsTable, QString(), false, m_access, this);
    m_accessStrip->hide();
    root->addWidget(m_accessStrip);
    m_lockedStrip = RollCallLabels::plain(this, QStringLiteral("attendance.check.locked-strip"));
    m_lockedStrip->setText(
        QStringLiteral("Liste confirmée — déverrouillez-la dans la fenêtre principale pour la modifier"));
    m_lockedStrip->setWordWrap(true);
    m_lockedStrip->setContentsMargins(8, 6, 8, 6);
    m_lockedStrip->setAutoFillBackground(true);
    {
        QPalette palette = m_lockedStrip->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
        palette.setColor(QPalette::WindowText, Colours::secondary(palette));
        m_lockedStrip->setPalette(palette);
        QFont font = m_lockedStrip->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        m_lockedStrip->setFont(font);
    }
    m_lockedStrip->hide();
    root->addWidget(m_lockedStrip);

    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages, 1);
    auto* loading = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loading);
    m_progress = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    // Pages are inserted in the order of the Page enum because refresh passes a Page value
    // straight to setCurrentIndex: Loading is 0, Gone 1, up to Panel at 4. A page inserted out of
    // turn would shift the indexes and bring up the wrong one.
    m_pages->insertWidget(Loading, loading);
    m_gone = new RollCallGonePage(m_pages);
    connect(m_gone, &RollCallGonePage::closeRequested, this, &AttendanceCheckView::closeWindow);
    m_pages->insertWidget(Gone, m_gone);
    m_empty = RollCallLabels::plain(m_pages, QStringLiteral("attendance.check.empty"));
    m_empty->setText(QStringLiteral("Aucun étudiant dans cette séance."));
    RollCallLabels::setSecondary(m_empty);
    m_pages->insertWidget(Empty, m_empty);
    m_summary = new RollCallSummaryPage(m_pages);
    connect(m_summary, &RollCallSummaryPage::reviewRequested, this, &AttendanceCheckView::review);
    connect(m_summary, &RollCallSummaryPage::finishRequested, this, &AttendanceCheckView::closeWindow);
    m_pages->insertWidget(Summary, m_summary);
    m_panel = new RollCallPanel(m_pages);
    connect(m_panel, &RollCallPanel::moveRequested, this, &AttendanceCheckView::move);
    connect(m_panel, &RollCallPanel::statusChosen, this, &AttendanceCheckView::choose);
    m_pages->insertWidget(Panel, m_panel);

    connect(&m_store, &AttendanceViewModel::sessionsChanged, this, &AttendanceCheckView::onSessionsChanged);
    connect(&m_store.records(), &SessionRecordsStore::recordWritten, this, &AttendanceCheckView::onRecordWritten);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &AttendanceCheckView::startLoad);
    connect(&m_access, &EditAccess::contextChanged, this, &AttendanceCheckView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &AttendanceCheckView::refresh);
    // Seeds the list that onSessionsChanged compares with, so that a first signal carrying the
    // same sessions does not start an existence check.
    for (const AttendanceSession& s : m_store.sessions()) {
        m_sessionIds.append(s.id);
    }
    // Comes after the pages are built, because it uses the panel, the summary and the gone page.
    applyScale();
    refresh();
}

std::optional<AttendanceSession> AttendanceCheckView::session() const
{
    for (const AttendanceSession& s : m_store.sessions()) {
        if (s.id == m_sessionId) {
            return s;
        }
    }
    return std::nullopt;
}

bool AttendanceCheckView::confirmed() const
{
    const auto current = session();
    // The store's current entry wins, so a list confirmed or unlocked elsewhere takes effect at
    // the next refresh. The value kept by load serves only when the session is not in the store's
    // list.
    return current ? current->isConfirmed : m_loadedConfirmed;
}

bool AttendanceCheckView::canMark() const
{
    // m_courseId is set by load, so nothing can be marked before the session has been found. A
    // confirmed list blocks marking whatever the user's rights.
    if (!m_courseId || confirmed()) {
        return false;
    }
    return m_access.canEditActivity(kRecordsTable, *m_courseId, m_sessionLocalOnly);
}

// Decides whether leaving needs a question: the close guard and the Escape key both consult it.
bool AttendanceCheckView::markingInProgress() const
{
    return m_loaded && !m_students.isEmpty() && !m_flow.showsSummary() && !m_sessionGone && canMark();
}

QString AttendanceCheckView::errorText() const
{
    return m_error;
}

void AttendanceCheckView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view may be shown many times but starts its first load once. startLoad sets the flag as
    // well, so a branch change that comes before the first show already counts as that load.
    if (!m_loadStarted) {
        m_loadStarted = true;
        startLoad();
    }
}

void AttendanceCheckView::startLoad()
{
    m_loadStarted = true;
    load(m_loads.begin(this));
}

QCoro::Task<> AttendanceCheckView::load(LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    const QString sessionId = m_sessionId;
    // The store's list is tried first and needs no await; a session absent from it is looked up by
    // id.
    std::optional<AttendanceSession> found = session();
    if (!found) {
        found = co_await store.records().fetchSession(sessionId);
        if (!ticket.isCurrent()) {
            co_return;
        }
    }
    if (!found) {
        // Gone only when an earlier load had found it.
        m_sessionGone = m_sessionGone || m_loaded;
        // Set only after the line above has read it. A first load that finds nothing leaves
        // m_sessionGone false and shows the empty page; a later one that finds nothing shows the
        // gone page.
        m_loaded = true;
        refresh();
        setFocus();
        co_return;
    }
    m_courseId = found->courseId;
    m_loadedConfirmed = found->isConfirmed;
    const bool localOnly = co_await store.records().isSessionLocalOnly(sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_sessionLocalOnly = localOnly;
    // The student on screen is remembered by id, since the new roster may place them elsewhere:
    // someone at index 3 before and 5 after gives kept = 5. If they are no longer listed, kept
    // stays empty and setRoster is told so.
    std::optional<QString> shownId;
    if (m_flow.index() >= 0 && m_flow.index() < m_students.size()) {
        shownId = m_students.at(m_flow.index()).id;
    }
    const QList<Student> roster = co_await store.records().studentsForSession(*found, m_options.filter());
    if (!ticket.isCurrent()) {
        co_return;
    }
    std::optional<int> kept;
    for (int i = 0; shownId && i < roster.size(); ++i) {
        if (roster.at(i).id == *shownId) {
            kept = i;
        }
    }
    m_students = roster;
    m_flow.setRoster(int(roster.size()), kept);
    // m_loaded turns true only after the statuses have arrived, so on a first load the refresh
    // made inside reloadStatuses still shows the loading page, not students without their marks.
    co_await reloadStatuses(m_statusLoads.begin(this));
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_loaded = true;
    refresh();
    setFocus();
}

void AttendanceCheckView::onRecordWritten(const QString& sessionId, const QString& studentId, AttendanceStatus status)
{
    // Every status written for the session, by this window or elsewhere, arrives here in
    // the order the writes were committed: only that student changes on screen.
    if (sessionId != m_sessionId) {
        return;
    }
    m_statuses.insert(studentId, status);
    refresh();
}

QCoro::Task<> AttendanceCheckView::reloadStatuses(LoadGuard::Ticket ticket)
{
    const QList<AttendanceRecord> records = co_await m_store.records().recordsForSession(m_sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    // Built apart and then assigned whole, so a student whose record no longer exists loses the
    // old status. If a student has several records, the first one returned wins.
    QHash<QString, AttendanceStatus> statuses;
    for (const AttendanceRecord& record : records) {
        if (!statuses.contains(record.studentId)) {
            statuses.insert(record.studentId, record.status);
        }
    }
    m_statuses = statuses;
    refresh();
}

QCoro::Task<> AttendanceCheckView::checkSessionStillExists(LoadGuard::Ticket ticket)
{
    if (!m_loaded || m_sessionGone) {
        co_return;
    }
    // Asks the records store by id instead of trusting the session list, so that a session merely
    // missing from the list is not taken for a deleted one.
    const auto found = co_await m_store.records().fetchSession(m_sessionId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (!found) {
        m_sessionGone = true;
        refresh();
    }
}

void AttendanceCheckView::onSessionsChanged()
{
    QStringList ids;
    for (const AttendanceSession& s : m_store.sessions()) {
        ids.append(s.id);
    }
    // The ids are compared in order, so an added, removed or moved session leads to a lookup,
    // while a change inside a session, such as its confirmation, needs only the refresh below.
    if (ids != m_sessionIds) {
        m_sessionIds = ids;
        checkSessionStillExists(LoadGuard::watch(this));
    }
    refresh();
}

void AttendanceCheckView::move(int delta)
{
    if (m_flow.move(delta)) {
        refresh();
    }
}

void AttendanceCheckView::review()
{
    m_flow.review();
    refresh();
}

// Shows the status before it is stored: the map, the flash and the panel change at once, and write
// later moves on or undoes the change.
void AttendanceCheckView::choose(AttendanceStatus status)
{
    if (!canMark() || !m_flow.canChoose() || m_sessionGone) {
        return;
    }
    // The earlier status is read before the insert below overwrites it. An empty value records
    // that the student had none, which write needs to undo a failed save exactly.
    const QString studentId = m_students.at(m_flow.index()).id;
    const auto entry = m_statuses.constFind(studentId);
    const std::optional<AttendanceStatus> previous
        = entry != m_statuses.constEnd() ? std::optional<AttendanceStatus>(*entry) : std::nullopt;
    m_statuses.insert(studentId, status);
    m_flow.startFlash(status);
    m_error.clear();
    refresh();
    write(studentId, status, previous, LoadGuard::watch(this));
}

// The student id is taken by value so that the coroutine's frame owns a copy: choose and its local
// string are gone by the time the write ends.
QCoro::Task<> AttendanceCheckView::write(
    QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    // C++ does not allow co_await inside a catch handler, so the message is kept here and the
    // failure is handled after the try block, where the session can be looked up.
    std::optional<QString> failure;
    try {
        co_await store.records().upsertRecord(m_sessionId, studentId, status);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_flow.endFlash();
        // The window stays on this student: keys typed for the next ones have no student.
        m_typed.clear();
        // The stored status comes back, unless the student was given another one since.
        if (m_statuses.value(studentId) == status) {
            // With no earlier status the entry is removed, so the student counts as unmarked again
            // instead of holding some default status.
            if (previous) {
                m_statuses.insert(studentId, *previous);
            } else {
                m_statuses.remove(studentId);
            }
        }
        m_error = QStringLiteral("Présence non enregistrée : ") + *failure;
        refresh();
        // The write may have failed because the session was deleted; if the lookup finds none, the
        // gone page takes over.
        co_await checkSessionStillExists(ticket);
        co_return;
    }
    co_await QCoro::sleepFor(kPause);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    // The flash must end before applyTyped, whose loop does not run while one is on, and the move
    // must precede it too, so that the first waiting key acts on the next student.
    m_flow.endFlash();
    m_flow.move(+1);
    refresh();
    applyTyped();
}

// Runs waiting keys until one of them starts a new write. With "p", right arrow, "a" typed while
// student 1 is written, "p" marks student 2 and the loop stops on its flash; after that write the
// view is on student 3, the arrow goes to 4 and "a" marks student 4.
void AttendanceCheckView::applyTyped()
{
    while (!m_typed.isEmpty() && !m_flow.flash()) {
        const TypedKey typed = m_typed.takeFirst();
        if (typed.status) {
            // Nothing to mark on the summary, once the session is gone or without the right.
            if (canMark() && !m_flow.showsSummary() && !m_sessionGone) {
                choose(*typed.status);
            }
        } else {
            move(typed.delta);
        }
    }
}

void AttendanceCheckView::askToQuit()
{
    // m_quitBox is a QPointer, null again once the box is destroyed, so a second Escape or close
    // request while the question is open does not stack another.
    if (m_quitBox) {
        return;
    }
    MessageBoxes::Request request { QStringLiteral("Quitter le contrôle des présences ?"),
        QStringLiteral("Les statuts déjà choisis sont enregistrés."),
        { { QStringLiteral("Quitter"), QMessageBox::AcceptRole },
            { QStringLiteral("Continuer le contrôle"), QMessageBox::RejectRole } } };
    m_quitBox = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::AcceptRole) {
            closeWindow();
        } else {
            setFocus();
        }
    });
    if (m_quitBox) {
        for (QAbstractButton* button : m_quitBox->buttons()) {
            TestId::set(button,
                m_quitBox->buttonRole(button) == QMessageBox::AcceptRole
                    ? QStringLiteral("attendance.check.quit-confirm.quit")
                    : QStringLiteral("attendance.check.quit-confirm.continue"));
        }
    }
}

void AttendanceCheckView::closeWindow()
{
    m_handle->closeWithoutAsking();
}

void AttendanceCheckView::keyPressEvent(QKeyEvent* event)
{
    // While a status is written and during its pause, the keys wait their turn. A key
    // held down still marks one student per write: its repeats are not kept.
    const bool busy = m_flow.flash().has_value() || !m_typed.isEmpty();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int delta = event->key() == Qt::Key_Left ? -1 : +1;
        if (!busy) {
            move(delta);
        } else if (!event->isAutoRepeat()) {
            m_typed.append({ std::nullopt, delta });
        }
        // Accepted even when the repeat of a held key was dropped, so that the key does not travel
        // on to a parent widget.
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        if (markingInProgress()) {
            askToQuit();
        } else {
            closeWindow();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The default button of the summary or of the notice.
        if (m_pages->currentIndex() == Summary || m_pages->currentIndex() == Gone) {
            closeWindow();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    const auto status = RollCallFlow::statusForKey(event->text(), event->modifiers());
    // A status key that cannot be used now is not swallowed: it falls through to the base class
    // like an ordinary key.
    if (status && canMark() && !m_flow.showsSummary() && !m_sessionGone) {
        if (!busy) {
            choose(*status);
        } else if (!event->isAutoRepeat()) {
            m_typed.append({ *status, 0 });
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AttendanceCheckView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize area = m_pages->size();
    // The tighter dimension sets the scale, held between 1 and 3: a page area of 640 by 660 gives
    // min(2.0, 1.5) = 1.5. Changes of 0.01 or less are ignored, which spares a new layout for each
    // pixel of a resize.
    const double scale = std::clamp(std::min(area.width() / 320.0, area.height() / 440.0), 1.0, 3.0);
    if (std::abs(scale - m_scale) > 0.01) {
        m_scale = scale;
        applyScale();
    }
}

void AttendanceCheckView::applyScale()
{
    m_panel->setScale(m_scale);
    m_summary->setScale(m_scale);
    m_gone->setScale(m_scale);
    refreshPanel();
    m_panel->activateLayouts();
}

void AttendanceCheckView::refresh()
{
    if (m_courseId) {
        m_accessStrip->setInputs(kRecordsTable, *m_courseId, m_sessionLocalOnly);
        m_accessStrip->setVisible(m_accessStrip->strip().has_value());
    }
    m_lockedStrip->setVisible(m_courseId && confirmed() && !m_sessionGone);
    Page page = Panel;
    // The order of these tests sets the precedence: a vanished session shows the gone page even
    // with a roster still in memory, and an empty roster comes before the summary.
    if (!m_loaded) {
        page = Loading;
    } else if (m_sessionGone) {
        page = Gone;
    } else if (m_students.isEmpty()) {
        page = Empty;
    } else if (m_flow.showsSummary()) {
        page = Summary;
    }
    const QString studentId
        = page == Panel && m_flow.index() < m_students.size() ? m_students.at(m_flow.index()).id : QString();
    // Between the panel and the summary the whole page slides; from one student to
    // another, the student's identity does.
    const bool pageSlides
        = m_shownPage != page && (m_shownPage == Panel || m_shownPage == Summary) && (page == Panel || page == Summary);
    const bool studentSlides = !pageSlides && page == Panel && m_shownPage == Panel && studentId != m_shownStudentId;
    // The old content must be captured before the page or the student changes below, since the
    // animation starts from that picture. On the first refresh m_shownPage is −1, so nothing
    // slides.
    QPixmap before;
    if (pageSlides) {
        before = SlideFade::grabBefore(m_pages, m_pages->rect());
    } else if (studentSlides) {
        before = SlideFade::grabBefore(m_panel, m_panel->identityArea());
    }
    m_shownPage = page;
    m_shownStudentId = studentId;

    m_pages->setCurrentIndex(page);
    if (page == Summary) {
        const bool shown = canMark() || !m_statuses.isEmpty();
        m_summary->setSummaryLine(SessionCounts::summaryLine(SessionCounts::ofRoster(m_students, m_statuses), shown));
    }
    if (page == Panel) {
        refreshPanel();
    }
    if (pageSlides) {
        SlideFade::play(m_pages, m_pages->rect(), before, m_flow.forward(), kSlide);
    } else if (studentSlides) {
        // The new student's text may have changed the layout, so it is settled before identityArea
        // is read for the animation.
        m_panel->activateLayouts();
        SlideFade::play(m_panel, m_panel->identityArea(), before, m_flow.forward(), kSlide);
    }
}

void AttendanceCheckView::refreshPanel()
{
    // applyScale calls this whatever page is shown, so there may be no student at the current
    // index: the roster can be empty or the index past its end.
    if (m_students.isEmpty() || m_flow.index() >= m_students.size()) {
        return;
    }
    const Student& student = m_students.at(m_flow.index());
    RollCallPanel::Shown shown;
    shown.index = m_flow.index();
    shown.count = int(m_students.size());
    shown.flash = m_flow.flash();
    shown.marking = canMark();
    shown.anyStatus = !m_statuses.isEmpty();
    shown.current = AttendanceStatusStyle::current(m_statuses, student.id);
    shown.error = m_error;
    m_panel->showStudent(student, shown);
}
