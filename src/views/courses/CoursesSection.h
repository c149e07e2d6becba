#pragma once

#include <memory>

#include "views/courses/CourseDetailView.h"
#include "views/lists/SectionColumns.h"

class CoursesView;
class CoursesViewModel;
class ScheduleViewModel;
class RoomsViewModel;
class SyncService;

// The courses section of the main window: the courses list in the list column, and
// the page of the one selected course in the detail column.
class CoursesSection : public SectionColumns
{
    Q_OBJECT

public:
    // `slotActions` opens the timetable's sheets from a course's page; `rooms` gives
    // the course form its room picker.
    CoursesSection(CoursesViewModel& store,
        ScheduleViewModel& schedule,
        SyncService& sync,
        CourseSlotActions slotActions = {},
        RoomsViewModel* rooms = nullptr,
        QWidget* parent = nullptr);

    CoursesView* list() const { return m_list; }
    // The sheet that links local-only courses, or a course's kept work, to the server.
    void setLinkSheet(BulkActionPresentation::LinkSheetFactory sheet);

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void setSearchText(const QString& text) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;
    SelectionSummary::Actions summaryActions(const QStringList& ids) override;

private:
    CoursesViewModel& m_store;
    ScheduleViewModel& m_schedule;
    SyncService& m_sync;
    CoursesView* m_list;
    std::shared_ptr<CourseDetailView::RoomCache> m_rooms;
    CourseSlotActions m_slotActions;
    RoomsViewModel* m_roomStore;
    BulkActionPresentation::LinkSheetFactory m_linkSheet;
    QString m_forwardedSearch;
};
