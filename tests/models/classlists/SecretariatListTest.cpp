#include <gtest/gtest.h>

#include <QStringList>

#include "models/classlists/CodeShape.h"
#include "models/classlists/SecretariatList.h"

namespace {

const QString duplicate = QStringLiteral("Code présent plusieurs fois dans la liste");
const QString unreadable = QStringLiteral("Prénom illisible");

SecretariatList parsed(const QStringList& lines)
{
    return SecretariatList::parse(lines);
}

struct RowCase
{
    const char* line;
    int index;
    const char* code;
    const char* lastName;
    const char* firstName;
    const char* error; // "" for none
};

class SecretariatRowTest : public ::testing::TestWithParam<RowCase>
{
};

} // namespace

TEST_P(SecretariatRowTest, ReadsOneLine)
{
    const RowCase c = GetParam();
    const SecretariatList list = parsed({ QString::fromUtf8(c.line) });
    ASSERT_EQ(list.rows.size(), 1) << c.line;
    const SecretariatList::Row& row = list.rows.first();
    EXPECT_EQ(row.index, c.index);
    EXPECT_EQ(row.code, QString::fromUtf8(c.code));
    EXPECT_EQ(row.lastName, QString::fromUtf8(c.lastName));
    EXPECT_EQ(row.firstName, QString::fromUtf8(c.firstName));
    EXPECT_EQ(row.error.value_or(QString()), QString::fromUtf8(c.error));
}

INSTANTIATE_TEST_SUITE_P(Lines,
    SecretariatRowTest,
    ::testing::Values(RowCase { "12 AB1234 - DUPONT Jean", 12, "AB1234", "Dupont", "Jean", "" },
        RowCase { "12 | AB1234 – DUPONT Jean Pierre", 12, "AB1234", "Dupont", "Jean Pierre", "" },
        RowCase { "AB1234 - DUPONT | Jean", 1, "AB1234", "Dupont", "", "Prénom illisible" },
        RowCase { "3 AB1234 - DE LA FONTAINE Marie-Claire", 3, "AB1234", "De La Fontaine", "Marie-Claire", "" },
        RowCase { "AB1234 - DUPONT 2 Jean", 1, "AB1234", "Dupont", "2 Jean", "" },
        RowCase { "AB123O - D'ALMEIDA Zoé", 1, "AB1230", "D'Almeida", "Zoé", "" },
        RowCase { "AB 12 34 - ÉTIENNE-LÉGER Anaïs", 1, "AB 12 34", "Étienne-Léger", "Anaïs", "" },
        RowCase { "AB1C - MARTIN Léa", 1, "AB1C", "Martin", "Léa", "" },
        RowCase { "## 7 | 4 | XY12IL - N'DIAYE Fatou", 4, "XY1211", "N'Diaye", "Fatou", "" },
        RowCase { "0 | AB1234 - DUPONT Jean", 1, "AB1234", "Dupont", "Jean", "" },
        RowCase { "1000 | AB1234 - DUPONT Jean", 1000, "AB1234", "Dupont", "Jean", "" },
        RowCase { "1000 AB1234 - DUPONT Jean", 1000, "AB1234", "Dupont", "Jean", "" },
        RowCase { "BAC1A - CREATION", 1, "BAC1A", "Creation", "", "Prénom illisible" }));

TEST(SecretariatListTest, FragmentsThatAreNoRowGiveNothing)
{
    for (const char* line : { "AB12 - Dupont Jean",
             "ABCD - DUPONT Jean",
             "AB1 - DUPONT Jean",
             "AB1234 DUPONT Jean",
             "AB1234 - 12 Jean",
             "ab1234 - DUPONT Jean",
             "Liste des étudiants",
             "   ",
             "#",
             "" }) {
        EXPECT_TRUE(parsed({ QString::fromUtf8(line) }).rows.isEmpty()) << line;
    }
}

