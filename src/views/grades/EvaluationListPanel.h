#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/grades/Evaluation.h"
#include "models/programme/BranchInfo.h"
#include "views/grades/GradesBrowserRules.h"
#include "views/lists/CalendarRecord.h"

class CalendarRecordList;
class CoursesViewModel;
class GradesViewModel;
class QMenu;

// The evaluations page of the grades browser: the evaluations of the store's courses
// by month and day, narrowed by the browser's filters, with a "no result" note over
// the list when the filters leave none.
class EvaluationListPanel : public QWidget
{
    Q_OBJECT

public:
    using MenuFiller = std::function<void(QMenu& menu, const QString& id)>;

    EvaluationListPanel(GradesViewModel& store, CoursesViewModel& courses, MenuFiller fillMenu, QWidget* parent);

    CalendarRecordList* list() const { return m_list; }
    // The evaluations the browser lists: those of a course the store holds.
    std::optional<Evaluation> evaluation(const QString& id) const;
    // Shows the evaluations these filters leave and selects `selected`.
    void refresh(
        const std::optional<QString>& courseFilter, bool myCoursesOnly, const std::optional<QString>& selected);

private:
    // What the list is made from: the records and their rows.
    struct Sources
    {
        QList<Evaluation> evaluations; // compared by the fields the rows and records show
        QSet<QString> localOnly;
        QStringList courseTitles; // per course of the store: id, name, colour, level, options
        QList<BranchInfo> options;
        std::optional<QString> courseFilter;
        bool myCoursesOnly = false;
        QSet<QString> personalCourseIds;
    };
    Sources sources(const std::optional<QString>& courseFilter, bool myCoursesOnly) const;
    static bool sameSources(const Sources& a, const Sources& b);
    QList<GradesBrowserRules::CourseEvaluations> allGroups() const;
    QWidget* title(const QString& courseId) const;

    GradesViewModel& m_store;
    CoursesViewModel& m_courses;

    CalendarRecordList* m_list;
    QWidget* m_noResult;
    // What the list on screen was made from, and what it was given.
    std::optional<Sources> m_sources;
    QList<CalendarRecord> m_shownRecords;
    QList<CalendarRecord> m_allRecords;
    bool m_noneShown = false;
    // The store's lists the rows look their evaluation up in, by id.
    struct Index
    {
        QList<Evaluation> evaluations;
        QList<Course> courses;
        QHash<QString, qsizetype> positions;
        QSet<QString> courseIds;
    };
    mutable Index m_index;
};
