#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "views/widgets/DateField.h"

namespace {

const char* const kNamed = "d MMMM yyyy";
const char* const kDigits = "dd/MM/yyyy";

// Types `text` into the focused widget as a user would, key by key.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        Qt::Key key = Qt::Key_unknown;
        if (c.isDigit()) {
            key = Qt::Key(Qt::Key_0 + c.digitValue());
        } else if (c == QLatin1Char('/')) {
            key = Qt::Key_Slash;
        } else if (c == QLatin1Char('.')) {
            key = Qt::Key_Period;
        } else if (c == QLatin1Char('-')) {
            key = Qt::Key_Minus;
        } else if (c == QLatin1Char(' ')) {
            key = Qt::Key_Space;
        } else if (c.toUpper().unicode() >= 'A' && c.toUpper().unicode() <= 'Z') {
            key = Qt::Key(c.toUpper().unicode());
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// How the keyboard reaches the field before the typing starts.
enum class Entry {
    Tab, // from the control before: the day selected
    ShiftTab, // from the control after: the year selected
    Click, // a click inside the text
    Home, // Tab, then Home: the cursor before the day
    SelectAll, // Tab, then Ctrl+A
};

const char* entryName(Entry entry)
{
    switch (entry) {
    case Entry::Tab:
        return "Tab";
    case Entry::ShiftTab:
        return "Shift+Tab";
    case Entry::Click:
        return "click";
    case Entry::Home:
        return "Home";
    case Entry::SelectAll:
        return "Ctrl+A";
    }
    return "";
}

// A window with a field between two other controls, the field showing `shown`.
class Window
{
public:
    Window(const char* format, const QDate& shown)
    {
        auto* column = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        field = new DateField(shown, &window);
        field->setObjectName(QStringLiteral("date"));
        field->setDisplayFormat(QString::fromLatin1(format));
        after = new QLineEdit(&window);
        column->addWidget(before);
        column->addWidget(field);
        column->addWidget(field->refusalLabel());
        column->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void enter(Entry entry)
    {
        switch (entry) {
        case Entry::Tab:
        case Entry::Home:
        case Entry::SelectAll:
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            break;
        case Entry::ShiftTab:
            after->setFocus();
            QTest::keyClick(after, Qt::Key_Backtab);
            break;
        case Entry::Click: {
            auto* edit = field->findChild<QLineEdit*>();
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
            break;
        }
        }
        if (entry == Entry::Home) {
            QTest::keyClick(field, Qt::Key_Home);
        } else if (entry == Entry::SelectAll) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        }
    }

    QWidget window;
    QLineEdit* before;
    DateField* field;
    QLineEdit* after;
};

// ---------------------------------------------------------------- whole dates

struct WholeCase
{
    const char* typed;
    std::optional<QDate> expected; // none: refused
};

const QDate kShown(2026, 12, 19);

class DateFieldWholeDate : public ::testing::TestWithParam<std::tuple<Entry, const char*, WholeCase>>
{
};

// Typed from any entry, a whole date replaces the whole date shown, or is refused.
TEST_P(DateFieldWholeDate, GivesTheDateTypedOrRefusesIt)
{
    const auto& [entry, format, c] = GetParam();
    Window w(format, kShown);
    QSignalSpy changes(w.field, &QDateEdit::dateChanged);
    w.enter(entry);
    ASSERT_TRUE(w.field->hasFocus());

    const QString typed = QString::fromLatin1(c.typed);
    typeText(w.field, typed);
    // While typed, the text is the one typed: never a date of the year 0000, never a day
    // cut to the month shown before.
    EXPECT_EQ(w.field->text().toStdString(), typed.toStdString());
    QTest::keyClick(w.field, Qt::Key_Tab); // leaving the field applies the text

    const std::string where = std::string(entryName(entry)) + " " + format + " \"" + c.typed + "\"";
    EXPECT_FALSE(w.field->hasFocus()) << where;
    if (c.expected) {
        EXPECT_EQ(w.field->date(), *c.expected) << where;
        EXPECT_FALSE(w.field->isRefused()) << where;
        EXPECT_EQ(w.field->text().toStdString(),
            QLocale(QLocale::French, QLocale::France).toString(*c.expected, QString::fromLatin1(format)).toStdString())
            << where;
        EXPECT_EQ(changes.size(), 1) << where;
    } else {
        EXPECT_TRUE(w.field->isRefused()) << where;
        EXPECT_EQ(w.field->date(), kShown) << where << " keeps its date";
        EXPECT_EQ(w.field->text().toStdString(), typed.toStdString()) << where << " shows what was refused";
        EXPECT_TRUE(w.field->refusalLabel()->isVisible()) << where;
        EXPECT_EQ(w.field->refusalLabel()->text(), QStringLiteral("Date invalide"));
        EXPECT_EQ(changes.size(), 0) << where;
    }
}

const WholeCase kWholeCases[] = {
    { "05/01/2027", QDate(2027, 1, 5) },
    { "05.01.2027", QDate(2027, 1, 5) },
    { "05012027", QDate(2027, 1, 5) },
    { "5/1/2027", QDate(2027, 1, 5) },
    { "5-1-27", QDate(2027, 1, 5) },
    { "5 1 2027", QDate(2027, 1, 5) },
    { "050127", QDate(2027, 1, 5) }, // six digits: a two-digit year
    { "1.9.2026", QDate(2026, 9, 1) }, // "." ends a short part
    { "4/9/2026", QDate(2026, 9, 4) },
    { "11.11.2025", QDate(2025, 11, 11) }, // over a date of another year
    { "29/01/2027", QDate(2027, 1, 29) }, // not cut to the month shown before
    { "31/1/27", QDate(2027, 1, 31) },
    { "31/12/99", QDate(1999, 12, 31) }, // the nearer century
    { "1/1/00", QDate(2000, 1, 1) },
    { "29/02/2028", QDate(2028, 2, 29) }, // a leap day
    { "29/02/2027", std::nullopt },
    { "30/02/2027", std::nullopt },
    { "31/02/2026", std::nullopt },
    { "32/13/2026", std::nullopt },
    { "31/04/2027", std::nullopt },
    { "05/01/0000", std::nullopt },
    { "5/1/202", std::nullopt }, // a year of three digits
    { "5/1/20271", std::nullopt }, // more than a date
};

INSTANTIATE_TEST_SUITE_P(Cases,
    DateFieldWholeDate,
    ::testing::Combine(::testing::Values(Entry::Tab, Entry::ShiftTab, Entry::Click, Entry::Home, Entry::SelectAll),
        ::testing::Values(kNamed, kDigits),
        ::testing::ValuesIn(kWholeCases)));

// ---------------------------------------------------------------- the field's bounds

struct BoundCase
{
    const char* typed;
    bool taken;
};

class DateFieldBounds : public ::testing::TestWithParam<std::tuple<const char*, BoundCase>>
{
};

// The first and last days of months, the leap days and the years 1900 and 2100.
TEST_P(DateFieldBounds, TakesTheDaysOfTheCalendarOnly)
{
    const auto& [format, c] = GetParam();
    Window w(format, kShown);
    w.enter(Entry::Tab);
    typeText(w.field, QString::fromLatin1(c.typed));
    QTest::keyClick(w.field, Qt::Key_Tab);
    const QDate typed = QDate::fromString(QString::fromLatin1(c.typed), QStringLiteral("dd/MM/yyyy"));
    if (c.taken) {
        EXPECT_EQ(w.field->date(), typed) << format << " " << c.typed;
    } else {
        EXPECT_TRUE(w.field->isRefused()) << format << " " << c.typed;
        EXPECT_EQ(w.field->date(), kShown) << format << " " << c.typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
    DateFieldBounds,
    ::testing::Combine(::testing::Values(kNamed, kDigits),
        ::testing::Values(BoundCase { "01/01/1900", true },
            BoundCase { "31/12/1899", false },
            BoundCase { "31/12/2100", true },
            BoundCase { "01/01/2101", false },
            BoundCase { "00/03/2027", false },
            BoundCase { "01/03/2027", true },
            BoundCase { "31/03/2027", true },
            BoundCase { "28/02/2027", true },
            BoundCase { "29/02/2100", false }, // not a leap year
            BoundCase { "29/02/2000", true },
            BoundCase { "30/06/2027", true },
            BoundCase { "31/06/2027", false },
            BoundCase { "31/12/2027", true },
            BoundCase { "15/00/2027", false })));

// ---------------------------------------------------------------- one part typed

struct PartCase
{
    const char* format;
    Entry entry;
    int rightPresses; // after the entry, to reach the part typed over
    QDate shown;
    const char* typed;
    std::optional<QDate> expected;
};

class DateFieldPart : public ::testing::TestWithParam<PartCase>
{
};

// Digits alone typed over the month or the year change that part, a name the month;
// what the other parts then give must exist, else it is refused.
TEST_P(DateFieldPart, ChangesThePartTypedOverOrRefuses)
{
    const PartCase& c = GetParam();
    Window w(c.format, c.shown);
    w.enter(c.entry);
    for (int i = 0; i < c.rightPresses; ++i) {
        QTest::keyClick(w.field, Qt::Key_Right);
    }
    typeText(w.field, QString::fromUtf8(c.typed));
    QTest::keyClick(w.field, Qt::Key_Tab);
    const std::string where = std::string(c.format) + " " + entryName(c.entry) + "+" + std::to_string(c.rightPresses)
        + " \"" + c.typed + "\"";
    if (c.expected) {
        EXPECT_EQ(w.field->date(), *c.expected) << where;
        EXPECT_FALSE(w.field->isRefused()) << where;
    } else {
        EXPECT_TRUE(w.field->isRefused()) << where;
        EXPECT_EQ(w.field->date(), c.shown) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
    DateFieldPart,
    ::testing::Values(
        // a month typed as a number over a month shown by its name, applied on Tab
        PartCase { kNamed, Entry::Tab, 1, kShown, "3", QDate(2026, 3, 19) },
        PartCase { kNamed, Entry::Tab, 1, kShown, "09", QDate(2026, 9, 19) },
        PartCase { kDigits, Entry::Tab, 1, kShown, "3", QDate(2026, 3, 19) },
        PartCase { kNamed, Entry::Tab, 1, QDate(2027, 1, 31), "2", std::nullopt }, // 31 février, never the 28th
        PartCase { kNamed, Entry::Tab, 1, kShown, "13", std::nullopt },
        // the start of a month's name, in month-name fields
        PartCase { kNamed, Entry::Tab, 1, kShown, "mars", QDate(2026, 3, 19) },
        PartCase { kNamed, Entry::Tab, 0, kShown, "5 janv 2027", QDate(2027, 1, 5) },
        PartCase { kNamed, Entry::ShiftTab, 0, kShown, "5 fév. 27", QDate(2027, 2, 5) },
        PartCase { kNamed, Entry::Click, 0, kShown, "5 AOÛT 2027", QDate(2027, 8, 5) },
        PartCase { kNamed, Entry::Tab, 0, kShown, "5sept2027", QDate(2027, 9, 5) },
        PartCase { kNamed, Entry::Tab, 0, kShown, "30 fév 2027", std::nullopt },
        PartCase { kNamed, Entry::Tab, 0, kShown, "5 ju 2027", std::nullopt }, // juin or juillet
        // a day alone
        PartCase { kNamed, Entry::Tab, 0, kShown, "5", QDate(2026, 12, 5) },
        PartCase { kDigits, Entry::Tab, 0, QDate(2027, 2, 10), "30", std::nullopt },
        // a year alone, over the year
        PartCase { kNamed, Entry::ShiftTab, 0, kShown, "2027", QDate(2027, 12, 19) },
        PartCase { kDigits, Entry::ShiftTab, 0, kShown, "27", QDate(2027, 12, 19) },
        PartCase { kDigits, Entry::ShiftTab, 0, QDate(2028, 2, 29), "2027", std::nullopt },
        PartCase { kDigits, Entry::Tab, 2, kShown, "2101", std::nullopt }));

// ---------------------------------------------------------------- a refused date

TEST(DateField, ARefusedDateStandsUntilMendedOrLeftWithEscape)
{
    Window w(kNamed, kShown);
    QSignalSpy refusals(w.field, &DateField::refusedChanged);
    w.enter(Entry::Tab);
    typeText(w.field, QStringLiteral("31/02/2027"));
    QTest::keyClick(w.field, Qt::Key_Return);
    ASSERT_TRUE(w.field->isRefused()) << "Return applies the text as leaving does";
    EXPECT_EQ(refusals.size(), 1);

    // The arrows and the wheel do not step a date hidden behind the refused text.
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(w.field->date(), kShown);
    EXPECT_EQ(w.field->text(), QStringLiteral("31/02/2027"));

    // Mended with Backspace: "31/02/202" + "8" stays refused, "28/02/2028" is taken.
    QTest::keyClick(w.field, Qt::Key_Backspace);
    EXPECT_FALSE(w.field->isRefused()) << "what is being typed no longer stands refused";
    typeText(w.field, QStringLiteral("8"));
    QTest::keyClick(w.field, Qt::Key_Tab);
    EXPECT_TRUE(w.field->isRefused());
    // Back in, the refused text is selected whole and typed over.
    QTest::keyClick(w.after, Qt::Key_Backtab);
    ASSERT_TRUE(w.field->hasFocus());
    typeText(w.field, QStringLiteral("28/02/2028"));
    QTest::keyClick(w.field, Qt::Key_Tab);
    EXPECT_FALSE(w.field->isRefused());
    EXPECT_FALSE(w.field->refusalLabel()->isVisible());
    EXPECT_EQ(w.field->date(), QDate(2028, 2, 28));

    // Escape goes back to the last date taken.
    w.enter(Entry::Tab);
    typeText(w.field, QStringLiteral("32/01/2028"));
    QTest::keyClick(w.field, Qt::Key_Return);
    ASSERT_TRUE(w.field->isRefused());
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_FALSE(w.field->isRefused());
    EXPECT_EQ(w.field->text(), QStringLiteral("28 février 2028"));

    // A date set by the form ends a refusal too.
    typeText(w.field, QStringLiteral("32/01/2028"));
    QTest::keyClick(w.field, Qt::Key_Tab);
    ASSERT_TRUE(w.field->isRefused());
    w.field->setDate(QDate(2027, 6, 1));
    EXPECT_FALSE(w.field->isRefused());
    EXPECT_EQ(w.field->text(), QStringLiteral("1 juin 2027"));
}

TEST(DateField, AClickElsewhereOrFinishingTypingAppliesTheText)
{
    Window w(kDigits, kShown);
    w.enter(Entry::Tab);
    typeText(w.field, QStringLiteral("3.5.27"));
    EXPECT_EQ(w.field->date(), kShown) << "nothing is applied while typed";
    QTest::mouseClick(w.after, Qt::LeftButton);
    EXPECT_EQ(w.field->date(), QDate(2027, 5, 3));

    // A form reading the field while it is being typed applies the text first.
    w.enter(Entry::Tab);
    typeText(w.field, QStringLiteral("31/04/2027"));
    EXPECT_FALSE(w.field->finishTyping());
    EXPECT_TRUE(w.field->isRefused());
    w.enter(Entry::SelectAll);
    typeText(w.field, QStringLiteral("30/04/2027"));
    EXPECT_TRUE(w.field->finishTyping());
    EXPECT_EQ(w.field->date(), QDate(2027, 4, 30));
}

// Up and Down step the selected part and stay on days of the calendar.
TEST(DateField, TheArrowsStepAPartWithinValidDates)
{
    Window w(kDigits, QDate(2027, 1, 31));
    w.enter(Entry::Tab);
    QTest::keyClick(w.field, Qt::Key_Right);
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(w.field->date(), QDate(2027, 2, 28));
    w.field->setDate(QDate(2028, 2, 29));
    QTest::keyClick(w.field, Qt::Key_Right);
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(w.field->date(), QDate(2029, 2, 28));
    w.field->setDate(QDate(2100, 12, 31));
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(w.field->date(), QDate(2100, 12, 31)) << "2100 is the last year";

    // Up after typing applies the text, then steps from it.
    w.enter(Entry::Tab);
    typeText(w.field, QStringLiteral("10/03/2027"));
    QTest::keyClick(w.field, Qt::Key_Up);
    EXPECT_EQ(w.field->date(), QDate(2027, 3, 11));
}

TEST(DateField, IsOneTabStopAndMovesBetweenItsPartsWithTheArrows)
{
    Window w(kDigits, QDate(2026, 9, 14));
    w.enter(Entry::Tab);
    ASSERT_TRUE(w.field->hasFocus());
    EXPECT_EQ(w.field->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(w.field, Qt::Key_Right);
    EXPECT_EQ(w.field->currentSection(), QDateTimeEdit::MonthSection);
    QTest::keyClick(w.field, Qt::Key_Right);
    EXPECT_EQ(w.field->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClick(w.field, Qt::Key_Left);
    EXPECT_EQ(w.field->currentSection(), QDateTimeEdit::MonthSection);

    QTest::keyClick(w.field, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus()) << "Tab leaves the date whatever part it is in";
    QTest::keyClick(w.after, Qt::Key_Backtab);
    ASSERT_TRUE(w.field->hasFocus());
    QTest::keyClick(w.field, Qt::Key_Backtab);
    EXPECT_TRUE(w.before->hasFocus());
    EXPECT_EQ(w.field->date(), QDate(2026, 9, 14));
}

} // namespace