TEST(SecretariatListTest, CodesAreNormalisedAndFolded)
{
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("AB12O3")), QStringLiteral("AB1203"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("AB12IL")), QStringLiteral("AB1211"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("AB12|O")), QStringLiteral("AB1210"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("AB12CD")), QStringLiteral("AB12CD"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("AB12C0")), QStringLiteral("AB12C0"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("  ab  12  ")), QStringLiteral("AB 12"));
    EXPECT_EQ(SecretariatList::normalizedCode(QStringLiteral("o")), QStringLiteral("O"));
    EXPECT_EQ(SecretariatList::foldedCode(QStringLiteral("ab1o 34")), QStringLiteral("A81034"));
    EXPECT_EQ(SecretariatList::foldedCode(QStringLiteral("SIL|")), QStringLiteral("511|"));
    EXPECT_EQ(
        SecretariatList::foldedCode(QStringLiteral("AB1O34")), SecretariatList::foldedCode(QStringLiteral("AB1034")));
}

TEST(SecretariatListTest, MisreadCodesTakeTheShapeOfTheListsCodesPlaceByPlace)
{
    const CodeShape shape { 4, 2 };
    struct Case
    {
        QString read;
        QString fitted;
    };
    const QList<Case> cases {
        { "BAUCO5", "BAUC05" },
        { "CELCOA", "CELC04" },
        { "8A0SIL", "BAOS11" },
        { "5I8A48", "SIBA48" },
        { "OBIASB", "OBIA58" },
        { "AIBOZG", "AIBO26" },
        { "BAUC05", "BAUC05" },
        // Another length, or a character with no look-alike in its place: as read.
        { "BAUCOS5", "BAUCOS5" },
        { "BAUC0X", "BAUC0X" },
        { "B7UC05", "B7UC05" },
        { "BA C05", "BA C05" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape.fitted(c.read), c.fitted) << c.read.toStdString();
    }
    EXPECT_EQ(CodeShape::of("AB1234"), (CodeShape { 2, 4 }));
    EXPECT_EQ(CodeShape::of("AB12C4"), std::nullopt);
    EXPECT_EQ(CodeShape::of("1234"), std::nullopt);
    EXPECT_EQ(CodeShape::dominant({ "AB0001", "CD0002", "EF0003", "GHIJ01" }), (CodeShape { 2, 4 }));
    EXPECT_EQ(CodeShape::dominant({ "AB0001", "CD0002", "GHIJ01", "KLMN02" }), std::nullopt) << "no majority";
    EXPECT_EQ(CodeShape::dominant({ "AB0001", "CD0002" }), std::nullopt) << "too few to tell";

    // In a recognised list, the shape comes from the list's own codes; a code that fits
    // no shape in the list stays as read. Text keeps its codes as printed, normalised.
    const QStringList lines { "1 BAUC05 - BAUCHET Léa",
        "2 CELCOA - CELLIER Hugo",
        "3 HANVOI - HANNON Zoé",
        "4 DUMA12 - DUMAS Inès",
        "5 AB12CD - MARTIN Jean" };
    const auto codesOf = [](const SecretariatList& list) {
        QStringList codes;
        for (const SecretariatList::Row& r : list.rows) {
            codes.append(r.code);
        }
        return codes;
    };
    EXPECT_EQ(codesOf(SecretariatList::parse(lines, SecretariatList::Source::Recognised)),
        (QStringList { "BAUC05", "CELC04", "HANV01", "DUMA12", "AB12CD" }));
    EXPECT_EQ(
        codesOf(SecretariatList::parse(lines)), (QStringList { "BAUC05", "CELCOA", "HANV01", "DUMA12", "AB12CD" }));
    // A text with codes of mixed shapes is read as written.
    EXPECT_EQ(SecretariatList::parse({ "1 AB12 - DUPONT Jean", "2 ABCD1O - MARTIN Léa" }).rows[1].code,
        QStringLiteral("ABCD10"));
}

