/*
 * Checks the import of buildings, rooms and equipment from a JSON file, from its bytes to the
 * sentences shown to the user. decode() either returns the buildings in file order or throws a
 * RoomsFileError whose French message says where the fault lies. plan() compares that result with
 * what is already stored and returns an ordered list of steps; it creates what is missing and
 * fills gaps, but does not overwrite stored values. count() sums up the steps, and previewText()
 * and summaryText() put the numbers into words.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "models/rooms/RoomImportPlan.h"

using namespace RoomImportPlan;

namespace {

// For literals without a raw NUL, since a QByteArray made from a plain pointer ends at the first
// one. Cases that need such a byte give the length themselves.
QList<FileBuilding> decoded(const char* json)
{
    return decode(QByteArray(json));
}

// Returns "<read>" when nothing is thrown. No expected message is part of that text, so a file
// that is wrongly accepted fails its case.
QString failureOf(const QByteArray& bytes)
{
    try {
        decode(bytes);
    } catch (const RoomsFileError& error) {
        return error.message();
    }
    return QStringLiteral("<read>");
}

} // namespace

// Rooms of all levels end up in one list for their building, each carrying its level, in file
// order: 1.5 comes before 0 because the file says so. Free texts are trimmed, and one that holds
// only spaces counts as absent. Unknown keys are ignored.
TEST(RoomImportPlanTest, ReadsBuildingsLevelsRoomsAndItemsInFileOrder)
{
    const auto buildings = decoded(R"json({"batiments": [
        {"id": "A", "nom": "Principal", "designation": "  Aile nord ", "niveaux": [
            {"niveau": 1.5, "locaux": [{"id": " A15 ", "nom": "Labo", "type": "  ", "capacite": 20,
                "equipement": ["Chaise (x24)", "chaise (x3)", "CHAISE", "Écran", "ecran (x2)"],
                "espace_de_travail": true}]
},
            {"niveau": 0, "locaux": [{"id": "A01", "nom": "Hall", "type": " Accueil", "designation": null}]}]
},
        {"id": "B", "nom": "Annexe", "designation": "   ", "inconnu": [1, 2]},
        {"id": "C", "nom": "Atelier", "niveaux": [{"niveau": -1}]}]
})json");
    ASSERT_EQ(buildings.size(), 3);
    EXPECT_EQ(buildings[0].designation, QStringLiteral("Aile nord"));
    // The order is the building's zero-based position in the file, so the third one gets 2.
    EXPECT_EQ(buildings[0].order, 0);
    ASSERT_EQ(buildings[0].rooms.size(), 2);
    const FileRoom& lab = buildings[0].rooms[0];
    EXPECT_EQ(lab.code, QStringLiteral(" A15 ")); // codes keep their spaces
    EXPECT_EQ(lab.level, 1.5);
    // The type holds only spaces and is therefore read as absent, not as an empty text.
    EXPECT_EQ(lab.type, std::nullopt);
    EXPECT_EQ(lab.capacity, 20);
    EXPECT_TRUE(lab.isWorkspace);
    // The first of the same name wins, with its own quantity.
    EXPECT_EQ(lab.items, (QList<FileItem> { { QStringLiteral("Chaise"), 24 }, { QStringLiteral("Écran"), 1 } }));
    EXPECT_EQ(buildings[0].rooms[1].level, 0);
    EXPECT_EQ(buildings[0].rooms[1].type, QStringLiteral("Accueil"));
    EXPECT_FALSE(buildings[0].rooms[1].isWorkspace);
    EXPECT_EQ(buildings[1].designation, std::nullopt);
    EXPECT_TRUE(buildings[1].rooms.isEmpty());
    EXPECT_EQ(buildings[2].order, 2);
    // A level without "locaux" is accepted and simply adds no room, just as a building may lack
    // "niveaux".
    EXPECT_TRUE(buildings[2].rooms.isEmpty());
    EXPECT_TRUE(decoded(R"json({"batiments": []})json").isEmpty());
}

TEST(RoomImportPlanTest, RefusesBadFilesWithAFrenchReasonAndItsLine)
{
    const struct
    {
        // Held as bytes because some cases are not valid UTF-8 or hold a raw NUL. Those with a NUL
        // pass an explicit length, 4 and 43, without which the array would end at that byte.
        QByteArray bytes;
        // Only a part of the message, so that a case can leave out what it does not test, such as
        // the column or the place.
        const char* expected;
    } cases[] = {
        { "{\"batiments\": [\n{\"id\": \"A\",\n \"nom\": }]}", "le JSON est invalide à la ligne 3, colonne" },
        { "{}", "la clé « batiments » manque." },
        { "[]", "un objet JSON avec la clé « batiments » est attendu." },
        { "{\"batiments\": [\n  {\"id\": \"A\"}]}", "bâtiment 1 (ligne 2) : la clé « nom » manque." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"  \"}]}", "bâtiment 1 (ligne 1) : « nom » est vide." },
        { "{\"batiments\": [{\"id\": 7, \"nom\": \"X\"}]}", "« id » doit être un texte." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"designation\": 3}]}",
            "« designation » doit être un texte." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"locaux\": []}]}]}",
            "bâtiment 1, niveau 1 (ligne 1) : la clé « niveau » manque." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": \"1\"}]}]}",
            "« niveau » doit être un nombre." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": [\n\n"
          "{\"id\": \"A1\", \"nom\": \"L\", \"capacite\": 20.5}]}]}]}",
            "bâtiment 1, niveau 1, local 1 (ligne 3) : « capacite » doit être un nombre entier de places, positif ou "
            "nul." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": ["
          "{\"id\": \"A1\", \"nom\": \"L\", \"capacite\": -3}]}]}]}",
            "« capacite » doit être un nombre entier de places, positif ou nul." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": ["
          "{\"id\": \"A1\", \"nom\": \"L\", \"equipement\": [\"Chaise\", 2]}]}]}]}",
            "« equipement » doit être une liste de textes." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": ["
          "{\"id\": \"A1\", \"nom\": \"L\", \"espace_de_travail\": \"oui\"}]}]}]}",
            "« espace_de_travail » doit valoir true ou false." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\"},\n{\"id\": \"A\", \"nom\": \"Y\"}]}",
            "bâtiment 2 (ligne 2) : le code de bâtiment « A » figure déjà plus haut dans le fichier." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": [{\"id\": \"R\", "
          "\"nom\": \"L\"}]}]}, {\"id\": \"B\", \"nom\": \"Y\", \"niveaux\": [{\"niveau\": 1, \"locaux\": [{\"id\": "
          "\"R\", \"nom\": \"M\"}]}]}]}",
            "bâtiment 2, niveau 1, local 1 (ligne 1) : le code de local « R » figure déjà plus haut dans le fichier." },
        { QByteArray("{\"batiments\": [{\"id\": \"A\", \"nom\": \"B\xe2timent\"}]}"), "n'est pas encodé en UTF-8" },
        { QByteArray("\xff\xfe{\0", 4), "encodé en UTF-16" },
        { QByteArray(int(maxFileBytes) + 1, ' '), "le fichier dépasse 5 Mo" },
        // NUL characters, escaped or raw, would cut codes and names short.
        { "{\"batiments\": [\n{\"id\": \"A\\u0000B\", \"nom\": \"X\"}]}",
            "bâtiment 1 (ligne 2) : « id » contient un caractère nul (U+0000)." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"designation\": \"\\u0000\"}]}",
            "bâtiment 1 (ligne 1) : « designation » contient un caractère nul (U+0000)." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": [\n"
          "{\"id\": \"A1\", \"nom\": \"L\\u0000\"}]}]}]}",
            "bâtiment 1, niveau 1, local 1 (ligne 2) : « nom » contient un caractère nul (U+0000)." },
        { "{\"batiments\": [{\"id\": \"A\", \"nom\": \"X\", \"niveaux\": [{\"niveau\": 0, \"locaux\": ["
          "{\"id\": \"A1\", \"nom\": \"L\", \"equipement\": [\"Chaise\\u0000 (x2)\"]}]}]}]}",
            "« equipement » contient un caractère nul (U+0000)." },
        { QByteArray("{\"batiments\": [\n\n{\"id\": \"A\0\", \"nom\": \"X\"}]}", 43),
            "le fichier contient un caractère nul (U+0000) à la ligne 3." },
    };
    for (const auto& c : cases) {
        const QString failure = failureOf(c.bytes);
        // Both sides must be compared as Unicode text, since the messages hold accents and « »
        // quotes.
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.expected))) << failure.toStdString();
    }
    // A UTF-8 byte-order mark is read as UTF-8.
    EXPECT_EQ(decode(QByteArray("\xEF\xBB\xBF{\"batiments\": []}")).size(), 0);
}

// A quantity counts only as "(x", digits and ")" at the very end, with a small x; the space before
// it is optional. Zero, or a number too large for an int, is no quantity: the whole text stays as
// the name and the quantity is 1. "(x3)" alone gives an empty name.
TEST(RoomImportPlanTest, ParsesAnItemsQuantityOnlyAtTheEnd)
{
    const struct
    {
        const char* text;
        const char* name;
        int quantity;
    } cases[] = {
        { "Projecteur", "Projecteur", 1 },
        { "  Chaise (x24) ", "Chaise", 24 },
        { "Chaise(x3)", "Chaise", 3 },
        { "Tabouret (x0)", "Tabouret (x0)", 1 },
        { "Écran (X2)", "Écran (X2)", 1 },
        { "Lampe (x2) bleue", "Lampe (x2) bleue", 1 },
        { "(x3)", "", 3 },
        { "Banc (x99999999999)", "Banc (x99999999999)", 1 },
    };
    for (const auto& c : cases) {
        const FileItem item = parseItem(QString::fromUtf8(c.text));
        EXPECT_EQ(item.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(item.quantity, c.quantity) << c.text;
    }
}

// The stored data is chosen so that each kind of step occurs, and so that some entries need none.
// A second plan then runs against data that holds nearly everything from the file.
TEST(RoomImportPlanTest, PlansNewExistingChangedAndElsewhereRows)
{
    const auto file = decoded(R"json({"batiments": [
        {"id": "A", "nom": "Principal", "designation": "Aile nord", "niveaux": [{"niveau": 0, "locaux": [
            {"id": "A1", "nom": "Salle", "type": "Cours", "capacite": 30, "equipement": ["Projecteur", "Tableau"]},
            {"id": "A2", "nom": "Labo", "type": "Labo", "capacite": 12},
            {"id": "A3", "nom": "Bureau", "type": "Bureau", "capacite": 2, "equipement": ["Écran (x2)"]}]
}]
},
        {"id": "B", "nom": "Annexe", "designation": "Sud", "niveaux": [{"niveau": 1, "locaux": [
            {"id": "B1", "nom": "Atelier", "equipement": ["projecteur", "Perceuse (x2)", "Scie"]}]}]}]
})json");
    // Stands for the stored data. Building "B" is absent although room "B1" exists, which shows
    // that the two are looked up separately.
    Existing existing;
    existing.buildings.insert(QStringLiteral("A"), QStringLiteral("")); // empty: filled
    existing.rooms = {
        { QStringLiteral("A1"), QStringLiteral("Cours"), std::nullopt }, // capacity missing: filled
        { QStringLiteral("A2"), QStringLiteral("TP"), 10 }, // both stored: never overwritten
        { QStringLiteral("B1"), std::nullopt, std::nullopt }, // listed under B, stays where it is
    };
    // An item is looked up by name over all rooms. The upper-case name matches both "Projecteur"
    // in A1 and "projecteur" in B1, with a different outcome for each.
    existing.items = {
        { QStringLiteral("PROJECTEUR"), QStringLiteral("A1") }, // in its room: nothing
        { QStringLiteral("Scie"), std::nullopt }, // in no room: elsewhere
    };
    // Steps follow the file: a building, then each room followed by its items, so whatever a step
    // refers to is created before it. New buildings and rooms carry empty lists because their
    // contents come as separate steps. FillRoom holds only what was missing, here the capacity of
    // 30, and A2 gets no step although its stored type and capacity differ from the file.
    const QList<Step> expected = {
        FillBuilding { QStringLiteral("A"), QStringLiteral("Aile nord") },
        FillRoom { QStringLiteral("A1"), std::nullopt, 30 },
        CreateItem { QStringLiteral("A1"), { QStringLiteral("Tableau"), 1 } },
        CreateRoom { QStringLiteral("A"),
            { QStringLiteral("A3"), QStringLiteral("Bureau"), 0, QStringLiteral("Bureau"), 2, false, {} } },
        CreateItem { QStringLiteral("A3"), { QStringLiteral("Écran"), 2 } },
        CreateBuilding { { QStringLiteral("B"), QStringLiteral("Annexe"), QStringLiteral("Sud"), 1, {} } },
        ItemElsewhere { QStringLiteral("projecteur"), QStringLiteral("B1") },
        CreateItem { QStringLiteral("B1"), { QStringLiteral("Perceuse"), 2 } },
        ItemElsewhere { QStringLiteral("Scie"), QStringLiteral("B1") },
    };
    const QList<Step> steps = plan(file, existing);
    EXPECT_EQ(steps, expected);
    // Created, completed, elsewhere: Tableau, room A3, Écran, building B and Perceuse make 5;
    // building A and room A1 make 2; projecteur and Scie make 2.
    EXPECT_EQ(count(steps), (StepCounts { 5, 2, 2 }));
    EXPECT_EQ(previewText(file, steps),
        QStringLiteral("2 bâtiments, 4 locaux dans le fichier — 5 éléments à créer, 2 à compléter, 2 équipements déjà "
                       "présents ailleurs."));
    // A designation already stored is never replaced, and nothing is left to do.
    existing.buildings.insert(QStringLiteral("A"), QStringLiteral("Autre"));
    // The building now exists but without a designation, which is the one gap left to fill.
    existing.buildings.insert(QStringLiteral("B"), std::nullopt);
    existing.rooms.append({ QStringLiteral("A3"), QStringLiteral("Bureau"), 2 });
    existing.rooms[0].capacity = 30;
    existing.items.append({ QStringLiteral("Tableau"), QStringLiteral("A1") });
    // Stored without its accent, the name still matches "Écran" in the file, so no second item is
    // planned.
    existing.items.append({ QStringLiteral("ecran"), QStringLiteral("A3") });
    existing.items.append({ QStringLiteral("Perceuse"), QStringLiteral("B1") });
    const QList<Step> again = plan(file, existing);
    // The two items elsewhere are reported again on each run, because planning does not move them.
    EXPECT_EQ(count(again), (StepCounts { 0, 1, 2 }));
    // The filling of a building comes ahead of the steps for the items in its rooms.
    EXPECT_EQ(again.first(), Step(FillBuilding { QStringLiteral("B"), QStringLiteral("Sud") }));
}

// The three numbers are created, completed and elsewhere. Items elsewhere do not count as
// imported, so 0, 0, 3 still says that there was nothing to import. Each word agrees with its own
// number, and 0 takes the singular as in French.
TEST(RoomImportPlanTest, SaysWhatWasImported)
{
    EXPECT_EQ(summaryText({ 0, 0, 3 }), QStringLiteral("Rien à importer — tout était déjà présent."));
    EXPECT_EQ(summaryText({ 1, 0, 0 }), QStringLiteral("1 élément créé, 0 complété."));
    EXPECT_EQ(summaryText({ 5, 2, 0 }), QStringLiteral("5 éléments créés, 2 complétés."));
    // With no item elsewhere, the last part of the sentence is left out.
    EXPECT_EQ(
        previewText({}, {}), QStringLiteral("0 bâtiment, 0 local dans le fichier — 0 élément à créer, 0 à compléter."));
}
