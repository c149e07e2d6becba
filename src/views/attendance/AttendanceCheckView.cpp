#include "views/attendance/AttendanceCheckView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <qcoro/qcorotimer.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RollCallWidgets.h"
#include "views/attendance/SessionCounts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"
#include "views/widgets/WindowCloseGuard.h"
#include "views/widgets/WindowHandle.h"

namespace {

const QString kRecordsTable = QStringLiteral("attendance_records");
constexpr std::chrono::milliseconds kPause(350);

QLabel* plainLabel(QWidget* parent, const QString& testId = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    if (!testId.isEmpty()) {
        TestId::set(label, testId);
    }
    return label;
}

void setPixelFont(QWidget* widget, double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    widget->setFont(font);
}

void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, double side)
{
    const int pixels = std::max(1, int(std::lround(side)));
    label->setPixmap(Icons::drawn(symbol, colour).pixmap(pixels, pixels));
}

void setSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    widget->setPalette(palette);
}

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
    m_accessStrip = new CourseAccessStrip(kRecordsTable, QString(), false, m_access, this);
    m_accessStrip->hide();
    root->addWidget(m_accessStrip);
    m_lockedStrip = plainLabel(this, QStringLiteral("attendance.check.locked-strip"));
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
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    m_pages->insertWidget(Loading, loading);
    m_pages->insertWidget(Gone, buildGone());
    m_empty = plainLabel(m_pages, QStringLiteral("attendance.check.empty"));
    m_empty->setText(QStringLiteral("Aucun étudiant dans cette séance."));
    setSecondary(m_empty);
    m_pages->insertWidget(Empty, m_empty);
    m_pages->insertWidget(Summary, buildSummary());
    m_pages->insertWidget(Panel, buildPanel());

    connect(&m_store, &AttendanceViewModel::sessionsChanged, this, &AttendanceCheckView::onSessionsChanged);
    connect(&m_store, &AttendanceViewModel::recordsRevisionChanged, this, &AttendanceCheckView::startStatusReload);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &AttendanceCheckView::startLoad);
    connect(&m_access, &EditAccess::contextChanged, this, &AttendanceCheckView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &AttendanceCheckView::refresh);
    for (const AttendanceSession& s : m_store.sessions()) {
        m_sessionIds.append(s.id);
    }
    applyScale();
    refresh();
}

QWidget* AttendanceCheckView::buildPanel()
{
    auto* panel = new QWidget(m_pages);
    m_panelLayout = new QVBoxLayout(panel);
    m_panelLayout->setSpacing(0);
    m_panelLayout->addStretch();

    auto* identity = new QHBoxLayout;
    identity->setSpacing(0);
    auto arrow = [panel](const QString& symbol, const QString& id, const QString& help) {
        auto* button = new QToolButton(panel);
        TestId::set(button, id);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(Icons::drawn(symbol, Colours::secondary(button->palette())));
        button->setToolTip(help);
        ClickableCursor::apply(button);
        return button;
    };
    m_previous = arrow(QStringLiteral("arrowtriangle.left.fill"),
        QStringLiteral("attendance.check.previous"),
        QStringLiteral("Étudiant précédent (←)"));
    m_next = arrow(QStringLiteral("arrowtriangle.right.fill"),
        QStringLiteral("attendance.check.next"),
        QStringLiteral("Étudiant suivant (→)"));
    connect(m_previous, &QToolButton::clicked, this, [this]() { move(-1); });
    connect(m_next, &QToolButton::clicked, this, [this]() { move(+1); });
    m_portrait = new RollCallPortrait(panel);
    identity->addStretch();
    identity->addWidget(m_previous, 0, Qt::AlignVCenter);
    identity->addSpacing(14);
    identity->addWidget(m_portrait, 0, Qt::AlignCenter);
    identity->addSpacing(14);
    identity->addWidget(m_next, 0, Qt::AlignVCenter);
    identity->addStretch();
    m_panelLayout->addLayout(identity);

    m_name = plainLabel(panel, QStringLiteral("attendance.check.name"));
    m_name->setWordWrap(true);
    m_name->setContentsMargins(12, 12, 12, 0);
    m_panelLayout->addWidget(m_name);
    m_counter = plainLabel(panel, QStringLiteral("attendance.check.counter"));
    setSecondary(m_counter);
    m_panelLayout->addWidget(m_counter);

    m_buttonsRow = new QWidget(panel);
    auto* buttons = new QHBoxLayout(m_buttonsRow);
    buttons->setContentsMargins(0, 18, 0, 0);
    buttons->addStretch();
    for (AttendanceStatus status : AttendanceStatusStyle::order()) {
        auto* button = new StatusKeyButton(status, m_buttonsRow);
        connect(button, &StatusKeyButton::clicked, this, [this, status]() { choose(status); });
        buttons->addWidget(button, 0, Qt::AlignTop);
        m_buttons.append(button);
    }
    buttons->addStretch();
    m_panelLayout->addWidget(m_buttonsRow);
    m_readOnly = plainLabel(panel);
    m_readOnly->setContentsMargins(0, 18, 0, 0);
    m_panelLayout->addWidget(m_readOnly);
    m_notTaken = plainLabel(panel, QStringLiteral("attendance.check.not-taken"));
    m_notTaken->setText(QStringLiteral("Présences non relevées"));
    m_notTaken->setContentsMargins(0, 18, 0, 0);
    setSecondary(m_notTaken);
    m_panelLayout->addWidget(m_notTaken);
    m_errorLabel = plainLabel(panel, QStringLiteral("attendance.check.error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(8, 10, 8, 0);
    {
        QPalette palette = m_errorLabel->palette();
        palette.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette));
        m_errorLabel->setPalette(palette);
    }
    m_panelLayout->addWidget(m_errorLabel);
    m_panelLayout->addStretch();
    return panel;
}

