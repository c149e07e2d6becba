/*
 * Shows one session found by its id in the store and carries the user's changes back to it.
 * refresh redraws from the current session and rights, while startLoad reads roster and records
 * again and ends in a refresh. A status click is shown at once, then written by a coroutine that
 * takes it back on failure; the store's recordWritten signal brings in written statuses, held back
 * while own writes are under way. Coroutines check their ticket after waiting, before they touch
 * the screen, since it may have changed session or gone.
 */
#include "views/attendance/SessionDetailView.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RosterModel.h"
#include "views/attendance/RosterRowDelegate.h"
#include "views/attendance/SessionConfirmStrip.h"
#include "views/attendance/SessionDetailHeader.h"
#include "views/attendance/SessionRosterBar.h"
#include "views/attendance/SessionRosterFooter.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Rights are asked per table: the records table governs marking and unlocking, the sessions table
// editing and deleting the session itself.
const QString kRecordsTable = QStringLiteral("attendance_records");
const QString kSessionsTable = QStringLiteral("attendance_sessions");

// The values are the stack's page indexes, so the pages must be inserted in this order.
enum Page {
    NotFound,
    Content,
};

QString failureText(const QString& what, const std::exception& error)
{
    return what + QStringLiteral(" : ") + AppError::messageOf(error);
}

} // namespace

QString SessionDetailView::viewModeKey()
{
    return QStringLiteral("preferences.attendance.viewMode");
}

SessionDetailView::SessionDetailView(const QString& sessionId,
    AttendanceViewModel& store,
    Actions actions,
    Settings& settings,
    EditAccess& access,
    ActiveOptions& options,
    QWidget* parent)
    : QWidget(parent)
    , m_sessionId(sessionId)
    , m_store(store)
    , m_actions(std::move(actions))
    , m_settings(settings)
    , m_access(access)
    , m_options(options)
    , m_failure(new FailureAlert(this))
    , m_model(new RosterModel(this))
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    auto* notFound = new EmptyState(QStringLiteral("calendar.badge.clock"),
        QStringLiteral("Séance introuvable"),
        QStringLiteral("Cette séance n'existe plus."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        m_pages);
    TestId::set(notFound, QStringLiteral("attendance.session.not-found"));
    m_pages->insertWidget(NotFound, notFound);

    auto* page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Starts without a course; refresh gives it the session's course and local state.
    m_accessStrip = new CourseAccessStrip(kSessionsTable, QString(), false, m_access, page);
    column->addWidget(m_accessStrip);
    m_header = new SessionDetailHeader(page);
    column->addWidget(m_header);
    connect(m_header, &SessionDetailHeader::editRequested, this, [this]() {
        // The session and the right are read again at the click, as both may have changed since
        // the button was shown.
        const auto current = session();
        if (current && sessionRight() && m_actions.editSession) {
            m_actions.editSession(*current, this);
        }
    });
    connect(m_header, &SessionDetailHeader::deleteRequested, this, &SessionDetailView::askToDelete);
    connect(m_header, &SessionDetailHeader::confirmRequested, this, &SessionDetailView::confirm);
    connect(m_header, &SessionDetailHeader::unlockRequested, this, &SessionDetailView::unlock);

    auto divider = [page, column]() {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
        return line;
    };

    m_confirmStrip = new SessionConfirmStrip(page);
    connect(m_confirmStrip, &SessionConfirmStrip::confirmRequested, this, &SessionDetailView::confirm);
    column->addWidget(m_confirmStrip);

    // Strip above the roster.
    divider();
    m_rosterBar = new SessionRosterBar(page);
    connect(m_rosterBar, &SessionRosterBar::rollCallRequested, this, &SessionDetailView::openRollCall);
    connect(m_rosterBar, &SessionRosterBar::gridModeRequested, this, [this](bool grid) {
        // Stores the choice and nothing more; the views switch in applyViewMode once Settings
        // reports this key as changed.
        m_settings.setString(viewModeKey(), grid ? QStringLiteral("grid") : QStringLiteral("list"));
    });
    column->addWidget(m_rosterBar);

    // Roster.
    divider();
    m_rosterPages = new QStackedWidget(page);
    m_list = new QListView(m_rosterPages);
    TestId::set(m_list, QStringLiteral("attendance.session.roster"));
    m_list->setModel(m_model);
    m_rowDelegate = new RosterRowDelegate(m_list);
    m_rowDelegate->setNameOpensStudent(bool(m_actions.navigateToStudent));
    m_list->setItemDelegate(m_rowDelegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the list take one row's size for all of them, so the delegate has to keep the rows
    // equally high.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The confirmed list is tested before the status moves; on a locked one the click ends in the
    // reminder.
    connect(m_rowDelegate, &RosterRowDelegate::statusClicked, this, [this](const QString& id) {
        if (!lockedGuard()) {
            cycleStatus(id);
        }
    });
    connect(m_rowDelegate, &RosterRowDelegate::nameClicked, this, [this](const QString& id) {
        if (m_actions.navigateToStudent) {
            m_actions.navigateToStudent(id);
        }
    });
    m_rosterPages->addWidget(m_list);
    m_grid = new AttendanceGridView(*m_model, m_settings, m_rosterPages);
    m_grid->setOnOpen(m_actions.navigateToStudent);
    m_rosterPages->addWidget(m_grid);
    column->addWidget(m_rosterPages, 1);

    // Footer.
    divider();
    m_footer = new SessionRosterFooter(m_settings, page);
    column->addWidget(m_footer);
    m_pages->insertWidget(Content, page);

    // Changes of sessions, courses or rights need a redraw from data already held. A change of the
    // active options alters which students belong to the roster, so that one loads again.
    connect(&m_store, &AttendanceViewModel::sessionsChanged, this, &SessionDetailView::refresh);
    connect(&m_store, &AttendanceViewModel::coursesChanged, this, &SessionDetailView::refresh);
    connect(&m_store, &AttendanceViewModel::localOnlySessionIdsChanged, this, &SessionDetailView::refresh);
    connect(&m_store.records(), &SessionRecordsStore::recordWritten, this, &SessionDetailView::onRecordWritten);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &SessionDetailView::startLoad);
    connect(&m_access, &EditAccess::contextChanged, this, &SessionDetailView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &SessionDetailView::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == viewModeKey()) {
            applyViewMode();
        }
    });
    applyViewMode();
    // Draws what the store already knows, so that the page is settled before the first load has
    // anything to add.
    refresh();
    startLoad();
}

