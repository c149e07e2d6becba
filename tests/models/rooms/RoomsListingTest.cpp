/*
 * Checks the helpers that turn flat lists of buildings, rooms and equipment into what is picked
 * from, searched and read on screen. The builders below make records linked only by id strings: a
 * room carries its building's id and an item may carry its room's, so a dangling link is just an
 * id that no record has. Each test builds its own data and shares no state with the others.
 * Displayed texts are in French and compared exactly, so a change of wording or punctuation shows
 * up here.
 */
#include <gtest/gtest.h>

#include <limits>

#include "models/rooms/RoomsListing.h"

using namespace RoomsListing;

namespace {

// The id also serves as the code. Without a designation the label is the name alone, as for
// "Annexe"; with one it reads "Principal — Nord".
Building building(const QString& id, const QString& name, const std::optional<QString>& designation = std::nullopt)
{
    Building b;
    b.id = id;
    b.code = id;
    b.name = name;
    b.designation = designation;
    return b;
}

// The code is the id in upper case, so "r2" gets "R2"; the search test relies on that difference
// in case.
Room room(const QString& id, const QString& buildingId, const QString& name, double level = 0, bool offered = true)
{
    Room r;
    r.id = id;
    r.buildingId = buildingId;
    r.code = id.toUpper();
    r.name = name;
    r.level = level;
    r.offeredForCourses = offered;
    return r;
}

// The name doubles as the id, so names should differ within a list. A null roomId means the item
// is not placed in a room.
Equipment item(const QString& name, const std::optional<QString>& roomId)
{
    Equipment e;
    e.id = name;
    e.name = name;
    e.roomId = roomId;
    return e;
}

QStringList ids(const QList<Room>& rooms)
{
    QStringList out;
    for (const Room& r : rooms) {
        out.append(r.id);
    }
    return out;
}

} // namespace

TEST(RoomsListingTest, CapacityIsAWholeNumberOfPlacesOrEmpty)
{
    // Empty text and refused text both give no value, and only the flag tells them apart, so each
    // case states both. "-0" passes because it equals zero, while "-1" is refused.
    // "+09223372036854775807" has 20 digits yet still fits, so the limit is on the value and not
    // on the length; one more than that value is refused.
    const struct
    {
        const char* text;
        bool valid;
        std::optional<qint64> value;
    } cases[] = {
        { "", true, std::nullopt },
        { "   ", true, std::nullopt },
        { "20", true, 20 },
        { " 20\t", true, 20 },
        { "+20", true, 20 },
        { "0", true, 0 },
        { "-0", true, 0 },
        { "-1", false, std::nullopt },
        { "20.5", false, std::nullopt },
        { "2 0", false, std::nullopt },
        { "20 places", false, std::nullopt },
        { "+", false, std::nullopt },
        { "vingt", false, std::nullopt },
        { "99999999999999999999", false, std::nullopt },
        { "3000000000", true, 3000000000LL },
        { "9223372036854775807", true, std::numeric_limits<qint64>::max() },
        { "+09223372036854775807", true, std::numeric_limits<qint64>::max() },
        { "9223372036854775808", false, std::nullopt },
        { "-9223372036854775808", false, std::nullopt },
        { "２０", false, std::nullopt },
    };
    for (const auto& c : cases) {
        // The qualified name is needed: the variable being declared already hides the function of
        // the same name inside its own initialiser.
        const Capacity capacity = RoomsListing::capacity(QString::fromUtf8(c.text));
        EXPECT_EQ(capacity.valid, c.valid) << c.text;
        EXPECT_EQ(capacity.value, c.value) << c.text;
    }
}

TEST(RoomsListingTest, PickerOffersRoomsOpenToCoursesAndKeepsTheChosenOne)
{
    // Two buildings share a name, so only their designations can tell their sections apart.
    const QList<Building> buildings = { building("b1", "Principal", QStringLiteral("Nord")),
        building("b2", "Principal", QStringLiteral("Sud")),
        building("b3", "Annexe") };
    const QList<Room> rooms = {
        room("r1", "b1", "Amphi"),
        room("r2", "b1", "Réserve", 0, false),
        room("r3", "b2", "Labo"),
        room("r4", "b3", "Cave", 0, false),
    };
    // r2 and r4 are not offered for courses and appear only when chosen. Choosing r4 also brings
    // back "Annexe", which has no other room and is otherwise left out. A chosen id that no room
    // has adds nothing.
    const struct
    {
        std::optional<QString> chosen;
        QList<QStringList> expected; // rooms per section, sections in building order
        QStringList headers;
    } cases[] = {
        { std::nullopt, { { "r1" }, { "r3" } }, { "Principal — Nord", "Principal — Sud" } },
        { QStringLiteral("r2"), { { "r1", "r2" }, { "r3" } }, { "Principal — Nord", "Principal — Sud" } },
        { QStringLiteral("r4"), { { "r1" }, { "r3" }, { "r4" } }, { "Principal — Nord", "Principal — Sud", "Annexe" } },
        { QStringLiteral("deleted"), { { "r1" }, { "r3" } }, { "Principal — Nord", "Principal — Sud" } },
    };
    for (const auto& c : cases) {
        const auto sections = roomChoices(buildings, rooms, c.chosen);
        // Must stop the test on a mismatch, since the loop uses the section index to read both
        // expected lists.
        ASSERT_EQ(sections.size(), c.expected.size()) << c.chosen.value_or("none").toStdString();
        for (qsizetype i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(ids(sections[i].rooms), c.expected[i]);
            EXPECT_EQ(sections[i].building.label(), c.headers[i]);
        }
    }
    EXPECT_TRUE(roomChoices(buildings, {}, std::nullopt).isEmpty());
}

