#include "views/attendance/SessionDetailView.h"

#include <algorithm>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/AppNotifications.h"
#include "services/programme/ActiveOptions.h"
#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RosterModel.h"
#include "views/attendance/RosterRowDelegate.h"
#include "views/attendance/SessionCounts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

const QString kRecordsTable = QStringLiteral("attendance_records");
const QString kSessionsTable = QStringLiteral("attendance_sessions");

enum Page {
    NotFound,
    Content,
};

// The coloured square of the header with the session's symbol in white.
class SessionTile : public QWidget
{
public:
    explicit SessionTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(64, 64);
    }

    void setLook(const QColor& colour, const QString& symbol)
    {
        m_colour = colour;
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        const QRect icon(rect().center() - QPoint(13, 13), QSize(26, 26));
        Icons::drawn(m_symbol, Qt::white).paint(&p, icon);
    }

private:
    QColor m_colour;
    QString m_symbol = QStringLiteral("calendar");
};

QLabel* plainLabel(QWidget* parent, const QString& testId = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!testId.isEmpty()) {
        TestId::set(label, testId);
    }
    return label;
}

// A footer label: a symbol and a text in the secondary colour; the text carries the identifier.
QLabel* footerLabel(QWidget* parent, QHBoxLayout* row, const QString& symbol, const QString& testId)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(Icons::drawn(symbol, Colours::secondary(parent->palette())).pixmap(14, 14));
    auto* text = plainLabel(box, testId);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    text->setPalette(palette);
    layout->addWidget(icon);
    layout->addWidget(text);
    row->addWidget(box);
    return text;
}

void showLabelBox(QLabel* label, bool shown)
{
    label->parentWidget()->setVisible(shown);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QString failureText(const QString& what, const std::exception& error)
{
    return what + QStringLiteral(" : ") + AppError::messageOf(error);
}

} // namespace

QString SessionDetailView::viewModeKey()
{
    return QStringLiteral("preferences.attendance.viewMode");
}