TEST(SecretariatListTest, ANumberThatBreaksTheRunOfItsNeighboursIsTheirs)
{
    const SecretariatList list = SecretariatList::parse({ "16 AB1016 - DUPONT Jean",
        "7 AB1017 - MARTIN Léa",
        "18 AB1018 - PETIT Zoé",
        "1 AB1019 - SIMON Nina",
        "25 AB1025 - NOËL Gaël",
        "AB1026 - CARON Rémi" });
    QList<int> numbers;
    for (const SecretariatList::Row& r : list.rows) {
        numbers.append(r.index);
    }
    // 1 is left: its neighbours 18 and 25 keep no run; a row without number follows
    // the one before it.
    EXPECT_EQ(numbers, (QList<int> { 16, 17, 18, 1, 25, 26 }));

    // The first and the last number are read from the run of the two rows beside them
    // when they cannot stand there; a last number above the run is kept as printed
    // (rows were missed before it).
    const SecretariatList ends = SecretariatList::parse({ "15 AB1001 - DUPONT Jean",
        "2 AB1002 - MARTIN Léa",
        "3 AB1003 - PETIT Zoé",
        "4 AB1004 - SIMON Nina",
        "9 AB1005 - NOËL Gaël" });
    numbers.clear();
    for (const SecretariatList::Row& r : ends.rows) {
        numbers.append(r.index);
    }
    EXPECT_EQ(numbers, (QList<int> { 1, 2, 3, 4, 9 }));
}

TEST(SecretariatListTest, ACorrectedRowIsNormalisedAndEveryErrorSaidAgain)
{
    const SecretariatList read = SecretariatList::parse(
        { "1 AB1001 - DUPONT Jean", "2 AB1001 - MARTIN Léa", "3 AB1003 - DURAND", "4 AB1004 - PETIT Zoé" });
    ASSERT_EQ(read.rows.size(), 4);
    EXPECT_EQ(read.rows[0].error, SecretariatList::duplicateCodeMessage());
    EXPECT_EQ(read.rows[2].error, SecretariatList::unreadableFirstNameMessage());

    SecretariatList corrected = SecretariatList::withRowCorrected(read, 1, " ab10o2 ", "MARTIN", "Léa");
    EXPECT_EQ(corrected.rows[1].code, QStringLiteral("AB1002"));
    EXPECT_EQ(corrected.rows[0].error, std::nullopt) << "the duplicate is gone for both rows";
    EXPECT_EQ(corrected.rows[1].error, std::nullopt);
    corrected = SecretariatList::withRowCorrected(corrected, 2, "AB1003", "DURAND ", " Anne  Marie");
    EXPECT_EQ(corrected.rows[2].lastName, QStringLiteral("Durand"));
    EXPECT_EQ(corrected.rows[2].firstName, QStringLiteral("Anne Marie"));
    EXPECT_EQ(corrected.rows[2].error, std::nullopt);
    corrected = SecretariatList::withRowCorrected(corrected, 3, "AB1002", "Petit", "Zoé");
    EXPECT_EQ(corrected.rows[1].error, SecretariatList::duplicateCodeMessage()) << "a correction can make one";
    EXPECT_EQ(corrected.rows[3].error, SecretariatList::duplicateCodeMessage());
    EXPECT_EQ(SecretariatList::withRowCorrected(corrected, 9, "X", "Y", "Z"), corrected);
}

TEST(SecretariatListTest, SurnamesAreTitleCasedByRunOfLetters)
{
    EXPECT_EQ(SecretariatList::titleCasedSurname(QStringLiteral("DUPONT-LEFEVRE")), QStringLiteral("Dupont-Lefevre"));
    EXPECT_EQ(SecretariatList::titleCasedSurname(QStringLiteral("VAN DER BERG")), QStringLiteral("Van Der Berg"));
    EXPECT_EQ(SecretariatList::titleCasedSurname(QStringLiteral("ÉLÉONORE")), QStringLiteral("Éléonore"));
    EXPECT_EQ(SecretariatList::titleCasedSurname(QStringLiteral("O'BRIEN2X")), QStringLiteral("O'Brien2X"));
}

