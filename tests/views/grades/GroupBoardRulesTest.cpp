/*
 * Checks the rules behind the group board on plain values, with no widget and no database. The
 * rules order the students, turn a click into a new selection, write the text that a dragged card
 * carries and read the ids back from dropped texts. Drag and drop share one format, ids joined by
 * commas, so the two tests for them describe both ends of it. The last test covers the cycle that
 * gives a group number its colour.
 */
#include <gtest/gtest.h>

#include "views/grades/GroupBoardRules.h"
#include "views/grades/GroupColor.h"

using namespace GroupBoardRules;

namespace {

Student student(const QString& id, const QString& last, const QString& first, const QString& chosen = {})
{
    Student s;
    s.id = id;
    s.lastName = last;
    s.firstName = first;
    if (!chosen.isEmpty()) {
        s.chosenFirstName = chosen;
    }
    return s;
}

QStringList ids(const QList<Student>& students)
{
    QStringList result;
    for (const Student& s : students) {
        result.append(s.id);
    }
    return result;
}

} // namespace

TEST(GroupBoardRules, OrdersByLastThenEffectiveFirstNameInTheFrenchOrderStably)
{
    const QList<Student> students {
        student("e", QStringLiteral("Élan"), "Zoé"),
        student("d", "dubois", "Anne"),
        student("b2", "Martin", "Paul"),
        student("c", "Martin", "Zed", "Alex"), // chosen first name counts
        student("b1", "Martin", "Paul"), // equal keys keep the given order
        student("a", "Zola", "Emile"),
    };
    // "dubois" and "Élan" come before "Martin", where a comparison by character code would put
    // both after "Zola". Student c sorts as Martin Alex, so ahead of both Martin Paul, and b2
    // stays before b1 only because it was given first.
    EXPECT_EQ(ids(sorted(students)), QStringList({ "d", "e", "c", "b2", "b1", "a" }));
}

TEST(GroupBoardRules, ClicksFollowTheModifierRules)
{
    const QStringList list { "a", "b", "c", "d" };
    struct Case
    {
        const char* name;
        Selection before;
        QString clicked;
        Modifier modifier;
        QSet<QString> after;
    };
    // A Selection is written here as its ids, then the last clicked id, which is the anchor for
    // Shift. With anchor b and a click on d, the range b, c, d joins the x already selected;
    // anchor z is not in the list, so there is no range to take.
    const Case cases[] = {
        { "plain click selects only it", { { "a", "b" }, "a" }, "c", Modifier::None, { "c" } },
        { "plain click on the only selected clears", { { "b" }, "b" }, "b", Modifier::None, {} },
        { "plain click on one of several keeps it", { { "a", "b" }, "a" }, "b", Modifier::None, { "b" } },
        { "command toggles in", { { "a" }, "a" }, "c", Modifier::Command, { "a", "c" } },
        { "command toggles out", { { "a", "c" }, "a" }, "c", Modifier::Command, { "a" } },
        { "shift adds the range", { { "x" }, "b" }, "d", Modifier::Shift, { "x", "b", "c", "d" } },
        { "shift backwards", { {}, "d" }, "b", Modifier::Shift, { "b", "c", "d" } },
        { "shift with an anchor elsewhere is a plain click", { { "z" }, "z" }, "c", Modifier::Shift, { "c" } },
        { "shift without anchor is a plain click", { {}, std::nullopt }, "c", Modifier::Shift, { "c" } },
    };
    for (const Case& c : cases) {
        const Selection after = click(c.before, c.clicked, list, c.modifier);
        EXPECT_EQ(after.ids, c.after) << c.name;
        // The clicked id becomes the next anchor even when the click has just taken it out of the
        // selection.
        EXPECT_EQ(after.lastClicked, c.clicked) << c.name;
    }
}

TEST(GroupBoardRules, DragCarriesTheSortedSelectionOnlyWhenTheDraggedCardIsInIt)
{
    EXPECT_EQ(dragPayload("b", { "c", "b", "a" }), "a,b,c");
    EXPECT_EQ(dragPayload("d", { "c", "b" }), "d");
    EXPECT_EQ(dragPayload("d", {}), "d");
}

TEST(GroupBoardRules, DropsKeepOnlyTheBoardsIdsInOrderWithDuplicates)
{
    const QSet<QString> board { "a", "b", "c" };
    // The unknown x and the empty piece between the two commas drop out, while the second a stays.
    // Ids are not trimmed, so " a" below matches nothing.
    EXPECT_EQ(droppedIds({ "c,a", "x,,b", "a" }, board), QStringList({ "c", "a", "b", "a" }));
    EXPECT_EQ(droppedIds({ " a", "hello" }, board), QStringList());
    EXPECT_EQ(droppedIds({}, board), QStringList());
}

TEST(GroupColor, CyclesThroughEightColoursFromBlue)
{
    EXPECT_EQ(GroupColor::forNumber(1), Colours::Named::Blue);
    EXPECT_EQ(GroupColor::forNumber(2), Colours::Named::Green);
    EXPECT_EQ(GroupColor::forNumber(8), Colours::Named::Mint);
    EXPECT_EQ(GroupColor::forNumber(9), Colours::Named::Blue);
    // Numbers below 1 take the first colour instead of wrapping backwards.
    EXPECT_EQ(GroupColor::forNumber(0), Colours::Named::Blue);
    EXPECT_EQ(GroupColor::forNumber(-3), Colours::Named::Blue);
    EXPECT_EQ(GroupColor::palette().size(), 8);
}
