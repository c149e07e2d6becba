/*
 * Turns the store's evaluations into calendar records and makes their rows on demand. Each refresh
 * takes a snapshot of what the list depends on and compares it with the previous one; the records
 * are built again only if they differ. The row callback then looks its evaluation up by id in an
 * index that follows the store's lists, and hands the row a title built from the course store. A
 * new fact shown in a row or title therefore has to enter the snapshot and its comparison too, or
 * rows would stay out of date.
 */
#include "views/grades/EvaluationListPanel.h"

#include <algorithm>

#include <QGridLayout>

#include "models/programme/BranchCatalog.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/EvaluationRowView.h"
#include "views/lists/CalendarRecordList.h"
#include "views/widgets/CourseTitleBadges.h"
#include "views/widgets/EmptyState.h"

namespace {

// Whether two lists of evaluations give the same records and rows: the fields the
// records and EvaluationRowView read, in the same order.
bool sameShownEvaluations(const QList<Evaluation>& a, const QList<Evaluation>& b)
{
    // Lists that share their data are equal without a look at their elements, which is the quick
    // way out when the store's list has not been touched.
    return a.isSharedWith(b)
        || std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const Evaluation& x, const Evaluation& y) {
               return x.id == y.id && x.courseId == y.courseId && x.name == y.name && x.evalType == y.evalType
                   && x.date == y.date && x.coefficient == y.coefficient;
           });
}

} // namespace

// The list and the note occupy the same grid cell, so the note lies over the list. Its visibility
// is set by refresh, not here.
EvaluationListPanel::EvaluationListPanel(
    GradesViewModel& store, CoursesViewModel& courses, MenuFiller fillMenu, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_courses(courses)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_list = new CalendarRecordList(
        QStringLiteral("grades.list"),
        FutureMonths::Collapsed,
        &GradesBrowserRules::evaluationCount,
        [this](const QString& id) -> QWidget* {
            // An id the store no longer holds, or whose course is gone, gets no row.
            const std::optional<Evaluation> e = evaluation(id);
            if (!e) {
                return nullptr;
            }
            return new EvaluationRowView(*e, m_store.localOnlyEvaluationIds().contains(id), title(e->courseId));
        },
        std::move(fillMenu),
        this);
    grid->addWidget(m_list, 0, 0);
    m_noResult = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Aucune évaluation pour ce cours."));
    grid->addWidget(m_noResult, 0, 0, Qt::AlignCenter);
}

// Returns a copy, or nothing when the id is unknown or the evaluation's course is not in the
// store. The index is a cache, which is why a const method may rebuild it.
std::optional<Evaluation> EvaluationListPanel::evaluation(const QString& id) const
{
    // Rows ask for their record one by one: an index by id, made again when the
    // store's lists are others than those it was made from.
    const QList<Evaluation>& evaluations = m_store.evaluations();
    const QList<Course>& courses = m_store.courses();
    // The index keeps its own copies of both lists. While it shares their data, a change to the
    // store's list has to detach first, so sharing proves that the positions still hold.
    if (!m_index.evaluations.isSharedWith(evaluations) || !m_index.courses.isSharedWith(courses)) {
        m_index.evaluations = evaluations;
        m_index.courses = courses;
        m_index.positions.clear();
        m_index.positions.reserve(evaluations.size());
        for (qsizetype i = 0; i < evaluations.size(); ++i) {
            // If an id occurs twice, the later position replaces the earlier one.
            m_index.positions.insert(evaluations.at(i).id, i);
        }
        m_index.courseIds.clear();
        for (const Course& course : courses) {
            m_index.courseIds.insert(course.id);
        }
    }
    const auto found = m_index.positions.constFind(id);
    if (found == m_index.positions.cend()) {
        return std::nullopt;
    }
    const Evaluation& e = m_index.evaluations.at(*found);
    // With courses {c1}, an evaluation of c2 is found by its id but still comes back as nothing.
    return m_index.courseIds.contains(e.courseId) ? std::optional<Evaluation>(e) : std::nullopt;
}

