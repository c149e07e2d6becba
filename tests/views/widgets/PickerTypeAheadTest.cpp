#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "support/TestSupport.h"
#include "views/widgets/PickerTypeAhead.h"

namespace {

using PickerTypeAhead::Entry;

// Types `text` as key presses carrying their characters (accented letters included).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

struct FindCase
{
    const char* typed;
    int found;
};

class PickerTypeAheadFind : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(PickerTypeAheadFind, FindsTheEntryByTheStartOfItsNameOrCode)
{
    const QList<Entry> entries {
        { { QStringLiteral("Aucun") }, true },
        { { QStringLiteral("Langues") }, false }, // a group title
        { { QStringLiteral("    Anglais"), QStringLiteral("ANGL01") }, true },
        { { QStringLiteral("    Néerlandais"), QStringLiteral("NEER07") }, true },
        { { QStringLiteral("    Histoire de l'art · HART02"), QStringLiteral("HART02") }, true },
        { { QStringLiteral("    Éthique"), QStringLiteral("ETHI01") }, true },
    };
    const FindCase& c = GetParam();
    EXPECT_EQ(PickerTypeAhead::find(entries, QString::fromUtf8(c.typed)), c.found) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Cases,
    PickerTypeAheadFind,
    ::testing::Values(FindCase { "Néerl", 3 },
        FindCase { "neerl", 3 }, // without accent or case
        FindCase { "NEER07", 3 }, // by code
        FindCase { "neer0", 3 },
        FindCase { "ethique", 5 }, // an accented first letter
        FindCase { "Lang", -1 }, // a group title is never chosen
        FindCase { "art", 4 }, // a later word, when no entry starts with it
        FindCase { "a", 0 }, // an entry that starts with it comes first
        FindCase { "xyz", -1 },
        FindCase { "", -1 }));

QComboBox* picker(QWidget& parent)
{
    auto* combo = new QComboBox(&parent);
    combo->addItem(QStringLiteral("Aucun"), QString());
    combo->addItem(QStringLiteral("Langues"));
    qobject_cast<QStandardItemModel*>(combo->model())->item(1)->setEnabled(false);
    const QList<QPair<QString, QString>> courses { { QStringLiteral("Anglais"), QStringLiteral("ANGL01") },
        { QStringLiteral("Néerlandais"), QStringLiteral("NEER07") },
        { QStringLiteral("Nutrition"), QStringLiteral("NUTR03") } };
    for (const auto& [name, code] : courses) {
        combo->addItem(QStringLiteral("    ") + name, code);
        combo->setItemData(combo->count() - 1, QStringList { code }, PickerTypeAhead::KeysRole);
    }
    PickerTypeAhead::install(combo);
    return combo;
}

// Keys typed in a row add up, in the closed pop-up (which says the choice as a click
// would) and in its open list (which only moves to the entry).
TEST(PickerTypeAheadTest, KeysTypedInARowChooseTheEntry)
{
    QWidget window;
    QComboBox* combo = picker(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    combo->setFocus();
    // Keys of one search are never far enough apart to start another, however busy the machine.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(60000);
    const auto restore = qScopeGuard([interval]() { QApplication::setKeyboardInputInterval(interval); });
    QSignalSpy activated(combo, &QComboBox::activated);

    typeText(combo, QStringLiteral("Néerl"));
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.last().at(0).toInt(), 3);

    // A key that the search so far does not continue starts a new one.
    typeText(combo, QStringLiteral("NUTR"));
    EXPECT_EQ(combo->currentIndex(), 4);

    combo->showPopup();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return combo->view()->isVisible(); }));
    typeText(combo->view(), QStringLiteral("neer07"));
    EXPECT_EQ(combo->view()->currentIndex().row(), 3);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !combo->view()->isVisible(); }));
    EXPECT_EQ(combo->currentIndex(), 3);
}

} // namespace
