#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "models/reports/Report.h"
#include "models/reports/ReportCriterion.h"
#include "models/teachers/Teacher.h"

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class Settings;

// What the value editors of a condition offer. The builder fills it from the stores;
// the row keeps its own order where one is needed.
struct CriterionChoices
{
    QList<Course> courses;
    QList<TeachingUnit> teachingUnits;
    QList<Teacher> teachers;
    QList<AcademicYear> years; // latest label first
    QList<AcademicPeriod> periods; // newest start first
    QList<ClassGroup> groups; // in class-group order
    // The options offered, given the stored one; the option of a new option condition.
    std::function<QList<Branch>(const std::optional<Branch>& including)> optionChoices;
    std::function<Branch()> defaultOption;
    std::function<QString(const Teacher&)> teacherName;
    std::function<QString()> today; // "yyyy-MM-dd"; the local day when unset
};

// One line of the builder's conditions: what the condition tests, how it compares and
// with which value, and a button that removes it. Every change goes to `changed` with
// the whole condition; the row keeps no other state than a number being typed.
class CriterionRowView : public QWidget
{
    Q_OBJECT

public:
    CriterionRowView(
        const ReportCriterion& criterion, ReportMetricType metric, const CriterionChoices& choices, QWidget* parent);

    const ReportCriterion& criterion() const { return m_criterion; }
    // The number field holds text that does not read as a number: the condition keeps
    // its last number, and the builder does not save it.
    bool valueUnread() const { return m_unreadText.has_value(); }
    // New lists (the periods and groups arrive after the sheet opened) or a new metric.
    void setContext(ReportMetricType metric, const CriterionChoices& choices);
    // The row's controls in the order Tab visits them: what is tested, the comparison,
    // the value's controls, the remove button.
    QList<QWidget*> tabChain() const;

    // The custom range proposed when "Dates personnalisées…" is chosen.
    static CriterionValue defaultRange(const QList<AcademicPeriod>& periods, const QString& today);
    // The courses under their study level: "BAC 1", "BAC 2", "BAC 3", then "Autres",
    // each by name then code in the French order (as its entries read); only the
    // sections that hold a course.
    static QList<std::pair<QString, QList<Course>>> courseSections(
        const QList<Course>& courses, const QList<TeachingUnit>& units);
    // The active teachers and the one stored, by last name in plain text order.
    static QList<Teacher> offeredTeachers(const QList<Teacher>& teachers, const QString& storedId);
    // The groups offered and the stored one, once each, in class-group order.
    static QList<ClassGroup> offeredGroups(const QList<ClassGroup>& groups, const QString& stored);

Q_SIGNALS:
    void changed(const ReportCriterion& criterion);
    void removeRequested(const QString& criterionId);
    void refusalChanged(); // a day typed in the value's dates became refused, or no longer is

private:
    void rebuild();
    void buildValueEditor();
    QComboBox* makePicker(const QString& prefix, int width);
    void setValue(const CriterionValue& value);
    void onAttributeChosen(int index);
    QString todayText() const;

    ReportCriterion m_criterion;
    ReportMetricType m_metric;
    CriterionChoices m_choices;
    QComboBox* m_attribute = nullptr;
    QComboBox* m_operator = nullptr;
    QWidget* m_valueHolder = nullptr;
    QToolButton* m_remove = nullptr;
    bool m_building = false;
    // What the number field shows while it does not read, kept when the row is drawn anew.
    std::optional<QString> m_unreadText;
};
