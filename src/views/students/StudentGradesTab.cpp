/*
 * Shows a student's grades grouped by course, below any jury results and a weighted average out of
 * 20. load() awaits the data, stores it in m_grades and m_jury, and calls refresh(), which picks
 * the page and rebuilds the list. shownGrades() applies the "my courses" filter for both the
 * grouping and the average, so the two cover the same grades. Rows are not updated in place: a
 * rebuild replaces the whole scroll body.
 */
#include "views/students/StudentGradesTab.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/common/FrenchCollation.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "views/students/StudentRecordStyle.h"
#include "views/students/StudentTabLoadKey.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/CourseOwnerLabel.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/GradeCommentLine.h"
#include "views/widgets/MyCoursesSwitch.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// Scales the given font instead of setting a fixed size, so a 10 pt base gives 8.5 pt.
QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts from the label's own palette so that its other roles are kept, and gives WindowText and
// Text the same colour.
void colour(QLabel* label, const QColor& colour)
{
    QPalette tinted = label->palette();
    tinted.setColor(QPalette::WindowText, colour);
    tinted.setColor(QPalette::Text, tinted.color(QPalette::WindowText));
    label->setPalette(tinted);
}

} // namespace

StudentGradesTab::StudentGradesTab(const StudentRecordContext& context,
    const QString& studentId,
    const std::optional<QString>& yearId,
    QWidget* parent)
    : StudentSheetTab(context, studentId, yearId, parent)
{
    // The local variable takes the method's name, so `this->` is needed to reach the method.
    QWidget* listPage = this->listPage();
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_averageBar = new QWidget(listPage);
    // A plain child widget does not paint its own background by default; without this the Base
    // role set next would have no visible effect.
    m_averageBar->setAutoFillBackground(true);
    m_averageBar->setBackgroundRole(QPalette::Base);
    auto* bar = new QHBoxLayout(m_averageBar);
    bar->setContentsMargins(12, 10, 12, 10);
    auto* chart = new QLabel(m_averageBar);
    chart->setPixmap(Icons::icon(QStringLiteral("chart.bar.fill")).pixmap(14, 14));
    bar->addWidget(chart);
    bar->addWidget(new QLabel(QStringLiteral("Moyenne globale pondérée"), m_averageBar));
    bar->addStretch(1);
    // Left without text here; refresh() fills it in, and hides the whole bar when there is no
    // average.
    m_average = TestId::set(new QLabel(m_averageBar), QStringLiteral("students.grades.average"));
    QFont semibold = m_average->font();
    semibold.setWeight(QFont::DemiBold);
    m_average->setFont(semibold);
    bar->addWidget(m_average);
    listColumn->addWidget(m_averageBar);
    m_averageLine = StudentRecordStyle::divider(listPage);
    listColumn->addWidget(m_averageLine);
    m_scroll = TestId::set(new PageScrollArea(listPage), QStringLiteral("students.grades.list"));
    listColumn->addWidget(m_scroll, 1);

    // Comes after the list page has been filled. The texts cover separate cases: no grades, none
    // in the viewer's courses, and a year without periods.
    finish(QStringLiteral("checkmark.seal.fill"),
        QStringLiteral("Aucune cotation"),
        QStringLiteral("Les notes apparaîtront ici."),
        QStringLiteral("Aucune cotation dans vos cours."),
        QStringLiteral("Cette année n'a pas encore de période : les notes sont rangées dans l'année selon les dates de "
                       "ses périodes et s'afficheront ici dès qu'elles seront définies (Cours & Périodes, "
                       "« Périodes… »)."));
}

// The arguments are taken by value because the coroutine can outlive the caller's variables once
// it suspends.
QCoro::Task<> StudentGradesTab::load(QString studentId, std::optional<QString> yearId, OptionFilter filter)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    setLoading(true);
    // Refreshes once before the wait to show the loading state, and again at the end to show the
    // result.
    refresh();
    StudentRecordReads::Grades result
        = co_await m_context.reads.grades(std::move(studentId), std::move(yearId), std::move(filter));
    // Only a load whose ticket is still current may store its result. A superseded one leaves the
    // grades, the juries and the loading flag untouched, so a slow older answer cannot overwrite a
    // newer one.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_grades = std::move(result.sheet.lines);
    setYearWithoutPeriods(result.sheet.yearWithoutPeriods);
    m_jury = std::move(result.jury);
    // Cleared before refresh(), which treats the groups as empty for as long as loading is on.
    setLoading(false);
    refresh();
    Q_EMIT loaded();
}

