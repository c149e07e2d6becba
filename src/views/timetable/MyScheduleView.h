#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "views/lists/SectionColumns.h"

#include "models/programme/AcademicPeriod.h"
#include "models/teachers/Teacher.h"
#include "models/timetable/GroupTimetable.h"
#include "models/timetable/PeriodSlot.h"
#include "services/core/ShareCenter.h"
#include "views/timetable/TimetableContext.h"

class FloatingActionButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ScheduleSlotDeletion;
class SegmentedPicker;
class ShareProviderRegistration;
class WeekGridView;

// The "Horaires" section: one period of the viewed year, either the personal teacher's
// week with the colleagues chosen for comparison (slots added, edited and deleted from
// the grid), or the read-only week of each class group with its clashes.
class MyScheduleView : public SectionColumns
{
    Q_OBJECT

public:
    enum class Mode {
        Teachers,
        Groups,
    };

    // `onOpenCourse` shows a course's record; none asks the window (openRequested).
    MyScheduleView(const TimetableContext& context,
        std::function<void(const QString& courseId)> onOpenCourse = {},
        QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const std::optional<QString>& periodId() const { return m_periodId; }
    void setPeriodId(const QString& periodId);
    const QStringList& compareIds() const { return m_compareIds; }
    void addCompared(const QString& teacherId);
    void removeCompared(const QString& teacherId);
    void selectGroup(const GroupTimetable::Group& group);

    QString personalTeacherId() const;
    QList<AcademicPeriod> periods() const;
    bool canAddSlot() const;
    int shownCount() const;
    QList<GroupTimetable::Group> groupList() const;
    std::optional<GroupTimetable::Group> currentGroup() const;
    QString title() const;
    // What the screen offers to the share panel, from what it shows now.
    ShareProvider shareProvider() const;
    // True once every load started so far has ended.
    bool isSettled() const { return m_running == 0; }

    WeekGridView* teachersGrid() const { return m_teacherGrid; }
    WeekGridView* groupsGrid() const { return m_groupGrid; }
    ScheduleSlotDeletion* deletion() const { return m_deletion; }
    // Opens the slot form as the add button does.
    void requestAdd();

Q_SIGNALS:
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesCreateKey(QObject* watched, QEvent* event) const;
    void place();
    void build();
    void buildTeachersPage(QWidget* modeHolder);
    void buildGroupsPage(QWidget* modeHolder);
    void sync();
    void render();
    void renderHeader();
    void renderCompare();
    void renderGroupPicker();
    void renderTeachers();
    void renderGroups();
    void showClashes(const QStringList& lines);
    QString yearKey() const;
    bool holdsThisYear() const;
    QString optionsKey() const;
    QSet<int> shownOptions() const;
    QList<Teacher> compared() const;
    QList<PeriodSlot> currentGroupSlots() const;
    void openCreate(std::optional<int> day, std::optional<int> start, int duration);
    void finishLoad();
    static QCoro::Task<> loadPeriods(QPointer<MyScheduleView> view, CoursesViewModel* courses, quint64 ticket);
    static QCoro::Task<> loadTeachers(QPointer<MyScheduleView> view, TeachersViewModel* teachers);
    static QCoro::Task<> loadGrid(QPointer<MyScheduleView> view,
        ScheduleViewModel* store,
        QStringList teacherIds,
        QString personalId,
        QString periodId,
        QSet<int> options);
    static QCoro::Task<> loadGroups(QPointer<MyScheduleView> view, ScheduleViewModel* store, QString periodId);

    TimetableContext m_context;
    std::function<void(const QString&)> m_onOpenCourse;
    Mode m_mode = Mode::Teachers;
    std::optional<QString> m_periodId;
    std::optional<GroupTimetable::Group> m_selectedGroup;
    QStringList m_compareIds;
    QString m_yearKey;
    QString m_optionsKey;
    QString m_gridKey;
    QString m_groupsKey;
    bool m_keysStarted = false;
    quint64 m_periodTicket = 0;
    // Whether the periods of the year on screen have been read since it changed.
    bool m_periodsLoaded = false;
    // The year shown changed and its week is not read yet: the loading state stands
    // meanwhile, never the previous year's week under the new year.
    bool m_yearPending = false;
    int m_running = 0;
    bool m_rendering = false;

    QLabel* m_title = nullptr;
    SegmentedPicker* m_modePicker = nullptr;
    QStackedLayout* m_pages = nullptr;
    QHBoxLayout* m_header = nullptr;
    SegmentedPicker* m_periodPicker = nullptr;
    QStringList m_periodIds;
    QWidget* m_groupPicker = nullptr;
    QComboBox* m_groupCombo = nullptr;
    QToolButton* m_compareMenu = nullptr;
    QHBoxLayout* m_chips = nullptr;
    QLabel* m_count = nullptr;
    QStackedLayout* m_modePages = nullptr;
    WeekGridView* m_teacherGrid = nullptr;
    QLabel* m_teacherEmpty = nullptr;
    QLabel* m_teacherWeekend = nullptr;
    QWidget* m_groupsBody = nullptr;
    QLabel* m_groupsEmpty = nullptr;
    QWidget* m_clashes = nullptr; // one line per clash
    WeekGridView* m_groupGrid = nullptr;
    QLabel* m_groupWeekend = nullptr;
    QLabel* m_orphans = nullptr;
    FloatingActionButton* m_add = nullptr;
    QWidget* m_content = nullptr;
    ScheduleSlotDeletion* m_deletion = nullptr;
    ShareProviderRegistration* m_share = nullptr;
};