void SessionDetailView::setSessionId(const QString& sessionId)
{
    if (sessionId == m_sessionId) {
        return;
    }
    // The old roster goes before the new session is drawn, or its students would appear under the
    // new title. m_hasRecords returns to true so that nothing claims the list was not taken before
    // its records are read. m_pendingWrites is left alone: writes of the former session are still
    // running and each will count itself down.
    m_sessionId = sessionId;
    m_students.clear();
    m_statuses.clear();
    m_hasRecords = true;
    m_loaded = false;
    m_heldWrites.clear();
    m_model->setRoster({}, {});
    refresh();
    startLoad();
}

std::optional<AttendanceSession> SessionDetailView::session() const
{
    // Looked up at each call and returned as a copy, so callers see the store's present state;
    // none is the answer once the session is no longer listed.
    for (const AttendanceSession& s : m_store.sessions()) {
        if (s.id == m_sessionId) {
            return s;
        }
    }
    return std::nullopt;
}

bool SessionDetailView::markingRight() const
{
    const auto current = session();
    return current
        && m_access.canEditActivity(
            kRecordsTable, current->courseId, m_store.localOnlySessionIds().contains(current->id));
}

bool SessionDetailView::sessionRight() const
{
    const auto current = session();
    return current
        && m_access.canEditActivity(
            kSessionsTable, current->courseId, m_store.localOnlySessionIds().contains(current->id));
}

QString SessionDetailView::today() const
{
    return DateTexts::plainDay(m_store.today());
}

bool SessionDetailView::notTaken() const
{
    // Someone who may mark gets a list of default "present" statuses to work on, so "not taken" is
    // kept for readers of a session without records.
    if (session() && markingRight()) {
        return false;
    }
    return !m_hasRecords;
}

QString SessionDetailView::title() const
{
    const auto current = session();
    return current && !current->label.isEmpty() ? current->label : QStringLiteral("Séance");
}

void SessionDetailView::startLoad()
{
    load(m_sessionId, m_loads.begin(this));
}

