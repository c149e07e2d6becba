/*
 * Shows the page of one course: a header with its actions, then sections for its facts, team,
 * slots, prerequisites and sheet link. The page is never patched: rebuild makes a whole new body
 * from the stores and the loaded members, then discards the old one. Signals from the stores lead
 * either straight to rebuild or to one of three loads, which wait, keep their result in a member
 * and rebuild. The loads first start once the course is found, and settled is emitted when none is
 * pending. Editing and deleting check the rights again when they are chosen.
 */
#include "views/courses/CourseDetailView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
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
#include "views/courses/CourseDetailParts.h"
#include "views/courses/CourseFactsSection.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CoursePrerequisitesSection.h"
#include "views/courses/CourseSheetLink.h"
#include "views/courses/CourseSlotsSection.h"
#include "views/courses/CourseTeamSection.h"
#include "views/courses/PrerequisiteLabel.h"
#include "views/lists/LinkToServerButton.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LinkifiedLabel.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"

namespace {

// The sections' side margins in a page of a usual width, and in the narrowest detail
// column, where the titles of their boxes need the room.
class NarrowPageMargins : public QObject
{
public:
    NarrowPageMargins(QVBoxLayout& stack, QObject* parent)
        : QObject(parent)
        , m_stack(stack)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Widths below 320 get side margins of 10, others 20: 319 gives 10 and 320 gives 20. The
        // top and bottom margins are kept.
        if (event->type() == QEvent::Resize) {
            const int side = static_cast<QWidget*>(watched)->width() < 320 ? 10 : 20;
            const QMargins margins = m_stack.contentsMargins();
            // Setting margins invalidates the layout, so they are touched only when the width has
            // crossed the limit.
            if (margins.left() != side) {
                m_stack.setContentsMargins(side, margins.top(), side, margins.bottom());
            }
        }
        // The event is only observed; passing it on lets the viewport handle its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned: the layout must be there for as long as the filter receives events.
    QVBoxLayout& m_stack;
};

} // namespace

namespace {

QPixmap disc(const QColor& colour, const QString& text, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before the circle is drawn; the
    // corners stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, size, size));
    QFont font = painter.font();
    // The letters have a fixed height of 16 pixels whatever the size of the disc, so a long text
    // would run past its edge. The caller passes three characters at most.
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
    return pixmap;
}

void discard(QWidget* widget)
{
    // Null on the first rebuild, when there is no earlier body.
    if (widget) {
        widget->hide();
        widget->setParent(nullptr);
        // Deleted later and not at once, because a rebuild can be started by a signal from a
        // widget inside this very body. Hiding and detaching it first takes it off the page
        // immediately.
        widget->deleteLater();
    }
}

// The deletion outlives the page: its completion runs even when the column changed.
QCoro::Task<> deleteCourse(
    CoursesViewModel* store, QString courseId, std::function<void()> onDeleted, QPointer<FailureAlert> alert)
{
    // Works from its parameters alone and touches no member of the page, which may be gone when
    // the store answers. The store itself must outlive the deletion.
    try {
        co_await store->bulk().deleteCourses({ courseId });
        if (onDeleted) {
            onDeleted();
        }
    } catch (const std::exception& error) {
        // The alert belongs to the page; if that has closed, its pointer is null and the failure
        // is not shown.
        if (alert) {
            alert->setMessage(QStringLiteral("Cours non supprimé : ") + AppError::messageOf(error));
        }
    }
}

} // namespace

using namespace CourseDetailParts;

