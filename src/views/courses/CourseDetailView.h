#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/rooms/Room.h"
#include "models/timetable/ScheduleSlot.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "views/courses/CourseSlotsSection.h"
#include "views/lists/BulkActionPresentation.h"

class FailureAlert;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RoomsViewModel;
class ScheduleViewModel;
class SyncService;

// The page of one course in the courses section's detail column: its header and
// actions, its facts, options and team of the viewed year, its weekly slots by year,
// its prerequisites and its sheet link. It writes nothing itself: edits go through
// the course form, the deletion through the store.
class CourseDetailView : public QWidget
{
    Q_OBJECT

public:
    // The rooms the page names, shared by the pages of one section so that they are
    // read once, not once per course shown.
    struct RoomCache
    {
        QList<Room> rooms;
        bool loaded = false;
    };

    struct Dependencies
    {
        CoursesViewModel* courses = nullptr;
        ScheduleViewModel* schedule = nullptr;
        std::shared_ptr<RoomCache> rooms; // a private cache when none
        RoomsViewModel* roomStore = nullptr; // the edit form's room picker; none: a plain list
        SyncService* sync = nullptr; // must be given
        // Opens an address with the desktop (only ever given http, https or mailto).
        std::function<void(const QUrl&)> openUrl;
        // The timetable's sheets (none: the slots are listed without actions).
        CourseSlotActions slotActions;
        // The sheet that links the course, or its kept work, to the server (none: not offered).
        BulkActionPresentation::LinkSheetFactory linkSheet;
    };

    struct Callbacks
    {
        std::function<void()> onDeleted;
        std::function<void(const QString& teacherId)> navigateToTeacher;
        std::function<void(const PrerequisiteTarget& target)> navigateToPrerequisite;
    };

    CourseDetailView(Dependencies dependencies, QString courseId, Callbacks callbacks, QWidget* parent = nullptr);

    const QString& courseId() const { return m_courseId; }
    std::optional<Course> course() const;
    const QList<TeamMember>& team() const { return m_team; }
    const QList<PrerequisiteTarget>& prerequisites() const { return m_prerequisites; }
    int keptWorkCount() const { return m_keptWorkCount; }
    FailureAlert* failureAlert() const { return m_failure; }
    // True once the three loads of the shown course have finished.
    bool isSettled() const { return m_pendingLoads == 0; }

    void openEditSheet();
    void askDelete();

    // The viewed year's slots, then the other years', each in the store's order.
    struct SlotSplit
    {
        QList<ScheduleSlot> current;
        QList<ScheduleSlot> others;
    };
    SlotSplit slotsByYear() const;

Q_SIGNALS:
    void settled();

private:
    void rebuild();
    void buildHeader(const Course& course, QVBoxLayout* column);
    QWidget* sheetUrlSection(const Course& course);
    std::optional<QString> viewedYearId() const;
    const Room* room(const std::optional<QString>& id) const;
    void startLoads();
    void finishLoad();
    QCoro::Task<> loadKeptWork();
    QCoro::Task<> loadTeamAndSlots();
    QCoro::Task<> loadPrerequisites();

    Dependencies m_deps;
    CoursesViewModel& m_store;
    ScheduleViewModel& m_schedule;
    SyncService& m_sync;
    QString m_courseId;
    Callbacks m_callbacks;
    QList<TeamMember> m_team;
    QList<PrerequisiteTarget> m_prerequisites;
    int m_keptWorkCount = 0;
    int m_pendingLoads = 0;
    bool m_loadsStarted = false;
    LoadGuard m_keptLoads;
    LoadGuard m_teamLoads;
    LoadGuard m_prerequisiteLoads;
    FailureAlert* m_failure;
    QVBoxLayout* m_root;
    QWidget* m_body = nullptr;
    bool m_rebuildQueued = false;
};
