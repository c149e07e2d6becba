/*
 * Drives the reports section through its real widgets: the list, the builder sheet and the result
 * pane, over a test database. SetUp writes a graded class and builds the services; show() then
 * hands plain pointers to them to a ReportsView, so a test prepares its data and any extra view
 * model before calling it. Controls are looked up by object name and used as a user would. Loads,
 * saves and runs finish later through the queue, so a test waits on a condition before it checks
 * the store, the widgets or the table. To provoke a failure, a test drops the table the next step
 * needs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/reports/ReportBuilderView.h"
#include "views/reports/ReportResultModel.h"
#include "views/reports/ReportResultView.h"
#include "views/reports/ReportsView.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// A year with three students of BAC 2 graded in Q1 (8, 12 and 9 on average), one of
// them twice (9.5 and 8.5), and the reports section over it.
class ReportsViewTest : public SchoolFixture
{
protected:
    // Order matters here: the year, its period and the grades are written first, then the services
    // are built over them, and the reports view model comes last because its inputs call the other
    // two.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        m_q1 = addNamedPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        const QString course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        const QString exam = addEvaluation(course, QStringLiteral("Examen"), QStringLiteral("2025-11-10"));
        const QString test = addEvaluation(course, QStringLiteral("Test"), QStringLiteral("2025-10-10"));
        // Writes one student enrolled in BAC2 with a grade for the exam and, when a second score
        // is given, another for the test. It returns the student's id so that a test can recognise
        // that student later.
        const auto graded = [&](const QString& last, const QString& first, double score, std::optional<double> more) {
            const QString student = addStudent(last, first, 1);
            enrol(student, m_year, QStringLiteral("BAC2"));
            exec(QStringLiteral("INSERT INTO grades (id, student_id, evaluation_id, score, graded_at) VALUES (?, ?, ?, "
                                "?, '2025-11-20T08:00:00Z')"),
                { Uuid::generate(), student, exam, score });
            if (more) {
                exec(QStringLiteral("INSERT INTO grades (id, student_id, evaluation_id, score, graded_at) VALUES (?, "
                                    "?, ?, ?, '2025-11-20T08:00:00Z')"),
                    { Uuid::generate(), student, test, *more });
            }
            return student;
        };
        // The id is kept because Bernard, with 8, is the student the ranking test expects to open
        // and the one the group test moves to another group.
        m_low = graded(QStringLiteral("Bernard"), QStringLiteral("Paul"), 8, std::nullopt);
        graded(QStringLiteral("Dubois"), QStringLiteral("Léa"), 12, std::nullopt);
        // Two grades, 9.5 and 8.5, average 9: below 10 like Bernard's 8, while Dubois stays out
        // with 12.
        graded(QStringLiteral("Arnaud"), QStringLiteral("Zoé"), 9.5, 8.5);

        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        // Awaited so that the years are there before the view model's yearId input asks for the
        // one on screen.
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        ReportsViewModel::Inputs inputs;
        inputs.queue = fixedQueue(*m_queue);
        // The two inputs below capture plain pointers, which is sound only while m_options and
        // m_years outlive m_store; TearDown resets the store first.
        ActiveOptions* options = m_options.get();
        inputs.options = [options]() { return options->filter(); };
        YearService* years = m_years.get();
        inputs.yearId = [years]() { return years->yearOnScreenId(); };
        m_store = std::make_unique<ReportsViewModel>(*m_database, inputs, nullptr, m_loads);
    }

    // Takes the users down before what they use: the view points at both view models, and these
    // were built on the fixture's database, so they go before the base class's own TearDown.
    void TearDown() override
    {
        m_view.reset();
        m_teachers.reset();
        m_store.reset();
        SchoolFixture::TearDown();
    }

    // Builds the view over the services as they are now. The teachers pointer is null unless the
    // test made m_teachers beforehand. The fixed size gives the layout checks known numbers, and
    // the fixture keeps ownership of the returned view.
    ReportsView& show()
    {
        ReportsView::Dependencies deps;
        deps.store = m_store.get();
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.settings = &m_settings;
        deps.teachers = m_teachers.get();
        m_view = std::make_unique<ReportsView>(deps);
        m_view->resize(400, 600);
        m_view->show();
        return *m_view;
    }

    // "moyenne < 10 en BAC 2, Q1", saved directly.
    Report saveLowAverages(const QString& name = QStringLiteral("Moyenne < 10 BAC 2 Q1"))
    {
        // Goes past the builder: the draft is put together in code and handed to the store. With
        // the fixture's grades its three criteria keep the averages 8 and 9 and leave out 12; both
        // evaluations, of 10 October and 10 November 2025, fall inside Q1.
        ReportDraft draft = ReportDraft::makeNew(m_year);
        draft.name = name;
        ReportCriterion group = ReportCriterion::makeDefault(CriterionAttribute::ClassGroup);
        group.value = CriterionValue::groupName(QStringLiteral("BAC2"));
        ReportCriterion period = ReportCriterion::makeDefault(CriterionAttribute::Period);
        period.value = CriterionValue::periodId(m_q1);
        ReportCriterion below = ReportCriterion::makeDefault(CriterionAttribute::MetricValue);
        below.op = CriterionOperator::LessThan;
        below.value = CriterionValue::number(10);
        draft.criteria << group << period << below;
        const Report report = draft.toReport();
        // Awaited, so the row is in the database when the caller goes on, for example to drop a
        // table. The returned report carries the id used for selection and deletion.
        TestSupport::await(m_store->saveReport(report));
        return report;
    }

    // Reads the store and not the list widget, in the store's order.
    QStringList listedNames() const
    {
        QStringList out;
        for (const Report& r : m_store->reports()) {
            out.append(r.name);
        }
        return out;
    }

    StoreLoads m_loads;
    QString m_year;
    QString m_q1;
    QString m_low;
    // The services are declared before the view models and the view that point at them, so
    // destruction in reverse order also removes the users first.
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<ReportsViewModel> m_store;
    std::unique_ptr<TeachersViewModel> m_teachers;
    std::unique_ptr<ReportsView> m_view;
};

TEST_F(ReportsViewTest, WithoutReportsTheEmptyStateShowsAndTheButtonOpensANewReport)
{
    ReportsView& view = show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().isEmpty(); }));
    auto* empty = view.findChild<QWidget*>(QStringLiteral("reports.list.empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    // It covers the list's viewport, not a corner of it.
    auto* list = view.findChild<QAbstractScrollArea*>(QStringLiteral("reports.list.view"));
    ASSERT_TRUE(list);
    // The overlay gets its size from the layout, which may settle after show(), hence the wait
    // instead of a direct comparison.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return empty->size() == list->viewport()->size(); }));
    // Equal sizes alone would also hold for two collapsed widgets; in a view 400 wide the overlay
    // has to be wider than 200.
    EXPECT_GT(empty->width(), 200);
    // The empty state carries no action button of its own: the list's add button is the way to a
    // new report.
    EXPECT_FALSE(empty->findChild<QPushButton*>(QStringLiteral("nav.empty-state.action")));
    view.findChild<QAbstractButton*>(QStringLiteral("reports.list.add"))->click();
    ASSERT_TRUE(view.builder());
    EXPECT_EQ(view.builder()->windowTitle(), QStringLiteral("Nouveau rapport"));
    // A new draft is not blank: it starts with a single criterion, set to the year on screen.
    ASSERT_EQ(view.builder()->draft().criteria.size(), 1);
    EXPECT_EQ(view.builder()->draft().criteria.first().value, CriterionValue::yearId(m_year));
}

TEST_F(ReportsViewTest, ABuiltReportIsSavedOnceListedAndItsResultRanksTheLowAverages)
{
    ReportsView& view = show();
    // No report is passed, which asks for a new one; the name is then the one field this test
    // fills before saving.
    ReportBuilderView* builder = view.openBuilder(std::nullopt);
    builder->findChild<QLineEdit*>(QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Moyenne < 10"));
    auto* save = builder->findChild<QPushButton*>(QStringLiteral("reports.builder.save"));
    ASSERT_TRUE(save->isEnabled());
    QSignalSpy submitted(builder, &ReportBuilderView::submitted);
    // A double press writes one report: the second press finds the button disabled.
    save->click();
    save->click();
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_FALSE(save->isEnabled());
    // Two results of the same save are awaited together: the sheet has closed and the store lists
    // the new report. The row count below then shows that the second press wrote nothing.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view.builder() && m_store->reports().size() == 1; }));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM reports")).toInt(), 1);
    EXPECT_EQ(listedNames(), QStringList { QStringLiteral("Moyenne < 10") });

    // The report built above was given no threshold, so the ranking is checked on a second one
    // that asks for averages under 10.
    const Report low = saveLowAverages();
    TestSupport::await(m_store->loadReports(m_year));
    auto* result = qobject_cast<ReportResultView*>(view.makeDetail({ low.id }, nullptr));
    ASSERT_TRUE(result);
    // makeDetail was given no parent, so no other widget deletes the pane; the test has to own it.
    std::unique_ptr<QWidget> owner(result);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !result->isRunning(); }));
    // Arnaud (9) and Bernard (8) remain, the higher average first; Dubois is out with 12.
    ASSERT_EQ(result->rows().size(), 2);
    EXPECT_EQ(result->rows().at(0).lastName, QStringLiteral("Arnaud"));
    // The summary averages the students and not their grades: (9 + 8) / 2 = 8.5, where the three
    // grades 9.5, 8.5 and 8 would give about 8.7.
    EXPECT_EQ(result->findChild<QLabel*>(QStringLiteral("reports.result.summary"))->text(),
        QStringLiteral("2 étudiants · moy. 8.5 pts"));
    EXPECT_EQ(result->exportState().yearLabel, QStringLiteral("2025-2026"));
    QTableView* table = result->table();
    // Sorting by name puts Arnaud first; the ranks stay the run's.
    table->sortByColumn(ReportResultModel::StudentColumn, Qt::DescendingOrder);
    // The order is descending, so BERNARD now stands on the first row, above ARNAUD.
    EXPECT_EQ(
        table->model()->index(0, ReportResultModel::StudentColumn).data().toString(), QStringLiteral("BERNARD  Paul"));
    // Still 2 on the first row: the rank belongs to the student's line and is not counted from the
    // row's position in the sorted table.
    EXPECT_EQ(table->model()->index(0, ReportResultModel::RankColumn).data().toString(), QStringLiteral("2"));
    // Return on a line opens the student.
    QSignalSpy opened(result, &ReportResultView::openStudentRequested);
    // Row 0 is Bernard only in the sorted order; in the run's order it is Arnaud. Getting m_low
    // back shows that the key press follows the line on screen.
    table->setCurrentIndex(table->model()->index(0, 1));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), m_low);
}

TEST_F(ReportsViewTest, AFailedSaveKeepsTheBuilderOpenAndSaysWhy)
{
    ReportsView& view = show();
    ReportBuilderView* builder = view.openBuilder(std::nullopt);
    builder->findChild<QLineEdit*>(QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Perdu"));
    // Dropped once the sheet is open, so that the save itself is what fails.
    exec(QStringLiteral("DROP TABLE reports"));
    builder->findChild<QPushButton*>(QStringLiteral("reports.builder.save"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return builder->failureAlert()->message().has_value(); }));
    EXPECT_EQ(view.builder(), builder);
    EXPECT_TRUE(builder->isVisible());
    // The button was disabled by the press; after a failure it has to come back, or the user could
    // not try again with the text still in the sheet.
    EXPECT_TRUE(builder->findChild<QPushButton*>(QStringLiteral("reports.builder.save"))->isEnabled());
    EXPECT_EQ(builder->draft().name, QStringLiteral("Perdu"));
}

TEST_F(ReportsViewTest, DeletingTheSelectedReportClearsTheSelectionAndAFailedDeletionKeepsIt)
{
    // Lets the test answer the confirmation boxes: each pushed answer is used by a later box, and
    // pendingAnswers() falls to 0 once it has been taken.
    MessageBoxes::ScopedAnswers answers;
    const Report first = saveLowAverages(QStringLiteral("Premier"));
    const Report second = saveLowAverages(QStringLiteral("Second"));
    ReportsView& view = show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().size() == 2; }));
    QSignalSpy selection(&view, &SectionColumns::selectionChanged);
    // Only the first report is selected, so the deletions below cover both cases: a report outside
    // the selection, then the selected one.
    view.setSelection({ first.id });

    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    view.confirmDelete(first);
    ASSERT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    // Nothing is expected to happen after a refusal, so there is no condition to wait for; the
    // short pause gives a deletion started by mistake the time to show.
    QTest::qWait(20);
    EXPECT_EQ(m_store->reports().size(), 2);

    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view.confirmDelete(second);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().size() == 1; }));
    // The second report was not selected, so its removal leaves the selection as it was.
    EXPECT_EQ(view.selection(), QStringList { first.id });

    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view.confirmDelete(first);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().isEmpty(); }));
    EXPECT_TRUE(view.selection().isEmpty());
    ASSERT_FALSE(selection.isEmpty());
    // Listeners have to hear of it too: the last signal carries an empty list, not the deleted id.
    EXPECT_TRUE(selection.last().first().toStringList().isEmpty());

    const Report third = saveLowAverages(QStringLiteral("Troisième"));
    // The load has to come before the table is dropped: the report must be listed for its deletion
    // to be tried.
    TestSupport::await(m_store->loadReports(m_year));
    exec(QStringLiteral("DROP TABLE reports"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view.confirmDelete(third);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.failureAlert()->message().has_value(); }));
    // The store keeps the entry when the database refuses, so the list does not hide a report that
    // was not deleted.
    EXPECT_EQ(listedNames(), QStringList { QStringLiteral("Troisième") });
}

TEST_F(ReportsViewTest, ADamagedDefinitionIsListedWithItsFaultAndCanOnlyBeDeleted)
{
    MessageBoxes::ScopedAnswers answers;
    // Written by SQL because no draft would produce it: the criteria are valid JSON, but the one
    // entry has an id and nothing that says what it compares.
    exec(QStringLiteral("INSERT INTO reports (id, name, year_id, criteria_json, metric_type, created_at) VALUES "
                        "('bad', 'Abîmé', '', '[{\"id\":1}]', 'average_score', '2026-01-01T00:00:00Z')"));
    ReportsView& view = show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().size() == 1; }));
    auto* caption = view.findChild<QLabel*>(QStringLiteral("reports.list.caption.bad"));
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->text().contains(QStringLiteral("illisible")));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("reports.list.edit-button.bad")));
    // The same call that gives a result pane for a readable report gives another widget here, told
    // apart by its object name.
    std::unique_ptr<QWidget> detail(view.makeDetail({ QStringLiteral("bad") }, nullptr));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->objectName(), QStringLiteral("reports.result.damaged"));

    // The Delete key acts on the current row, so one has to be set first.
    view.list()->setCurrentRow(0);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    QTest::keyClick(view.list(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_store->reports().isEmpty(); }));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM reports")).toInt(), 0);
}

TEST_F(ReportsViewTest, AFailedRunShowsItsMessageAndNeverTheEmptyResult)
{
    const Report report = saveLowAverages();
    // Dropped after the save: the definition stays readable and only the calculation fails.
    exec(QStringLiteral("DROP TABLE grades"));
    ReportResultView::Dependencies deps;
    deps.store = m_store.get();
    deps.years = m_years.get();
    deps.options = m_options.get();
    ReportResultView result(deps, report);
    result.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !result.isRunning(); }));
    ASSERT_TRUE(result.error().has_value());
    auto* error = result.findChild<QLabel*>(QStringLiteral("reports.result.error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // Said once, with the reason after it.
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Le rapport n'a pas pu être calculé : ")))
        << error->text().toStdString();
    EXPECT_EQ(error->text().count(QStringLiteral("n'a pas pu être calculé")), 1);
    // An empty result would tell the user that no student matches, which a failed run cannot know;
    // the summary likewise shows a dash instead of a count.
    EXPECT_FALSE(result.findChild<QWidget*>(QStringLiteral("reports.result.empty"))->isVisible());
    EXPECT_EQ(result.findChild<QLabel*>(QStringLiteral("reports.result.summary"))->text(), QStringLiteral("—"));
}

// The result writes a group as the other screens do ("BAC 3F"), a malformed one as stored.
TEST_F(ReportsViewTest, TheResultWritesItsGroupsAsTheOtherScreensDo)
{
    // Bernard gets a group that is written with a space, BAC 3F; the two others get BAC3Z, which
    // is shown just as it is stored.
    exec(QStringLiteral("UPDATE student_enrollments SET class_group = 'BAC3F' WHERE student_id = ?"), { m_low });
    exec(QStringLiteral("UPDATE student_enrollments SET class_group = 'BAC3Z' WHERE student_id <> ?"), { m_low });
    Report all = saveLowAverages();
    // Only this copy loses its criteria, not the saved report. With them the result would be
    // empty, since nobody is in BAC2 any more; without them all three students come out.
    all.criteriaJSON = QStringLiteral("[]");
    ReportResultView::Dependencies deps;
    deps.store = m_store.get();
    deps.years = m_years.get();
    deps.options = m_options.get();
    ReportResultView result(deps, all);
    result.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !result.isRunning(); }));
    ASSERT_EQ(result.rows().size(), 3);
    QStringList groups;
    for (int row = 0; row < 3; ++row) {
        groups.append(result.table()->model()->index(row, ReportResultModel::GroupColumn).data().toString());
    }
    // Sorted so that the check does not depend on the ranks; the space puts "BAC 3F" before
    // "BAC3Z".
    groups.sort();
    EXPECT_EQ(groups, (QStringList { "BAC 3F", "BAC3Z", "BAC3Z" }));
}

TEST_F(ReportsViewTest, OnlyTheLatestRunIsShownAndAChangedReportRunsAgain)
{
    const Report report = saveLowAverages();
    ReportResultView::Dependencies deps;
    deps.store = m_store.get();
    deps.years = m_years.get();
    deps.options = m_options.get();
    // Building the pane already starts the first of the runs.
    ReportResultView result(deps, report);
    // Three runs started one after the other: the screen waits for the last one.
    result.reload();
    Report all = report;
    // Without criteria the report gives 3 rows where the saved one gives 2, so the row count tells
    // which run is on screen.
    all.criteriaJSON = QStringLiteral("[]");
    result.setReport(all);
    EXPECT_TRUE(result.isRunning());
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !result.isRunning(); }));
    EXPECT_EQ(result.rows().size(), 3);
    // Leaves an earlier run the time to arrive late; if it were still accepted, the count would
    // fall back to 2.
    QTest::qWait(20);
    EXPECT_EQ(result.rows().size(), 3);
}

TEST_F(ReportsViewTest, TheBuildersPickersFollowTheStoresWhileItIsOpen)
{
    TeachersViewModel::Inputs inputs;
    inputs.queue = fixedQueue(*m_queue);
    inputs.settings = &m_settings;
    inputs.filter = []() { return OptionFilter(); };
    inputs.yearId = [this]() { return std::optional<QString>(m_year); };
    inputs.currentTeacher = []() { return std::optional<QString>(); };
    inputs.today = []() { return QStringLiteral("2025-10-01"); };
    // Has to exist before show(), which copies the pointer into the view's dependencies.
    m_teachers = std::make_unique<TeachersViewModel>(*m_database, inputs, nullptr, m_loads);
    const QString martin = addTeacher(QStringLiteral("Anne"), QStringLiteral("Martin"));
    TestSupport::await(m_teachers->loadTeachers());
    ReportsView& view = show();
    ReportBuilderView* builder = view.openBuilder(std::nullopt);
    // Adds a criterion as a user would and returns its id, which is part of the object names of
    // its widgets. QComboBox does not emit activated when the index is set from code, so the
    // signal is sent by hand.
    const auto add = [builder](const QString& attributeLabel) {
        builder->findChild<QAbstractButton*>(QStringLiteral("reports.builder.add-criterion"))->click();
        const QString id = builder->draft().criteria.last().id;
        auto* attribute = builder->findChild<QComboBox*>(QStringLiteral("reports.builder.criterion-attribute.") + id);
        const int index = attribute->findText(attributeLabel);
        attribute->setCurrentIndex(index);
        Q_EMIT attribute->activated(index);
        return id;
    };
    // Looked up again at each call, because a refresh of the sheet may replace the combo box.
    const auto picker = [builder](const QString& id) {
        return builder->findChild<QComboBox*>(QStringLiteral("reports.builder.criterion-value.") + id);
    };
    const QString year = builder->draft().criteria.first().id;
    const QString teacher = add(QStringLiteral("Enseignant"));
    const QString note = add(QStringLiteral("Note"));
    ASSERT_GE(picker(teacher)->findData(martin), 0);
    // QPointer becomes null if the field is deleted, so the check at the end also proves that this
    // very editor outlived the refresh.
    QPointer<QLineEdit> typed
        = builder->findChild<QLineEdit*>(QStringLiteral("reports.builder.criterion-value.") + note);
    ASSERT_TRUE(typed);
    typed->selectAll();
    // Stopped in the middle of a number on purpose: writing the field again from its value, 12,
    // would lose the comma.
    QTest::keyClicks(typed, QStringLiteral("12,"));

    // A teacher and a year created while the sheet is open are offered at once.
    const QString leroy = addTeacher(QStringLiteral("Bruno"), QStringLiteral("Leroy"));
    TestSupport::await(m_teachers->loadTeachers());
    const QString next = addYear(QStringLiteral("2026-2027"), false);
    TestSupport::await(m_years->loadYears());
    EXPECT_GE(picker(teacher)->findData(martin), 0);
    EXPECT_GE(picker(teacher)->findData(leroy), 0);
    EXPECT_GE(picker(year)->findData(next), 0);
    // New entries must not move the choice already made.
    EXPECT_EQ(picker(year)->currentData().toString(), m_year);
    // The number being typed is left alone.
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text(), QStringLiteral("12,"));
    EXPECT_EQ(builder->draft().criteria.size(), 3);
}

} // namespace

// Scrolled to its end, the list shows its last report, its edit button included, above
// the floating add button.
TEST_F(ReportsViewTest, TheLastReportScrollsAboveTheAddButton)
{
    // Fourteen rows are more than a view 400 high can show, so the list has to scroll. The number
    // is padded to two digits: 3 gives "Rapport 03".
    for (int i = 0; i < 14; ++i) {
        saveLowAverages(QStringLiteral("Rapport %1").arg(i, 2, 10, QLatin1Char('0')));
    }
    ReportsView& view = show();
    view.resize(360, 400);
    QListWidget* list = view.list();
    QWidget* add = view.findChild<QWidget*>(QStringLiteral("reports.list.add"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return list->count() == 14 && add->isVisible(); }));
    // Pending layout work has to run first, or the scroll bar's maximum would still be that of an
    // earlier layout.
    QApplication::processEvents();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QListWidgetItem* last = list->item(list->count() - 1);
    // visualItemRect is in viewport coordinates, so its corner is mapped to the view. The button's
    // geometry is relative to its own parent, so the comparison relies on that parent being the
    // view.
    const QRect rect(
        list->viewport()->mapTo(&view, list->visualItemRect(last).topLeft()), list->visualItemRect(last).size());
    ASSERT_TRUE(rect.isValid());
    EXPECT_FALSE(rect.intersects(add->geometry())) << rect.bottom() << " " << add->geometry().top();
}
