#include <gtest/gtest.h>

#include <QStringList>

#include "models/classlists/ClassListMatching.h"
#include "models/classlists/ListImportReview.h"
#include "models/classlists/SecretariatList.h"

// Class lists as text recognition reads them: the surname is the printed one, no line
// that holds a student's code is lost without a word, the printed row numbers stay as
// printed and a gap in them is said; text as written keeps its codes as printed.

namespace {

SecretariatList recognised(const QStringList& lines)
{
    return SecretariatList::parse(lines, SecretariatList::Source::Recognised);
}

QList<int> indexes(const SecretariatList& list)
{
    QList<int> out;
    for (const SecretariatList::Row& r : list.rows) {
        out.append(r.index);
    }
    return out;
}

} // namespace

// The code read a second time in capitals and digits may run on into the surname (and
// the first name's initial), a line whose code then no longer has a row's form; with
// or without its dash, those letters never reach the names.
TEST(RecognisedListTest, TheSurnameIsThePrintedOneWhateverTheCodesSecondReadingTookIn)
{
    struct Case
    {
        const char* line;
        const char* code;
        const char* lastName;
        const char* firstName;
    };
    const QList<Case> cases {
        { "1 GR2601 - DUPONT Lucas", "GR2601", "Dupont", "Lucas" },
        { "2 GR2603LEFVRE - LEFÈVRE Chloé", "GR2603", "Lefèvre", "Chloé" },
        { "3 GO0512DALMEIDA - D'ALMEIDA Inès", "GO0512", "D'Almeida", "Inès" },
        { "4 GR2699NDIAYE - N'DIAYE Aminata", "GR2699", "N'Diaye", "Aminata" },
        { "5 GR2604VAN - VAN DER BERG Thomas", "GR2604", "Van Der Berg", "Thomas" },
        // The dash read after the particle: the particle is the surname's.
        { "6 GR2610 DE - LA FONTAINE Marie-Claire", "GR2610", "De La Fontaine", "Marie-Claire" },
        { "7 GR2615MOREAUJ - MOREAU Jade", "GR2615", "Moreau", "Jade" },
        { "8 GR2620OCONNORN O'CONNOR Noémie", "GR2620", "O'Connor", "Noémie" },
        { "9 GR2621M - MOREL Jade", "GR2621", "Morel", "Jade" },
        { "10 GR2622 - BENOÎT Élodie", "GR2622", "Benoît", "Élodie" },
        { "11 GR2623 - LE GOFF Anaïs", "GR2623", "Le Goff", "Anaïs" },
        { "12 GR2624 - L'HERMITE Gaël", "GR2624", "L'Hermite", "Gaël" },
        { "13 GR2625 - SIMON Nina", "GR2625", "Simon", "Nina" },
    };
    QStringList lines { QStringLiteral("BAC1A - Graphisme") };
    for (const Case& c : cases) {
        lines.append(QString::fromUtf8(c.line));
    }
    const SecretariatList list = recognised(lines);
    ASSERT_EQ(list.rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        EXPECT_EQ(list.rows[i].code, QString::fromUtf8(c.code)) << c.line;
        EXPECT_EQ(list.rows[i].lastName, QString::fromUtf8(c.lastName)) << c.line;
        EXPECT_EQ(list.rows[i].firstName, QString::fromUtf8(c.firstName)) << c.line;
        EXPECT_EQ(list.rows[i].index, int(i) + 1) << c.line;
    }
    EXPECT_TRUE(list.leftOut.isEmpty()) << list.leftOut.join(u'/').toStdString();
}

// Read as printed, a stored namesake with another code is offered as such rather than
// a second student made.
TEST(RecognisedListTest, ASurnameReadAsPrintedKeepsItsNamesakeMatch)
{
    const SecretariatList list = recognised({ QStringLiteral("1 GR2601 - DUPONT Lucas"),
        QStringLiteral("2 GR2603 - LEFÈVRE Chloé"),
        QStringLiteral("3 GR2699NDIAYE - N'DIAYE Aminata") });
    ASSERT_EQ(list.rows.size(), 3);
    ClassListMatching::Snapshot snapshot;
    Student stored;
    stored.id = QStringLiteral("s1");
    stored.internalCode = QStringLiteral("GR2550");
    stored.lastName = QStringLiteral("N'Diaye");
    stored.firstName = QStringLiteral("Aminata");
    snapshot.students = { stored };
    ClassListMatching::Target target;
    target.classGroup = ClassGroup::bac1A();
    target.displayName = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    const ListImportMatch match = ClassListMatching::match(list.rows, snapshot, target);
    ASSERT_EQ(match.lines.size(), 3);
    EXPECT_EQ(match.lines[2].status.kind, ListImportLine::Kind::SameName);
    ASSERT_TRUE(match.lines[2].existing);
    EXPECT_EQ(match.lines[2].existing->id, QStringLiteral("s1"));
    EXPECT_EQ(match.lines[0].status.kind, ListImportLine::Kind::New);
}