TEST(SecretariatListTest, HeadingAndYearAreTakenOnceFromTheirFirstLine)
{
    const SecretariatList list = parsed({
        QStringLiteral("Haute École — liste de classe"),
        QStringLiteral("Année académique 2023-2025 puis 2024-2025"),
        QStringLiteral("## BAC1A - Création d'Intérieurs  "),
        QStringLiteral("Année académique 2024 - 2025"),
        QStringLiteral("BAC2 – Photo"),
        QStringLiteral("1 AB1234 - DUPONT Jean"),
        QStringLiteral("2025-2026"),
    });
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));
    EXPECT_EQ(list.heading, QStringLiteral("BAC1A - Création d'Intérieurs"));
    EXPECT_EQ(list.headingName, QStringLiteral("Création d'Intérieurs"));
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    EXPECT_EQ(list.rows.size(), 1);

    const SecretariatList level = parsed({ QStringLiteral("BAC2 – Photo"), QStringLiteral("2024-2026") });
    EXPECT_EQ(level.levelDigit, 2);
    EXPECT_EQ(level.groupLetter, std::nullopt);
    EXPECT_EQ(level.headingName, QStringLiteral("Photo"));
    EXPECT_EQ(level.yearLabel, std::nullopt);

    const SecretariatList none = parsed({ QStringLiteral(" \t "), QString(), QStringLiteral("\n") });
    EXPECT_EQ(none, SecretariatList {});
    EXPECT_EQ(parsed({}), SecretariatList {});
}

TEST(SecretariatListTest, RowsWithoutNumbersAreCountedInOrderAndDuplicatesMarked)
{
    const SecretariatList list = parsed({
        QStringLiteral("AB1234 - DUPONT Jean\r\n"),
        QStringLiteral("Remarque : liste provisoire"),
        QStringLiteral("AB 1234 - MARTIN Léa"),
        QStringLiteral("AB1234 - DURAND Paul"),
        QStringLiteral("CD5678 - PETIT"),
    });
    ASSERT_EQ(list.rows.size(), 4);
    EXPECT_EQ(list.rows[0].index, 1);
    EXPECT_EQ(list.rows[1].index, 2);
    EXPECT_EQ(list.rows[3].index, 4);
    EXPECT_EQ(list.rows[0].raw, QStringLiteral("AB1234 - DUPONT Jean"));
    EXPECT_EQ(list.rows[0].error, duplicate);
    EXPECT_EQ(list.rows[1].error, std::nullopt); // codes are compared exactly here
    EXPECT_EQ(list.rows[2].error, duplicate);
    EXPECT_EQ(list.rows[3].error, unreadable);
}

TEST(SecretariatListTest, ColumnsRepeatedOnEveryRowStayOutOfTheFirstNames)
{
    const SecretariatList list = parsed({
        QStringLiteral("1 AB1001 - DUPONT Jean Pierre BAC 1A"),
        QStringLiteral("2 AB1002 - MARTIN Léa BAC 1A"),
        QStringLiteral("3 AB1003 - DURAND Zoé BAC 1A"),
    });
    ASSERT_EQ(list.rows.size(), 3);
    EXPECT_EQ(list.rows[0].firstName, QStringLiteral("Jean Pierre"));
    EXPECT_EQ(list.rows[1].firstName, QStringLiteral("Léa"));

    const SecretariatList ci = parsed({
        QStringLiteral("AB1001 - DUPONT Jean CI"),
        QStringLiteral("AB1002 - MARTIN Léa CI"),
        QStringLiteral("AB1003 - DURAND Zoé CI"),
    });
    EXPECT_EQ(ci.rows[2].firstName, QStringLiteral("Zoé"));

    // The shortest rest is empty: nothing is common, and the all-capitals row has no first name.
    const SecretariatList short_
        = parsed({ QStringLiteral("AB1001 - DUPONT Jean CI"), QStringLiteral("AB1002 - MARTIN CI") });
    EXPECT_EQ(short_.rows[0].firstName, QStringLiteral("Jean CI"));
    EXPECT_EQ(short_.rows[1].lastName, QStringLiteral("Martin Ci"));
    EXPECT_EQ(short_.rows[1].error, unreadable);
}