SessionDetailView::SessionDetailView(
    const QString& sessionId, AttendanceViewModel& store, Actions actions, QWidget* parent)
    : SessionDetailView(
        sessionId, store, std::move(actions), Settings::shared(), EditAccess::shared(), ActiveOptions::shared(), parent)
{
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
    m_accessStrip = new CourseAccessStrip(kSessionsTable, QString(), false, m_access, page);
    column->addWidget(m_accessStrip);
    buildHeader(page);

    auto divider = [page, column]() {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
        return line;
    };

    // Confirmation strip.
    m_confirmBox = new QWidget(page);
    QWidget* confirmBox = m_confirmBox;
    auto* confirmColumn = new QVBoxLayout(confirmBox);
    confirmColumn->setContentsMargins(0, 0, 0, 0);
    confirmColumn->setSpacing(0);
    auto* confirmLine = new QFrame(confirmBox);
    confirmLine->setFrameShape(QFrame::HLine);
    confirmLine->setForegroundRole(QPalette::Mid);
    confirmColumn->addWidget(confirmLine);
    m_confirmStrip = new QWidget(confirmBox);
    TestId::set(m_confirmStrip, QStringLiteral("attendance.session.confirm-strip"));
    m_confirmStrip->setAutoFillBackground(true);
    auto* strip = new QHBoxLayout(m_confirmStrip);
    strip->setContentsMargins(20, 7, 20, 7);
    strip->setSpacing(8);
    m_confirmSymbol = new QLabel(m_confirmStrip);
    m_confirmTitle = plainLabel(m_confirmStrip, QStringLiteral("attendance.session.confirm-strip.title"));
    auto* stripConfirm = new QPushButton(QStringLiteral("Confirmer"), m_confirmStrip);
    TestId::set(stripConfirm, QStringLiteral("attendance.session.confirm-strip.confirm"));
    stripConfirm->setToolTip(QStringLiteral("Confirmer la liste de présence : elle passera en lecture seule"));
    connect(stripConfirm, &QPushButton::clicked, this, &SessionDetailView::confirm);
    strip->addWidget(m_confirmSymbol);
    strip->addWidget(m_confirmTitle, 1);
    strip->addWidget(stripConfirm);
    confirmColumn->addWidget(m_confirmStrip);
    column->addWidget(confirmBox);

    // Strip above the roster.
    divider();
    auto* stats = new QWidget(page);
    stats->setAutoFillBackground(true);
    {
        QPalette palette = stats->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
        stats->setPalette(palette);
    }
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(20, 10, 20, 10);
    statsRow->setSpacing(16);
    m_checkButton = new QPushButton(
        Icons::icon(QStringLiteral("person.fill.checkmark")), QStringLiteral("Contrôle interactif"), stats);
    TestId::set(m_checkButton, QStringLiteral("attendance.session.check"));
    m_checkButton->setToolTip(
        QStringLiteral("Contrôler les présences étudiant par étudiant, au clavier ou à la souris"));
    connect(m_checkButton, &QPushButton::clicked, this, &SessionDetailView::openRollCall);
    statsRow->addWidget(m_checkButton);
    statsRow->addStretch();
    auto* modes = new QWidget(stats);
    TestId::set(modes, QStringLiteral("attendance.session.view-mode"));
    modes->setToolTip(QStringLiteral("Afficher les étudiants en liste ou en grille de portraits"));
    auto* modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(0, 0, 0, 0);
    modesRow->setSpacing(0);
    auto* modeGroup = new QButtonGroup(modes);
    auto mode = [&](const QString& symbol, const QString& name, const QString& id) {
        auto* button = new QToolButton(modes);
        TestId::set(button, id);
        button->setIcon(Icons::icon(symbol));
        button->setToolTip(name);
        button->setCheckable(true);
        modeGroup->addButton(button);
        modesRow->addWidget(button);
        return button;
    };
    m_listMode = mode(
        QStringLiteral("list.bullet"), QStringLiteral("Liste"), QStringLiteral("attendance.session.view-mode.list"));
    m_gridMode = mode(QStringLiteral("square.grid.2x2"),
        QStringLiteral("Grille"),
        QStringLiteral("attendance.session.view-mode.grid"));
    connect(m_listMode, &QToolButton::clicked, this, [this]() {
        m_settings.setString(viewModeKey(), QStringLiteral("list"));
    });
    connect(m_gridMode, &QToolButton::clicked, this, [this]() {
        m_settings.setString(viewModeKey(), QStringLiteral("grid"));
    });
    statsRow->addWidget(modes);
    column->addWidget(stats);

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
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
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
    auto* footer = new QWidget(page);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 6, 20, 6);
    footerRow->setSpacing(16);
    m_notTakenLabel = footerLabel(
        footer, footerRow, QStringLiteral("minus.circle"), QStringLiteral("attendance.session.not-taken"));
    m_notTakenLabel->setText(QStringLiteral("Présences non relevées"));
    m_presentLabel = footerLabel(
        footer, footerRow, QStringLiteral("checkmark.circle.fill"), QStringLiteral("attendance.session.present-count"));
    m_absentLabel = footerLabel(
        footer, footerRow, QStringLiteral("xmark.circle.fill"), QStringLiteral("attendance.session.absent-count"));
    m_rateLabel = plainLabel(footer, QStringLiteral("attendance.session.rate"));
    setTextColour(m_rateLabel, Colours::secondary(palette()));
    footerRow->addWidget(m_rateLabel);
    footerRow->addStretch();
    m_slider = new PortraitSizeSlider(m_settings, footer);
    footerRow->addWidget(m_slider);
    column->addWidget(footer);
    m_pages->insertWidget(Content, page);

    connect(&m_store, &AttendanceViewModel::sessionsChanged, this, &SessionDetailView::refresh);
    connect(&m_store, &AttendanceViewModel::coursesChanged, this, &SessionDetailView::refresh);
    connect(&m_store, &AttendanceViewModel::localOnlySessionIdsChanged, this, &SessionDetailView::refresh);
    connect(&m_store, &AttendanceViewModel::recordsRevisionChanged, this, &SessionDetailView::onRecordsRevisionChanged);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &SessionDetailView::startLoad);
    connect(&m_access, &EditAccess::contextChanged, this, &SessionDetailView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &SessionDetailView::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == viewModeKey()) {
            applyViewMode();
        }
    });
    applyViewMode();
    refresh();
    startLoad();
}