// Returns every loaded grade unless the "my courses" setting is on and the access context has
// labelMe. The setting is read on each call, so a change takes effect at the next refresh()
// without loading again.
QList<StudentGradeSheet::Line> StudentGradesTab::shownGrades() const
{
    const bool mineOnly = m_context.settings->boolValue(MyCoursesSwitch::settingsKey(), false);
    if (!mineOnly || !m_context.access->context().labelMe) {
        return m_grades;
    }
    const QSet<QString> mine = m_context.access->myCourseIds(m_yearId);
    QList<StudentGradeSheet::Line> out;
    for (const auto& line : m_grades) {
        if (mine.contains(line.courseId)) {
            out.append(line);
        }
    }
    return out;
}

// Gathers the lines by course id in one pass, then sorts the groups. Lines keep their loaded order
// inside a group: A1, B1, A2 gives A with A1 and A2, and B with B1.
QList<StudentGradesTab::CourseGroup> StudentGradesTab::gradesByCourse() const
{
    QList<CourseGroup> groups;
    // Maps a course id to its index in `groups`. An index stays valid when appending makes the
    // list reallocate, which a pointer to a group would not.
    QHash<QString, qsizetype> at;
    for (const auto& line : shownGrades()) {
        const auto found = at.constFind(line.courseId);
        if (found == at.constEnd()) {
            at.insert(line.courseId, groups.size());
            // The group's title comes from the first line met for the course; later lines only add
            // their grade.
            groups.append(CourseGroup { line.courseId, line.course, { line } });
        } else {
            groups[*found].grades.append(line);
        }
    }
    const QSet<QString> mine = m_context.access->myCourseIds(m_yearId);
    // The viewer's own courses come first, then names in French order, so an own "Physique"
    // precedes someone else's "Algèbre". Courses that compare equal keep the order in which they
    // first appeared, thanks to the stable sort.
    std::stable_sort(groups.begin(), groups.end(), [&](const CourseGroup& a, const CourseGroup& b) {
        const bool aMine = mine.contains(a.courseId);
        const bool bMine = mine.contains(b.courseId);
        if (aMine != bMine) {
            return aMine;
        }
        return FrenchCollation::less(a.courseName, b.courseName);
    });
    return groups;
}

// Brings each score to a base of 20 before weighting it. For 15/20 with coefficient 2 and 30/50
// with coefficient 1, the sum is 2 × 15 + 1 × 12 = 42 and the weights are 3, which gives 14.
std::optional<double> StudentGradesTab::weightedAverage(const QList<StudentGradeSheet::Line>& lines)
{
    double weights = 0;
    double sum = 0;
    for (const auto& line : lines) {
        // Written as a negated comparison so that a NaN maximum is skipped along with zero and
        // negative ones. A skipped line adds nothing to the weights either, so it does not pull
        // the average down.
        if (!(line.max > 0) || !std::isfinite(line.score) || !std::isfinite(line.coefficient)) {
            continue;
        }
        weights += line.coefficient;
        sum += line.coefficient * (line.score / line.max * 20.0);
    }
    // An empty list, or one with only zero coefficients, ends here with no average instead of
    // dividing by zero.
    if (!(weights > 0)) {
        return std::nullopt;
    }
    const double average = sum / weights;
    // Finite inputs can still overflow while being summed, so the result is checked as well.
    if (!std::isfinite(average)) {
        return std::nullopt;
    }
    return average;
}

void StudentGradesTab::refresh()
{
    const QList<CourseGroup> groups = isLoading() ? QList<CourseGroup>() : gradesByCourse();
    // The first flag ignores the course filter and the second reflects it, which separates "no
    // grades at all" from "none left after filtering". Juries are not filtered, so a single one is
    // enough to set the second flag.
    const Page page = showPageFor(!m_grades.isEmpty(), !groups.isEmpty() || !m_jury.isEmpty());
    if (page == Page::empty) {
        // Drops the course rows of an earlier result, which would otherwise stay alive behind the
        // empty page.
        rebuildList({});
    }
    if (page != Page::list) {
        return;
    }
    // Jury scores do not count here. With juries but no usable grade there is no average, and the
    // bar and its divider are hidden together.
    const std::optional<double> average = weightedAverage(shownGrades());
    m_averageBar->setVisible(average.has_value());
    m_averageLine->setVisible(average.has_value());
    if (average) {
        m_average->setText(QString::asprintf("%.2f / 20", *average));
        colour(m_average, StudentRecordStyle::averageColour(*average, palette()));
    }
    rebuildList(groups);
}

