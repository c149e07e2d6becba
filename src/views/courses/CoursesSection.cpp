#include "views/courses/CoursesSection.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "services/core/AppNotifications.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CoursesView.h"

CoursesSection::CoursesSection(CoursesViewModel& store, ScheduleViewModel& schedule, QWidget* parent)
    : SectionColumns(parent)
    , m_store(store)
    , m_schedule(schedule)
    , m_rooms(std::make_shared<CourseDetailView::RoomCache>())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CoursesViewModel* courses = &store;
    m_list = new CoursesView(
        store,
        [courses](const std::optional<Course>& course, QWidget* host) {
            return new CourseFormView(*courses, course, {}, host);
        },
        {},
        this);
    column->addWidget(m_list);
    // The window hands this section its create commands; the list would open a second form.
    disconnect(&AppNotifications::shared(), &AppNotifications::quillbrookCreateCourse, m_list, nullptr);
    connect(m_list, &CoursesView::selectionChanged, this, [this]() { Q_EMIT selectionChanged(selection()); });
    // The window's search field filters the list; the list's own field stays out of sight.
    if (auto* field = m_list->findChild<QLineEdit*>(QStringLiteral("courses.list.search"))) {
        field->hide();
    }
}

QStringList CoursesSection::selection() const
{
    QStringList ids(m_list->selection().begin(), m_list->selection().end());
    ids.sort();
    return ids;
}

void CoursesSection::setSelection(const QStringList& ids)
{
    const QSet<QString> wanted(ids.begin(), ids.end());
    if (wanted != m_list->selection()) {
        m_list->select(wanted);
    }
}

void CoursesSection::setSearchText(const QString& text)
{
    // The toolbar's text reaches the list through its hidden field, when it changes.
    if (text == m_forwardedSearch) {
        return;
    }
    m_forwardedSearch = text;
    if (auto* field = m_list->findChild<QLineEdit*>(QStringLiteral("courses.list.search"))) {
        field->setText(text);
    }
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
    deps.rooms = m_rooms;
    CourseDetailView::Callbacks callbacks;
    callbacks.onDeleted = [this]() { setSelection({}); };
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
