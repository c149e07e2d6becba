/*
 * Shows a student's attendance marks with a rate summary above the list. `load` fetches a sheet
 * asynchronously and stores it, `records` applies the own-courses filter, and `refresh` derives
 * everything visible from these: the page, the rows, the rate and the breakdown. `refresh` can run
 * at any time after construction, on a load or on a change of the students, and it never fetches.
 * The stored sheet stays unfiltered, so the filter can change without another read.
 */
#include "views/students/StudentAttendanceTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/students/StudentsViewModel.h"
#include "views/students/StudentAttendanceListModel.h"
#include "views/students/StudentAttendanceRowDelegate.h"
#include "views/students/StudentRecordStyle.h"
#include "views/students/StudentTabLoadKey.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/MyCoursesSwitch.h"
#include "views/widgets/TestId.h"

StudentAttendanceTab::StudentAttendanceTab(const StudentRecordContext& context,
    const QString& studentId,
    const std::optional<QString>& yearId,
    QWidget* parent)
    : StudentSheetTab(context, studentId, yearId, parent)
{
    QWidget* listPage = this->listPage();
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_rateBlock = new QWidget(listPage);
    // Without the fill, the block would show its parent's background instead of the Base colour
    // that item views use.
    m_rateBlock->setAutoFillBackground(true);
    m_rateBlock->setBackgroundRole(QPalette::Base);
    auto* rateColumn = new QVBoxLayout(m_rateBlock);
    rateColumn->setContentsMargins(12, 10, 12, 10);
    rateColumn->setSpacing(2);
    auto* rateLine = new QHBoxLayout;
    auto* pie = new QLabel(m_rateBlock);
    pie->setPixmap(Icons::icon(QStringLiteral("chart.pie.fill")).pixmap(14, 14));
    m_rateTitle = new QLabel(m_rateBlock);
    m_rate = TestId::set(new QLabel(m_rateBlock), QStringLiteral("students.attendance.rate"));
    QFont semibold = m_rate->font();
    semibold.setWeight(QFont::DemiBold);
    m_rate->setFont(semibold);
    rateLine->addWidget(pie);
    rateLine->addWidget(m_rateTitle);
    rateLine->addStretch(1);
    rateLine->addWidget(m_rate);
    rateColumn->addLayout(rateLine);
    m_breakdown = TestId::set(new QLabel(m_rateBlock), QStringLiteral("students.attendance.breakdown"));
    QFont caption = m_breakdown->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_breakdown->setFont(caption);
    rateColumn->addWidget(m_breakdown);
    listColumn->addWidget(m_rateBlock);
    // Added to the page and not to the rate block, so the divider stays when `refresh` hides the
    // block.
    listColumn->addWidget(StudentRecordStyle::divider(listPage));
    m_model = new StudentAttendanceListModel(this);
    m_list = TestId::set(new QListView(listPage), QStringLiteral("students.attendance.list"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is given as the parent that
    // deletes it. The model belongs to the tab in the same way.
    m_list->setItemDelegate(new StudentAttendanceRowDelegate(m_list));
    // Lets the view measure one row for all of them. This holds because the delegate's `sizeHint`
    // depends on the font alone and ignores the index.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    listColumn->addWidget(m_list, 1);

    // Connected only once the widgets and the model exist, since `refresh` uses them unchecked. A
    // change of the student can alter the wording of the status labels, which needs new rows but
    // no new sheet.
    connect(m_context.students, &StudentsViewModel::studentsChanged, this, &StudentAttendanceTab::refresh);
    finish(QStringLiteral("calendar.badge.clock"),
        QStringLiteral("Aucune présence"),
        QStringLiteral("Les données de présence apparaîtront ici."),
        QStringLiteral("Aucune présence dans vos cours."),
        QStringLiteral("Cette année n'a pas encore de période : les séances sont rangées dans l'année selon les dates "
                       "de ses périodes et les présences s'afficheront ici dès qu'elles seront définies (Cours & "
                       "Périodes, « Périodes… »)."));
}

// The arguments are taken by value so that they live in the coroutine frame across the suspension.
QCoro::Task<> StudentAttendanceTab::load(QString studentId, std::optional<QString> yearId, OptionFilter filter)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    // The flag is set before `refresh`, which reads it and then treats the list as having no rows
    // to show, even though the previous sheet is still stored.
    setLoading(true);
    refresh();
    StudentAttendanceSheet sheet
        = co_await m_context.reads.attendance(std::move(studentId), std::move(yearId), std::move(filter));
    // If another load began during the wait, for instance after a switch of year, this result is
    // dropped. The loading flag is left alone because the newer load will clear it.
    if (!ticket.isCurrent()) {
        co_return;
    }
    // The sheet and both flags are in place before `refresh` reads them, and the signal comes last
    // so that its listeners find the finished state.
    m_sheet = std::move(sheet);
    setYearWithoutPeriods(m_sheet.yearWithoutPeriods);
    setLoading(false);
    refresh();
    Q_EMIT loaded();
}

QList<StudentAttendanceSheet::Line> StudentAttendanceTab::records() const
{
    const bool mineOnly = m_context.settings->boolValue(MyCoursesSwitch::settingsKey(), false);
    // The filter needs a known user as well as the setting. Without one, all marks are returned,
    // whatever the setting says.
    if (!mineOnly || !m_context.access->context().labelMe) {
        return m_sheet.lines;
    }
    const QSet<QString> mine = m_context.access->myCourseIds(m_yearId);
    QList<StudentAttendanceSheet::Line> out;
    for (const auto& line : m_sheet.lines) {
        if (mine.contains(line.courseId)) {
            out.append(line);
        }
    }
    return out;
}

void StudentAttendanceTab::refresh()
{
    const QList<StudentAttendanceSheet::Line> shown = isLoading() ? QList<StudentAttendanceSheet::Line>() : records();
    // Passes two facts separately: whether the sheet has marks at all, and whether some are left
    // after the filter. That tells a student without marks apart from one whose marks are all in
    // other courses.
    const Page page = showPageFor(!m_sheet.lines.isEmpty(), !shown.isEmpty());
    // Clears rows left from an earlier sheet. Other pages besides the list return below without
    // touching the model.
    if (page == Page::empty) {
        m_model->setLines({}, std::nullopt, *m_context.access, m_yearId);
    }
    if (page != Page::list) {
        return;
    }
    const std::optional<Student> student = m_context.students->students().find(m_studentId);
    m_model->setLines(shown, student, *m_context.access, m_yearId);

    // Gathered from the filtered lines, so the rate and the counts describe the rows on screen and
    // not the whole sheet.
    QStringList statuses;
    int late = 0;
    for (const auto& line : shown) {
        statuses.append(line.status);
        late += line.status == QLatin1String("late") ? 1 : 0;
    }
    const std::optional<double> rate = StudentAttendanceSheet::rate(statuses);
    // Without a rate the whole block disappears, and its old texts can stay because they are not
    // seen.
    m_rateBlock->setVisible(rate.has_value());
    if (rate) {
        const int excused = StudentAttendanceSheet::excusedCount(statuses);
        // The number of excused marks is shown only when there is one: 0 gives "Taux de présence",
        // 1 adds "(1 excusé)" and 3 adds "(3 excusés)".
        m_rateTitle->setText(excused == 0 ? QStringLiteral("Taux de présence")
                                          : QStringLiteral("Taux de présence (") + QString::number(excused)
                    + (excused == 1 ? QStringLiteral(" excusé)") : QStringLiteral(" excusés)")));
        m_rate->setText(StudentRecordStyle::percent(*rate));
        QPalette tinted = m_rate->palette();
        // The colour is worked out from the tab's palette, not the label's, which may still carry
        // the tint of the previous refresh.
        tinted.setColor(QPalette::WindowText, StudentRecordStyle::rateColour(*rate, palette()));
        tinted.setColor(QPalette::Text, tinted.color(QPalette::WindowText));
        m_rate->setPalette(tinted);
        const std::optional<QString> counts = StudentAttendanceSheet::breakdown(statuses);
        m_breakdown->setVisible(counts.has_value());
        m_breakdown->setText(counts.value_or(QString()));
        QPalette countsPalette = m_breakdown->palette();
        // A single late mark is enough to turn the counts orange.
        countsPalette.setColor(QPalette::WindowText,
            late > 0 ? Colours::named(Colours::Named::Orange, palette()) : Colours::secondary(palette()));
        countsPalette.setColor(QPalette::Text, countsPalette.color(QPalette::WindowText));
        m_breakdown->setPalette(countsPalette);
    }
}
