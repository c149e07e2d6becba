/*
 * Drives the form that creates or edits a jury session through its real widgets, found by object
 * name, and checks what it shows, when it can be saved and which values it holds. Built with
 * std::nullopt the form creates a session; built with a JurySession it edits that one. The form
 * receives the years at construction and gets the periods of a year through a callback, so a test
 * that needs other years changes the fixture before building its form. Saving is observed through
 * the submitted signal, and the content is then read from values().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "views/grades/JurySessionFormView.h"
#include "views/widgets/DateField.h"

namespace {

AcademicYear year(const QString& id, const QString& label)
{
    AcademicYear y;
    y.id = id;
    y.label = label;
    return y;
}

AcademicPeriod period(const QString& id, const QString& yearId, const QString& name)
{
    AcademicPeriod p;
    p.id = id;
    p.yearId = yearId;
    p.name = name;
    return p;
}

class JurySessionFormViewTest : public ::testing::Test
{
protected:
    // The callback reads m_periods through the fixture at each call, so the fixture must outlive
    // the form. For "y1" it gives p1 and p2, for "y2" p3, and for an unknown year an empty list.
    JurySessionFormView::PeriodsOfYear periods()
    {
        return [this](const QString& yearId) {
            QList<AcademicPeriod> result;
            for (const AcademicPeriod& p : m_periods) {
                if (p.yearId == yearId) {
                    result.append(p);
                }
            }
            return result;
        };
    }
    template <typename T> T* child(QWidget& form, const QString& name) { return form.findChild<T*>(name); }
    // findData gives -1 for an id the box does not hold, and that index clears the selection: a
    // period can be chosen once the box is filled for its year, not before.
    void chooseData(QComboBox* box, const QString& id) { box->setCurrentIndex(box->findData(id)); }

    // The active year y1 stands second and no year is viewed, so starting on the active year
    // cannot be confused with taking the first of the list.
    JurySessionFormView::Years m_years { { year("y2", "2025-2026"), year("y1", "2024-2025") }, "y1", std::nullopt };
    QList<AcademicPeriod> m_periods {
        period("p1", "y1", "Q1 2024"), period("p2", "y1", "Q2 2024"), period("p3", "y2", "Q1 2025")
    };
};

} // namespace

// A day that does not exist stands refused: "Créer" is off and Return hands nothing
// to save; the day typed again is the day handed over.
TEST_F(JurySessionFormViewTest, ARefusedDateKeepsCreerOffAndHandsNothingToSave)
{
    // The form starts on the active year y1, which is why p1 can be chosen without touching the
    // year box.
    JurySessionFormView form(std::nullopt, m_years, periods());
    // isVisible() is false for a child until its window is shown, and the refusal label is checked
    // that way.
    form.show();
    QSignalSpy submitted(&form, &JurySessionFormView::submitted);
    chooseData(child<QComboBox>(form, "juries.form.period"), "p1");
    child<QLineEdit>(form, "juries.form.name")->setText("Jury Q1");
    auto* save = child<QPushButton>(form, "juries.form.save");
    // Year, period and name are complete at this point, so the button going off later is due to
    // the date alone.
    ASSERT_TRUE(save->isEnabled());
    auto* date = child<DateField>(form, "juries.form.date");
    // 2027 is not a leap year: its February ends on the 28th.
    QTest::keyClicks(date, "29/02/2027");
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(child<QLabel>(form, "juries.form.date.refused")->isVisible());
    // click() does nothing on a disabled button, so the zero count covers both this click and the
    // Return above.
    save->click();
    EXPECT_EQ(submitted.size(), 0);

    QTest::keyClicks(date, "29.01.2027"); // never cut to the length of a February
    // Return alone both takes the date and submits: the single signal comes without a click on the
    // button.
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(form.values().date, QDate(2027, 1, 29));
}

TEST_F(JurySessionFormViewTest, CreateStartsOnTheViewedYearAndNeedsYearPeriodAndName)
{
    // y2 is viewed while y1 stays active, and the viewed year wins as the starting choice.
    m_years.viewingYearId = "y2";
    JurySessionFormView form(std::nullopt, m_years, periods());
    auto* yearBox = child<QComboBox>(form, "juries.form.year");
    auto* periodBox = child<QComboBox>(form, "juries.form.period");
    auto* name = child<QLineEdit>(form, "juries.form.name");
    auto* save = child<QPushButton>(form, "juries.form.save");
    EXPECT_EQ(form.windowTitle(), "Nouveau jury");
    EXPECT_EQ(save->text(), QStringLiteral("Créer"));
    // Entry 0 is the one for no year, so y2 stands at 1 and y1 at 2.
    EXPECT_EQ(yearBox->itemText(2), "2024-2025 (active)");
    EXPECT_EQ(yearBox->currentData().toString(), "y2");
    EXPECT_EQ(periodBox->count(), 2); // "Aucun" and the one period of y2
    EXPECT_EQ(child<QComboBox>(form, "juries.form.type")->currentText(), QStringLiteral("Mi-année"));
    EXPECT_EQ(child<QDateEdit>(form, "juries.form.date")->date(), QDate::currentDate());
    EXPECT_FALSE(save->isEnabled());

    chooseData(periodBox, "p3");
    // The period is already chosen, which leaves the name as the one thing missing.
    name->setText("   ");
    EXPECT_FALSE(save->isEnabled()) << "a name of spaces only";
    name->setText("  Jury Q1 ");
    EXPECT_TRUE(save->isEnabled());
    // A save under way turns the button off although the input is complete; it must be ended
    // before the click below can submit.
    form.setSaving(true);
    EXPECT_FALSE(save->isEnabled());
    form.setSaving(false);

    QSignalSpy submitted(&form, &JurySessionFormView::submitted);
    save->click();
    EXPECT_EQ(submitted.count(), 1);
    const JurySessionFormView::Values v = form.values();
    EXPECT_EQ(v.yearId, QString("y2"));
    EXPECT_EQ(v.periodId, QString("p3"));
}

TEST_F(JurySessionFormViewTest, ChangingTheYearKeepsOnlyAPeriodOfThatYear)
{
    m_years.activeYearId.reset();
    JurySessionFormView form(std::nullopt, m_years, periods());
    auto* yearBox = child<QComboBox>(form, "juries.form.year");
    auto* periodBox = child<QComboBox>(form, "juries.form.period");
    EXPECT_EQ(yearBox->currentIndex(), 0) << "no active year and none viewed: \"Aucune\"";
    EXPECT_FALSE(periodBox->isEnabled());

    chooseData(yearBox, "y1");
    EXPECT_TRUE(periodBox->isEnabled());
    chooseData(periodBox, "p2");
    // p2 leaves with the periods of y1, and the form must not go on holding its id.
    chooseData(yearBox, "y2");
    EXPECT_FALSE(form.values().periodId) << "p2 is not a period of y2";
    chooseData(periodBox, "p3");
    yearBox->setCurrentIndex(0);
    EXPECT_FALSE(form.values().periodId);
    EXPECT_FALSE(periodBox->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "juries.form.save")->isEnabled());
}

TEST_F(JurySessionFormViewTest, EditFillsTheStoredSessionAndDropsAPeriodOutsideItsYear)
{
    JurySession session;
    session.id = "j";
    session.yearId = "y1";
    session.periodId = "p2";
    session.name = "Jury juin";
    // A new form starts on "Mi-année", so this other type shows that the stored one was loaded.
    session.type = JuryType::EndYear;
    session.date = "2025-06-30";
    {
        JurySessionFormView form(session, m_years, periods());
        EXPECT_EQ(form.windowTitle(), "Modifier le jury");
        EXPECT_EQ(child<QPushButton>(form, "juries.form.save")->text(), "Enregistrer");
        const JurySessionFormView::Values v = form.values();
        EXPECT_EQ(v.periodId, QString("p2"));
        EXPECT_EQ(v.type, JuryType::EndYear);
        EXPECT_EQ(v.date, QDate(2025, 6, 30));
        EXPECT_TRUE(form.canSave());
    }
    session.periodId = "p3"; // stored with a period of another year
    session.date = "30/06/2025"; // unreadable: today
    JurySessionFormView form(session, m_years, periods());
    EXPECT_FALSE(form.values().periodId);
    EXPECT_EQ(form.values().date, QDate::currentDate());
    // The date has fallen back to a valid day and the name is filled: the dropped period is what
    // blocks saving.
    EXPECT_FALSE(form.canSave());
}

TEST_F(JurySessionFormViewTest, RefusalShowsTheRedLine)
{
    JurySessionFormView form(std::nullopt, m_years, periods());
    auto* refused = child<QLabel>(form, "juries.form.refused");
    // The form is never shown, so isVisible() would be false before and after; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(refused->isHidden());
    form.setRefused(true);
    EXPECT_FALSE(refused->isHidden());
    EXPECT_EQ(refused->text(), QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
}

// "Annuler" stands before the action, whatever the platform lays out by itself.
TEST_F(JurySessionFormViewTest, CancelStandsBeforeTheAction)
{
    JurySessionFormView form(std::nullopt, m_years, periods());
    form.show();
    // The layout must have placed the buttons before their positions mean anything.
    QApplication::processEvents();
    auto* cancel = child<QPushButton>(form, "juries.form.cancel");
    auto* save = child<QPushButton>(form, "juries.form.save");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(save, nullptr);
    // Both corners are expressed in the form's coordinates, so they compare even if the buttons
    // have different parents.
    EXPECT_LT(cancel->mapTo(&form, QPoint()).x(), save->mapTo(&form, QPoint()).x());
    EXPECT_TRUE(save->isDefault());
    EXPECT_FALSE(cancel->isDefault());
}

// What is typed first on opening goes into the jury's name.
TEST_F(JurySessionFormViewTest, TypingFirstFillsTheJurysName)
{
    JurySessionFormView form(std::nullopt, m_years, periods());
    form.show();
    // Without an active window focusWidget() is null and the keys have nowhere to go.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), "Jury Q1");
    EXPECT_EQ(child<QLineEdit>(form, "juries.form.name")->text(), QStringLiteral("Jury Q1"));
    // A combo box takes typed characters as a search among its entries, so this would notice a
    // focus that began there.
    EXPECT_EQ(child<QComboBox>(form, "juries.form.year")->currentData().toString(), "y1") << "the year keeps its place";
}