void SessionDetailView::buildHeader(QWidget* page)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 6, 20, 16);
    header->setSpacing(16);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(16);
    m_tile = new SessionTile(page);
    identity->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_titleLabel = plainLabel(page, QStringLiteral("attendance.session.title"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(titleFont);
    texts->addWidget(m_titleLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFont captionMedium = caption;
    captionMedium.setWeight(QFont::Medium);
    m_courseChip = plainLabel(page, QStringLiteral("attendance.session.course"));
    m_courseChip->setFont(captionMedium);
    m_courseChip->setStyleSheet(QStringLiteral("background: palette(alternate-base); border: 0.5px solid palette(mid); "
                                               "border-radius: 8px; padding: 3px 8px;"));
    m_dateLabel = plainLabel(page, QStringLiteral("attendance.session.date"));
    m_dateLabel->setFont(caption);
    setTextColour(m_dateLabel, Colours::secondary(palette()));
    m_examChip = plainLabel(page, QStringLiteral("attendance.session.exam"));
    m_examChip->setText(QStringLiteral("Examen"));
    m_examChip->setFont(captionMedium);
    const QColor orange = Colours::named(Colours::Named::Orange, palette());
    m_examChip->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 38); border-radius: 8px; "
                                             "padding: 3px 8px;")
                                  .arg(orange.name())
                                  .arg(orange.red())
                                  .arg(orange.green())
                                  .arg(orange.blue()));
    m_localBadge = plainLabel(page, QStringLiteral("attendance.session.local-only"));
    m_localBadge->setText(QStringLiteral("local"));
    m_localBadge->setFont(captionMedium);
    m_localBadge->setStyleSheet(QStringLiteral(
        "color: palette(placeholder-text); background: rgba(128,128,128,38); border-radius: 8px; padding: 3px 8px;"));
    for (QLabel* chip : { m_courseChip, m_dateLabel, m_examChip, m_localBadge }) {
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chips->addWidget(chip, 0, Qt::AlignVCenter);
    }
    chips->addStretch();
    texts->addLayout(chips);
    identity->addLayout(texts, 1);
    header->addLayout(identity, 1);

    auto* actionsBox = new QWidget(page);
    auto* actions = new QVBoxLayout(actionsBox);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    auto action = [&](const QString& title,
                      const QString& symbol,
                      const QString& id,
                      const QString& help,
                      std::optional<Colours::Named> hover) {
        auto* button = new HoverRevealButton(title, symbol, actionsBox);
        TestId::set(button, id);
        button->setToolTip(help);
        if (hover) {
            setTextColour(button, Colours::named(*hover, palette()));
        }
        actions->addWidget(button, 0, Qt::AlignRight);
        return button;
    };
    m_edit = action(QStringLiteral("Modifier"),
        QStringLiteral("pencil"),
        QStringLiteral("attendance.session.edit"),
        QStringLiteral("Modifier la séance"),
        std::nullopt);
    connect(m_edit, &QAbstractButton::clicked, this, [this]() {
        const auto current = session();
        if (current && sessionRight() && m_actions.editSession) {
            m_actions.editSession(*current, this);
        }
    });
    m_delete = action(QStringLiteral("Supprimer"),
        QStringLiteral("trash"),
        QStringLiteral("attendance.session.delete"),
        QStringLiteral("Supprimer la séance"),
        Colours::Named::Red);
    connect(m_delete, &QAbstractButton::clicked, this, &SessionDetailView::askToDelete);
    m_confirm = action(QStringLiteral("Confirmer"),
        QStringLiteral("checkmark.circle"),
        QStringLiteral("attendance.session.confirm"),
        QStringLiteral("Confirmer la liste de présence"),
        Colours::Named::Green);
    connect(m_confirm, &QAbstractButton::clicked, this, &SessionDetailView::confirm);
    m_unlock = action(QStringLiteral("Déverrouiller"),
        QStringLiteral("lock.fill"),
        QStringLiteral("attendance.session.unlock"),
        QStringLiteral("Liste confirmée, en lecture seule — la déverrouiller pour modifier les présences"),
        std::nullopt);
    connect(m_unlock, &QAbstractButton::clicked, this, &SessionDetailView::unlock);
    auto* prefs = new QToolButton(actionsBox);
    TestId::set(prefs, QStringLiteral("attendance.session.prefs"));
    prefs->setAutoRaise(true);
    prefs->setIcon(Icons::drawn(QStringLiteral("gearshape"), Colours::secondary(palette())));
    prefs->setToolTip(QStringLiteral("Préférences"));
    ClickableCursor::apply(prefs);
    connect(prefs, &QToolButton::clicked, this, []() { AppNotifications::shared().post("quillbrookOpenSettings"); });
    actions->addWidget(prefs, 0, Qt::AlignRight);
    header->addWidget(actionsBox, 0, Qt::AlignTop);
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(header);
}

void SessionDetailView::setSessionId(const QString& sessionId)
{
    if (sessionId == m_sessionId) {
        return;
    }
    m_sessionId = sessionId;
    m_students.clear();
    m_statuses.clear();
    m_hasRecords = true;
    m_loaded = false;
    m_statusLoads.invalidate();
    m_model->setRoster({}, {});
    refresh();
    startLoad();
}