QWidget* AttendanceCheckView::buildSummary()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch();
    m_summaryIcon = plainLabel(page);
    m_summaryTitle = plainLabel(page, QStringLiteral("attendance.check.summary-title"));
    m_summaryTitle->setText(QStringLiteral("Contrôle terminé"));
    m_summaryLine = plainLabel(page, QStringLiteral("attendance.check.summary"));
    m_summaryLine->setWordWrap(true);
    setSecondary(m_summaryLine);
    layout->addWidget(m_summaryIcon);
    layout->addWidget(m_summaryTitle);
    layout->addWidget(m_summaryLine);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    m_review = TestId::set(new QPushButton(QStringLiteral("Revoir"), page), QStringLiteral("attendance.check.review"));
    m_finish
        = TestId::set(new QPushButton(QStringLiteral("Terminer"), page), QStringLiteral("attendance.check.finish"));
    m_finish->setDefault(true);
    for (QPushButton* button : { m_review, m_finish }) {
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(m_review, &QPushButton::clicked, this, &AttendanceCheckView::review);
    connect(m_finish, &QPushButton::clicked, this, &AttendanceCheckView::closeWindow);
    return page;
}

QWidget* AttendanceCheckView::buildGone()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addStretch();
    m_goneIcon = plainLabel(page);
    m_goneTitle = plainLabel(page, QStringLiteral("attendance.check.gone"));
    m_goneTitle->setText(QStringLiteral("Cette séance a été supprimée"));
    m_goneText = plainLabel(page);
    m_goneText->setText(QStringLiteral("Aucun statut ne peut plus être enregistré."));
    m_goneText->setWordWrap(true);
    setSecondary(m_goneText);
    m_close = TestId::set(new QPushButton(QStringLiteral("Fermer"), page), QStringLiteral("attendance.check.close"));
    m_close->setDefault(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_goneIcon);
    layout->addWidget(m_goneTitle);
    layout->addWidget(m_goneText);
    layout->addWidget(m_close, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(m_close, &QPushButton::clicked, this, &AttendanceCheckView::closeWindow);
    return page;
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
    return current ? current->isConfirmed : m_loadedConfirmed;
}

