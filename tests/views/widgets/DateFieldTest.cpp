#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include "support/TestSupport.h"
#include "views/widgets/DateField.h"

namespace {

// Types `text` into the focused widget as a user would, key by key.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue()
            : c == QLatin1Char('/') ? Qt::Key_Slash
            : c == QLatin1Char('.') ? Qt::Key_Period
                                    : Qt::Key_Space;
        QTest::keyClick(widget, Qt::Key(key), Qt::NoModifier);
    }
}

struct TypedCase
{
    const char* format;
    const char* typed;
    QDate expected;
};

class DateFieldTyping : public ::testing::TestWithParam<TypedCase>
{
};

// The field starts on another day, its day section selected as Tab leaves it.
TEST_P(DateFieldTyping, GivesTheDateTypedWithOrWithoutSeparators)
{
    const TypedCase& c = GetParam();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* field = new DateField(QDate(2027, 3, 1), &window);
    field->setLocale(QLocale(QLocale::French, QLocale::France));
    field->setDisplayFormat(QString::fromLatin1(c.format));
    column->addWidget(before);
    column->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());

    typeText(field, QString::fromLatin1(c.typed));
    QTest::keyClick(field, Qt::Key_Tab); // leaving the field ends the typing
    EXPECT_EQ(field->date(), c.expected) << c.format << " " << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Cases,
    DateFieldTyping,
    ::testing::Values(TypedCase { "dd/MM/yyyy", "14/09/2026", QDate(2026, 9, 14) },
        TypedCase { "dd/MM/yyyy", "01/09/2026", QDate(2026, 9, 1) },
        TypedCase { "dd/MM/yyyy", "14092026", QDate(2026, 9, 14) },
        TypedCase { "dd/MM/yyyy", "4/9/2026", QDate(2026, 9, 4) }, // a separator ends a short section
        TypedCase { "dd/MM/yyyy", "31/10/2026", QDate(2026, 10, 31) }, // over a month of 30 days
        TypedCase { "dd/MM/yyyy", "14.09.2026", QDate(2026, 9, 14) },
        TypedCase { "d MMMM yyyy", "14/09/2026", QDate(2026, 9, 14) },
        TypedCase { "d MMMM yyyy", "5 11 2026", QDate(2026, 11, 5) }));

TEST(DateField, IsOneTabStopAndMovesBetweenItsPartsWithTheArrows)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* field = new DateField(QDate(2026, 9, 14), &window);
    field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto* after = new QLineEdit(&window);
    column->addWidget(before);
    column->addWidget(field);
    column->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus();

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::MonthSection);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::MonthSection);

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "Tab leaves the date whatever part it is in";
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Backtab);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(field->date(), QDate(2026, 9, 14));
}

} // namespace
