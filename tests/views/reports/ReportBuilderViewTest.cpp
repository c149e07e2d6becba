/*
 * Operates the whole report sheet as a user would, by typing, clicking and choosing in its named
 * child widgets, then checks the draft, the problems line, the save button and the submitted
 * signal. The sheet is opened through a fixture that supplies two academic years and its own
 * settings; periods are handed over afterwards by the tests that need them. Adding a condition
 * appends it to the draft, so its id is read from the last entry and used to find that row's
 * controls. Choosing an attribute must come before looking up the value control, because the
 * attribute decides which control exists.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "platform/Settings.h"
#include "views/reports/CriterionRowView.h"
#include "views/reports/ReportBuilderView.h"
#include "views/widgets/DateField.h"

namespace {

// Unlike the dates alone, the type shows in the sheet's texts: a Q1 period of year y1 is listed as
// "Q1 2024-2025", its second half being the year's label.
AcademicPeriod period(const QString& id, const QString& year, PeriodType type, const QString& start, const QString& end)
{
    AcademicPeriod out;
    out.id = id;
    out.yearId = year;
    out.type = type;
    out.startDate = start;
    out.endDate = end;
    return out;
}

class ReportBuilderViewTest : public ::testing::Test
{
protected:
    // The sheet is shown before it is returned because isVisible is false for any child of a
    // hidden window, whatever its own state. No periods are given here, so a test that chooses one
    // must call setPeriods first.
    std::unique_ptr<ReportBuilderView> open(std::optional<QString> year, std::optional<Report> edit = std::nullopt)
    {
        ReportBuilderView::Inputs inputs;
        inputs.yearId = std::move(year);
        inputs.editTarget = std::move(edit);
        inputs.choices.years = { AcademicYear { QStringLiteral("y2"), QStringLiteral("2025-2026") },
            AcademicYear { QStringLiteral("y1"), QStringLiteral("2024-2025") } };
        // Only the address is passed, so the settings must outlive the sheet. They do, as a member
        // of the fixture, while the sheet is a local of the test body.
        inputs.settings = &m_settings;
        auto builder = std::make_unique<ReportBuilderView>(inputs);
        builder->show();
        return builder;
    }

    // Searches the whole widget tree below the parent. A missing widget is reported with its name
    // but null is still returned, because the ASSERT macros cannot be used in a function that
    // returns a value.
    template <typename T> static T* child(QWidget& parent, const QString& name)
    {
        T* found = parent.findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // Finds the entry by the metric's stored text rather than by its label. As with any combo box
    // driven from code, activated has to be emitted by hand to count as a user's choice.
    static void chooseMetric(ReportBuilderView& builder, ReportMetricType metric)
    {
        auto* combo = child<QComboBox>(builder, QStringLiteral("reports.builder.metric"));
        const int index = combo->findData(enumText(metric));
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    Settings m_settings;
};

TEST_F(ReportBuilderViewTest, ANewReportStartsOnTheYearWithTheAverageAndNoLimit)
{
    auto builder = open(QStringLiteral("y2"));
    // Stops here if the draft is empty, since the next lines read its first condition.
    ASSERT_EQ(builder->draft().criteria.size(), 1);
    EXPECT_EQ(builder->draft().criteria.first().attribute, CriterionAttribute::Year);
    EXPECT_EQ(builder->draft().criteria.first().value, CriterionValue::yearId(QStringLiteral("y2")));
    EXPECT_EQ(child<QComboBox>(*builder, QStringLiteral("reports.builder.metric"))->currentText(),
        QStringLiteral("Note moyenne"));
    EXPECT_EQ(child<QComboBox>(*builder, QStringLiteral("reports.builder.eval-type-filter"))->currentText(),
        QStringLiteral("Toutes les évaluations"));
    EXPECT_FALSE(child<QCheckBox>(*builder, QStringLiteral("reports.builder.top-n-toggle"))->isChecked());
    // The limit is off at first; switching it on reveals the number, which proposes 10, and the
    // order, which proposes "meilleurs".
    child<QCheckBox>(*builder, QStringLiteral("reports.builder.top-n-toggle"))->click();
    EXPECT_TRUE(child<QSpinBox>(*builder, QStringLiteral("reports.builder.top-n"))->isVisible());
    EXPECT_EQ(child<QSpinBox>(*builder, QStringLiteral("reports.builder.top-n"))->value(), 10);
    EXPECT_EQ(child<QComboBox>(*builder, QStringLiteral("reports.builder.top-order"))->currentText(),
        QStringLiteral("meilleurs"));
    EXPECT_EQ(child<QPushButton>(*builder, QStringLiteral("reports.builder.save"))->text(),
        QStringLiteral("Créer le rapport"));

    // The optional holds a null QString here instead of being empty itself. The draft then starts
    // without a year condition, and the label for an empty list is shown.
    auto none = open(QString());
    EXPECT_TRUE(none->draft().criteria.isEmpty());
    EXPECT_TRUE(child<QLabel>(*none, QStringLiteral("reports.builder.criteria-empty"))->isVisible());
}

// A day that does not exist in a condition's dates stands refused: the condition keeps
// its day, "Enregistrer" is off and nothing is handed to save.
TEST_F(ReportBuilderViewTest, ARefusedDayInAConditionKeepsSaveOff)
{
    auto builder = open(QStringLiteral("y2"));
    QSignalSpy submitted(builder.get(), &ReportBuilderView::submitted);
    // A blank name would disable saving by itself. With a name set, the button's state depends on
    // the conditions alone.
    child<QLineEdit>(*builder, QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Absents"));
    // The period belongs to y2, the year the draft already asks for, so the new condition does not
    // contradict the first one.
    builder->setPeriods({ period("p1", "y2", PeriodType::Q1, "2025-09-01", "2026-01-31") });
    child<QToolButton>(*builder, QStringLiteral("reports.builder.add-criterion"))->click();
    const QString id = builder->draft().criteria.last().id;
    auto* attribute = child<QComboBox>(*builder, QStringLiteral("reports.builder.criterion-attribute.") + id);
    const int periodIndex = attribute->findText(QStringLiteral("Période"));
    attribute->setCurrentIndex(periodIndex);
    Q_EMIT attribute->activated(periodIndex);
    auto* value = child<QComboBox>(*builder, QStringLiteral("reports.builder.criterion-value.") + id);
    // The custom range entry is recognised by its datum. Choosing it replaces the single picker
    // with date fields, which is why they are looked up only afterwards.
    const int range = value->findData(QStringLiteral("__range__"));
    ASSERT_GE(range, 0);
    value->setCurrentIndex(range);
    Q_EMIT value->activated(range);
    auto* save = child<QPushButton>(*builder, QStringLiteral("reports.builder.save"));
    // Confirms that a fresh range is already a complete condition, so that the later loss of the
    // button can only come from the refused day.
    ASSERT_TRUE(save->isEnabled());
    const CriterionValue before = builder->draft().criteria.last().value;

    auto* from = child<DateField>(*builder, QStringLiteral("reports.builder.criterion-from.") + id);
    // September has 30 days, so the text has the right shape but names no day. Return is what
    // makes the field judge it.
    QTest::keyClicks(from, QStringLiteral("31/09/2025"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(builder->draft().criteria.last().value, before);
    // Qt ignores a click on a disabled button, so this checks that saving stays blocked and not
    // merely that the button looks off.
    save->click();
    EXPECT_EQ(submitted.size(), 0);

    QTest::keyClicks(from, QStringLiteral("30/09/2025"));
    QTest::keyClick(from, Qt::Key_Return); // applies the day, then saves as the default button
    // Exactly one submission is expected: the Return on the refused day must not have sent
    // anything, and the one on the valid day must send only once.
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(builder->draft().criteria.last().value.from(), QStringLiteral("2025-09-30"));
}

TEST_F(ReportBuilderViewTest, TheProblemsLineAndTheSaveButtonFollowTheDraft)
{
    auto builder = open(QStringLiteral("y2"));
    auto* name = child<QLineEdit>(*builder, QStringLiteral("reports.builder.name"));
    auto* save = child<QPushButton>(*builder, QStringLiteral("reports.builder.save"));
    auto* problem = child<QLabel>(*builder, QStringLiteral("reports.builder.problem"));
    // A blank name disables saving without a message.
    name->setText(QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(problem->isVisible());
    // Surrounding spaces do not matter as long as something remains, so " Top " allows saving
    // where three spaces did not.
    name->setText(QStringLiteral(" Top "));
    EXPECT_TRUE(save->isEnabled());

    auto* add = child<QToolButton>(*builder, QStringLiteral("reports.builder.add-criterion"));
    // A condition just added has no value yet, so it counts as incomplete at once. The sentence
    // gives no number for one such condition and starts with "2" for two.
    add->click();
    EXPECT_EQ(problem->text(), QStringLiteral("Une condition est incomplète"));
    EXPECT_FALSE(save->isEnabled());
    add->click();
    EXPECT_EQ(problem->text(), QStringLiteral("2 conditions sont incomplètes"));
    const QString added = builder->draft().criteria.last().id;
    // The draft held the year and two added conditions; removing the last leaves two, one of them
    // still incomplete. The button's name carries the condition's id, so it removes that row and
    // no other.
    child<QToolButton>(*builder, QStringLiteral("reports.builder.criterion-remove.") + added)->click();
    EXPECT_EQ(builder->draft().criteria.size(), 2);

    // A period of another year than the one asked contradicts it.
    builder->setPeriods({ period("p1", "y1", PeriodType::Q1, "2024-09-01", "2025-01-31") });
    // The id is read again because the condition that was last has just been removed; the one
    // addressed now is the first of the two added.
    auto* attribute = child<QComboBox>(
        *builder, QStringLiteral("reports.builder.criterion-attribute.") + builder->draft().criteria.last().id);
    const int periodIndex = attribute->findText(QStringLiteral("Période"));
    attribute->setCurrentIndex(periodIndex);
    Q_EMIT attribute->activated(periodIndex);
    auto* value = child<QComboBox>(
        *builder, QStringLiteral("reports.builder.criterion-value.") + builder->draft().criteria.last().id);
    const int q1 = value->findData(QStringLiteral("p1"));
    ASSERT_GE(q1, 0);
    EXPECT_EQ(value->itemText(q1), QStringLiteral("Q1 2024-2025"));
    value->setCurrentIndex(q1);
    Q_EMIT value->activated(q1);
    // The condition is complete this time, so the message changes from incompleteness to
    // contradiction: the period is in y1 while the draft's first condition asks for y2. The
    // sentence names the period first, then the year it does not fit.
    EXPECT_EQ(problem->text(), QStringLiteral("Q1 2024-2025 n'appartient pas à 2025-2026"));
    EXPECT_FALSE(save->isEnabled());
}

// A threshold whose text does not read leaves its condition incomplete, said and not
// saved; the condition keeps the last number it read, never an empty value.
TEST_F(ReportBuilderViewTest, AThresholdThatDoesNotReadIsNotSavedBehindItsText)
{
    auto builder = open(QStringLiteral("y2"));
    child<QLineEdit>(*builder, QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Seuil"));
    auto* save = child<QPushButton>(*builder, QStringLiteral("reports.builder.save"));
    auto* problem = child<QLabel>(*builder, QStringLiteral("reports.builder.problem"));
    child<QToolButton>(*builder, QStringLiteral("reports.builder.add-criterion"))->click();
    const QString id = builder->draft().criteria.last().id;
    auto* attribute = child<QComboBox>(*builder, QStringLiteral("reports.builder.criterion-attribute.") + id);
    // Found by its datum because the visible label of this attribute changes with the metric, for
    // instance "Note" or "Taux".
    const int threshold = attribute->findData(QStringLiteral("metric_value"));
    ASSERT_GE(threshold, 0);
    attribute->setCurrentIndex(threshold);
    Q_EMIT attribute->activated(threshold);
    // For a threshold the value control is a line edit, under the same object name that a combo
    // box has for other attributes.
    auto* value = child<QLineEdit>(*builder, QStringLiteral("reports.builder.criterion-value.") + id);
    ASSERT_NE(value, nullptr);
    // Selecting everything makes the typed digits replace the number already shown.
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("12"));
    EXPECT_EQ(builder->draft().criteria.last().value, CriterionValue::number(12));
    EXPECT_TRUE(save->isEnabled());
    // Nothing is selected any more, so the letters are added to the digits and give "12abc". The
    // draft keeps 12 while saving is refused, so the old number is not stored behind a text that
    // says something else.
    QTest::keyClicks(value, QStringLiteral("abc"));
    EXPECT_EQ(value->text(), QStringLiteral("12abc"));
    EXPECT_EQ(builder->draft().criteria.last().value, CriterionValue::number(12));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(problem->text(), QStringLiteral("Une condition est incomplète"));
    value->selectAll();
    // A text that reads is enough to recover: the condition takes 9.5 and the same problem
    // disappears without any other step.
    QTest::keyClicks(value, QStringLiteral("9.5"));
    EXPECT_EQ(builder->draft().criteria.last().value, CriterionValue::number(9.5));
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(ReportBuilderViewTest, ChangingTheMetricDropsTheConditionsItDoesNotAdmit)
{
    auto builder = open(QStringLiteral("y2"));
    for (CriterionAttribute attribute : { CriterionAttribute::EvalType,
             CriterionAttribute::Branch,
             CriterionAttribute::Course,
             CriterionAttribute::ClassGroup }) {
        const_cast<ReportDraft&>(builder->draft()).criteria.append(ReportCriterion::makeDefault(attribute));
    }
    chooseMetric(*builder, ReportMetricType::AttendanceRate);
    // The draft had the year and the four conditions added above, five in all. Attendance does not
    // admit an evaluation type, so four remain.
    EXPECT_EQ(builder->draft().criteria.size(), 4);
    EXPECT_FALSE(child<QWidget>(*builder, QStringLiteral("reports.builder.eval-type-filter"))->isVisible());
    // Applied to the four left by the previous metric, the student list also drops the course. The
    // year, the option and the group stay in their order.
    chooseMetric(*builder, ReportMetricType::StudentList);
    QList<CriterionAttribute> left;
    for (const ReportCriterion& c : builder->draft().criteria) {
        left.append(c.attribute);
    }
    EXPECT_EQ(left,
        (QList<CriterionAttribute> {
            CriterionAttribute::Year, CriterionAttribute::Branch, CriterionAttribute::ClassGroup }));
    chooseMetric(*builder, ReportMetricType::AverageScore);
    // A dropped condition is not remembered: going back to the average, which would admit all of
    // them, still leaves three. Only the evaluation filter comes back.
    EXPECT_EQ(builder->draft().criteria.size(), 3);
    EXPECT_TRUE(child<QWidget>(*builder, QStringLiteral("reports.builder.eval-type-filter"))->isVisible());
}

TEST_F(ReportBuilderViewTest, OneSheetSavesOneReportAndEditingKeepsItsId)
{
    // The saved report is built on y1 while the sheet is opened with y2, so the id checked below
    // can only come from the edited report.
    Report saved = ReportDraft::makeNew(QStringLiteral("y1")).toReport();
    saved.name = QStringLiteral("Ancien");
    saved.topN = 5;
    auto builder = open(QStringLiteral("y2"), saved);
    EXPECT_EQ(builder->windowTitle(), QStringLiteral("Modifier le rapport"));
    EXPECT_EQ(
        child<QPushButton>(*builder, QStringLiteral("reports.builder.save"))->text(), QStringLiteral("Enregistrer"));
    // The report's own limit is shown, not the 10 proposed for a new one.
    EXPECT_EQ(child<QSpinBox>(*builder, QStringLiteral("reports.builder.top-n"))->value(), 5);
    QSignalSpy submitted(builder.get(), &ReportBuilderView::submitted);
    // Return in the name field triggers the default button, which is the same route to saving as a
    // click.
    QTest::keyClick(child<QLineEdit>(*builder, QStringLiteral("reports.builder.name")), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.first().first().value<Report>().id, saved.id);

    // A new report keeps the id drawn for its sheet across a failed save and a retry.
    auto fresh = open(QStringLiteral("y2"));
    child<QLineEdit>(*fresh, QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Nouveau"));
    QSignalSpy again(fresh.get(), &ReportBuilderView::submitted);
    // Submitting hands the report over but does not close the sheet. It stays open for the failure
    // message and a second attempt, so two submissions are recorded.
    child<QPushButton>(*fresh, QStringLiteral("reports.builder.save"))->click();
    fresh->showFailure(QStringLiteral("Le rapport n'a pas été enregistré."));
    child<QPushButton>(*fresh, QStringLiteral("reports.builder.save"))->click();
    ASSERT_EQ(again.count(), 2);
    // Equal ids let a retry be recognised as the same report instead of creating a second one. The
    // check that follows rules out two ids that are equal only because both are empty.
    EXPECT_EQ(again.at(0).first().value<Report>().id, again.at(1).first().value<Report>().id);
    EXPECT_FALSE(again.at(0).first().value<Report>().id.isEmpty());
}

TEST_F(ReportBuilderViewTest, EscapeCancelsWithoutSaving)
{
    auto builder = open(QStringLiteral("y2"));
    child<QLineEdit>(*builder, QStringLiteral("reports.builder.name"))->setText(QStringLiteral("Brouillon"));
    QSignalSpy submitted(builder.get(), &ReportBuilderView::submitted);
    // The key goes to the dialog itself, where Qt turns Escape into a rejection: the window hides
    // and the result is Rejected, although a name had been typed.
    QTest::keyClick(builder.get(), Qt::Key_Escape);
    EXPECT_FALSE(builder->isVisible());
    EXPECT_EQ(builder->result(), QDialog::Rejected);
    EXPECT_EQ(submitted.count(), 0);
}

// Tab goes from the name through every condition's controls, in the order they are
// shown, to "Ajouter une condition", also after a condition's value controls changed.
TEST_F(ReportBuilderViewTest, TabReachesEachConditionsControlsInOrder)
{
    auto builder = open(QStringLiteral("y2"));
    builder->activateWindow();
    // Keyboard focus exists only in an active window. Without this wait, the application could
    // have no focus widget when the first Tab is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(builder.get()));
    child<QToolButton>(*builder, QStringLiteral("reports.builder.add-criterion"))->click();
    ASSERT_EQ(builder->draft().criteria.size(), 2);
    auto* second = child<QComboBox>(
        *builder, QStringLiteral("reports.builder.criterion-attribute.") + builder->draft().criteria.at(1).id);
    ASSERT_NE(second, nullptr);
    // Moving the second condition to a period changes its value controls after the row was
    // inserted. New widgets join the end of Qt's tab chain by default, so the order has to be set
    // again for this check to pass.
    const int period = second->findData(enumText(CriterionAttribute::Period));
    ASSERT_GE(period, 0);
    second->setCurrentIndex(period);
    Q_EMIT second->activated(period);

    // Two conditions with four controls each, then the add button, make nine stops. The name field
    // is left out because the walk starts from it.
    QStringList expected;
    for (const ReportCriterion& c : builder->draft().criteria) {
        for (const char* part : { "attribute", "operator", "value", "remove" }) {
            expected << QStringLiteral("reports.builder.criterion-%1.%2").arg(QLatin1String(part), c.id);
        }
    }
    expected << QStringLiteral("reports.builder.add-criterion");
    child<QLineEdit>(*builder, QStringLiteral("reports.builder.name"))->setFocus();
    QTest::qWait(20); // the controls added while the sheet shows are shown by the event loop
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Each Tab is sent to whichever widget has the focus at that moment, so one wrong stop
        // shows in the rest of the list too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    // The lists are compared as single texts, one name per line, so a failure prints the full path
    // taken beside the expected one.
    EXPECT_EQ(visited.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

} // namespace

TEST_F(ReportBuilderViewTest, TheProblemsLineKeepsTheFirstSentenceToTwoLinesBesideItsSymbol)
{
    // Repeated three times, the label makes the sentence far too long for two lines, while the
    // ordinary label of the other case fits whole.
    const QString longYear = QStringLiteral("Année académique de la réforme des programmes de bachelier ").repeated(3);
    const struct
    {
        QString yearLabel;
        bool cut;
    } cases[] = { { QStringLiteral("2024-2025"), false }, { longYear, true } };
    for (const auto& c : cases) {
        // The sheet is built here rather than through the fixture's helper because the label of y1
        // changes with the case.
        ReportBuilderView::Inputs inputs;
        inputs.yearId = QStringLiteral("y2");
        inputs.choices.years = { AcademicYear { QStringLiteral("y2"), QStringLiteral("2025-2026") },
            AcademicYear { QStringLiteral("y1"), c.yearLabel } };
        inputs.settings = &m_settings;
        ReportBuilderView builder(inputs);
        builder.show();
        // The period belongs to y1 and the draft asks for y2. The resulting contradiction quotes
        // the label of y1, which is how the length of the message is controlled.
        builder.setPeriods({ period("p1", "y1", PeriodType::Q1, "2024-09-01", "2025-01-31") });
        child<QToolButton>(builder, QStringLiteral("reports.builder.add-criterion"))->click();
        const QString id = builder.draft().criteria.last().id;
        auto* attribute = child<QComboBox>(builder, QStringLiteral("reports.builder.criterion-attribute.") + id);
        const int periodIndex = attribute->findText(QStringLiteral("Période"));
        attribute->setCurrentIndex(periodIndex);
        Q_EMIT attribute->activated(periodIndex);
        auto* value = child<QComboBox>(builder, QStringLiteral("reports.builder.criterion-value.") + id);
        value->setCurrentIndex(value->findData(QStringLiteral("p1")));
        Q_EMIT value->activated(value->currentIndex());
        auto* problem = child<QLabel>(builder, QStringLiteral("reports.builder.problem"));
        const QString full = QStringLiteral("Q1 ") + c.yearLabel + QStringLiteral(" n'appartient pas à 2025-2026");
        // The exact cutting point depends on the font and the width, so it is not fixed here. The
        // text must end with the ellipsis, a single character, and what precedes it must be the
        // unchanged beginning of the full sentence.
        if (c.cut) {
            EXPECT_TRUE(problem->text().endsWith(QStringLiteral("…"))) << problem->text().toStdString();
            EXPECT_TRUE(full.startsWith(problem->text().chopped(1)));
            EXPECT_LE(problem->text().size(), full.size());
        } else {
            EXPECT_EQ(problem->text(), full);
        }
        EXPECT_TRUE(problem->isVisible());
        bool marked = false;
        // The symbol is recognised as another label under the same parent that holds a picture. It
        // must be present whether or not the sentence was cut.
        for (QLabel* sibling : problem->parentWidget()->findChildren<QLabel*>()) {
            marked = marked || (sibling != problem && !sibling->pixmap().isNull());
        }
        EXPECT_TRUE(marked);
    }
}