// The lines of a printed list as recognition gives them: which are rows, and what each
// row reads. Column headings, a footer and stray marks are no row; a line whose code
// has not the list's shape is a row with its code as read, to be checked; the option
// column, misread or missing on a few rows, stays out of the first names.
TEST(SecretariatListTest, APrintedListsRowsAreItsStudentsAlone)
{
    enum class Is {
        Row,
        Nothing,
        LeftOut,
    };
    struct Case
    {
        const char* line;
        Is is;
        int index = 0;
        const char* code = "";
        const char* lastName = "";
        const char* firstName = "";
    };
    const QList<Case> cases {
        { "Haute École de Quillbrook — Secrétariat des étudiants", Is::Nothing },
        { "BACIA - Création d'Intérieurs", Is::Nothing },
        { "Année académique 2024 - 2025", Is::Nothing },
        { "MATRICULE - NOM Prénom Opt.", Is::Nothing },
        { "N° | MATRICULE - NOM Prénom | Opt.", Is::Nothing },
        { "matricule - nom prénom opt.", Is::Nothing },
        { "CODE – NOM PRÉNOM OPTION", Is::Nothing },
        { "MATR1CULE - NOM | Prénom | Opt.", Is::Nothing },
        { "1 BAOS05 - DUPONT Jean AI", Is::Row, 1, "BAOS05", "Dupont", "Jean" },
        { "2 | SIBA14 - LEFÈVRE Marie Claire Al", Is::Row, 2, "SIBA14", "Lefèvre", "Marie Claire" },
        { "3 OBIA48 - D'ALMEIDA Zoé", Is::Row, 3, "OBIA48", "D'Almeida", "Zoé" },
        { " | ", Is::Nothing },
        { "'", Is::Nothing },
        { "4 ASB0B0 - VAN DER BERG Jean-Baptiste AI", Is::Row, 4, "ASBO80", "Van Der Berg", "Jean-Baptiste" },
        { "ABCD123 - PETIT Zoé AI", Is::Row, 5, "ABCD123", "Petit", "Zoé" },
        { "6 IOSB51 - N'DIAYE Fatou AI", Is::Row, 6, "IOSB51", "N'Diaye", "Fatou" },
        { "7 BOIS04 - MARTIN Léa A1", Is::Row, 7, "BOIS04", "Martin", "Léa" },
        { "Page 1 / 2", Is::Nothing },
    };
    QStringList lines;
    QList<Case> rows;
    QStringList leftOut;
    for (const Case& c : cases) {
        lines.append(QString::fromUtf8(c.line));
        if (c.is == Is::Row) {
            rows.append(c);
        } else if (c.is == Is::LeftOut) {
            leftOut.append(QString::fromUtf8(c.line));
        }
    }
    const SecretariatList list = SecretariatList::parse(lines, SecretariatList::Source::Recognised);
    ASSERT_EQ(list.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SecretariatList::Row& row = list.rows.at(i);
        const Case& c = rows.at(i);
        EXPECT_EQ(row.index, c.index) << c.line;
        EXPECT_EQ(row.code, QString::fromUtf8(c.code)) << c.line;
        EXPECT_EQ(row.lastName, QString::fromUtf8(c.lastName)) << c.line;
        EXPECT_EQ(row.firstName, QString::fromUtf8(c.firstName)) << c.line;
        EXPECT_EQ(row.error, std::nullopt) << c.line;
        EXPECT_EQ(row.codeOffShape, row.code == u"ABCD123") << c.line;
    }
    EXPECT_EQ(list.leftOut, leftOut);
    // The heading's level and group read as codes.
    EXPECT_EQ(list.heading, QStringLiteral("BAC1A - Création d'Intérieurs"));
    EXPECT_EQ(list.headingName, QStringLiteral("Création d'Intérieurs"));
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));

    // Text as written keeps every row it had and its heading as printed: only the
    // column headings go, and the option column stays out of the first names.
    const SecretariatList text = SecretariatList::parse(lines);
    ASSERT_EQ(text.rows.size(), rows.size());
    EXPECT_EQ(text.rows.at(4).code, QStringLiteral("ABCD123"));
    EXPECT_EQ(text.rows.at(4).firstName, QStringLiteral("Zoé"));
    EXPECT_EQ(text.rows.at(1).firstName, QStringLiteral("Marie Claire"));
    EXPECT_TRUE(text.leftOut.isEmpty());
    EXPECT_EQ(text.heading, std::nullopt);
}

