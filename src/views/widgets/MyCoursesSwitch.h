#pragma once

#include <QWidget>

class EditAccess;
class SegmentedPicker;
class Settings;

// "Tous les cours" / "Mes cours": restricts the student record's tabs to the
// teacher's own courses, through the Boolean setting "studentDetail.myCoursesOnly".
// Shown only while the application knows which teacher is using it.
class MyCoursesSwitch : public QWidget
{
    Q_OBJECT

public:
    static QString settingsKey() { return QStringLiteral("studentDetail.myCoursesOnly"); }

    // `settings` must outlive the switch.
    explicit MyCoursesSwitch(Settings& settings, QWidget* parent = nullptr);

    // Whether the edit-access context names the user's own teacher.
    void setTeacherKnown(bool known);
    bool isTeacherKnown() const { return m_teacherKnown; }
    // Shows the switch while `access` names the user's own teacher (labelMe);
    // `access` must outlive the switch.
    void followEditAccess(EditAccess& access);

private:
    void refresh();
    void onSettingsChanged(const QString& key);

    Settings& m_settings;
    SegmentedPicker* m_picker;
    bool m_teacherKnown = false;
};