// The courses, schedule and sync pointers must not be null, as they are dereferenced here. The
// references are bound from m_deps, so the class must declare m_deps before them.
CourseDetailView::CourseDetailView(Dependencies dependencies, QString courseId, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_store(*m_deps.courses)
    , m_schedule(*m_deps.schedule)
    , m_sync(*m_deps.sync)
    , m_courseId(std::move(courseId))
    , m_callbacks(std::move(callbacks))
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("courses.detail"));
    // A cache that is passed in can serve several pages, so the rooms need not be loaded for each;
    // without one, this page makes its own.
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
    // A change in any of these alters what is drawn from the store, so a redraw is enough and no
    // load is run.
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
        // Other settings do not redraw the page; only keys under this prefix do.
        if (key.startsWith(QLatin1String("preferences.display."))) {
            rebuild();
        }
    });
    // The keys of the loads: a change of any part runs its load again.
    const auto team = [this]() {
        // A course the store does not list has no page to fill, so its loads are skipped.
        if (course()) {
            loadTeamAndSlots();
        }
    };
    // The team and slots depend on the year as well as on the course, hence the year signals
    // beside those of the teams.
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
    // The first body is built here, and this call also starts the loads if the course is listed.
    rebuild();
}

std::optional<Course> CourseDetailView::course() const
{
    // Looked up anew on each call and returned as a copy, so that it stays valid when the store
    // replaces its list. Empty means the course is deleted or not listed.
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
    // The pointer leads into the shared cache and is good only until its list of rooms is
    // replaced. Null stands for no id as well as for a room that is unknown or not loaded yet.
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
    // Set before the loads start: each of them ends in rebuild, which calls this method again, and
    // without the flag the loads would restart one another without end.
    m_loadsStarted = true;
    loadKeptWork();
    loadTeamAndSlots();
    loadPrerequisites();
}

void CourseDetailView::finishLoad()
{
    // With three loads waiting, the count goes 3, 2, 1, 0 and settled is emitted once, at the
    // last. The test for more than zero keeps the count from going negative.
    if (m_pendingLoads > 0 && --m_pendingLoads == 0) {
        Q_EMIT settled();
    }
}

QCoro::Task<> CourseDetailView::loadKeptWork()
{
    // The ticket and the count are taken before the first wait, so that a load started meanwhile
    // can be told apart from this one and settled does not come too early.
    const LoadGuard::Ticket ticket = m_keptLoads.begin(this);
    ++m_pendingLoads;
    const int count = co_await m_store.writes().keptWorkCount(m_courseId);
    // When the page is gone, not even the count may be touched, so the coroutine leaves without
    // finishLoad.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    // A ticket that no longer holds drops its answer, so an older load cannot overwrite a newer
    // one; it still counts down below, or settled would never come.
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
    // The schedule can be destroyed during the waits independently of the page, so it is followed
    // by its own guarded pointer.
    QPointer<ScheduleViewModel> schedule(&m_schedule);
    const std::optional<QString> year = viewedYearId();
    QList<TeamMember> team;
    // Without a year there is no team to ask for; the empty list is still stored below and clears
    // a team shown earlier.
    if (year) {
        team = co_await m_store.writes().loadTeam(m_courseId, *year);
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    // The slots stay in the schedule store and are not returned; slotsByYear picks them up from
    // there. An outdated load stops here, so as not to ask for slots again.
    if (ticket && schedule) {
        co_await schedule->loadSlots(m_courseId);
        if (!ticket.ownerAlive()) {
            co_return;
        }
    }
    if (ticket && !m_deps.rooms->loaded) {
        // This copy keeps the cache alive if the page closes during the wait. The rooms are stored
        // before the page is tested, so the answer still serves other pages that share the cache.
        std::shared_ptr<RoomCache> rooms = m_deps.rooms;
        const RoomChoices choices = co_await m_store.bulk().loadRoomChoices();
        rooms->rooms = choices.rooms;
        // An empty answer does not count as loaded, so the next load asks again.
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
            // A row that yields no target is left out, so the section receives only usable
            // entries.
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
    // The button may have been drawn before the rights or the list changed, so both are tested
    // again.
    if (!shown || !m_store.access().canEditShared(QStringLiteral("courses"), m_courseId)) {
        return;
    }
    auto* form = new CourseFormView(m_store, shown, {}, this, m_deps.roomStore);
    // The form frees itself when closed, and it blocks only the window it belongs to.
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
        // The rights can change while the question is open, so they are checked at the moment of
        // the answer.
        if (!m_store.access().canEditShared(QStringLiteral("courses"), m_courseId)) {
            return;
        }
        // The task runs on without being kept. The id and the callback are copied into it, so it
        // no longer needs the page.
        deleteCourse(&m_store, m_courseId, m_callbacks.onDeleted, m_failure);
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            // The role tells the buttons apart, as their order in the box depends on the platform.
            const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(confirm ? QStringLiteral("courses.detail.delete-confirm.confirm")
                                          : QStringLiteral("courses.detail.delete-confirm.cancel"));
        }
    }
}

