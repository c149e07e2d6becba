/*
 * Sends key clicks to a list view and checks which of them fold or unfold a group header row. The
 * parameterised suite puts a CollapsibleGroupHeader widget on row 0 and counts its toggleRequested
 * signals, while the second test hands GroupedListKeys::install three callbacks that stand in for
 * a header widget. In both, the click goes to the view itself and the current index decides
 * whether it counts as a folding key.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QStringListModel>
#include <QTest>

#include "views/lists/CollapsibleGroupHeader.h"
#include "views/lists/GroupedListKeys.h"

namespace {

struct KeyCase
{
    const char* name;
    Qt::Key key;
    bool collapsed;
    // Total toggles expected after both key presses, the one on the header row and the one on the
    // course row.
    int toggles;
};

class GroupedListKeysTest : public ::testing::TestWithParam<KeyCase>
{
};

// A header row folds and unfolds from the list's own keys; other rows keep the
// list's usual keys.
TEST_P(GroupedListKeysTest, HeaderRowsFoldFromTheListsKeys)
{
    const KeyCase c = GetParam();
    QStringListModel model({ QStringLiteral("BAC 1"), QStringLiteral("Cours 1"), QStringLiteral("Cours 2") });
    QListView view;
    view.setModel(&model);
    GroupedListKeys::install(&view);
    auto* header = new CollapsibleGroupHeader(
        QStringLiteral("courses.group.BAC1"), QStringLiteral("BAC 1"), QStringLiteral("2 cours"), c.collapsed, false);
    header->leaveKeyboardToList();
    view.setIndexWidget(model.index(0), header);
    int toggles = 0;
    QObject::connect(header, &CollapsibleGroupHeader::toggleRequested, [&]() { ++toggles; });
    view.show();
    EXPECT_EQ(header->focusPolicy(), Qt::NoFocus);

    view.setCurrentIndex(model.index(0));
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(toggles, c.toggles) << c.name;

    // On a course row the same key does not reach the header.
    view.setCurrentIndex(model.index(1));
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(toggles, c.toggles) << c.name;
}

// Left acts only on an open header and Right only on a folded one, so each arrow appears once with
// 1 toggle and once with 0.
INSTANTIATE_TEST_SUITE_P(Keys,
    GroupedListKeysTest,
    ::testing::Values(KeyCase { "space", Qt::Key_Space, true, 1 },
        KeyCase { "return", Qt::Key_Return, false, 1 },
        KeyCase { "left-open", Qt::Key_Left, false, 1 },
        KeyCase { "left-folded", Qt::Key_Left, true, 0 },
        KeyCase { "right-folded", Qt::Key_Right, true, 1 },
        KeyCase { "right-open", Qt::Key_Right, false, 0 }),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so
        // "left-open" is registered as "left_open".
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A list whose delegate paints its headers says which rows they are.
TEST(GroupedListKeysPainted, HeadersNamedByTheListFoldFromTheKeys)
{
    QStringListModel model({ QStringLiteral("BAC 1"), QStringLiteral("Zoé") });
    QListView view;
    view.setModel(&model);
    // The test owns the folded state here: the second callback reports it and the third flips it,
    // so each key press sees the result of the one before.
    bool folded = true;
    QList<int> toggled;
    GroupedListKeys::install(&view,
        { [](const QModelIndex& index) { return index.row() == 0; },
            [&](const QModelIndex&) { return folded; },
            [&](const QModelIndex& index) {
                toggled << index.row();
                folded = !folded;
            } });
    view.show();
    view.setCurrentIndex(model.index(0));
    QTest::keyClick(&view, Qt::Key_Right); // unfolds
    QTest::keyClick(&view, Qt::Key_Right); // already open: nothing
    QTest::keyClick(&view, Qt::Key_Left); // folds
    EXPECT_EQ(toggled, (QList<int> { 0, 0 }));
    EXPECT_TRUE(folded);
    view.setCurrentIndex(model.index(1));
    QTest::keyClick(&view, Qt::Key_Space);
    // Still the two entries from row 0, as row 1 is not a header for the first callback.
    EXPECT_EQ(toggled.size(), 2);
}

} // namespace