bool AttendanceCheckView::canMark() const
{
    if (!m_courseId || confirmed()) {
        return false;
    }
    return m_access.canEditActivity(kRecordsTable, *m_courseId, m_sessionLocalOnly);
}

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
    std::optional<AttendanceSession> found = session();
    if (!found) {
        found = co_await store.fetchSession(sessionId);
        if (!ticket.isCurrent()) {
            co_return;
        }
    }
    if (!found) {
        // Gone only when an earlier load had found it.
        m_sessionGone = m_sessionGone || m_loaded;
        m_loaded = true;
        refresh();
        setFocus();
        co_return;
    }
    m_courseId = found->courseId;
    m_loadedConfirmed = found->isConfirmed;
    const bool localOnly = co_await store.isSessionLocalOnly(sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_sessionLocalOnly = localOnly;
    std::optional<QString> shownId;
    if (m_flow.index() >= 0 && m_flow.index() < m_students.size()) {
        shownId = m_students.at(m_flow.index()).id;
    }
    const QList<Student> roster = co_await store.studentsForSession(*found, m_options.filter());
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
    co_await reloadStatuses(m_statusLoads.begin(this));
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_loaded = true;
    refresh();
    setFocus();
}

void AttendanceCheckView::startStatusReload()
{
    reloadStatuses(m_statusLoads.begin(this));
}