// Every line the recognition read that holds a code of the list's shape is a row or
// said among the lines left out; the rows keep their printed numbers, a row without
// one follows the row before it, and the numbers the reading skipped are named.
TEST(RecognisedListTest, NoRowVanishesAndAGapInThePrintedNumbersIsNamed)
{
    const SecretariatList list = recognised({ QStringLiteral("BAC2 - Biologie médicale"),
        QStringLiteral("MATRICULE - NOM Prénom"),
        // Marks read inside a code.
        QStringLiteral("1 ALBO0!1 - ALBOUY Adèle"),
        QStringLiteral("2 BERO02 - BERTRAND Félix"),
        QStringLiteral("3 COLO03 - COLLIGNON Nathan"),
        QStringLiteral("4 DASO04 - DA SILVA Victor"),
        // Row 5 not read; rows 6 and 7 read on one line.
        QStringLiteral("6 ETIO06 - ÉTIENNE Océane | 7 FAUO07 - FAURE-PERRIN Maxime"),
        QStringLiteral("8 CHAO?08 - CHÂTEL Adèle"),
        // Its number lost.
        QStringLiteral("GONO09 - GONÇALVES Théo"),
        QStringLiteral("10 HEBO10 - HÉBERT Hugo | BAC 2 - BIOLOGIE"),
        // A code of the list's shape among the column headings, and one alone.
        QStringLiteral("N° | MATRICULE - NOM | JANO11"),
        QStringLiteral("KOWO12") });
    EXPECT_EQ(indexes(list), (QList<int> { 1, 2, 3, 4, 6, 7, 8, 9, 10 }));
    ASSERT_EQ(list.rows.size(), 9);
    EXPECT_EQ(list.rows[0].code, QStringLiteral("ALBO01"));
    EXPECT_EQ(list.rows[0].lastName, QStringLiteral("Albouy"));
    EXPECT_EQ(list.rows[5].code, QStringLiteral("FAUO07"));
    EXPECT_EQ(list.rows[5].firstName, QStringLiteral("Maxime"));
    EXPECT_EQ(list.rows[6].code, QStringLiteral("CHAO08"));
    EXPECT_EQ(list.missingNumbers, QList<int> { 5 });
    EXPECT_EQ(
        list.leftOut, (QStringList { QStringLiteral("KOWO12"), QStringLiteral("N° | MATRICULE - NOM | JANO11") }));
    EXPECT_EQ(ListImportReview::missingRowsText(list.missingNumbers),
        QStringLiteral("Ligne 5 absente de la lecture : vérifiez la liste"));

    // Numbers at the ends that stand apart from the run show rows missed: kept as
    // printed, and named.
    const SecretariatList ends = recognised({ QStringLiteral("1 BERO01 - BERTRAND Félix"),
        QStringLiteral("3 COLO03 - COLLIGNON Nathan"),
        QStringLiteral("4 DASO04 - DA SILVA Victor"),
        QStringLiteral("5 ETIO05 - ÉTIENNE Océane"),
        QStringLiteral("6 FAUO06 - FAURE-PERRIN Maxime"),
        QStringLiteral("9 GONO09 - GONÇALVES Théo") });
    EXPECT_EQ(indexes(ends), (QList<int> { 1, 3, 4, 5, 6, 9 }));
    EXPECT_EQ(ends.missingNumbers, (QList<int> { 2, 7, 8 }));
    EXPECT_EQ(ListImportReview::missingRowsText(ends.missingNumbers),
        QStringLiteral("Lignes 2, 7 et 8 absentes de la lecture : vérifiez la liste"));
    EXPECT_EQ(ListImportReview::missingRowsText({}), std::nullopt);

    // Without any printed number, the rows are counted in order and no gap is said.
    const SecretariatList unnumbered = recognised({ QStringLiteral("BERO02 - BERTRAND Félix"),
        QStringLiteral("COLO03 - COLLIGNON Nathan"),
        QStringLiteral("DASO04 - DA SILVA Victor") });
    EXPECT_EQ(indexes(unnumbered), (QList<int> { 1, 2, 3 }));
    EXPECT_TRUE(unnumbered.missingNumbers.isEmpty());
}

