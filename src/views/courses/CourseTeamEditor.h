#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include "models/courses/CourseTeam.h"
#include "services/courses/CoursesViewModel.h"

class QCheckBox;
class DateField;
class QLabel;
class QVBoxLayout;

// An optional day: a check box that sets or clears it, and a date field while set.
class OptionalDayField : public QWidget
{
    Q_OBJECT

public:
    OptionalDayField(const QString& label,
        const QString& testId,
        std::optional<QString> day,
        std::function<QString()> defaultDay,
        QWidget* parent = nullptr);

    const std::optional<QString>& day() const { return m_day; }
    QCheckBox* checkBox() const { return m_box; }
    DateField* dateEdit() const { return m_date; }

Q_SIGNALS:
    void dayChanged(const std::optional<QString>& day);

private:
    void refresh();

    std::optional<QString> m_day;
    std::function<QString()> m_defaultDay;
    QCheckBox* m_box;
    DateField* m_date;
};

// The members of a course's team for one year, as the course form holds them: the
// role, the optional days and the removal of each member, with inline warnings when
// the days contradict each other or leave the year. It writes nothing.
class CourseTeamEditor : public QWidget
{
    Q_OBJECT

public:
    explicit CourseTeamEditor(QWidget* parent = nullptr, std::function<QString()> today = {});

    const QList<TeamMember>& members() const { return m_members; }
    void setMembers(const QList<TeamMember>& members);
    // Appends a member as titulaire without days, unless the teacher is already there.
    void appendTeacher(const Teacher& teacher, const QString& courseId, const QString& yearId);
    void setYear(const std::optional<YearSpan>& year);
    // Whether a day typed in one of the date fields stands refused.
    bool holdsRefusedDay() const;
    // Applies the days being typed; false when one stands refused.
    bool finishTyping();

    // The day a ticked box stores: today, or the year's bound nearest to it when
    // today lies outside a year known with both bounds.
    static QString defaultDay(const QString& today, const std::optional<YearSpan>& year, bool start);
    static bool datesReversed(const TeamLink& link);
    // "Les dates doivent être comprises entre le 16/09/2025 et le 30/06/2026.", or none.
    static std::optional<QString> rangeWarning(const TeamLink& link, const std::optional<YearSpan>& year);
    // "2025-09-16" as "16/09/2025".
    static QString dayFirst(const QString& day);

Q_SIGNALS:
    void addRequested();
    void membersChanged();
    void refusalChanged(); // a typed day became refused, or no longer is

private:
    void rebuild();
    void refreshWarnings();

    std::function<QString()> m_today;
    QList<TeamMember> m_members;
    std::optional<YearSpan> m_year;
    QVBoxLayout* m_rows;
    QList<std::pair<QLabel*, QLabel*>> m_warnings;
};