std::optional<AttendanceSession> SessionDetailView::session() const
{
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

QCoro::Task<> SessionDetailView::load(QString sessionId, LoadGuard::Ticket ticket)
{
    const auto first = session();
    if (!first) {
        co_return;
    }
    AttendanceViewModel& store = m_store;
    const QList<Student> roster = co_await store.studentsForSession(*first, m_options.filter());
    if (!ticket.isCurrent()) {
        co_return;
    }
    const QList<AttendanceRecord> records = co_await store.recordsForSession(sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    QHash<QString, AttendanceStatus> byStudent;
    for (const AttendanceRecord& record : records) {
        if (!byStudent.contains(record.studentId)) {
            byStudent.insert(record.studentId, record.status);
        }
    }
    m_students = roster;
    m_hasRecords = !records.isEmpty();
    m_statuses.clear();
    for (const Student& student : roster) {
        m_statuses.insert(student.id, byStudent.value(student.id, AttendanceStatus::Present));
    }
    m_statusLoads.invalidate();
    m_loaded = true;
    m_model->setRoster(m_students, m_statuses);
    refresh();
    Q_EMIT loaded();

    // Enrolled students without a record get their "present" one, whatever options are shown.
    const auto again = session();
    if (!again || !markingRight()) {
        co_return;
    }
    const QList<Student> all = co_await store.studentsForSession(*again, OptionFilter::unfiltered());
    if (!ticket.isCurrent()) {
        co_return;
    }
    QStringList missing;
    for (const Student& student : all) {
        if (!byStudent.contains(student.id)) {
            missing.append(student.id);
        }
    }
    co_await store.insertDefaultPresent(sessionId, missing);
}

void SessionDetailView::onRecordsRevisionChanged()
{
    // The screen's own writes raise the revision too; they are already shown.
    if (m_pendingWrites > 0 || !m_loaded) {
        return;
    }
    reloadStatuses(m_statusLoads.begin(this));
}

QCoro::Task<> SessionDetailView::reloadStatuses(LoadGuard::Ticket ticket)
{
    const QList<AttendanceRecord> records = co_await m_store.recordsForSession(m_sessionId);
    if (!ticket.isCurrent() || m_pendingWrites > 0) {
        co_return;
    }
    QHash<QString, AttendanceStatus> byStudent;
    for (const AttendanceRecord& record : records) {
        if (!byStudent.contains(record.studentId)) {
            byStudent.insert(record.studentId, record.status);
        }
    }
    m_hasRecords = !records.isEmpty();
    for (const Student& student : std::as_const(m_students)) {
        m_statuses.insert(student.id, byStudent.value(student.id, AttendanceStatus::Present));
    }
    m_model->setStatuses(m_statuses);
    refresh();
}

void SessionDetailView::cycleStatus(const QString& studentId)
{
    const auto entry = m_statuses.constFind(studentId);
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
    const std::optional<AttendanceStatus> previous
        = entry != m_statuses.constEnd() ? std::optional<AttendanceStatus>(*entry) : std::nullopt;
    m_statuses.insert(studentId, status);
    m_model->setStatuses(m_statuses);
    refreshFooter();
    ++m_pendingWrites;
    write(studentId, status, previous, LoadGuard::watch(this));
}

QCoro::Task<> SessionDetailView::write(
    QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket)
{
    AttendanceViewModel& store = m_store;
    const QString sessionId = m_sessionId;
    std::optional<QString> failure;
    try {
        co_await store.upsertRecord(sessionId, studentId, status);
    } catch (const std::exception& error) {
        failure = failureText(QStringLiteral("Présence non enregistrée"), error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    --m_pendingWrites;
    if (!failure || sessionId != m_sessionId) {
        co_return;
    }
    // Taken back only when no later click changed the student since.
    const auto entry = m_statuses.constFind(studentId);
    if (entry != m_statuses.constEnd() && *entry == status) {
        if (previous) {
            m_statuses.insert(studentId, *previous);
        } else {
            m_statuses.remove(studentId);
        }
        m_model->setStatuses(m_statuses);
        refreshFooter();
    }
    m_failure->report(*failure);
}

bool SessionDetailView::lockedGuard()
{
    const auto current = session();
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
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_failure->report(*failure);
    } else if (action == SessionAction::Delete && m_actions.onDeleted) {
        m_actions.onDeleted();
    }
}

void SessionDetailView::openRollCall()
{
    if (lockedGuard()) {
        return;
    }
    if (m_actions.openRollCall) {
        m_actions.openRollCall(m_sessionId);
    }
}

void SessionDetailView::applyViewMode()
{
    const bool grid = m_settings.stringValue(viewModeKey(), QStringLiteral("list")) == QStringLiteral("grid");
    m_rosterPages->setCurrentWidget(grid ? static_cast<QWidget*>(m_grid) : m_list);
    m_listMode->setChecked(!grid);
    m_gridMode->setChecked(grid);
    m_slider->setVisible(grid);
}

void SessionDetailView::refreshFooter()
{
    const bool notTakenNow = notTaken();
    showLabelBox(m_notTakenLabel, notTakenNow);
    showLabelBox(m_presentLabel, !notTakenNow);
    showLabelBox(m_absentLabel, !notTakenNow);
    const auto counts = SessionCounts::of(m_statuses.values());
    m_presentLabel->setText(SessionCounts::presentLabel(counts.attending()));
    m_absentLabel->setText(SessionCounts::absentLabel(counts.absent));
    const auto rate = SessionCounts::rate(counts);
    m_rateLabel->setVisible(!notTakenNow && rate.has_value());
    if (rate) {
        m_rateLabel->setText(SessionCounts::rateText(*rate, counts.excused));
    }
}

void SessionDetailView::refresh()
{
    const auto current = session();
    const QString shownTitle = title();
    if (windowTitle() != shownTitle) {
        setWindowTitle(shownTitle);
        Q_EMIT titleChanged(shownTitle);
    }
    if (!current) {
        m_pages->setCurrentIndex(NotFound);
        return;
    }
    m_pages->setCurrentIndex(Content);
    const bool localOnly = m_store.localOnlySessionIds().contains(current->id);
    const bool marking = markingRight();
    const bool sessionEdit = sessionRight();
    const QString todayText = today();
    const bool future = current->date > todayText;
    m_accessStrip->setInputs(kSessionsTable, current->courseId, localOnly);

    // Header.
    QColor tile;
    if (future) {
        tile = Colours::withOpacity(Colours::secondary(palette()), 0.25);
    } else if (current->isConfirmed) {
        tile = Colours::named(Colours::Named::Green, palette());
    } else if (current->isExam) {
        tile = Colours::named(Colours::Named::Orange, palette());
    } else {
        tile = Colours::withOpacity(Colours::named(Colours::Named::Orange, palette()), 0.6);
    }
    static_cast<SessionTile*>(m_tile)->setLook(
        tile, current->isExam ? QStringLiteral("pencil.and.list.clipboard") : QStringLiteral("calendar"));
    m_titleLabel->setText(
        current->label.isEmpty() ? Dates::formattedDate(current->date, Dates::Style::Short) : current->label);
    QString courseName = QStringLiteral("Cours inconnu");
    for (const Course& course : m_store.courses()) {
        if (course.id == current->courseId) {
            courseName = course.name;
            break;
        }
    }
    m_courseChip->setText(courseName);
    m_dateLabel->setText(Dates::formattedDate(current->date, Dates::Style::Long));
    m_examChip->setVisible(current->isExam);
    m_localBadge->setVisible(localOnly);
    m_edit->setVisible(sessionEdit && bool(m_actions.editSession));
    m_delete->setVisible(sessionEdit);
    m_confirm->setVisible(marking && !future && !current->isConfirmed);
    m_unlock->setVisible(marking && current->isConfirmed);

    // Confirmation strip.
    const bool needsConfirmation = marking && !current->isConfirmed && !future;
    m_confirmBox->setVisible(needsConfirmation);
    if (needsConfirmation) {
        const int days = AttendanceViewModel::daysSince(current->date, m_store.today());
        const bool overdue = days >= AttendanceViewModel::confirmDeadlineDays(m_settings);
        m_confirmTitle->setText(SessionCounts::confirmStripTitle(current->date, days));
        const QColor orange = Colours::named(Colours::Named::Orange, palette());
        m_confirmSymbol->setPixmap(
            Icons::drawn(overdue ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("clock"),
                overdue ? orange : Colours::secondary(palette()))
                .pixmap(16, 16));
        setTextColour(m_confirmTitle, overdue ? palette().color(QPalette::WindowText) : Colours::secondary(palette()));
        QPalette stripPalette = m_confirmStrip->palette();
        stripPalette.setColor(
            QPalette::Window, overdue ? Colours::withOpacity(orange, 0.12) : palette().color(QPalette::AlternateBase));
        m_confirmStrip->setPalette(stripPalette);
        m_confirmStrip->setProperty("overdue", overdue);
    }

    // Roster and footer.
    m_checkButton->setVisible(marking);
    const bool notTakenNow = notTaken();
    m_model->setFlags(notTakenNow, marking, current->isConfirmed);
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