// --- layout

void CourseDetailView::rebuild()
{
    // The old body is kept until the new one is complete and in the layout. m_body must already
    // point to the new one when buildHeader runs, since the header takes it as parent.
    QWidget* old = m_body;
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto shown = course();
    // The page stays open for a course that is not listed; should coursesChanged bring it back,
    // the next rebuild shows it and starts the loads.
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
        // The content has to fit the width of the column, which is why the margins shrink in a
        // narrow one.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* sections = new QWidget(scroll);
        auto* stack = new QVBoxLayout(sections);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(16);
        // The viewport is watched because its width is the room the sections really have. The
        // filter belongs to the scroll area and goes with it at the next rebuild.
        scroll->viewport()->installEventFilter(new NarrowPageMargins(*stack, scroll));
        stack->addWidget(
            groupBox(QStringLiteral("Informations"), new CourseFactsSection(*shown, m_store, room(shown->roomId))));
        // Null when there is nothing to show, and then no box is added.
        if (QWidget* options = CourseFactsSection::options(*shown, m_store)) {
            stack->addWidget(options);
        }
        stack->addWidget(CourseTeamSection::boxed(m_team, m_store, m_callbacks.navigateToTeacher));
        const SlotSplit split = slotsByYear();
        // The section gets a lookup and not a copy of the rooms, so it reads the cache at the time
        // it asks.
        const auto rooms = [this](const std::optional<QString>& id) { return room(id); };
        stack->addWidget(groupBox(QStringLiteral("Horaire"),
            new CourseSlotsSection(
                *shown, split.current, split.others, m_store, m_schedule, rooms, viewedYearId(), m_deps.slotActions)));
        if (!m_prerequisites.isEmpty()) {
            stack->addWidget(groupBox(QStringLiteral("Prérequis"),
                new CoursePrerequisitesSection(*shown, m_prerequisites, m_store, m_callbacks.navigateToPrerequisite)));
        }
        if (QWidget* sheet = sheetUrlSection(*shown)) {
            stack->addWidget(sheet);
        }
        // Takes up the spare height, so that a short page keeps its sections at the top.
        stack->addStretch(1);
        scroll->setWidget(sections);
        column->addWidget(scroll, 1);
    }
    m_root->addWidget(m_body);
    discard(old);
    // Started last, because a load that finishes without waiting calls rebuild at once and must
    // find this body in place.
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
    // The disc carries the first three characters of the code, "INF" for "INFO2". Blue is the
    // fallback handed to fromHex along with the course's colour.
    badge->setPixmap(
        disc(Colours::fromHex(course.color, Colours::named(Colours::Named::Blue)), course.code.left(3), 64));
    badge->setFixedSize(64, 64);
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = TestId::set(plainLabel(course.name, header), QStringLiteral("courses.detail.name"));
    QFont nameFont = name->font();
    // Scaled from the inherited font, so the title follows the application's size: 10 points
    // become 14.5.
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
    // Appended to the pill's own style, since setting a style sheet replaces the earlier one.
    code->setStyleSheet(code->styleSheet() + QStringLiteral(" border: 0.5px solid palette(mid); font-weight: 500;"));
    marks->addWidget(code);
    const bool synchronised = m_sync.mode() == SyncMode::Synchronised;
    const QString courseId = course.id;
    // The two badges exclude each other, which lets them share one object name. A course that is
    // itself local-only shows that and not the count of its records.
    if (m_store.localOnlyCourseIds().contains(course.id)) {
        marks->addWidget(localBadge(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"),
            QStringLiteral("courses.detail.local-badge")));
        // The button may be null, as when the data are not synchronised, and the badge then stands
        // alone.
        if (auto* link = LinkToServerButton::makeIfSynchronised(
                synchronised,
                [courseId]() { return BulkActionState::makeLinkRequest({ QStringLiteral("courses:") + courseId }); },
                m_deps.linkSheet,
                header)) {
            marks->addWidget(link);
        }
    } else if (m_keptWorkCount >= 1) {
        // One record reads "1 fiche", three read "3 fiches".
        marks->addWidget(localBadge(QString::number(m_keptWorkCount)
                + (m_keptWorkCount < 2 ? QStringLiteral(" fiche") : QStringLiteral(" fiches"))
                + QStringLiteral(" de ce cours sur cet ordinateur uniquement — inconnue(s) du serveur"),
            QStringLiteral("courses.detail.local-badge")));
        if (auto* link = LinkToServerButton::makeIfSynchronised(
                synchronised,
                [courseId]() { return BulkActionState::makeCourseWorkRequest(courseId); },
                m_deps.linkSheet,
                header)) {
            marks->addWidget(link);
        }
    }
    // A period the store does not list gives no pill. Q1 is blue and any other type orange, with
    // the same colour at 12 % opacity behind the text.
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

    // Decided at each rebuild; the signals of the access object bring one, so the buttons and the
    // note swap when the rights change.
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
        remove->setHoverTint(Colours::Named::Red);
        connect(remove, &QAbstractButton::clicked, this, &CourseDetailView::askDelete);
        actions->addWidget(remove, 0, Qt::AlignRight);
        row->addLayout(actions);
    } else {
        row->addWidget(
            TestId::set(new AdminOnlyNote(header), QStringLiteral("courses.detail.admin-only")), 0, Qt::AlignVCenter);
    }
    column->addWidget(header);
}