// A short list (eight students and a stray code) as recognition gives it: the lines
// that hold a student are rows, whatever recognition did to them; the heading, the
// column headings in their two- and three-word forms and the footer are none.
TEST(SecretariatListTest, EveryStudentOfAShortRecognisedListIsARow)
{
    struct Case
    {
        const char* line;
        int index = 0; // 0: no row
        const char* code = "";
        const char* lastName = "";
        const char* firstName = "";
        bool offShape = false;
    };
    const QList<Case> cases {
        { "Haute École de Quillbrook — Secrétariat des étudiants" },
        { "BAC1A - Graphisme" },
        { "Année académique 2024 - 2025" },
        { "INSCRITS - NOM Prénom | Opt." },
        { "N° | INSCRITS - NOM" },
        { "CODE - NOM PRÉNOM OPTION" },
        { "1 | GR2601 - DUPONT Jean | GP", 1, "GR2601", "Dupont", "Jean" },
        // A letter read for a digit.
        { "2 GR26O2 - LEFÈVRE Léa GP", 2, "GR2602", "Lefèvre", "Léa" },
        { "3 GR2603 - N'DIAYE Fatou GP", 3, "GR2603", "N'Diaye", "Fatou" },
        // A code run into the name, the name read again after the dash.
        { "4 GR2614VAN - VAN DER BERG Thomas GP", 4, "GR2614", "Van Der Berg", "Thomas" },
        // Without option.
        { "5 GR2605 - MARTIN-DURAND Zoé", 5, "GR2605", "Martin-Durand", "Zoé" },
        // The dash lost.
        { "6 GR2606 DUBOIS Hugo GP", 6, "GR2606", "Dubois", "Hugo" },
        // The option cut to its first letter.
        { "7 GR26O7 - MOREAU Inès G", 7, "GR2607", "Moreau", "Inès" },
        { "8 GR2608 - ROUSSEAU Noémie GP", 8, "GR2608", "Rousseau", "Noémie" },
        // The next page's heading, misread.
        { "BACL1A - Graphisme" },
        // A character read twice.
        { "9 GR26O09 - SIMON Nina GP", 9, "GR2609", "Simon", "Nina" },
        // A code that cannot take the list's shape: as read, to be checked.
        { "10 GRX2610 - PETIT Rémi GP", 10, "GRX2610", "Petit", "Rémi", true },
        { "GR2611" },
        { "Page 1 / 1" },
        { "Imprimé le 12/09/2024" },
    };
    QStringList lines;
    QList<Case> rows;
    for (const Case& c : cases) {
        lines.append(QString::fromUtf8(c.line));
        if (c.index > 0) {
            rows.append(c);
        }
    }
    const SecretariatList list = SecretariatList::parse(lines, SecretariatList::Source::Recognised);
    ASSERT_EQ(list.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SecretariatList::Row& row = list.rows.at(i);
        const Case& c = rows.at(i);
        EXPECT_EQ(row.index, c.index) << c.line;
        EXPECT_EQ(row.code, QString::fromUtf8(c.code)) << c.line;
        EXPECT_EQ(row.lastName, QString::fromUtf8(c.lastName)) << c.line;
        EXPECT_EQ(row.firstName, QString::fromUtf8(c.firstName)) << c.line;
        EXPECT_EQ(row.codeOffShape, c.offShape) << c.line;
        EXPECT_EQ(row.error, std::nullopt) << c.line;
    }
    // The stray code is said; the lines that hold no code are not.
    EXPECT_EQ(list.leftOut, QStringList { QStringLiteral("GR2611") });
    EXPECT_EQ(list.headingName, QStringLiteral("Graphisme"));
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));

    // Three rows are a list too, and a heading in capitals is no student.
    const SecretariatList three = SecretariatList::parse({ QStringLiteral("BAC2 - GRAPHISME"),
                                                             QStringLiteral("1 GR2601 - DUPONT Jean"),
                                                             QStringLiteral("2 GR2602VAN - VAN DER BERG Léa"),
                                                             QStringLiteral("3 GR26O3 - SIMON Nina") },
        SecretariatList::Source::Recognised);
    ASSERT_EQ(three.rows.size(), 3);
    EXPECT_EQ(three.rows[1].code, QStringLiteral("GR2602"));
    EXPECT_EQ(three.rows[1].lastName, QStringLiteral("Van Der Berg"));
    EXPECT_EQ(three.rows[2].code, QStringLiteral("GR2603"));
    EXPECT_EQ(three.levelDigit, 2);
}