QCoro::Task<> AttendanceCheckView::reloadStatuses(LoadGuard::Ticket ticket)
{
    const QList<AttendanceRecord> records = co_await m_store.recordsForSession(m_sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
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
    const auto found = co_await m_store.fetchSession(m_sessionId);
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

void AttendanceCheckView::choose(AttendanceStatus status)
{
    if (!canMark() || !m_flow.canChoose() || m_sessionGone) {
        return;
    }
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

QCoro::Task<> AttendanceCheckView::write(
    QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    std::optional<QString> failure;
    try {
        co_await store.upsertRecord(m_sessionId, studentId, status);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_flow.endFlash();
        // The stored status comes back, unless the student was given another one since.
        if (m_statuses.value(studentId) == status) {
            if (previous) {
                m_statuses.insert(studentId, *previous);
            } else {
                m_statuses.remove(studentId);
            }
        }
        m_error = QStringLiteral("Présence non enregistrée : ") + *failure;
        refresh();
        co_await checkSessionStillExists(ticket);
        co_return;
    }
    co_await QCoro::sleepFor(kPause);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_flow.endFlash();
    m_flow.move(+1);
    refresh();
}

void AttendanceCheckView::askToQuit()
{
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
    switch (event->key()) {
    case Qt::Key_Left:
        move(-1);
        event->accept();
        return;
    case Qt::Key_Right:
        move(+1);
        event->accept();
        return;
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
    if (status && canMark() && !m_flow.showsSummary() && !m_sessionGone) {
        choose(*status);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AttendanceCheckView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize area = m_pages->size();
    const double scale = std::clamp(std::min(area.width() / 320.0, area.height() / 440.0), 1.0, 3.0);
    if (std::abs(scale - m_scale) > 0.01) {
        m_scale = scale;
        applyScale();
    }
}

void AttendanceCheckView::applyScale()
{
    const double s = m_scale;
    const double d = std::max(s - 1.0, 0.0);
    m_portrait->setScale(s);
    for (StatusKeyButton* button : m_buttons) {
        button->setScale(s);
    }
    if (auto* row = qobject_cast<QHBoxLayout*>(m_buttonsRow->layout())) {
        row->setSpacing(int(std::lround(16 * s + 28 * d)));
        row->setContentsMargins(0, int(std::lround(18 * s + 26 * d)), 0, 0);
    }
    const int statusTop = int(std::lround(18 * s + 26 * d));
    m_readOnly->setContentsMargins(0, statusTop, 0, 0);
    m_notTaken->setContentsMargins(0, statusTop, 0, 0);
    m_panelLayout->setContentsMargins(int(16 * s), int(16 * s), int(16 * s), int(16 * s));
    setPixelFont(m_name, 22 * s, QFont::DemiBold);
    m_name->setContentsMargins(int(12 * s), int(12 * s), int(12 * s), 0);
    setPixelFont(m_counter, 11 * s);
    m_counter->setContentsMargins(0, int(4 * s), 0, 0);
    setPixelFont(m_readOnly, 15 * s, QFont::DemiBold);
    setPixelFont(m_notTaken, 15 * s, QFont::DemiBold);
    setPixelFont(m_errorLabel, 12 * s);
    const QSize arrowSize(int(24 * s), int(36 * s));
    for (QToolButton* arrow : { m_previous, m_next }) {
        arrow->setFixedSize(arrowSize);
        arrow->setIconSize(QSize(int(13 * s), int(13 * s)));
    }
    if (auto* identity = qobject_cast<QHBoxLayout*>(m_panelLayout->itemAt(1)->layout())) {
        const int gap = int(std::lround(14 * s + 10 * d));
        identity->itemAt(2)->spacerItem()->changeSize(gap, 0);
        identity->itemAt(4)->spacerItem()->changeSize(gap, 0);
        identity->invalidate();
    }
    setSymbol(m_summaryIcon, QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green), 44 * s);
    setPixelFont(m_summaryTitle, 20 * s, QFont::DemiBold);
    setPixelFont(m_summaryLine, 13 * s);
    for (QPushButton* button : { m_review, m_finish }) {
        setPixelFont(button, 13 * s);
        button->setMinimumHeight(int(s > 1.5 ? 40 : 30));
    }
    setSymbol(m_goneIcon, QStringLiteral("calendar.badge.exclamationmark"), Colours::secondary(palette()), 40 * s);
    setPixelFont(m_goneTitle, 17 * s, QFont::DemiBold);
    setPixelFont(m_goneText, 12 * s);
    refreshPanel();
    m_buttonsRow->layout()->activate();
    m_panelLayout->activate();
}

void AttendanceCheckView::refresh()
{
    if (m_courseId) {
        m_accessStrip->setInputs(kRecordsTable, *m_courseId, m_sessionLocalOnly);
        m_accessStrip->setVisible(m_accessStrip->strip().has_value());
    }
    m_lockedStrip->setVisible(m_courseId && confirmed() && !m_sessionGone);
    Page page = Panel;
    if (!m_loaded) {
        page = Loading;
    } else if (m_sessionGone) {
        page = Gone;
    } else if (m_students.isEmpty()) {
        page = Empty;
    } else if (m_flow.showsSummary()) {
        page = Summary;
    }
    m_pages->setCurrentIndex(page);
    if (page == Summary) {
        const bool shown = canMark() || !m_statuses.isEmpty();
        m_summaryLine->setText(SessionCounts::summaryLine(SessionCounts::ofRoster(m_students, m_statuses), shown));
    }
    if (page == Panel) {
        refreshPanel();
    }
}

void AttendanceCheckView::refreshPanel()
{
    if (m_students.isEmpty() || m_flow.index() >= m_students.size()) {
        return;
    }
    const Student& student = m_students.at(m_flow.index());
    m_portrait->setStudent(student.initials(), student.photoPath);
    m_portrait->setFlash(m_flow.flash());
    m_name->setText(student.displayName());
    m_counter->setText(
        QString::number(m_flow.index() + 1) + QStringLiteral(" sur ") + QString::number(m_students.size()));
    m_previous->setEnabled(m_flow.index() > 0);
    const bool marking = canMark();
    const AttendanceStatus current = AttendanceStatusStyle::current(m_statuses, student.id);
    m_buttonsRow->setVisible(marking);
    m_readOnly->setVisible(!marking && !m_statuses.isEmpty());
    m_notTaken->setVisible(!marking && m_statuses.isEmpty());
    for (StatusKeyButton* button : m_buttons) {
        const AttendanceStatus status = button->status();
        const QString text = label(status, student);
        button->setText(text);
        button->setScale(m_scale); // its width follows the label
        button->setCurrent(status == current);
        button->setToolTip(PlainToolTip::from(text + QStringLiteral(" — touche ")
            + QString(AttendanceStatusStyle::key(status).toUpper())
            + (status == current ? QStringLiteral(" (statut actuel)") : QString())));
        TestId::set(button,
            TestId::id({ QStringLiteral("attendance.check.status"), student.id }) + QLatin1Char(':')
                + enumText(status));
    }
    TestId::set(m_readOnly, { QStringLiteral("attendance.check.status"), student.id });
    m_readOnly->setText(label(current, student));
    {
        QPalette palette = m_readOnly->palette();
        palette.setColor(QPalette::WindowText, AttendanceStatusStyle::colour(current, palette));
        m_readOnly->setPalette(palette);
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}
