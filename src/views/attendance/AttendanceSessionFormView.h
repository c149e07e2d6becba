#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QList>
#include <QSet>

#include "models/attendance/AttendanceSession.h"
#include "models/attendance/SessionDraft.h"
#include "models/courses/Course.h"

class AttendanceViewModel;
class CoursesViewModel;
class EditAccess;
class FailureAlert;
class QCheckBox;
class QComboBox;
class DateField;
class QLabel;
class QLineEdit;
class QPushButton;
class Settings;

// The sheet that creates a session ("Nouvelle séance") or edits one ("Modifier la
// séance"): course, day, optional label and exam flag. It hands its draft back and
// never saves; `open` wires it to the store.
class AttendanceSessionFormView : public QDialog
{
    Q_OBJECT

public:
    // Titled groups of courses for the picker, in order.
    using CourseGroups = QList<std::pair<QString, QList<Course>>>;

    // What `open` reads and writes through; every pointer must outlive the sheet.
    struct Context
    {
        AttendanceViewModel* store = nullptr;
        CoursesViewModel* courses = nullptr;
        EditAccess* access = nullptr;
        Settings* settings = nullptr;
        std::function<std::optional<QString>()> currentTeacherId;
        // Opens the roll-call window on a session; none opens nothing.
        std::function<void(const QString& sessionId)> openRollCall;
    };

    AttendanceSessionFormView(std::optional<AttendanceSession> editing, Settings& settings, QWidget* parent = nullptr);

    static QString checkAfterCreateKey(); // "preferences.attendance.checkAfterCreate"

    const std::optional<AttendanceSession>& editing() const { return m_editing; }
    SessionDraft draft() const;
    void setCourseGroups(const CourseGroups& groups);
    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    void setRefused(bool refused);
    bool isRefused() const { return m_refusedShown; }
    bool checkAfterCreate() const;

    // The picker's courses: the store's courses the user may change sessions of (the
    // edited session's own course always), grouped by level, the current teacher's
    // only when the personal-courses setting is on and a teacher is known.
    static CourseGroups groupedCourses(const Context& context, const std::optional<AttendanceSession>& editing);
    // Whether the draft may be written now: the right on the chosen course and, when
    // editing, on the session's current course (which passes for a local-only session).
    static bool mayWrite(
        const Context& context, const SessionDraft& draft, const std::optional<AttendanceSession>& editing);

    // Opens the sheet over `parent`, saves through the store and shows a failure in
    // the failure alert, keeping the sheet and its values. `onCreated` receives the
    // new session before the sheet closes.
    static AttendanceSessionFormView* open(const Context& context,
        std::optional<AttendanceSession> editing,
        QWidget* parent,
        std::function<void(const AttendanceSession&)> onCreated = {});

    FailureAlert* failure() const { return m_failure; }

Q_SIGNALS:
    void submitted();

private:
    void refresh();
    void onCourseChosen();

    std::optional<AttendanceSession> m_editing;
    Settings& m_settings;
    std::optional<QString> m_courseId;
    bool m_saving = false;
    bool m_refusedShown = false;
    bool m_filling = false;
    QComboBox* m_course;
    DateField* m_date;
    QLineEdit* m_label;
    QCheckBox* m_exam;
    QLabel* m_refused;
    QCheckBox* m_checkAfterCreate = nullptr;
    QPushButton* m_save;
    FailureAlert* m_failure;
};
