/*
 * Drives a single condition row through its child widgets and compares the condition it holds, or
 * last announced, with the expected one. The fixture fills one set of choices with a fixed day,
 * two periods and one year; a row is built from that set, and its change signal is recorded in a
 * shared optional. Choices must therefore be altered before the row is built. Controls are found
 * by an object name ending in the condition's id, and are looked up again after a change that may
 * rebuild them. The static helpers that compute ranges, sections, teachers and groups are called
 * directly, without a widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include "views/reports/CriterionRowView.h"

namespace {

// Dates are ISO text, year first, so comparing them as text gives calendar order. The period's
// type is not set here, so the two periods of the fixture carry the same one.
AcademicPeriod period(const QString& id, const QString& start, const QString& end, const QString& year = "y1")
{
    AcademicPeriod out;
    out.id = id;
    out.yearId = year;
    out.startDate = start;
    out.endDate = end;
    return out;
}

// The name is derived from the code ("B01" gives "Cours B01"), so sorting by name or by code gives
// the same order unless a test sets another name. A nullopt unit makes a course attached to no
// teaching unit.
Course course(const QString& id, const QString& code, std::optional<QString> unit)
{
    Course out;
    out.id = id;
    out.code = code;
    out.name = QStringLiteral("Cours ") + code;
    out.teachingUnitId = std::move(unit);
    return out;
}

class CriterionRowViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default option is 4 while the first one offered is 1, so a row that merely took the
        // first choice would be caught.
        m_choices.defaultOption = []() { return Branch { 4 }; };
        m_choices.optionChoices = [](const std::optional<Branch>&) {
            return QList<Branch> { Branch { 1 }, Branch { 4 } };
        };
        // A fixed day keeps the expected ranges independent of the clock. It lies inside q1, after
        // its start and before its end.
        m_choices.today = []() { return QStringLiteral("2025-11-15"); };
        // The later period comes first on purpose: a picker that kept the given order would fail
        // the check on sorting by start date.
        m_choices.periods = { period("q2", "2026-02-01", "2026-06-30"), period("q1", "2025-09-01", "2026-01-31") };
        m_choices.years = { AcademicYear { QStringLiteral("y1"), QStringLiteral("2025-2026") } };
    }

    // The row has no parent, so the returned pointer is its only owner. Listening starts after
    // construction, which leaves m_last empty until the row reports a later change.
    std::unique_ptr<CriterionRowView> row(
        const ReportCriterion& criterion, ReportMetricType metric = ReportMetricType::AverageScore)
    {
        auto out = std::make_unique<CriterionRowView>(criterion, metric, m_choices, nullptr);
        connect(out.get());
        return out;
    }

    // The view is also the context object, so the connection ends with it. The lambda writes into
    // the fixture, which outlives the rows because they are locals of the test body. The call is
    // qualified because this method hides the Qt function of the same name.
    void connect(CriterionRowView* view)
    {
        QObject::connect(view, &CriterionRowView::changed, view, [this](const ReportCriterion& c) { m_last = c; });
    }

    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is emitted by hand after the index is in place. A label or datum that was not
    // found gives -1, which is reported as a failure before anything is activated.
    static void choose(QComboBox* combo, int index)
    {
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    // Builds names such as "reports.builder.criterion-value.<id>". The result is null when no
    // combo box has that name, for instance when the value is edited in a line edit instead.
    QComboBox* picker(CriterionRowView& view, const char* prefix)
    {
        return view.findChild<QComboBox*>(QString::fromLatin1(prefix) + QLatin1Char('.') + view.criterion().id);
    }

    CriterionChoices m_choices;
    // Holds the latest condition announced by any row of the test; empty means that no change was
    // announced yet.
    std::optional<ReportCriterion> m_last;
};

TEST_F(CriterionRowViewTest, ChangingTheAttributeResetsTheOperatorAndTheValue)
{
    // One row goes through all the cases in turn, so each case starts from the operator and value
    // the previous one left. Going from "Note" to "Cours", for example, must replace "≥" with
    // "est" and the number 0 with a course value.
    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::Course));
    QComboBox* attribute = picker(*view, "reports.builder.criterion-attribute");
    struct Case
    {
        QString label;
        CriterionOperator op;
        CriterionValue value;
        QStringList operators;
    };
    const QList<Case> cases {
        { "Note", CriterionOperator::GreaterThanOrEqual, CriterionValue::number(0), { "<", "≤", "est", "≥", ">" } },
        { "Cours", CriterionOperator::Is, CriterionValue::courseId(QString()), { "est", "n'est pas" } },
        // The option of a new condition is this computer's default one, not option 1.
        { "Option", CriterionOperator::Is, CriterionValue::branchId(4), { "est", "n'est pas" } },
        { "Période", CriterionOperator::Is, CriterionValue::periodId(QString()), { "est" } },
        { "Groupe", CriterionOperator::Is, CriterionValue::groupName("BAC1"), { "est", "n'est pas" } },
    };
    for (const Case& c : cases) {
        choose(attribute, attribute->findText(c.label));
        ASSERT_TRUE(m_last) << c.label.toStdString();
        EXPECT_EQ(m_last->op, c.op) << c.label.toStdString();
        EXPECT_EQ(m_last->value, c.value) << c.label.toStdString();
        // The operator box is fetched anew in each pass because its contents, and possibly the
        // widget itself, depend on the attribute just chosen. The attribute box is kept
        // throughout.
        QComboBox* op = picker(*view, "reports.builder.criterion-operator");
        QStringList labels;
        for (int i = 0; i < op->count(); ++i) {
            labels.append(op->itemText(i));
        }
        EXPECT_EQ(labels, c.operators) << c.label.toStdString();
    }
}

TEST_F(CriterionRowViewTest, TheAttributesOfferedFollowTheMetric)
{
    // Each call builds a row of its own for the metric and copies the labels out before that row
    // is destroyed. Year serves as the starting attribute because even the student list, the
    // shortest offer checked here, includes it.
    const auto labels = [this](ReportMetricType metric) {
        auto view = row(ReportCriterion::makeDefault(CriterionAttribute::Year), metric);
        QComboBox* attribute = picker(*view, "reports.builder.criterion-attribute");
        QStringList out;
        for (int i = 0; i < attribute->count(); ++i) {
            out.append(attribute->itemText(i));
        }
        return out;
    };
    EXPECT_EQ(labels(ReportMetricType::StudentList), (QStringList { "Année académique", "Option", "Groupe" }));
    EXPECT_FALSE(labels(ReportMetricType::AttendanceRate).contains(QStringLiteral("Type d'évaluation")));
    // Checks the position as well as the label: under the attendance metric the closing entry
    // reads "Taux", whereas the average metric offers "Note".
    EXPECT_EQ(labels(ReportMetricType::AttendanceRate).last(), QStringLiteral("Taux"));
    EXPECT_EQ(labels(ReportMetricType::Progression).size(), 8);
}

TEST_F(CriterionRowViewTest, ACustomRangeStartsOnTheNewestStartedPeriod)
{
    const QList<AcademicPeriod> periods = m_choices.periods;
    struct Case
    {
        QString today;
        QString from;
        QString to;
    };
    // The start is that of the latest period begun by the day, and the end is the earlier of the
    // day and that period's end. On 2026-07-10 the latest start is 2026-02-01, and the end stops
    // at 2026-06-30 because the day is past it. With no period begun, both ends are the day
    // itself.
    const QList<Case> cases {
        { "2025-11-15", "2025-09-01", "2025-11-15" }, // inside Q1
        { "2026-07-10", "2026-02-01", "2026-06-30" }, // after Q2: the whole of it
        { "2025-08-01", "2025-08-01", "2025-08-01" }, // before every period
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CriterionRowView::defaultRange(periods, c.today), CriterionValue::dateRange(c.from, c.to))
            << c.today.toStdString();
    }
    // An empty list behaves like a day before every period: the range is that single day.
    EXPECT_EQ(CriterionRowView::defaultRange({}, "2025-11-15"), CriterionValue::dateRange("2025-11-15", "2025-11-15"));

    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::Period));
    QComboBox* value = picker(*view, "reports.builder.criterion-value");
    // "__range__" is the datum of the custom range entry, which sits among the period ids in the
    // same picker. Choosing it fills the range from the fixture's day, hence 2025-09-01 to
    // 2025-11-15.
    choose(value, value->findData(QStringLiteral("__range__")));
    EXPECT_EQ(view->criterion().value, CriterionValue::dateRange("2025-09-01", "2025-11-15"));
    auto* to = view->findChild<QDateEdit*>(QStringLiteral("reports.builder.criterion-to.") + view->criterion().id);
    ASSERT_TRUE(to);
    to->setDate(QDate(2025, 8, 1)); // an end before the start is kept as entered
    EXPECT_EQ(view->criterion().value, CriterionValue::dateRange("2025-09-01", "2025-08-01"));
    // Choosing the range entry again while a range is already held must keep the entered dates.
    // Falling back to the default would bring the end back to 2025-11-15.
    value = picker(*view, "reports.builder.criterion-value");
    choose(value, value->findData(QStringLiteral("__range__")));
    EXPECT_EQ(view->criterion().value, CriterionValue::dateRange("2025-09-01", "2025-08-01"));
    // Choosing a period replaces the whole range with that period's id.
    choose(value, value->findData(QStringLiteral("q2")));
    EXPECT_EQ(view->criterion().value, CriterionValue::periodId("q2"));
}

TEST_F(CriterionRowViewTest, ADeletedPeriodStaysSelectedUnderItsOwnEntry)
{
    // The id matches none of the offered periods. The picker must still carry it as the current
    // datum, otherwise opening a saved condition would silently move it to another period.
    ReportCriterion criterion = ReportCriterion::makeDefault(CriterionAttribute::Period);
    criterion.value = CriterionValue::periodId(QStringLiteral("gone"));
    auto view = row(criterion);
    QComboBox* value = picker(*view, "reports.builder.criterion-value");
    EXPECT_EQ(value->currentText(), QStringLiteral("Période supprimée"));
    EXPECT_EQ(value->currentData().toString(), QStringLiteral("gone"));
    // The periods of a year are listed by start date under the year's label.
    EXPECT_LT(value->findData("q1"), value->findData("q2"));
    EXPECT_EQ(value->itemText(value->findData("q1")), QStringLiteral("Q1 2025-2026"));
}

TEST_F(CriterionRowViewTest, CoursesTeachersAndGroupsAreOfferedInTheRowsOrder)
{
    TeachingUnit bac2;
    bac2.id = QStringLiteral("u2");
    bac2.studyLevel = StudyLevel::Bac2;
    TeachingUnit none;
    none.id = QStringLiteral("u0");
    // Two sections come out of four courses: u2 has a level and gives "BAC 2", while u0 has none
    // and shares "Autres" with the course that has no unit. Inside a section the input order is
    // not kept: A12 comes before B01, and A1 before Z9.
    const auto sections = CriterionRowView::courseSections({ course("c1", "B01", "u2"),
                                                               course("c2", "A12", "u2"),
                                                               course("c3", "Z9", "u0"),
                                                               course("c4", "A1", std::nullopt) },
        { bac2, none });
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections.at(0).first, QStringLiteral("BAC 2"));
    EXPECT_EQ(sections.at(0).second.at(0).code, QStringLiteral("A12"));
    EXPECT_EQ(sections.at(1).first, QStringLiteral("Autres"));
    EXPECT_EQ(sections.at(1).second.at(0).code, QStringLiteral("A1"));

    Teacher active;
    active.id = QStringLiteral("t1");
    active.lastName = QStringLiteral("émile");
    Teacher gone = active;
    gone.id = QStringLiteral("t2");
    gone.lastName = QStringLiteral("Zola");
    gone.inactiveSince = QStringLiteral("2025-01-01");
    // Copied from the active teacher rather than from the one who left, so inactiveSince stays
    // unset.
    Teacher capital = active;
    capital.id = QStringLiteral("t3");
    capital.lastName = QStringLiteral("Martin");
    QStringList order;
    for (const Teacher& t : CriterionRowView::offeredTeachers({ active, gone, capital }, QString())) {
        order.append(t.id);
    }
    // The inactive teacher is left out. "Martin" precedes "émile" although E comes before M in the
    // alphabet: the accented lower-case letter ranks after the capitals here, unlike in the course
    // picker's French order.
    EXPECT_EQ(order, (QStringList { "t3", "t1" }));
    // The second argument is the id already selected; it keeps an inactive teacher in the list, so
    // all three are offered.
    EXPECT_EQ(CriterionRowView::offeredTeachers({ active, gone, capital }, "t2").size(), 3);

    // BAC3B is absent from the list but is the group already selected, so it is added and takes
    // its sorted place. A group without a letter comes before the lettered ones of its level, BAC1
    // before BAC1A.
    const QList<ClassGroup> groups = CriterionRowView::offeredGroups(
        { *ClassGroup::parse("BAC2"), *ClassGroup::parse("BAC1A"), *ClassGroup::parse("BAC1") }, "BAC3B");
    QStringList raws;
    for (const ClassGroup& g : groups) {
        raws.append(g.rawValue());
    }
    EXPECT_EQ(raws, (QStringList { "BAC1", "BAC1A", "BAC2", "BAC3B" }));
}

// The course picker writes each course's name first, so that typing a name on the
// closed picker chooses that course.
TEST_F(CriterionRowViewTest, TypingACoursesNameChoosesIt)
{
    // Each code starts as the other course's name does.
    Course dutch = course("c1", "LGA01", std::nullopt);
    dutch.name = QStringLiteral("Néerlandais I");
    Course anatomy = course("c2", "NAT02", std::nullopt);
    anatomy.name = QStringLiteral("Anatomie");
    m_choices.courses = { dutch, anatomy };
    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::Course));
    view->show();
    QComboBox* value = picker(*view, "reports.builder.criterion-value");
    ASSERT_NE(value, nullptr);
    EXPECT_GE(value->findText(QStringLiteral("Néerlandais I  LGA01")), 0);
    // With names first, N can only match "Néerlandais I", which is c1. Were codes first, the same
    // key would reach NAT02 and choose c2.
    QTest::keyClick(value, Qt::Key_N);
    ASSERT_TRUE(m_last);
    EXPECT_EQ(m_last->value, CriterionValue::courseId(QStringLiteral("c1")));
}

// Within a level the picker lists the courses by what its entries show, the name then
// the code, in the French order (accents with their letters, numbers by value).
TEST_F(CriterionRowViewTest, TheCoursePickerListsALevelByNameInTheFrenchOrder)
{
    TeachingUnit bac1;
    bac1.id = QStringLiteral("u1");
    bac1.studyLevel = StudyLevel::Bac1;
    m_choices.teachingUnits = { bac1 };
    // The input is out of order and covers the hard comparisons: capital and small accented E, 2
    // against 10, and two courses named "Dessin" that only their codes, B02 and F00, can separate.
    const struct
    {
        const char* code;
        const char* name;
    } courses[] = {
        { "A01", "Écriture" },
        { "B02", "Dessin" },
        { "C03", "éthique" },
        { "D04", "Cours 10" },
        { "E05", "Cours 2" },
        { "F06", "Zoologie" },
        { "F00", "Dessin" },
    };
    m_choices.courses.clear();
    for (const auto& c : courses) {
        // The helper's derived name is overwritten on the next line. The names need UTF-8 decoding
        // for their accents, while the codes are plain ASCII.
        Course made = course(QString::fromLatin1(c.code), QString::fromLatin1(c.code), QStringLiteral("u1"));
        made.name = QString::fromUtf8(c.name);
        m_choices.courses.append(made);
    }
    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::Course));
    QComboBox* value = picker(*view, "reports.builder.criterion-value");
    ASSERT_NE(value, nullptr);
    QStringList shown;
    for (int i = 0; i < value->count(); ++i) {
        shown.append(value->itemText(i));
    }
    // The prompt and the level heading are items of the combo box too, so they count in its
    // indexes. Name and code are separated by two spaces.
    EXPECT_EQ(shown,
        (QStringList { "— Choisir —",
            "BAC 1",
            "Cours 2  E05",
            "Cours 10  D04",
            "Dessin  B02",
            "Dessin  F00",
            "Écriture  A01",
            "éthique  C03",
            "Zoologie  F06" }))
        << shown.join(" | ").toStdString();
}

TEST_F(CriterionRowViewTest, TheNumberFieldReadsTheLocalesDecimalComma)
{
    // A default-built QLocale is a copy of the current default. It is taken before the change
    // because the default belongs to the whole process and is put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::MetricValue));
    auto* field
        = view->findChild<QLineEdit*>(QStringLiteral("reports.builder.criterion-value.") + view->criterion().id);
    ASSERT_TRUE(field);
    // A new threshold starts from the number 0, so the field is emptied first; otherwise the typed
    // digits would join what it already shows.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("12,5"));
    EXPECT_EQ(view->criterion().value, CriterionValue::number(12.5));
    QLocale::setDefault(before);
}

// Text that does not read is refused in red and the condition keeps its number; a new
// metric draws the field again with what it showed, and an incomplete condition shows no 0.
TEST_F(CriterionRowViewTest, TheNumberFieldRefusesTextItCannotRead)
{
    const auto fieldOf = [](CriterionRowView& view) {
        return view.findChild<QLineEdit*>(QStringLiteral("reports.builder.criterion-value.") + view.criterion().id);
    };
    // Compares the field's text colour with the one the application gives that kind of widget, so
    // any departure from the normal colour counts as the refusal mark.
    const auto red = [](QLineEdit* field) {
        return field->palette().color(QPalette::Text) != QApplication::palette(field).color(QPalette::Text);
    };
    auto view = row(ReportCriterion::makeDefault(CriterionAttribute::MetricValue));
    QLineEdit* field = fieldOf(*view);
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("12"));
    EXPECT_FALSE(red(field));
    // The field now holds "12x", which is not a number. The condition stays at 12, the last text
    // that read, and valueUnread tells the two apart.
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(view->criterion().value, CriterionValue::number(12));
    EXPECT_TRUE(view->valueUnread());
    EXPECT_TRUE(red(field));
    ASSERT_TRUE(m_last);
    EXPECT_EQ(m_last->value, CriterionValue::number(12));

    // Changing the metric redraws the value control, so the earlier pointer may no longer be valid
    // and the field is looked up again. The refused text and its colour must both survive.
    view->setContext(ReportMetricType::AttendanceRate, m_choices);
    field = fieldOf(*view);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("12x"));
    EXPECT_TRUE(red(field));
    // Removing the "x" leaves "12", which reads again, so both the flag and the colour are
    // cleared.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(view->valueUnread());
    EXPECT_FALSE(red(field));

    ReportCriterion incomplete = ReportCriterion::makeDefault(CriterionAttribute::MetricValue);
    // A default-built value stands for nothing entered. The field must stay blank both at first
    // and after a redraw, since a 0 would look like a threshold someone had chosen.
    incomplete.value = CriterionValue();
    auto empty = row(incomplete);
    ASSERT_TRUE(fieldOf(*empty));
    EXPECT_EQ(fieldOf(*empty)->text(), QString());
    empty->setContext(ReportMetricType::AttendanceRate, m_choices);
    EXPECT_EQ(fieldOf(*empty)->text(), QString());
}

} // namespace
