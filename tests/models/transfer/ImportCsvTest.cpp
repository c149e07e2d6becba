/*
 * Checks the CSV import at three depths: one row split into fields, a whole file turned into lists
 * of records, and the helpers and error texts around them. In the file tests the bytes go through
 * ImportCsv::read, and readAll flattens the result, or the kind of ImportError thrown, into lines
 * of text that a single comparison can check. That text leaves out the numbers of skipped lines,
 * so a separate test asserts them. Failures differ in scale: an unusable file throws, while a bad
 * row is skipped or refused and the rows around it are kept.
 */
#include <gtest/gtest.h>

#include "models/transfer/ImportCsv.h"

namespace {

struct RowCase
{
    // Becomes the end of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores, or googletest rejects it.
    const char* name;
    const char* line;
    QStringList fields;
    // Stands last so that the comma cases can leave it out.
    char separator = ',';
};

class CsvRowTest : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(CsvRowTest, SplitsFieldsAsQuotingSays)
{
    // parseCSVRow takes the separator it is given and guesses nothing. It is also more lenient
    // than read: a quote still open at the end of the row is accepted here, and the rest of the
    // row becomes the field, whereas read refuses such a line.
    EXPECT_EQ(ImportCsv::parseCSVRow(QString::fromUtf8(GetParam().line), QLatin1Char(GetParam().separator)),
        GetParam().fields);
}

// A quote switches quoting on or off wherever it stands, even inside a field: in ab"c,d"e the
// comma falls between two quotes, so the row is the single field abc,de. Inside quotes, two quotes
// in a row give one. The number of fields is the number of active separators plus one, so an empty
// line gives one empty field and "a,b," gives three.
INSTANTIATE_TEST_SUITE_P(Rows,
    CsvRowTest,
    ::testing::Values(RowCase { "commaInQuotes", R"(a,"b,c",d)", { "a", "b,c", "d" } },
        RowCase { "doubledQuotes", R"("He said ""hi""")", { R"(He said "hi")" } },
        RowCase { "quoteInsideField", R"(ab"c,d"e)", { "abc,de" } },
        RowCase { "openQuoteRunsToEnd", R"("abc,def)", { "abc,def" } },
        RowCase { "emptyMiddle", "a,,b", { "a", "", "b" } },
        RowCase { "trailingComma", "a,b,", { "a", "b", "" } },
        RowCase { "emptyLine", "", { "" } },
        RowCase { "nothingTrimmed", " a , b ", { " a ", " b " } },
        RowCase { "semicolonIsNoSeparator", "a;b,c", { "a;b", "c" } },
        RowCase { "semicolonSeparator", R"(a;"b;c";d,e;)", { "a", "b;c", "d,e", "" }, ';' },
        RowCase { "openQuoteKeepsSeparators", R"(a;"b;c)", { "a", "b;c" }, ';' }),
    [](const auto& info) { return std::string(info.param.name); });

// What one whole file reads as: the list it fills, as lines of text, or the failure.
struct FileCase
{
    const char* name;
    // A byte array rather than a C string because the UTF-16 cases contain zero bytes. They pass
    // their length, 12 or 16, since the data would otherwise end at the first zero.
    QByteArray bytes;
    QStringList expected; // "kind:field|field" per record, or "error:<kind>"
};

// Writes an absent value as "-", so that it differs from a present but empty text, which adds
// nothing between its bars.
QString describe(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("-"));
}

QStringList readAll(const QByteArray& bytes)
{
    QStringList out;
    ImportCsv::Reading reading;
    try {
        reading = ImportCsv::read(bytes);
    } catch (const ImportError& error) {
        // Each case returns, so the lists below are not looked at after one of these errors. A new
        // kind of ImportError needs a case here too; without one the default reading would be
        // described as if the file had been read.
        switch (error.kind()) {
        case ImportError::Kind::InvalidEncoding:
            return { QStringLiteral("error:encoding") };
        case ImportError::Kind::EmptyFile:
            return { QStringLiteral("error:empty") };
        case ImportError::Kind::MissingColumns:
            return { QStringLiteral("error:columns") };
        }
    }
    const ImportPayload& p = reading.payload;
    // A CSV file brings no preferences. EXPECT, unlike ASSERT, lets the function go on and can be
    // used in one that returns a value.
    EXPECT_FALSE(p.preferences);
    for (const ImportStudent& s : p.students) {
        // The academic year is not written out, so a case about it needs it added here and in the
        // expected texts.
        out.append(QStringLiteral("student:") + s.internalCode + '|' + s.lastName + '|' + s.firstName + '|'
            + describe(s.classGroup) + '|' + (s.branch ? QString::number(*s.branch) : QStringLiteral("-")) + '|'
            + describe(s.notes));
    }
    for (const ImportTeacher& t : p.teachers) {
        out.append(QStringLiteral("teacher:") + t.firstName + '|' + t.lastName + '|' + describe(t.email));
    }
    for (const ImportTeachingUnit& u : p.teachingUnits) {
        out.append(QStringLiteral("unit:") + u.code + '|' + u.name + '|' + describe(u.studyLevel));
    }
    // Branch ids and codes come from two parallel lists and are paired by position. With ids 3;x;5
    // and codes GR;PH;PB the bad id takes its code with it, leaving 3=GR and 5=PB; with ids 3;5
    // and the code GR alone, only 3=GR remains.
    for (const ImportCourse& c : p.courses) {
        QStringList branches;
        for (const ImportCourseBranch& b : c.branches) {
            branches.append(QString::number(b.branchId) + '=' + b.branchCode);
        }
        // Name, type and colour are not shown, but they are required: course C3, whose colour is
        // blank, is missing from the expected list.
        out.append(QStringLiteral("course:") + c.code + '|' + c.teachers.join(';') + '|' + branches.join(';') + '|'
            + (c.ects ? QString::number(*c.ects) : QStringLiteral("-")) + '|' + describe(c.teachingUnitCode));
    }
    // These are sentences for the user, with the line number counted from 1 and the header
    // included. Rows skipped for a blank required cell leave no trace here.
    for (const QString& refused : reading.refusedLines) {
        out.append(QStringLiteral("refused:") + refused);
    }
    return out;
}

class CsvFileTest : public ::testing::TestWithParam<FileCase>
{
};

TEST_P(CsvFileTest, ReadsTheFileIntoItsList)
{
    // An expected empty list means that the file was read but no row was usable: in
    // missingColumnsGiveEmptyList the row "A" has no last_name. A file with a header and no row at
    // all gives error:empty instead.
    EXPECT_EQ(readAll(GetParam().bytes), GetParam().expected);
}

// Shared with the byteOrderMark case, which expects the same record: a leading UTF-8 mark must be
// dropped, or it would stick to the first header and internal_code would not be found.
const QByteArray students = "internal_code,last_name,first_name,class_group,branch\nE1,Dubois,Léa,BAC1A,2\n";

// The header line decides both separator and kind. One comma in it, even inside quotes, selects
// the comma, so a semicolon header with "notes, remarques" ends in error:columns. Names must match
// exactly, case and spaces included, and unknown columns are ignored. A blank required cell drops
// the row, but a bad optional integer only leaves its value out: 12.5 gives no branch, +3 gives 3.
// The utf16WithoutMark bytes would each pass as UTF-8, yet they must be refused as well.
INSTANTIATE_TEST_SUITE_P(Files,
    CsvFileTest,
    ::testing::Values(FileCase { "students", students, { "student:E1|Dubois|Léa|BAC1A|2|-" } },
        FileCase { "byteOrderMark", "\xEF\xBB\xBF" + students, { "student:E1|Dubois|Léa|BAC1A|2|-" } },
        FileCase { "crlf",
            "internal_code,last_name,first_name\r\nE1,Dubois,Léa\r\n\r\nE2,Roy,Tom\r\n",
            { "student:E1|Dubois|Léa|-|-|-", "student:E2|Roy|Tom|-|-|-" } },
        FileCase { "crAloneIsOneLine", "first_name,last_name\rA,B\r", { "error:empty" } },
        FileCase { "blankLinesIgnored", "\n\nfirst_name,last_name\n\nA,B\n\n\n", { "teacher:A|B|-" } },
        FileCase { "headerAlone", "first_name,last_name\n", { "error:empty" } },
        FileCase { "empty", "", { "error:empty" } },
        FileCase { "latin1Accent",
            "first_name,last_name\nL\xE9"
            "a,Dubois\n",
            { "error:encoding" } },
        FileCase { "latin1AsciiOnly", "first_name,last_name\nLea,Dubois\n", { "teacher:Lea|Dubois|-" } },
        FileCase { "utf16WithMark",
            QByteArray("\xFF\xFE"
                       "f\0i\0r\0s\0t\0",
                12),
            { "error:encoding" } },
        FileCase { "utf16WithoutMark", QByteArray("f\0,\0l\0\n\0a\0,\0b\0\n\0", 16), { "error:encoding" } },
        FileCase { "overlongUtf8", "first_name,last_name\nA\xC0\xAF,B\n", { "error:encoding" } },
        FileCase { "spacesRowSkipped", "first_name,last_name\n   \nA,B\n", { "teacher:A|B|-" } },
        FileCase { "blankRequiredSkipped",
            "internal_code,last_name,first_name\nE1,Dubois,   \nE2,Roy,Tom\n",
            { "student:E2|Roy|Tom|-|-|-" } },
        FileCase { "missingColumnsGiveEmptyList", "first_name,last_name\nA\n", {} },
        FileCase { "extraColumnsIgnored", "first_name,x,last_name,y\nA,1,B,2,3,4\n", { "teacher:A|B|-" } },
        FileCase { "headerNotTrimmed", "first_name, last_name\nA,B\n", { "error:columns" } },
        FileCase { "headerCaseSensitive", "First_name,last_name\nA,B\n", { "error:columns" } },
        FileCase { "quotedHeader", "\"first_name\",\"last_name\"\nA,B\n", { "teacher:A|B|-" } },
        FileCase { "valuesTrimmed", "first_name,last_name,email\n\t A \t, B ,  \n", { "teacher:A|B|-" } },
        FileCase { "studentsWinOverCourses",
            "internal_code,teaching_unit_code,last_name,first_name\nE1,U1,Roy,Tom\n",
            { "student:E1|Roy|Tom|-|-|-" } },
        FileCase { "unitsWithoutLevelAreTeachers", "code,name\nU1,Maths\n", { "error:columns" } },
        FileCase { "unknownHeaders", "nom;prénom\nDubois;Léa\n", { "error:columns" } },
        FileCase {
            "coursesWithoutColour", "code,name,type,teaching_unit_code\nC1,Dessin,atelier,\n", { "error:columns" } },
        FileCase { "semicolonFile",
            "\xEF\xBB\xBFinternal_code;last_name;first_name;class_group;notes\r\n"
            "E1;Dubois;Léa;BAC1A;\"a;b\"\r\nE2;Roy;Tom;;x,y\r\n",
            { "student:E1|Dubois|Léa|BAC1A|-|a;b", "student:E2|Roy|Tom|-|-|x,y" } },
        FileCase { "commaInHeaderKeepsComma", "first_name,last_name,x;y\nA,B;C,z\n", { "teacher:A|B;C|-" } },
        FileCase { "semicolonFileWithCommaInHeader",
            "first_name;last_name;\"notes, remarques\"\nA;B;C\n",
            { "error:columns" } },
        FileCase { "units", "code,name,study_level\nU1,Maths,BAC2\nU2,,BAC1\n", { "unit:U1|Maths|BAC2" } },
        FileCase { "badIntegerLeftOut",
            "internal_code,last_name,first_name,branch\nE1,Roy,Tom,12.5\nE2,Roy,Léo,+3\n",
            { "student:E1|Roy|Tom|-|-|-", "student:E2|Roy|Léo|-|3|-" } },
        FileCase { "lineBreakInQuotesStaysInTheField",
            "internal_code,last_name,first_name,notes\r\nE1,Roy,Tom,\"deux\r\nlignes, ici\r\n\r\n\"\"fin\"\"\"\r\n"
            "E2,Roy,Léo,x\r\n",
            { "student:E1|Roy|Tom|-|-|deux\nlignes, ici\n\n\"fin\"", "student:E2|Roy|Léo|-|-|x" } },
        // A quote left open at the end of its line refuses that line alone: none of its
        // values lands in another column, and every other row stays whole.
        FileCase { "quoteOpenAtTheEndOfItsLine",
            "internal_code,last_name,first_name,email,class_group\nE1,Dubois,Léa,lea@x.be,BAC1A\n"
            "E2,Wouters,\"Lucas,lucas@x.be,BAC1A\nE3,Martin,\"Emma\",emma@x.be,BAC1B\nE4,Petit,Marc,,BAC1A\n",
            { "student:E1|Dubois|Léa|BAC1A|-|-",
                "student:E3|Martin|Emma|BAC1B|-|-",
                "student:E4|Petit|Marc|BAC1A|-|-",
                "refused:guillemet non fermé, ligne 3" } },
        FileCase { "quoteInsideAnUnquotedField",
            "first_name,last_name,email\nAnne,Dubois,anne@x.be\nLuc,Ro\"y,luc@x.be\nMarc,Petit,marc@x.be\n"
            "Jean \"Jo\",Lenoir,jo@x.be\nJulie,\"Lenoir\",\"julie@x.be\n",
            { "teacher:Anne|Dubois|anne@x.be",
                "teacher:Marc|Petit|marc@x.be",
                "teacher:Jean Jo|Lenoir|jo@x.be",
                "refused:guillemet non fermé, ligne 3",
                "refused:guillemet non fermé, ligne 6" } },
        // Lines read in search of a closing quote that turns out to be a stray one
        // are rows of their own again, a later multi-line field included.
        FileCase { "strayQuoteBeforeAFieldOnSeveralLines",
            "first_name,last_name,email\n\"Anne,Dubois,anne@x.be\nMarc,Petit,\"marc\n@x.be\"\nLuc,Roy,\n",
            { "teacher:Marc|Petit|marc\n@x.be", "teacher:Luc|Roy|-", "refused:guillemet non fermé, ligne 2" } },
        FileCase { "singleLineTextsHaveTheFormsLimit",
            "internal_code,last_name,first_name,notes\nE1," + QByteArray(200, 'x') + ",Léa," + QByteArray(3000, 'n')
                + "\nE2," + QByteArray(199, 'x') + "éé,Tom,\nE3,Roy,Léo,\n",
            { "student:E1|" + QString(200, 'x') + "|Léa|-|-|" + QString(3000, 'n'),
                "student:E3|Roy|Léo|-|-|-",
                "refused:« last_name » est trop long (200 caractères au plus), ligne 3" } },
        FileCase { "hostileCellsKeptAsText",
            "first_name,last_name,email\n=HYPERLINK(\"x\"),'; DROP TABLE teachers;--,\"<b>@</b>\"\n",
            { "teacher:=HYPERLINK(x)|'; DROP TABLE teachers;--|<b>@</b>" } },
        FileCase { "courseLists",
            "code,name,type,color,teachers,branch_ids,branch_codes,teaching_unit_code,ects\n"
            "C1,Dessin,atelier,#FF0000, a@x.be ;; b@x.be ,3;x;5,GR;PH;PB,,5,5\n"
            "C2,Photo,technique,#00FF00,,3;5,GR,U1,6\n"
            "C3,Sans couleur,atelier,,,,,,\n",
            { "course:C1|a@x.be;b@x.be|3=GR;5=PB|5|-", "course:C2||3=GR|6|U1" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportCsv, NamesThePlaceOfTheFirstBadByteAndHowToSaveTheFile)
{
    try {
        // A hex escape takes in every hex digit that follows it. Here the next letter is o, which
        // ends it; before a letter from a to f the literal has to be split, as in latin1Accent.
        ImportCsv::parseCSV("first_name,last_name\nAnne,Dub\xE9ois\n");
        // Reached only when nothing was thrown; without it, a file read by mistake would pass the
        // test.
        FAIL() << "read";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Impossible de lire le fichier (encodage invalide)."));
        EXPECT_EQ(error.shownText(),
            QStringLiteral("Impossible de lire le fichier (encodage invalide). Voir ligne 2, colonne 9. Enregistrez-le "
                           "au format CSV UTF-8."));
    }
}

TEST(ImportCsv, AHeaderOfNoKnownColumnsSaysWhichSeparatorsAreRead)
{
    try {
        // A tab is not a separator, so the whole header is one field that matches no column.
        ImportCsv::read("Prénom\tNom\nLéa\tDubois\n");
        FAIL() << "read";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::MissingColumns);
        EXPECT_EQ(error.shownText(),
            QStringLiteral("Le fichier ne contient pas les colonnes attendues (séparateur « , » ou « ; »)."));
    }
}

TEST(ImportCsv, ReportsTheLinesOfSkippedRows)
{
    const ImportCsv::Reading reading
        = ImportCsv::read("\nfirst_name,last_name\nA,B\n,C\n\n\"multi\nline\",D\nE,\n\"\",F\n");
    EXPECT_EQ(reading.payload.teachers.size(), 2);
    EXPECT_EQ(reading.skippedLines, (QList<qsizetype> { 4, 8, 9 }));
    EXPECT_TRUE(reading.refusedLines.isEmpty());
}

TEST(ImportCsv, FieldTakesTheFirstColumnOfThatName)
{
    const QStringList headers { "email", "email", "x" };
    EXPECT_EQ(ImportCsv::field(headers, { " a ", "b" }, "email"), QStringLiteral("a"));
    // The header is known but the row is too short to reach it, which gives the same answer as an
    // unknown header.
    EXPECT_EQ(ImportCsv::field(headers, { "a" }, "x"), std::nullopt);
    EXPECT_EQ(ImportCsv::field(headers, { "a" }, "missing"), std::nullopt);
    EXPECT_EQ(ImportCsv::integer("-12"), -12);
    // A number too large for the type is absent rather than clamped or wrapped.
    EXPECT_EQ(ImportCsv::integer("99999999999999999999"), std::nullopt);
    EXPECT_EQ(ImportCsv::integer("5,5"), std::nullopt);
    EXPECT_EQ(ImportCsv::integer("12 h"), std::nullopt);
    EXPECT_EQ(ImportCsv::integer("-"), std::nullopt);
}

} // namespace