TEST(RoomsListingTest, SearchFindsRoomsByTheirOwnTextsAndTheirItems)
{
    // The levels are given as 1, -1 and 0.5, so the ascending order checked further down cannot
    // come from the input order.
    Room ecole = room("r1", "b1", "École Hall", 1);
    ecole.type = QStringLiteral("Accueil");
    Room lab = room("r2", "b1", "Labo", -1);
    Room half = room("r3", "b1", "Mezzanine", 0.5);
    const QList<Room> rooms = { ecole, lab, half };
    const QList<Equipment> items = { item("Microscope", QStringLiteral("r2")) };
    const QList<Building> buildings = { building("b1", "Principal"), building("b2", "Vide") };
    // "ecole" finds "École Hall", so accents and case are ignored. "micro" reaches r2 through the
    // microscope placed there. A single space is not trimmed away: it is searched as text and
    // finds the one name that contains a space.
    const struct
    {
        const char* search;
        QStringList rooms;
    } cases[] = {
        { "ecole", { "r1" } },
        { "r2", { "r2" } }, // the code, whatever the case
        { "accu", { "r1" } },
        { "micro", { "r2" } },
        { "principal", {} }, // the building is not searched
        { " ", { "r1" } },
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const Room& r : rooms) {
            if (roomMatches(r, QString::fromUtf8(c.search), items)) {
                found.append(r.id);
            }
        }
        EXPECT_EQ(found, c.rooms) << c.search;
    }
    // Empty search: every building, levels ascending; a search leaves out empty buildings.
    const auto all = roomSections(buildings, rooms, items, QString());
    ASSERT_EQ(all.size(), 2);
    ASSERT_EQ(all[0].levels.size(), 3);
    EXPECT_EQ(Room::levelLabel(all[0].levels[0].level), QStringLiteral("Niveau -1"));
    EXPECT_EQ(Room::levelLabel(all[0].levels[1].level), QStringLiteral("Niveau 0.5"));
    EXPECT_EQ(Room::levelLabel(all[0].levels[2].level), QStringLiteral("Niveau 1"));
    // "Vide" has no rooms, yet it stays in the list with no levels as long as nothing is searched.
    EXPECT_TRUE(all[1].levels.isEmpty());
    EXPECT_TRUE(roomSections(buildings, rooms, items, QStringLiteral("zzz")).isEmpty());
}

TEST(RoomsListingTest, EquipmentListPutsUnplacedFirstThenNamesInNumericOrder)
{
    const QList<Room> rooms = { room("r1", "b1", "Atelier") };
    // "Projecteur 10" comes before "Projecteur 2" here, as plain text order would also put it, so
    // only a numeric comparison gives the expected result.
    const QList<Equipment> items = {
        item("Projecteur 10", QStringLiteral("r1")),
        item("Projecteur 2", QStringLiteral("r1")),
        item("Tableau", std::nullopt),
        item("Vis", QStringLiteral("gone")),
    };
    QStringList names;
    for (const Equipment& e : equipmentList(items, rooms, QString())) {
        names.append(e.name);
    }
    // "Vis" points to a room that is not in the list, but it does not count as unplaced: it is
    // sorted by name and ends last instead of joining "Tableau" at the top.
    EXPECT_EQ(names, (QStringList { "Tableau", "Projecteur 2", "Projecteur 10", "Vis" }));
    // An item whose room matches by name is listed.
    EXPECT_EQ(equipmentList(items, rooms, QStringLiteral("atelier")).size(), 2);
    // French keeps the singular for zero, so the plural starts at 2.
    EXPECT_EQ(capacityText(0), QStringLiteral("0 place"));
    EXPECT_EQ(capacityText(1), QStringLiteral("1 place"));
    EXPECT_EQ(capacityText(30), QStringLiteral("30 places"));
    EXPECT_EQ(itemCountText(1), QStringLiteral("1 équipement"));
    EXPECT_EQ(itemCountText(3), QStringLiteral("3 équipements"));
    Room typed = room("t", "b1", "T");
    typed.type = QStringLiteral("labo");
    Room typed2 = typed;
    typed2.type = QStringLiteral("Labo");
    Room empty = typed;
    empty.type = QString();
    // Repeats are merged only when spelled identically, so "Labo" and "labo" both remain, upper
    // case first. The room with an empty type and the one never given a type add nothing.
    EXPECT_EQ(roomTypes({ typed, typed2, typed, empty, room("n", "b1", "N") }), (QStringList { "Labo", "labo" }));
}