// Builds a complete new body and then swaps it in. Juries are read from m_jury, while the courses
// come from the caller, already filtered and sorted.
void StudentGradesTab::rebuildList(const QList<CourseGroup>& groups)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    // The course id is optional because the jury section belongs to no course and so gets no owner
    // label.
    auto header = [&](const QString& title, const std::optional<QString>& courseId) {
        auto* line = new QWidget(body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 8, 0, 2);
        row->setSpacing(6);
        auto* label = plainLabel(title, line);
        QFont bold = label->font();
        bold.setWeight(QFont::DemiBold);
        label->setFont(bold);
        row->addWidget(label);
        if (courseId) {
            row->addWidget(new CourseOwnerLabel(*courseId, m_yearId, *m_context.access, line));
        }
        row->addStretch(1);
        column->addWidget(line);
    };
    if (!m_jury.isEmpty()) {
        header(QStringLiteral("Jurys"), std::nullopt);
        for (const JuryRow& row : m_jury) {
            column->addWidget(juryRow(row, body));
        }
    }
    for (const CourseGroup& group : groups) {
        header(group.courseName, group.courseId);
        for (const auto& line : group.grades) {
            column->addWidget(gradeRow(line, body));
        }
    }
    // Takes up the spare height so that a short list stays at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area takes ownership of the body, which was created without a parent.
    m_scroll->setWidget(body); // deletes the previous body
    m_listBody = body;
}

// Name and date stand on the left and the score on the right, pushed apart by the stretch. Colours
// come from the tab's palette at the time the row is built.
QWidget* StudentGradesTab::juryRow(const JuryRow& jury, QWidget* parent) const
{
    auto* row = TestId::set(new QWidget(parent), { QStringLiteral("students.grades.jury-row"), jury.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* name = plainLabel(jury.juryName, row);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    left->addWidget(name);
    auto* date = plainLabel(Dates::formattedDate(jury.date, Dates::Style::Short), row);
    date->setFont(captionFont(date->font()));
    colour(date, Colours::secondary(palette()));
    left->addWidget(date);
    line->addLayout(left);
    line->addStretch(1);
    auto* score = plainLabel(StudentRecordStyle::scoreText(jury.score, jury.maxScore), row);
    QFont semibold = score->font();
    semibold.setWeight(QFont::DemiBold);
    score->setFont(semibold);
    colour(score, StudentRecordStyle::scoreColour(jury.score, jury.maxScore, palette()));
    // The id is set on the finished label under its own prefix, so the score can be found
    // separately from its row, which uses the same jury id.
    score->setObjectName(TestId::id({ QStringLiteral("students.grades.jury-score"), jury.id }));
    line->addWidget(score);
    return row;
}

// Same arrangement as a jury row, with the coefficient under the score and, when there is one, the
// comment across the full width below.
QWidget* StudentGradesTab::gradeRow(const StudentGradeSheet::Line& grade, QWidget* parent) const
{
    auto* row = TestId::set(new QWidget(parent), { QStringLiteral("students.grades.row"), grade.id });
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto* main = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* name = plainLabel(grade.evaluation, row);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    left->addWidget(name);
    // A grade may have no date; the name then stands alone, with no blank line under it.
    if (grade.date) {
        auto* date = plainLabel(Dates::formattedDate(*grade.date, Dates::Style::Short), row);
        date->setFont(captionFont(date->font()));
        colour(date, Colours::secondary(palette()));
        left->addWidget(date);
    }
    main->addLayout(left);
    main->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* score = TestId::set(plainLabel(StudentRecordStyle::scoreText(grade.score, grade.max), row),
        { QStringLiteral("students.grades.score"), grade.id });
    QFont semibold = score->font();
    semibold.setWeight(QFont::DemiBold);
    score->setFont(semibold);
    score->setAlignment(Qt::AlignRight);
    colour(score, StudentRecordStyle::scoreColour(grade.score, grade.max, palette()));
    right->addWidget(score);
    // QLocale() gives the decimal separator of the application's default locale, so 1.5 reads
    // "Coef. 1,5" in French.
    auto* coefficient = plainLabel(QStringLiteral("Coef. ") + QLocale().toString(grade.coefficient, 'f', 1), row);
    coefficient->setFont(captionFont(coefficient->font()));
    coefficient->setAlignment(Qt::AlignRight);
    colour(coefficient, Colours::secondary(palette()));
    right->addWidget(coefficient);
    main->addLayout(right);
    column->addLayout(main);
    if (!grade.comment.isEmpty()) {
        GradeCommentLine::Inputs inputs;
        inputs.idPrefix = QStringLiteral("students.grades.comment");
        inputs.idKey = grade.id;
        inputs.text = grade.comment;
        inputs.isPrivate = grade.commentIsPrivate;
        column->addWidget(new GradeCommentLine(inputs, {}, row)); // read only: no save action
    }
    return row;
}