// Short recognised lists whose codes were read with look-alikes (0 and O, 1 and I, 5
// and S, 4 and A...) in places of either kind: the shape most of the codes take says
// which kind stands in each place. A code that cannot take it stays as read, to be
// checked, and codes of another form than letters then digits are left alone.
TEST(SecretariatListTest, ShortListsReadTheirCodesByTheShapeMostOfThemTake)
{
    struct Case
    {
        const char* name;
        QStringList codes; // as recognised, one row each
        QStringList read;
        QList<bool> offShape;
    };
    const QList<Case> cases {
        { "a digit read twice, a letter read as a digit",
            { "GR2601", "SO00514", "1A1045" },
            { "GR2601", "SO0514", "IA1045" },
            { false, false, false } },
        { "a code that looks like another shape of the same length",
            { "GR2601", "S00514", "1A1045" },
            { "GR2601", "SO0514", "IA1045" },
            { false, false, false } },
        { "letters read as digits, digits as letters",
            { "5I0415", "OAI5O4", "AS4150" },
            { "SI0415", "OA1504", "AS4150" },
            { false, false, false } },
        { "one code that cannot take the shape",
            { "GR2601", "SO00514", "IAX045" },
            { "GR2601", "SO0514", "IAX045" },
            { false, false, true } },
        { "codes ending in letters",
            { "AB12CD", "EF34GH", "IJ56KL" },
            { "AB12CD", "EF34GH", "IJ56KL" },
            { false, false, false } },
        // Most codes end in a letter that looks like a digit: the one code of letters then
        // digits does not make them its shape.
        { "codes ending in a look-alike letter",
            { "GR261A", "GR262A", "GR263A", "GR2644" },
            { "GR261A", "GR262A", "GR263A", "GR2644" },
            { false, false, false, false } },
    };
    const QStringList names { "DUPONT Jean", "LEFÈVRE Inès", "ANDRÉ Marc", "MARTIN Léa" };
    for (const Case& c : cases) {
        QStringList lines { QStringLiteral("BAC1A - Graphisme") };
        for (qsizetype i = 0; i < c.codes.size(); ++i) {
            lines.append(QStringLiteral("%1 %2 - %3").arg(i + 1).arg(c.codes.at(i), names.at(i)));
        }
        const SecretariatList list = SecretariatList::parse(lines, SecretariatList::Source::Recognised);
        ASSERT_EQ(list.rows.size(), c.codes.size()) << c.name;
        for (qsizetype i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(list.rows.at(i).code, c.read.at(i)) << c.name;
            EXPECT_EQ(list.rows.at(i).codeOffShape, c.offShape.at(i)) << c.name << ": " << c.codes.at(i).toStdString();
        }
    }

    EXPECT_EQ(CodeShape::dominant({ "GR2601", "SO00514", "1A1045" }), (CodeShape { 2, 4 }));
    EXPECT_EQ(CodeShape::dominant({ "GR2601", "S00514", "1A1045" }, 2), (CodeShape { 2, 4 }));
    // Zeros that could be read as O do not make four-letter codes of two-letter ones.
    EXPECT_EQ(CodeShape::dominant({ "AB0001", "CD0002", "GHIJ01", "KLMN0O" }), std::nullopt);
}