// The id is taken by value because the coroutine runs on after its caller has returned. The ticket
// tells after each wait whether this load is still the one to show.
QCoro::Task<> SessionDetailView::load(QString sessionId, LoadGuard::Ticket ticket)
{
    const auto first = session();
    if (!first) {
        co_return;
    }
    AttendanceViewModel& store = m_store;
    const QList<Student> roster = co_await store.records().studentsForSession(*first, m_options.filter());
    // Comes before any member is used: during the wait the screen may have started another load.
    if (!ticket.isCurrent()) {
        co_return;
    }
    const QList<AttendanceRecord> records = co_await store.records().recordsForSession(sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    QHash<QString, AttendanceStatus> byStudent;
    for (const AttendanceRecord& record : records) {
        // With several records for one student, the first in the store's order wins.
        if (!byStudent.contains(record.studentId)) {
            byStudent.insert(record.studentId, record.status);
        }
    }
    m_students = roster;
    // Looks at all records read, even those of students the current options hide.
    m_hasRecords = !records.isEmpty();
    m_statuses.clear();
    for (const Student& student : roster) {
        // Each student shown gets an entry, which makes the footer's counts add up to the roster:
        // 20 students with 18 records give 20 statuses, 2 of them "present" by default.
        m_statuses.insert(student.id, byStudent.value(student.id, AttendanceStatus::Present));
    }
    m_heldWrites.clear();
    m_loaded = true;
    m_model->setRoster(m_students, m_statuses);
    refresh();
    Q_EMIT loaded();

    // Enrolled students without a record get their "present" one, whatever options are shown.
    const auto again = session();
    // Read again because the session or the rights may have changed during the waits or in a slot
    // of loaded().
    if (!again || !markingRight()) {
        co_return;
    }
    const QList<Student> all = co_await store.records().studentsForSession(*again, OptionFilter::unfiltered());
    if (!ticket.isCurrent()) {
        co_return;
    }
    QStringList missing;
    for (const Student& student : all) {
        // Compared with the records read, not with m_statuses, where the default has already
        // hidden who lacks one.
        if (!byStudent.contains(student.id)) {
            missing.append(student.id);
        }
    }
    co_await store.records().insertDefaultPresent(sessionId, missing);
}

void SessionDetailView::onRecordWritten(const QString& sessionId, const QString& studentId, AttendanceStatus status)
{
    if (sessionId != m_sessionId || !m_loaded) {
        return;
    }
    // The screen's own writes come back here too. While one is under way, a status
    // shown now could be overwritten by an older write ending later: the written
    // statuses wait, in the order they were committed, until the last write ends.
    if (m_pendingWrites > 0) {
        // One entry per student: a later status replaces an earlier one, so the last one committed
        // is what gets shown.
        m_heldWrites.insert(studentId, status);
        return;
    }
    showWritten(studentId, status);
}

void SessionDetailView::showWritten(const QString& studentId, AttendanceStatus status)
{
    // Students outside the shown roster (other options) are not counted here.
    if (!m_model->setStatus(studentId, status)) {
        return;
    }
    m_statuses.insert(studentId, status);
    // The first record can end the "not taken" state, which also shows in the roster's flags, so
    // everything is redrawn; after that the counts are enough.
    if (!m_hasRecords) {
        m_hasRecords = true;
        refresh();
    } else {
        refreshFooter();
    }
}

void SessionDetailView::cycleStatus(const QString& studentId)
{
    const auto entry = m_statuses.constFind(studentId);
    // A student without an entry is passed on as having no status, rather than as "present".
    setStatus(studentId,
        AttendanceStatusStyle::nextInCycle(
            entry != m_statuses.constEnd() ? std::optional<AttendanceStatus>(*entry) : std::nullopt));
}

void SessionDetailView::setStatus(const QString& studentId, AttendanceStatus status)
{
    if (!session() || !markingRight()) {
        return;
    }
    const auto entry = m_statuses.constFind(studentId);
    // Read before the new status overwrites it; it is what takeBack restores if the write fails.
    const std::optional<AttendanceStatus> previous
        = entry != m_statuses.constEnd() ? std::optional<AttendanceStatus>(*entry) : std::nullopt;
    m_statuses.insert(studentId, status);
    m_model->setStatus(studentId, status);
    refreshFooter();
    // Counted before the call because a QCoro task starts running at once, and the store may
    // announce the write before control comes back here.
    ++m_pendingWrites;
    write(studentId, status, previous, LoadGuard::watch(this));
}

QCoro::Task<> SessionDetailView::write(
    QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    // Kept apart from the member, which may name another session by the time the write ends.
    const QString sessionId = m_sessionId;
    std::optional<QString> failure;
    try {
        co_await store.records().upsertRecord(sessionId, studentId, status);
    } catch (const std::exception& error) {
        // Kept for later instead of reported here: the owner has to be found alive before its
        // members are used.
        failure = failureText(QStringLiteral("Présence non enregistrée"), error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    // Balances the increment in setStatus whatever the outcome and whatever session is now shown;
    // a missed one would hold back written statuses for good.
    --m_pendingWrites;
    if (failure && sessionId == m_sessionId) {
        takeBack(studentId, status, previous, *failure);
    }
    // Two quick clicks setting Absent, then Late, make two writes. Both announcements are held,
    // Late replacing Absent, and the student is updated once when the count reaches 0. The map is
    // emptied before the loop, which then works on its own copy.
    if (m_pendingWrites == 0 && !m_heldWrites.isEmpty()) {
        const QHash<QString, AttendanceStatus> held = std::exchange(m_heldWrites, {});
        for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
            showWritten(it.key(), it.value());
        }
    }
}

void SessionDetailView::takeBack(
    const QString& studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, const QString& failure)
{
    // Taken back only when no later click changed the student since.
    const auto entry = m_statuses.constFind(studentId);
    // If Absent fails while Late is already shown, the two differ and Late stays; the failure is
    // still reported below.
    if (entry != m_statuses.constEnd() && *entry == status) {
        if (previous) {
            m_statuses.insert(studentId, *previous);
        } else {
            m_statuses.remove(studentId);
        }
        // Hands over the whole map, since a removed entry cannot be told through a single status.
        m_model->setStatuses(m_statuses);
        refreshFooter();
    }
    m_failure->report(failure);
}

bool SessionDetailView::lockedGuard()
{
    const auto current = session();
    // True means that the caller must stop. The click that led here is dropped: unlocking does not
    // replay it, so the user clicks again afterwards.
    if (!current || !current->isConfirmed) {
        return false;
    }
    MessageBoxes::Request request { QStringLiteral("Liste confirmée"),
        QStringLiteral("Cette liste de présence a été confirmée. Déverrouillez-la avant de modifier un statut."),
        { { QStringLiteral("Déverrouiller"), QMessageBox::AcceptRole },
            { QStringLiteral("Annuler"), QMessageBox::RejectRole } } };
    QMessageBox* box = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::AcceptRole) {
            unlock();
        }
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            const bool cancel = box->buttonRole(button) == QMessageBox::RejectRole;
            TestId::set(button,
                cancel ? QStringLiteral("attendance.session.locked-reminder.cancel")
                       : QStringLiteral("attendance.session.locked-reminder.unlock"));
            if (cancel) {
                // Enter then leaves the list locked.
                box->setDefaultButton(qobject_cast<QPushButton*>(button));
            }
        }
    }
    return true;
}

