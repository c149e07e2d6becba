/*
 * Joins the courses list to the main window's columns: it relays selection, search text and create
 * commands to a CoursesView, and builds the detail page for a single selected course. The list
 * owns the selection, which this class converts between a set and a sorted list. What the detail
 * pages need is held here and handed to each page as it is made.
 */
#include "views/courses/CoursesSection.h"

#include <QPointer>
#include <QVBoxLayout>

#include "services/sync/SyncService.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CoursesView.h"

CoursesSection::CoursesSection(CoursesViewModel& store,
    ScheduleViewModel& schedule,
    SyncService& sync,
    CourseSlotActions slotActions,
    RoomsViewModel* rooms,
    QWidget* parent)
    : SectionColumns(parent)
    , m_store(store)
    , m_schedule(schedule)
    , m_sync(sync)
    , m_rooms(std::make_shared<CourseDetailView::RoomCache>())
    , m_slotActions(std::move(slotActions))
    , m_roomStore(rooms)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CoursesViewModel* courses = &store;
    m_list = new CoursesView(
        store,
        [courses, rooms](const std::optional<Course>& course, QWidget* host) {
            return new CourseFormView(*courses, course, {}, host, rooms);
        },
        [&sync]() { return sync.mode() == SyncMode::Synchronised; },
        this);
    column->addWidget(m_list);
    // The window hands this section its create commands and its search text.
    m_list->placeInWindow();
    connect(m_list, &CoursesView::selectionChanged, this, [this]() { Q_EMIT selectionChanged(selection()); });
    connect(m_list, &CoursesView::bulkSourcesChanged, this, &SectionColumns::summaryActionsChanged);
}

void CoursesSection::setLinkSheet(BulkActionPresentation::LinkSheetFactory sheet)
{
    // Copied before the move, since both the list and the detail pages made later need the sheet.
    m_linkSheet = sheet;
    m_list->setLinkSheet(std::move(sheet));
}

SelectionSummary::Actions CoursesSection::summaryActions(const QStringList& ids)
{
    // The returned action may be called after the list is gone; the guarded pointer then yields no
    // buttons.
    QPointer<CoursesView> list(m_list);
    const QSet<QString> chosen(ids.begin(), ids.end());
    return [list, chosen](BulkMenuPart part, QWidget* parent) {
        return list ? list->bulkButtons(chosen, part, parent) : QList<QWidget*>();
    };
}

QStringList CoursesSection::selection() const
{
    QStringList ids(m_list->selection().begin(), m_list->selection().end());
    // A set has no fixed order, so sorting makes equal selections give equal lists.
    ids.sort();
    return ids;
}

void CoursesSection::setSelection(const QStringList& ids)
{
    const QSet<QString> wanted(ids.begin(), ids.end());
    // CoursesView::select() emits selectionChanged even for an unchanged set; this test stops a
    // selection echoed back by the window from going round again.
    if (wanted != m_list->selection()) {
        m_list->select(wanted);
    }
}

void CoursesSection::setSearchText(const QString& text)
{
    // The toolbar's text reaches the list when it changes.
    if (text == m_forwardedSearch) {
        return;
    }
    m_forwardedSearch = text;
    m_list->setSearchText(text);
}

void CoursesSection::createRequested(const QString& kind)
{
    Q_UNUSED(kind);
    m_list->onCreateRequested();
}

QWidget* CoursesSection::makeDetail(const QStringList& ids, QWidget* parent)
{
    if (ids.size() != 1) {
        return nullptr;
    }
    CourseDetailView::Dependencies deps;
    deps.courses = &m_store;
    deps.schedule = &m_schedule;
    deps.sync = &m_sync;
    // Pages share this one cache, so it outlives the page that filled it.
    deps.rooms = m_rooms;
    deps.roomStore = m_roomStore;
    deps.slotActions = m_slotActions;
    deps.linkSheet = m_linkSheet;
    CourseDetailView::Callbacks callbacks;
    callbacks.onDeleted = [this]() { setSelection({}); };
    // A navigation callback called after the section is destroyed does nothing.
    QPointer<CoursesSection> self(this);
    callbacks.navigateToTeacher = [self](const QString& teacherId) {
        if (self) {
            Q_EMIT self->openRequested(Record::teacher, teacherId);
        }
    };
    callbacks.navigateToPrerequisite = [self](const PrerequisiteTarget& target) {
        if (self) {
            const Record record = target.kind == PrerequisiteTarget::Kind::Course ? Record::course : Record::unit;
            Q_EMIT self->openRequested(record, target.id);
        }
    };
    return new CourseDetailView(deps, ids.first(), callbacks, parent);
}
