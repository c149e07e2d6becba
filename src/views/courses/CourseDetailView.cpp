#include "views/courses/CourseDetailView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/courses/CourseTeam.h"
#include "models/programme/BranchCatalog.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CourseSheetLink.h"
#include "views/courses/PrerequisiteLabel.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LinkifiedLabel.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"

namespace {

// A row that is one button over its whole rectangle; its children only draw.
class RowButton : public QAbstractButton
{
public:
    explicit RowButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

    // Lets the clicks through the children to the row.
    void seal()
    {
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (hasFocus()) {
            QPainter painter(this);
            FocusRing::paint(&painter, rect(), palette());
        }
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString colourStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

QLabel* pill(const QString& text, const QColor& foreground, const QColor& background, int pointSize = 0)
{
    auto* label = plainLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;%3")
                             .arg(foreground.name(QColor::HexArgb),
                                 background.name(QColor::HexArgb),
                                 pointSize > 0 ? QStringLiteral(" font-size: %1px;").arg(pointSize) : QString()));
    return label;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

QLabel* localBadge(const QString& toolTip, const QString& testId)
{
    const QColor secondary = Colours::secondary();
    auto* badge = pill(QStringLiteral("local"), secondary, withAlpha(secondary, 0.15), 11);
    badge->setToolTip(toolTip);
    badge->setAccessibleName(QStringLiteral("Sur cet ordinateur uniquement"));
    if (!testId.isEmpty()) {
        badge->setObjectName(testId);
    }
    return badge;
}

QPixmap disc(const QColor& colour, const QString& text, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, size, size));
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
    return pixmap;
}

QGroupBox* groupBox(const QString& title, QWidget* content)
{
    auto* box = new QGroupBox(title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->addWidget(content);
    return box;
}

QLabel* chevron()
{
    auto* label = new QLabel;
    label->setPixmap(Icons::icon(QStringLiteral("chevron.right")).pixmap(10, 10));
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: palette(midlight);"));
    return line;
}

void discard(QWidget* widget)
{
    if (widget) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

// The deletion outlives the page: its completion runs even when the column changed.
QCoro::Task<> deleteCourse(
    CoursesViewModel* store, QString courseId, std::function<void()> onDeleted, QPointer<FailureAlert> alert)
{
    try {
        co_await store->bulk().deleteCourses({ courseId });
        if (onDeleted) {
            onDeleted();
        }
    } catch (const std::exception& error) {
        if (alert) {
            alert->setMessage(QStringLiteral("Cours non supprimé : ") + AppError::messageOf(error));
        }
    }
}

} // namespace

CourseDetailView::CourseDetailView(Dependencies dependencies, QString courseId, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_store(*m_deps.courses)
    , m_schedule(*m_deps.schedule)
    , m_sync(m_deps.sync ? *m_deps.sync : SyncService::shared())
    , m_courseId(std::move(courseId))
    , m_callbacks(std::move(callbacks))
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("courses.detail"));
    if (!m_deps.rooms) {
        m_deps.rooms = std::make_shared<RoomCache>();
    }
    if (!m_deps.openUrl) {
        m_deps.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    const auto redraw = [this]() { rebuild(); };
    for (auto signal : { &CoursesViewModel::coursesChanged,
             &CoursesViewModel::periodsChanged,
             &CoursesViewModel::teachingUnitsChanged,
             &CoursesViewModel::localOnlyCourseIdsChanged }) {
        connect(&m_store, signal, this, redraw);
    }
    connect(&m_schedule, &ScheduleViewModel::slotsChanged, this, redraw);
    connect(&m_store.access(), &EditAccess::snapshotChanged, this, redraw);
    connect(&m_store.access(), &EditAccess::contextChanged, this, redraw);
    connect(&m_store.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("preferences.display."))) {
            rebuild();
        }
    });
    // The keys of the loads: a change of any part runs its load again.
    const auto team = [this]() {
        if (course()) {
            loadTeamAndSlots();
        }
    };
    connect(&m_store.years(), &YearService::viewingYearIdChanged, this, team);
    connect(&m_store.years(), &YearService::activeYearChanged, this, team);
    connect(&m_store.writes(), &CourseWritesStore::teamRevisionChanged, this, team);
    connect(&m_store, &CoursesViewModel::teamsChanged, this, team);
    connect(&m_store.writes(), &CourseWritesStore::prerequisitesRevisionChanged, this, [this]() {
        if (course()) {
            loadPrerequisites();
        }
    });
    connect(&m_sync, &SyncService::dataRevisionChanged, this, [this]() {
        if (course()) {
            loadKeptWork();
        }
    });
    rebuild();
}