// The selection and the note are applied on each call, even when the records are unchanged, so a
// new selection alone costs no rebuilding.
void EvaluationListPanel::refresh(
    const std::optional<QString>& courseFilter, bool myCoursesOnly, const std::optional<QString>& selected)
{
    // A store's load announces each of its lists in turn, and the course store's
    // reload follows: the records and rows are made again only when what they
    // show has changed.
    Sources now = sources(courseFilter, myCoursesOnly);
    const bool same = m_sources && sameSources(*m_sources, now);
    if (!same) {
        // The shortcut below compares numbers of courses and so relies on the filter dropping
        // whole courses: 5 of 5 left reuses m_allRecords, 2 of 5 builds a separate list.
        const QList<GradesBrowserRules::CourseEvaluations> all = allGroups();
        const QList<GradesBrowserRules::CourseEvaluations> groups = GradesBrowserRules::filterEvaluations(
            all, courseFilter, myCoursesOnly, m_courses.personalTeacherCourseIds());
        m_allRecords = GradesBrowserRules::evaluationRecords(all);
        // Without a filter the records shown are all of them.
        m_shownRecords = groups.size() == all.size() ? m_allRecords : GradesBrowserRules::evaluationRecords(groups);
        m_noneShown = groups.isEmpty();
        // Moved only now, after the last use of the snapshot; the next refresh compares against
        // it.
        m_sources = std::move(now);
    }
    // The list receives both the shown and the complete records, and is told whether the existing
    // rows still match.
    m_list->setRecords(
        m_shownRecords, m_allRecords, same ? CalendarRecordList::Rows::Same : CalendarRecordList::Rows::MayDiffer);
    m_list->setSelectedId(selected);
    m_noResult->setVisible(m_noneShown);
}

QList<GradesBrowserRules::CourseEvaluations> EvaluationListPanel::allGroups() const
{
    QList<GradesBrowserRules::CourseEvaluations> groups;
    for (const auto& group : m_store.evaluationsByCourse()) {
        groups.append({ group.course, group.evaluations });
    }
    return groups;
}

// Made without a parent: the row that receives it adopts it. An unknown course leaves the title
// unset.
QWidget* EvaluationListPanel::title(const QString& courseId) const
{
    auto* title = new CourseTitleBadges;
    for (const Course& course : m_store.courses()) {
        if (course.id != courseId) {
            continue;
        }
        CohortPills::Cohort cohort;
        // The level is left out when the course has no known teaching unit or the unit has no
        // study level.
        if (const std::optional<TeachingUnit> unit = m_courses.teachingUnit(course.teachingUnitId)) {
            if (unit->studyLevel) {
                cohort.level = StudyLevels::digit(*unit->studyLevel);
            }
        }
        for (const CourseBranch& branch : m_courses.courseBranchesByCourseId().value(course.id)) {
            cohort.optionNumbers.append(branch.branchId);
        }
        // Each option number is resolved through the current catalogue, so a change to the
        // catalogue must count as a change of sources.
        title->setCourse(course.name, cohort, [](int number) -> std::optional<CohortPills::OptionInfo> {
            const BranchInfo info = BranchCatalog::current().info(number);
            return CohortPills::OptionInfo { info.code, info.label, info.color };
        });
        break;
    }
    return title;
}

// Gathers what the records and rows depend on. Copying the Qt lists and sets is cheap, as they
// share their data until one side is changed.
EvaluationListPanel::Sources EvaluationListPanel::sources(
    const std::optional<QString>& courseFilter, bool myCoursesOnly) const
{
    Sources sources;
    sources.evaluations = m_store.evaluations();
    sources.localOnly = m_store.localOnlyEvaluationIds();
    const QHash<QString, QList<CourseBranch>>& branches = m_courses.courseBranchesByCourseId();
    for (const Course& course : m_store.courses()) {
        QStringList title { course.id, course.name, course.color };
        const std::optional<TeachingUnit> unit = m_courses.teachingUnit(course.teachingUnitId);
        // An absent level still adds an empty field. Without it, level 3 with no options and no
        // level with option 3 would give the same string.
        title.append(unit && unit->studyLevel ? QString::number(StudyLevels::digit(*unit->studyLevel)) : QString());
        for (const CourseBranch& branch : branches.value(course.id)) {
            title.append(QString::number(branch.branchId));
        }
        // The control character keeps neighbouring fields apart: "ab" and "c" do not join to the
        // same text as "a" and "bc".
        sources.courseTitles.append(title.join(QChar(0x1f)));
    }
    sources.options = BranchCatalog::current().sorted();
    sources.courseFilter = courseFilter;
    sources.myCoursesOnly = myCoursesOnly;
    sources.personalCourseIds = m_courses.personalTeacherCourseIds();
    return sources;
}

// A member added to Sources must be compared here as well, or a change to it would leave the old
// rows on screen.
bool EvaluationListPanel::sameSources(const Sources& a, const Sources& b)
{
    return sameShownEvaluations(a.evaluations, b.evaluations) && a.localOnly == b.localOnly
        && a.courseTitles == b.courseTitles && a.options == b.options && a.courseFilter == b.courseFilter
        && a.myCoursesOnly == b.myCoursesOnly && a.personalCourseIds == b.personalCourseIds;
}
