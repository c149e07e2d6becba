#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include "models/courses/Course.h"
#include "models/programme/ClassGroup.h"
#include "models/timetable/ScheduleSlot.h"
#include "models/timetable/ScheduleSlotDraft.h"
#include "models/timetable/SlotPrefill.h"
#include "views/timetable/TimetableContext.h"

class FormFooter;
class QComboBox;
class QLabel;
class QTimeEdit;
class QWidget;
class RoomPicker;
class SegmentedPicker;

// The sheet that creates a weekly slot ("Nouveau créneau") or edits one ("Modifier le
// créneau"): course (when not given), period, room, day, group and times. It edits a
// draft; `open` saves it through the timetable store after asking the edit right again.
class ScheduleSlotFormView : public QDialog
{
    Q_OBJECT

public:
    struct Create
    {
        std::optional<QString> courseId; // none: the user chooses the course
        std::optional<SlotPrefill> prefill;
    };
    struct Edit
    {
        ScheduleSlot slot;
    };
    using Mode = std::variant<Create, Edit>;

    struct PeriodChoice
    {
        QString id;
        QString label;
    };

    ScheduleSlotFormView(const TimetableContext& context, Mode mode, QWidget* parent = nullptr);

    const Mode& mode() const { return m_mode; }
    bool isEditing() const { return std::holds_alternative<Edit>(m_mode); }
    const ScheduleSlotDraft& draft() const { return m_draft; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }

    // The periods offered: the viewed year's, and in edit mode the slot's own first
    // when it is not among them but the store can name it.
    QList<PeriodChoice> periodChoices() const;
    // The courses whose timetable the user may change, grouped for the picker.
    QList<std::pair<QString, QList<Course>>> courseGroups() const;
    // The groups offered besides the whole cohort, for the draft's course.
    QList<ClassGroup> groupChoices() const;
    std::optional<QString> courseRoomName() const;
    bool canSave() const;

    // Saves the draft: asks the right for every course concerned, then writes through
    // the store; closes on success, shows the failure otherwise.
    void save();
    // Opens the sheet over `parent`; it deletes itself when closed.
    static ScheduleSlotFormView* open(const TimetableContext& context, Mode mode, QWidget* parent);

Q_SIGNALS:
    // The user asked to delete the slot being edited.
    void deleteRequested(const ScheduleSlot& slot);

private:
    void build();
    void refresh();
    void fillCourses();
    // Fills every picker again from the stores, which may have changed while the form is open.
    void followStores();
    void fillPeriods();
    void fillRooms();
    void fillGroups();
    void showError(const std::optional<QString>& message);
    std::optional<StudyLevel> courseLevel(const QString& courseId) const;
    std::optional<QString> slotYearId() const;
    std::optional<ClassGroup> keptGroup() const;
    static QCoro::Task<> loadRooms(
        QPointer<ScheduleSlotFormView> form, CoursesViewModel* courses, std::shared_ptr<QList<Room>> rooms);
    static QCoro::Task<> write(QPointer<ScheduleSlotFormView> form,
        ScheduleViewModel* store,
        std::optional<ScheduleSlot> editing,
        ScheduleSlotDraft draft);

    TimetableContext m_context;
    Mode m_mode;
    ScheduleSlotDraft m_draft;
    QString m_initialCourseId;
    std::optional<ClassGroup> m_initialGroup;
    bool m_saving = false;
    bool m_filling = false;
    std::optional<QString> m_error;
    QComboBox* m_course = nullptr;
    QComboBox* m_period = nullptr;
    QLabel* m_noPeriod = nullptr;
    QComboBox* m_room = nullptr;
    RoomPicker* m_roomPicker = nullptr;
    SegmentedPicker* m_day = nullptr;
    QWidget* m_groupSection = nullptr;
    QComboBox* m_group = nullptr;
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
    QLabel* m_timeError = nullptr;
    QLabel* m_errorLabel = nullptr;
    FormFooter* m_footer = nullptr;
};