std::optional<Course> CourseDetailView::course() const
{
    for (const Course& c : m_store.courses()) {
        if (c.id == m_courseId) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<QString> CourseDetailView::viewedYearId() const
{
    return m_store.workingYearId();
}

const Room* CourseDetailView::room(const std::optional<QString>& id) const
{
    if (!id) {
        return nullptr;
    }
    for (const Room& r : m_deps.rooms->rooms) {
        if (r.id == *id) {
            return &r;
        }
    }
    return nullptr;
}

// --- loads

void CourseDetailView::startLoads()
{
    if (m_loadsStarted) {
        return;
    }
    m_loadsStarted = true;
    loadKeptWork();
    loadTeamAndSlots();
    loadPrerequisites();
}

void CourseDetailView::finishLoad()
{
    if (m_pendingLoads > 0 && --m_pendingLoads == 0) {
        Q_EMIT settled();
    }
}

QCoro::Task<> CourseDetailView::loadKeptWork()
{
    const LoadGuard::Ticket ticket = m_keptLoads.begin(this);
    ++m_pendingLoads;
    const int count = co_await m_store.writes().keptWorkCount(m_courseId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (ticket) {
        m_keptWorkCount = count;
        rebuild();
    }
    finishLoad();
}

QCoro::Task<> CourseDetailView::loadTeamAndSlots()
{
    const LoadGuard::Ticket ticket = m_teamLoads.begin(this);
    ++m_pendingLoads;
    QPointer<ScheduleViewModel> schedule(&m_schedule);
    const std::optional<QString> year = viewedYearId();
    QList<TeamMember> team;
    if (year) {
        team = co_await m_store.writes().loadTeam(m_courseId, *year);
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    if (ticket && schedule) {
        co_await schedule->loadSlots(m_courseId);
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    if (ticket && !m_deps.rooms->loaded) {
        std::shared_ptr<RoomCache> rooms = m_deps.rooms;
        const RoomChoices choices = co_await m_store.bulk().loadRoomChoices();
        rooms->rooms = choices.rooms;
        rooms->loaded = !choices.rooms.isEmpty();
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    if (ticket) {
        m_team = team;
        rebuild();
    }
    finishLoad();
}

QCoro::Task<> CourseDetailView::loadPrerequisites()
{
    const LoadGuard::Ticket ticket = m_prerequisiteLoads.begin(this);
    ++m_pendingLoads;
    const QList<CoursePrerequisite> rows = co_await m_store.writes().loadPrerequisites(m_courseId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (ticket) {
        QList<PrerequisiteTarget> targets;
        for (const CoursePrerequisite& row : rows) {
            if (const auto target = row.target()) {
                targets.append(*target);
            }
        }
        m_prerequisites = targets;
        rebuild();
    }
    finishLoad();
}

// --- actions

void CourseDetailView::openEditSheet()
{
    const auto shown = course();
    if (!shown || !m_store.access().canEditShared(QStringLiteral("courses"), m_courseId)) {
        return;
    }
    auto* form = new CourseFormView(m_store, shown, {}, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
}

void CourseDetailView::askDelete()
{
    const auto shown = course();
    if (!shown) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « ") + shown->name + QStringLiteral(" » ?");
    request.message = QStringLiteral("Les groupes, présences et cotations associés seront supprimés.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    QMessageBox* box = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole role) {
        if (role != QMessageBox::DestructiveRole) {
            return;
        }
        if (!m_store.access().canEditShared(QStringLiteral("courses"), m_courseId)) {
            return;
        }
        deleteCourse(&m_store, m_courseId, m_callbacks.onDeleted, m_failure);
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(confirm ? QStringLiteral("courses.detail.delete-confirm.confirm")
                                          : QStringLiteral("courses.detail.delete-confirm.cancel"));
        }
    }
}

// --- layout

void CourseDetailView::rebuild()
{
    QWidget* old = m_body;
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto shown = course();
    if (!shown) {
        setWindowTitle(QStringLiteral("Cours"));
        column->addWidget(new EmptyState(QStringLiteral("book.closed.fill"),
            QStringLiteral("Cours introuvable"),
            QStringLiteral("Ce cours n'existe plus."),
            {},
            {},
            QStringLiteral("nav.empty-state.action"),
            m_body));
    } else {
        setWindowTitle(shown->name);
        column->addWidget(new CourseAccessStrip(
            QStringLiteral("teaching_schedule_slots"), m_courseId, false, m_store.access(), m_body));
        buildHeader(*shown, column);
        column->addWidget(divider());
        auto* scroll = TestId::set(new PageScrollArea(m_body), QStringLiteral("courses.detail.scroll"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* sections = new QWidget(scroll);
        auto* stack = new QVBoxLayout(sections);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(16);
        stack->addWidget(groupBox(QStringLiteral("Informations"), infoSection(*shown)));
        if (QWidget* options = branchesSection(*shown)) {
            stack->addWidget(options);
        }
        stack->addWidget(teachersSection());
        stack->addWidget(groupBox(QStringLiteral("Horaire"), horaireSection(*shown)));
        if (!m_prerequisites.isEmpty()) {
            stack->addWidget(groupBox(QStringLiteral("Prérequis"), prerequisitesSection(*shown)));
        }
        if (QWidget* sheet = sheetUrlSection(*shown)) {
            stack->addWidget(sheet);
        }
        stack->addStretch(1);
        scroll->setWidget(sections);
        column->addWidget(scroll, 1);
    }
    m_root->addWidget(m_body);
    discard(old);
    if (shown) {
        startLoads();
    }
}

void CourseDetailView::buildHeader(const Course& course, QVBoxLayout* column)
{
    auto* header = TestId::set(new QWidget(m_body), QStringLiteral("courses.detail.header"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 6, 20, 16);
    row->setSpacing(16);

    auto* badge = TestId::set(new QLabel(header), QStringLiteral("courses.detail.disc"));
    badge->setPixmap(
        disc(Colours::fromHex(course.color, Colours::named(Colours::Named::Blue)), course.code.left(3), 64));
    badge->setFixedSize(64, 64);
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = TestId::set(plainLabel(course.name, header), QStringLiteral("courses.detail.name"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.45);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setWordWrap(true);
    titles->addWidget(name);
    auto* marks = new QHBoxLayout;
    marks->setSpacing(8);
    auto* code
        = TestId::set(pill(course.code, palette().color(QPalette::WindowText), palette().color(QPalette::Base), 11),
            QStringLiteral("courses.detail.code"));
    code->setStyleSheet(code->styleSheet() + QStringLiteral(" border: 0.5px solid palette(mid); font-weight: 500;"));
    marks->addWidget(code);
    if (m_store.localOnlyCourseIds().contains(course.id)) {
        marks->addWidget(localBadge(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"),
            QStringLiteral("courses.detail.local-badge")));
    } else if (m_keptWorkCount >= 1) {
        marks->addWidget(localBadge(QString::number(m_keptWorkCount)
                + (m_keptWorkCount < 2 ? QStringLiteral(" fiche") : QStringLiteral(" fiches"))
                + QStringLiteral(" de ce cours sur cet ordinateur uniquement — inconnue(s) du serveur"),
            QStringLiteral("courses.detail.local-badge")));
    }
    if (course.periodId) {
        for (const AcademicPeriod& period : m_store.periods()) {
            if (period.id == *course.periodId) {
                const QColor tint
                    = Colours::named(period.type == PeriodType::Q1 ? Colours::Named::Blue : Colours::Named::Orange);
                marks->addWidget(TestId::set(
                    pill(period.name, tint, withAlpha(tint, 0.12), 11), QStringLiteral("courses.detail.period")));
                break;
            }
        }
    }
    marks->addStretch(1);
    titles->addLayout(marks);
    row->addLayout(titles, 1);

    if (m_store.access().canEditShared(QStringLiteral("courses"), m_courseId)) {
        auto* actions = new QVBoxLayout;
        actions->setSpacing(8);
        auto* edit = TestId::set(new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), header),
            QStringLiteral("courses.detail.edit"));
        edit->setToolTip(QStringLiteral("Modifier le cours"));
        connect(edit, &QAbstractButton::clicked, this, &CourseDetailView::openEditSheet);
        actions->addWidget(edit, 0, Qt::AlignRight);
        auto* remove = TestId::set(new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), header),
            QStringLiteral("courses.detail.delete"));
        remove->setToolTip(QStringLiteral("Supprimer le cours"));
        connect(remove, &QAbstractButton::clicked, this, &CourseDetailView::askDelete);
        actions->addWidget(remove, 0, Qt::AlignRight);
        row->addLayout(actions);
    } else {
        row->addWidget(
            TestId::set(new AdminOnlyNote(header), QStringLiteral("courses.detail.admin-only")), 0, Qt::AlignVCenter);
    }
    column->addWidget(header);
}

QWidget* CourseDetailView::infoSection(const Course& course)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    const auto year = m_store.years().viewingYear();
    QString period = QStringLiteral("Aucune");
    for (const AcademicPeriod& p : m_store.periods()) {
        if (course.periodId && p.id == *course.periodId) {
            period = p.name;
        }
    }
    const auto unit = m_store.teachingUnit(course.teachingUnitId);
    const Room* usual = room(course.roomId);
    const QString dash = QStringLiteral("—");
    const std::pair<QString, std::pair<QString, QString>> rows[] = {
        { QStringLiteral("year"), { QStringLiteral("Année"), year ? year->label : dash } },
        { QStringLiteral("period"), { QStringLiteral("Période"), period } },
        { QStringLiteral("type"), { QStringLiteral("Type"), label(course.type) } },
        { QStringLiteral("ects"),
            { QStringLiteral("Crédits ECTS"), course.ects ? QString::number(*course.ects) : dash } },
        { QStringLiteral("hours"),
            { QStringLiteral("Heures"),
                course.totalHours ? QString::number(*course.totalHours) + QStringLiteral(" h") : dash } },
        { QStringLiteral("unit"),
            { QStringLiteral("UE"), unit ? unit->code + QStringLiteral(" — ") + unit->name : dash } },
        { QStringLiteral("room"), { QStringLiteral("Local habituel"), usual ? usual->name : dash } },
        { QStringLiteral("language"),
            { QStringLiteral("Langue"), course.language && !course.language->isEmpty() ? *course.language : dash } },
    };
    for (const auto& [key, texts] : rows) {
        auto* line = new QHBoxLayout;
        auto* name = plainLabel(texts.first, content);
        name->setStyleSheet(colourStyle(Colours::secondary()));
        name->setFixedWidth(100);
        line->addWidget(name);
        line->addWidget(
            TestId::set(plainLabel(texts.second, content), { QStringLiteral("courses.detail.info"), key }), 1);
        column->addLayout(line);
    }
    if (course.description && !course.description->isEmpty()) {
        column->addWidget(divider());
        auto* caption = plainLabel(QStringLiteral("Description"), content);
        caption->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
        column->addWidget(caption);
        auto* text = TestId::set(new LinkifiedLabel(content), QStringLiteral("courses.detail.info.description"));
        text->setPlainSource(*course.description);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    return content;
}

QWidget* CourseDetailView::branchesSection(const Course& course)
{
    const auto rows = m_store.courseBranchesByCourseId().value(course.id);
    if (rows.isEmpty()) {
        return nullptr;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    const QColor grey = Colours::fromHex(QStringLiteral("#8E8E93"), Colours::named(Colours::Named::Grey));
    for (const CourseBranch& branch : rows) {
        if (branch.branchId < 1) {
            continue;
        }
        const BranchInfo info = BranchCatalog::current().info(branch.branchId);
        const QColor colour = Colours::fromHex(info.color, grey);
        auto* row = TestId::set(
            new QWidget(content), { QStringLiteral("courses.detail.option"), QString::number(branch.branchId) });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* dot = new QLabel(row);
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
        painter.end();
        dot->setPixmap(pixmap);
        line->addWidget(dot);
        line->addWidget(plainLabel(info.label, row));
        line->addStretch(1);
        line->addWidget(pill(branch.branchCode, colour, withAlpha(colour, 0.12), 11));
        column->addWidget(row);
    }
    return groupBox(QStringLiteral("Options"), content);
}

QWidget* CourseDetailView::teachersSection()
{
    const auto year = m_store.years().viewingYear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    if (m_team.isEmpty()) {
        auto* empty
            = TestId::set(plainLabel(QStringLiteral("Aucun enseignant assigné à ce cours cette année."), content),
                QStringLiteral("courses.detail.team-empty"));
        empty->setStyleSheet(colourStyle(Colours::secondary()));
        column->addWidget(empty);
    }
    for (const TeamMember& member : m_team) {
        const Teacher& teacher = member.teacher;
        QWidget* row = nullptr;
        RowButton* button = nullptr;
        if (m_callbacks.navigateToTeacher) {
            button = new RowButton(content);
            ClickableCursor::apply(button);
            const QString id = teacher.id;
            connect(button, &QAbstractButton::clicked, this, [this, id]() { m_callbacks.navigateToTeacher(id); });
            row = button;
        } else {
            row = new QWidget(content);
        }
        TestId::set(row, { QStringLiteral("courses.team"), teacher.id });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* avatar = new PersonAvatarView(row);
        avatar->setAvatarSize(28);
        avatar->setInitials(teacher.initials());
        avatar->setColors(withAlpha(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
        avatar->setStoredPhotoPath(teacher.photo);
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const bool inactive = teacher.inactiveSince && !teacher.inactiveSince->isEmpty();
        auto* name = plainLabel(
            CourseTeam::memberLabel(
                Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, m_store.settings()),
                member.link,
                teacher.inactiveSince),
            row);
        if (inactive) {
            name->setStyleSheet(colourStyle(Colours::secondary()));
        }
        texts->addWidget(name);
        if (teacher.email && !teacher.email->isEmpty()) {
            auto* mail = plainLabel(*teacher.email, row);
            mail->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
            texts->addWidget(mail);
        }
        line->addLayout(texts, 1);
        if (button) {
            line->addWidget(chevron());
            button->seal();
        }
        column->addWidget(row);
    }
    return groupBox(
        year && !year->label.isEmpty() ? QStringLiteral("Enseignants — ") + year->label : QStringLiteral("Enseignants"),
        content);
}

CourseDetailView::SlotSplit CourseDetailView::slotsByYear() const
{
    SlotSplit split;
    const std::optional<QString> year = viewedYearId();
    for (const ScheduleSlot& slot : m_schedule.slots()) {
        const auto it = m_schedule.slotPeriods().constFind(slot.periodId);
        if (it == m_schedule.slotPeriods().constEnd() || (year && it->yearId == *year)) {
            split.current.append(slot);
        } else {
            split.others.append(slot);
        }
    }
    return split;
}

QWidget* CourseDetailView::horaireSection(const Course& course)
{
    const SlotSplit split = slotsByYear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    const auto addRows = [this, &course](QVBoxLayout* into, const QList<ScheduleSlot>& slots) {
        for (qsizetype i = 0; i < slots.size(); ++i) {
            into->addWidget(slotRow(slots.at(i), course));
            if (i + 1 < slots.size()) {
                into->addWidget(divider());
            }
        }
    };
    if (!split.current.isEmpty()) {
        addRows(column, split.current);
    } else {
        auto* empty = TestId::set(plainLabel(split.others.isEmpty() ? QStringLiteral("Aucun créneau défini.")
                                                                    : QStringLiteral("Aucun créneau cette année."),
                                      content),
            QStringLiteral("courses.detail.slots-empty"));
        empty->setStyleSheet(colourStyle(Colours::secondary()));
        column->addWidget(empty);
    }
    if (!split.others.isEmpty()) {
        auto* toggle = TestId::set(new QToolButton(content), QStringLiteral("courses.detail.other-years"));
        toggle->setText(QStringLiteral("Autres années (") + QString::number(split.others.size()) + QLatin1Char(')'));
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setStyleSheet(colourStyle(Colours::secondary()));
        ClickableCursor::apply(toggle);
        column->addWidget(toggle, 0, Qt::AlignLeft);
        auto* others = TestId::set(new QWidget(content), QStringLiteral("courses.detail.other-years.list"));
        auto* list = new QVBoxLayout(others);
        list->setContentsMargins(0, 4, 0, 0);
        list->setSpacing(8);
        addRows(list, split.others);
        others->hide();
        column->addWidget(others);
        connect(toggle, &QToolButton::toggled, others, [toggle, others](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            others->setVisible(open);
        });
    }
    return content;
}

QWidget* CourseDetailView::slotRow(const ScheduleSlot& slot, const Course& course)
{
    auto* row = TestId::set(new QWidget, { QStringLiteral("courses.detail.slot"), slot.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    const QStringList& days = ScheduleSlot::dayLabels();
    const bool known = slot.dayOfWeek >= 1 && slot.dayOfWeek <= 7;
    auto* day = TestId::set(plainLabel(known ? days.at(slot.dayOfWeek) : QStringLiteral("?"), row),
        { QStringLiteral("courses.detail.slot-day"), slot.id });
    QFont dayFont = day->font();
    dayFont.setWeight(QFont::Medium);
    day->setFont(dayFont);
    first->addWidget(day);
    auto* times = plainLabel(slot.startTime + QStringLiteral("–") + slot.endTime, row);
    times->setStyleSheet(colourStyle(Colours::secondary()));
    first->addWidget(times);
    if (const Room* own = room(slot.roomId)) {
        auto* place = TestId::set(plainLabel(own->name, row), { QStringLiteral("courses.detail.slot-room"), slot.id });
        place->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
        place->setToolTip(QStringLiteral("Ce créneau a lieu dans un autre local que celui du cours"));
        first->addWidget(place);
    }
    if (slot.classGroup) {
        auto* pills = new CohortPills(row);
        CohortPills::Cohort cohort;
        const auto unit = m_store.teachingUnit(course.teachingUnitId);
        if (unit && unit->studyLevel) {
            cohort.level = StudyLevels::digit(*unit->studyLevel);
        }
        for (const CourseBranch& branch : m_store.courseBranchesByCourseId().value(course.id)) {
            cohort.optionNumbers.append(branch.branchId);
        }
        cohort.subgroupRaw = slot.classGroup->rawValue();
        pills->setCohort(cohort, [](int number) -> std::optional<CohortPills::OptionInfo> {
            const BranchInfo info = BranchCatalog::current().info(number);
            return CohortPills::OptionInfo { info.code, info.label, info.color };
        });
        first->addWidget(pills);
    }
    if (m_schedule.localOnlySlotIds().contains(slot.id)) {
        first->addWidget(localBadge(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"), {}));
    }
    first->addStretch(1);
    texts->addLayout(first);
    if (const auto period = m_schedule.periodLabel(slot, viewedYearId())) {
        auto* label
            = TestId::set(plainLabel(period->text, row), { QStringLiteral("courses.detail.slot-period"), slot.id });
        QColor tint = Colours::secondary();
        if (!period->isOtherYear) {
            const auto it = m_schedule.slotPeriods().constFind(slot.periodId);
            tint = Colours::named(it != m_schedule.slotPeriods().constEnd() && it->type == PeriodType::Q1
                    ? Colours::Named::Blue
                    : Colours::Named::Orange);
        }
        label->setStyleSheet(colourStyle(tint) + QStringLiteral(" font-size: 11px;"));
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    const auto exceptions = m_schedule.exceptionsBySlotId().value(slot.id);
    if (!exceptions.isEmpty()) {
        auto* count = TestId::set(
            plainLabel(QString::number(exceptions.size())
                    + (exceptions.size() == 1 ? QStringLiteral(" exception") : QStringLiteral(" exceptions")),
                row),
            { QStringLiteral("courses.detail.slot-exception-count"), slot.id });
        count->setStyleSheet(colourStyle(Colours::named(Colours::Named::Orange)) + QStringLiteral(" font-size: 11px;"));
        line->addWidget(count);
    }
    return row;
}

QWidget* CourseDetailView::prerequisitesSection(const Course& course)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    const auto unit = m_store.teachingUnit(course.teachingUnitId);
    const std::optional<StudyLevel> level = unit ? unit->studyLevel : std::nullopt;
    for (const PrerequisiteTarget& target : m_prerequisites) {
        const PrerequisiteLabel::Info info = PrerequisiteLabel::describe(target, m_store, level);
        auto* row = TestId::set(
            new RowButton(content), { QStringLiteral("courses.detail.prerequisite"), PrerequisiteLabel::key(target) });
        ClickableCursor::apply(row);
        row->setToolTip(info.tag == QLatin1String("UE") ? QStringLiteral("Ouvrir cette unité d'enseignement")
                                                        : QStringLiteral("Ouvrir ce cours"));
        connect(row, &QAbstractButton::clicked, this, [this, target]() {
            if (m_callbacks.navigateToPrerequisite) {
                m_callbacks.navigateToPrerequisite(target);
            }
        });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QColor tint
            = Colours::named(info.tag == QLatin1String("UE") ? Colours::Named::Teal : Colours::Named::Green);
        auto* tag = pill(info.tag, tint, withAlpha(tint, 0.15), 10);
        tag->setObjectName(
            TestId::id({ QStringLiteral("courses.detail.prerequisite-tag"), PrerequisiteLabel::key(target) }));
        line->addWidget(tag);
        line->addWidget(plainLabel(info.text, row));
        if (info.isStale) {
            auto* warning = TestId::set(new QLabel(row),
                { QStringLiteral("courses.detail.prerequisite-stale"), PrerequisiteLabel::key(target) });
            warning->setPixmap(
                Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange))
                    .pixmap(14, 14));
            warning->setToolTip(QStringLiteral("N'est plus du BAC précédent — le niveau de ce cours a changé"));
            line->addWidget(warning);
        }
        line->addStretch(1);
        if (m_callbacks.navigateToPrerequisite) {
            line->addWidget(chevron());
        }
        row->seal();
        column->addWidget(row);
    }
    return content;
}

QWidget* CourseDetailView::sheetUrlSection(const Course& course)
{
    const std::optional<QUrl> url = CourseSheetLink::parse(course.sheetUrl);
    if (!url) {
        return nullptr;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    if (CourseSheetLink::opens(*url)) {
        auto* link = TestId::set(new QToolButton(content), QStringLiteral("courses.detail.sheet-url"));
        link->setText(*course.sheetUrl);
        link->setAutoRaise(true);
        link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        link->setStyleSheet(QStringLiteral("QToolButton { color: palette(link); border: none; text-align: left; }"));
        ClickableCursor::apply(link);
        const QUrl target = *url;
        connect(link, &QToolButton::clicked, this, [this, target]() { m_deps.openUrl(target); });
        column->addWidget(link);
    } else {
        // Any other scheme (file:, javascript:, another program's) stays text.
        auto* text = TestId::set(plainLabel(*course.sheetUrl, content), QStringLiteral("courses.detail.sheet-url"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    return groupBox(QStringLiteral("Fiche de cours"), content);
}