// Text as written (pasted, a PDF's text layer) keeps every code as printed; read by
// recognition, a code read to the list's shape keeps what was read, for the review's
// "Code à vérifier".
TEST(RecognisedListTest, TextKeepsItsCodesAndACodeReadToTheShapeIsToBeChecked)
{
    const QStringList lines { QStringLiteral("1 AB1234 - DUPONT Jean"),
        QStringLiteral("2 AB1235 - MARTIN Léa"),
        QStringLiteral("3 ABS123 - PETIT Zoé"),
        QStringLiteral("4 AB1237 - SIMON Nina"),
        QStringLiteral("5 AB  1238 - NOËL Gaël"),
        QStringLiteral("6 AB123O - CARON Rémi") };
    const SecretariatList text = SecretariatList::parse(lines);
    QStringList codes;
    for (const SecretariatList::Row& r : text.rows) {
        codes.append(r.code);
        EXPECT_EQ(r.codeAsRead, std::nullopt) << r.raw.toStdString();
        EXPECT_FALSE(r.codeOffShape) << r.raw.toStdString();
    }
    // Normalised only: upper-cased, single spaces, the last two places read as digits.
    EXPECT_EQ(codes, (QStringList { "AB1234", "AB1235", "ABS123", "AB1237", "AB 1238", "AB1230" }));

    const SecretariatList read = recognised(lines);
    ASSERT_EQ(read.rows.size(), 6);
    EXPECT_EQ(read.rows[2].code, QStringLiteral("AB5123"));
    EXPECT_EQ(read.rows[2].codeAsRead, QStringLiteral("ABS123"));
    EXPECT_EQ(read.rows[0].codeAsRead, std::nullopt);

    ClassListMatching::Target target;
    target.classGroup = ClassGroup::bac1A();
    target.displayName = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    const ListImportMatch fromText = ClassListMatching::match(text.rows, {}, target);
    const ListImportMatch fromScan = ClassListMatching::match(read.rows, {}, target);
    EXPECT_TRUE(fromText.lines[2].notes.isEmpty());
    EXPECT_EQ(fromScan.lines[2].notes,
        QStringList { QStringLiteral("Code à vérifier : lu « ABS123 », lu comme les autres codes de la liste") });
    EXPECT_TRUE(fromScan.lines[0].notes.isEmpty());

    // Corrected in the review, the code is the user's.
    const SecretariatList corrected = SecretariatList::withRowCorrected(read, 2, "ABS123", "Petit", "Zoé");
    EXPECT_EQ(corrected.rows[2].code, QStringLiteral("ABS123"));
    EXPECT_EQ(corrected.rows[2].codeAsRead, std::nullopt);
}

// A line of column headings whose first word is no label is no student, in text as in
// a recognised list, while a student whose surname is a label's word stays one.
TEST(RecognisedListTest, ColumnHeadingsAreNoStudentWhicheverWordIsTheLabel)
{
    const QStringList lines { QStringLiteral("INTITULE - SECTION NOM Prénom"),
        QStringLiteral("LIBELLE - CLASSE Nom Prénom"),
        QStringLiteral("1 GR2601 - DUPONT Lucas"),
        QStringLiteral("2 GR2602 - NOM Léa"),
        QStringLiteral("3 GR2603 - MOREAU Jade") };
    for (const SecretariatList::Source source :
        { SecretariatList::Source::Text, SecretariatList::Source::Recognised }) {
        const SecretariatList list = SecretariatList::parse(lines, source);
        ASSERT_EQ(list.rows.size(), 3) << int(source);
        EXPECT_EQ(list.rows[0].lastName, QStringLiteral("Dupont"));
        EXPECT_EQ(list.rows[1].lastName, QStringLiteral("Nom"));
        EXPECT_TRUE(list.leftOut.isEmpty()) << int(source);
    }
}

// The list's shape is that of more than half of its codes: taken by exactly half, it
// is none, and no code is marked as off the shape.
TEST(RecognisedListTest, AShapeOfExactlyHalfTheCodesIsNotTheLists)
{
    const SecretariatList half = recognised({ QStringLiteral("1 GR2601 - DUPONT Lucas"),
        QStringLiteral("2 GR2602 - MARTIN Léa"),
        QStringLiteral("3 AB12CD - PETIT Zoé"),
        QStringLiteral("4 XY34ZW - SIMON Nina") });
    ASSERT_EQ(half.rows.size(), 4);
    for (const SecretariatList::Row& r : half.rows) {
        EXPECT_FALSE(r.codeOffShape) << r.raw.toStdString();
    }
    const SecretariatList most = recognised({ QStringLiteral("1 GR2601 - DUPONT Lucas"),
        QStringLiteral("2 GR2602 - MARTIN Léa"),
        QStringLiteral("3 GR2603 - MOREAU Jade"),
        QStringLiteral("4 AB12CD - PETIT Zoé"),
        QStringLiteral("5 XY34ZW - SIMON Nina") });
    ASSERT_EQ(most.rows.size(), 5);
    EXPECT_FALSE(most.rows[2].codeOffShape);
    EXPECT_TRUE(most.rows[3].codeOffShape);
    EXPECT_TRUE(most.rows[4].codeOffShape);
}