CourseDetailView::SlotSplit CourseDetailView::slotsByYear() const
{
    SlotSplit split;
    const std::optional<QString> year = viewedYearId();
    for (const ScheduleSlot& slot : m_schedule.slots()) {
        // The store holds the course it loaded last, which may be another page's.
        if (slot.courseId != m_courseId) {
            continue;
        }
        const auto it = m_schedule.slotPeriods().constFind(slot.periodId);
        // With year A viewed, a slot whose period is in A goes to current and one in year B to
        // others. A slot with an unknown period also goes to current, so it is not hidden among
        // the other years. When no year is viewed, slots with a known period go to others.
        if (it == m_schedule.slotPeriods().constEnd() || (year && it->yearId == *year)) {
            split.current.append(slot);
        } else {
            split.others.append(slot);
        }
    }
    return split;
}

QWidget* CourseDetailView::sheetUrlSection(const Course& course)
{
    const std::optional<QUrl> url = CourseSheetLink::parse(course.sheetUrl);
    // Without a readable address there is no section at all, and rebuild skips the null.
    if (!url) {
        return nullptr;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    // Only an address that opens accepts becomes a button; what is shown is the text as entered,
    // while the click opens the parsed address.
    if (CourseSheetLink::opens(*url)) {
        auto* link = TestId::set(new QToolButton(content), QStringLiteral("courses.detail.sheet-url"));
        link->setText(*course.sheetUrl);
        link->setAutoRaise(true);
        link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        link->setStyleSheet(QStringLiteral("QToolButton { color: palette(link); border: none; text-align: left; }"));
        FlatButtonFocus::apply(link);
        ClickableCursor::apply(link);
        // Copied for the closure, as url ends with this call. The opener comes from the
        // dependencies, or is the desktop's when none was given.
        const QUrl target = *url;
        connect(link, &QToolButton::clicked, this, [this, target]() { m_deps.openUrl(target); });
        column->addWidget(link);
    } else {
        // Any other scheme (file:, javascript:, another program's) stays text.
        auto* text = TestId::set(plainLabel(*course.sheetUrl, content), QStringLiteral("courses.detail.sheet-url"));
        // The address cannot be clicked here, but it can still be selected and copied.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    return groupBox(QStringLiteral("Fiche de cours"), content);
}