// The option's code at the end of the rows, as recognition reads it: the same on every
// row, its look-alikes from row to row, or cut to its first letter on a few; a row
// without option keeps its first name, and no first name keeps the option.
TEST(SecretariatListTest, TheOptionColumnLeavesTheFirstNamesHoweverItIsRead)
{
    const QStringList names { QStringLiteral("DUPONT Jean"),
        QStringLiteral("MARTIN Inès"),
        QStringLiteral("SIMON Jean Pierre"),
        QStringLiteral("PETIT François"),
        QStringLiteral("NOËL Sébastien") };
    const QStringList firstNames { "Jean", "Inès", "Jean Pierre", "François", "Sébastien" };
    struct Case
    {
        const char* name;
        QStringList options; // per row; empty: no option on that row
    };
    const QList<Case> cases {
        { "the same", { "AI", "AI", "AI", "AI", "AI" } },
        { "look-alikes", { "AI", "Al", "A1", "AI", "Al" } },
        { "cut short", { "AI", "A", "Al", "A", "AI" } },
        { "one row without", { "AI", "Al", "", "AI", "A" } },
        // Some rows with the option in a cell of its own: the others lose it all the same.
        { "in cells", { "| AI", "| AI", "| Al", "AI", "Al" } },
    };
    for (const Case& c : cases) {
        for (const SecretariatList::Source source :
            { SecretariatList::Source::Recognised, SecretariatList::Source::Text }) {
            QStringList lines;
            for (int i = 0; i < names.size(); ++i) {
                lines.append(
                    QStringLiteral("%1 BAOS%2 - %3 %4").arg(i + 1).arg(10 + i).arg(names.at(i), c.options.at(i)));
            }
            const SecretariatList list = SecretariatList::parse(lines, source);
            ASSERT_EQ(list.rows.size(), names.size()) << c.name;
            for (int i = 0; i < names.size(); ++i) {
                EXPECT_EQ(list.rows.at(i).firstName, firstNames.at(i)) << c.name << ": " << lines.at(i).toStdString();
            }
        }
    }
    // A recognised row whose first name was lost keeps no option in its place.
    const SecretariatList lost
        = SecretariatList::parse({ "1 BAOS10 - DUPONT Jean AI", "2 BAOS11 - MARTIN Al", "3 BAOS12 - SIMON Léa Al" },
            SecretariatList::Source::Recognised);
    ASSERT_EQ(lost.rows.size(), 3);
    EXPECT_EQ(lost.rows[1].firstName, QString());
    EXPECT_EQ(lost.rows[1].error, unreadable);
}

// Row numbers of any width: a text list of 1,200 numbered rows gives 1,200 rows.
TEST(SecretariatListTest, EveryRowIsReadWhateverTheWidthOfItsNumber)
{
    QStringList lines { QStringLiteral("BAC1A - Graphisme") };
    for (int i = 1; i <= 1200; ++i) {
        lines.append(QStringLiteral("%1 GR%2 - DUPONT Jean").arg(i).arg(i, 5, 10, QLatin1Char('0')));
    }
    lines.append(QStringLiteral("1201 | GR99999 – MARTIN Léa"));
    const SecretariatList list = SecretariatList::parse(lines);
    ASSERT_EQ(list.rows.size(), 1201);
    EXPECT_EQ(list.rows.at(998).index, 999);
    EXPECT_EQ(list.rows.at(999).index, 1000);
    EXPECT_EQ(list.rows.at(999).code, QStringLiteral("GR01000"));
    EXPECT_EQ(list.rows.at(1199).index, 1200);
    EXPECT_EQ(list.rows.at(1200).index, 1201);
    EXPECT_EQ(list.rows.at(1200).lastName, QStringLiteral("Martin"));
}

TEST(SecretariatListTest, AHeadingReadAsCodesGivesItsLevelAndGroup)
{
    struct Case
    {
        const char* line;
        int level; // 0: no heading
        char letter; // 0: none
    };
    for (const Case& c : { Case { "BACIA - Graphisme", 1, 'A' },
             Case { "8AC2B – Photo", 2, 'B' },
             Case { "BACZ - Photo", 2, 0 },
             Case { "BAC3 - Graphisme", 3, 0 },
             Case { "BACI1A - Graphisme", 1, 'A' },
             Case { "BAC4A - Graphisme", 0, 0 },
             Case { "BAC1X - Graphisme", 0, 0 },
             Case { "BAC1A — Graphisme", 1, 'A' },
             Case { "BAC1A-Graphisme", 1, 'A' },
             Case { "BACIA Graphisme", 0, 0 } }) {
        const SecretariatList list
            = SecretariatList::parse({ QString::fromUtf8(c.line) }, SecretariatList::Source::Recognised);
        EXPECT_EQ(list.levelDigit.value_or(0), c.level) << c.line;
        EXPECT_EQ(list.groupLetter.value_or(QChar()), c.letter ? QChar(c.letter) : QChar()) << c.line;
    }
    EXPECT_EQ(
        SecretariatList::parse({ QStringLiteral("BAC1A — Graphisme") }, SecretariatList::Source::Recognised).heading,
        QStringLiteral("BAC1A - Graphisme"));
    // Text as written is read as printed.
    EXPECT_EQ(SecretariatList::parse({ QStringLiteral("BACIA - Graphisme") }).levelDigit, std::nullopt);
}