void SessionDetailView::confirm()
{
    if (const auto current = session()) {
        run(SessionAction::Confirm, *current, LoadGuard::watch(this));
    }
}

void SessionDetailView::unlock()
{
    const auto current = session();
    // Reached from the header and from the reminder's answer, so the right is tested here for
    // both.
    if (!current || !markingRight()) {
        return;
    }
    run(SessionAction::Unlock, *current, LoadGuard::watch(this));
}

void SessionDetailView::askToDelete()
{
    MessageBoxes::Request request { QStringLiteral("Supprimer cette séance ?"),
        QStringLiteral("Tous les enregistrements de présence de cette séance seront supprimés."),
        { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
            { QStringLiteral("Annuler"), QMessageBox::RejectRole } },
        QMessageBox::Warning };
    QMessageBox* box = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole role) {
        // The answer may come long after the question; session and right are read at that moment,
        // and a session gone meanwhile is left alone.
        const auto current = session();
        if (role == QMessageBox::DestructiveRole && current && sessionRight()) {
            run(SessionAction::Delete, *current, LoadGuard::watch(this));
        }
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            TestId::set(button,
                box->buttonRole(button) == QMessageBox::RejectRole
                    ? QStringLiteral("attendance.session.delete-confirm.cancel")
                    : QStringLiteral("attendance.session.delete-confirm.delete"));
        }
    }
}

// Takes its own copy of the session, as the store's list may change while the action runs.
QCoro::Task<> SessionDetailView::run(SessionAction action, AttendanceSession session, LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    std::optional<QString> failure;
    try {
        switch (action) {
        case SessionAction::Confirm:
            co_await store.confirmSession(session);
            break;
        case SessionAction::Unlock:
            co_await store.unconfirmSession(session);
            break;
        case SessionAction::Delete:
            co_await store.deleteSession(session);
            break;
        }
    } catch (const std::exception& error) {
        const QString what = action == SessionAction::Confirm ? QStringLiteral("Séance non confirmée")
            : action == SessionAction::Unlock                 ? QStringLiteral("Liste non déverrouillée")
                                                              : QStringLiteral("Séance non supprimée");
        failure = failureText(what, error);
    }
    // A screen closed during the wait gets neither a message nor the callback.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_failure->report(*failure);
    } else if (action == SessionAction::Delete && m_actions.onDeleted) {
        // Kept as the last step, with no member used after it, because the callback may well close
        // this screen.
        m_actions.onDeleted();
    }
}

void SessionDetailView::openRollCall()
{
    // A confirmed list brings up the reminder instead of the roll call.
    if (lockedGuard()) {
        return;
    }
    if (m_actions.openRollCall) {
        m_actions.openRollCall(m_sessionId);
    }
}

void SessionDetailView::applyViewMode()
{
    // Anything other than "grid", a missing value included, shows the list.
    const bool grid = m_settings.stringValue(viewModeKey(), QStringLiteral("list")) == QStringLiteral("grid");
    m_rosterPages->setCurrentWidget(grid ? static_cast<QWidget*>(m_grid) : m_list);
    m_rosterBar->setGridMode(grid);
    m_footer->setSliderVisible(grid);
}

void SessionDetailView::refreshFooter()
{
    // Counts the statuses held here, one per shown student, so m_statuses must be up to date
    // before the call.
    m_footer->setCounts(notTaken(), m_statuses.values());
}

void SessionDetailView::refresh()
{
    const auto current = session();
    const QString shownTitle = title();
    // refresh runs on many signals; the comparison keeps titleChanged for real changes.
    if (windowTitle() != shownTitle) {
        setWindowTitle(shownTitle);
        Q_EMIT titleChanged(shownTitle);
    }
    if (!current) {
        // The title is already the general one here, and the rest needs a session to draw from.
        m_pages->setCurrentIndex(NotFound);
        return;
    }
    m_pages->setCurrentIndex(Content);
    const bool localOnly = m_store.localOnlySessionIds().contains(current->id);
    const bool marking = markingRight();
    const bool sessionEdit = sessionRight();
    const QString todayText = today();
    // Compares texts, which works as long as both days are written in a form whose text order is
    // their date order.
    const bool future = current->date > todayText;
    m_accessStrip->setInputs(kSessionsTable, current->courseId, localOnly);

    // Header.
    QString courseName = QStringLiteral("Cours inconnu");
    for (const Course& course : m_store.courses()) {
        if (course.id == current->courseId) {
            courseName = course.name;
            break;
        }
    }
    m_header->setSession(*current, courseName, future, localOnly);
    // Confirm and unlock exclude each other through isConfirmed. A future session that is not
    // confirmed offers neither, having no attendance to confirm yet.
    m_header->setActionsShown(sessionEdit && bool(m_actions.editSession),
        sessionEdit,
        marking && !future && !current->isConfirmed,
        marking && current->isConfirmed);

    // Confirmation strip.
    const bool needsConfirmation = marking && !current->isConfirmed && !future;
    m_confirmStrip->setVisible(needsConfirmation);
    if (needsConfirmation) {
        const int days = AttendanceViewModel::daysSince(current->date, m_store.today());
        // The deadline day itself counts as overdue: with a deadline of 7 days, day 6 still shows
        // the clock and day 7 the warning.
        const bool overdue = days >= AttendanceViewModel::confirmDeadlineDays(m_settings);
        m_confirmStrip->setDeadline(current->date, days, overdue);
    }

    // Roster and footer.
    m_rosterBar->setRollCallShown(marking);
    const bool notTakenNow = notTaken();
    m_model->setFlags(notTakenNow, marking, current->isConfirmed);
    // Set at each refresh, so that a right lost while the screen is open also takes the grid's
    // handler away; an empty one leaves it nothing to call.
    if (marking) {
        m_grid->setOnSet([this](const QString& studentId, AttendanceStatus status) {
            if (!lockedGuard()) {
                setStatus(studentId, status);
            }
        });
    } else {
        m_grid->setOnSet({});
    }
    refreshFooter();
}
