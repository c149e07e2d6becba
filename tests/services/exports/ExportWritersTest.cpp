/*
 * Compares the text exports with expected strings written out in full: file names, CSV, TSV, HTML
 * and SpreadsheetML, then the tables that feed them. Cells likely to break a format are also read
 * back, the CSV through ExportReaders::strictCsv and the XML through QXmlStreamReader, to show
 * that the output can be parsed. Several fixtures list their lines out of order, so the sorting
 * done by the table builders is part of what is compared. The tests share constant data and
 * helpers only and can run in any order.
 */
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/students/Student.h"
#include "services/core/ExportDocument.h"
#include "services/exports/ExportFileName.h"
#include "services/exports/ExportReaders.h"
#include "services/exports/ExportService.h"
#include "services/exports/ShareTables.h"
#include "services/exports/SpreadsheetML.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Cells that break careless writers: separators, quotes, line breaks, formulas,
// control characters, right-to-left text and emoji.
const QStringList hostileCells {
    u8("12.5"),
    u8("-0.75"),
    u8("a;b"),
    u8("dit \"oui\""),
    u8("deux\nlignes"),
    u8("a,b"),
    u8("=SOMME(A1:A9)"),
    u8("+33 6 12"),
    u8("-x"),
    u8("@cmd"),
    u8("\tcaché"),
    u8("\rretour"),
    u8("-3"),
    u8("שלום עולם"),
    u8("🎓 Élève"),
    u8("R&D <b>"),
};

// A token loses its quotes and accents; blanks and characters such as / : * ? < > | become
// hyphens, and hyphens at the ends are trimmed. A run of replaced characters gives one hyphen (" :
// " becomes "-"), but a hyphen already in the text is kept, so "a - b" becomes "a---b". Letters
// that do not split into a base and an accent, such as Œ and ß, stay.
TEST(ExportFileNameTest, TokensAndNames)
{
    const struct
    {
        const char* text;
        const char* token;
    } cases[] = {
        { "", "" },
        { "  ", "" },
        { "' ’", "" },
        { " - ", "" },
        { "L'Été 2024/25", "LEte-2024-25" },
        { "Cours : TP*1", "Cours-TP-1" },
        { "Math/Physique (TP)", "Math-Physique-(TP)" },
        { "\"Dupont\"", "Dupont" },
        { "-x-", "x" },
        { "a--b", "a--b" },
        { "a - b", "a---b" },
        { "a\tb\nc", "a-b-c" },
        { "../../etc", "..-..-etc" },
        { "Ça|va?<ok>", "Ca-va-ok" },
        { "Naïve Œuvre ß", "Naive-Œuvre-ß" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportFileName::token(u8(c.text)), u8(c.token)) << c.text;
    }
    // Parts are joined with underscores after each is made a token. A missing year, an empty title
    // or a blank part disappears together with its underscore.
    EXPECT_EQ(ExportFileName::make(u8("Horaires"), u8("2024-2025"), { u8("Q1") }), u8("Horaires_2024-2025_Q1"));
    EXPECT_EQ(ExportFileName::make(u8("Présences"), std::nullopt, { u8("Dupont Jean") }), u8("Presences_Dupont-Jean"));
    EXPECT_EQ(ExportFileName::make(u8("Cours"), std::nullopt, {}), u8("Cours"));
    EXPECT_EQ(ExportFileName::make(QString(), u8("2024-2025"), { u8("  ") }), u8("2024-2025"));
    // The flag chooses the separator, "+" or "_". Names keep the order given, and a blank one
    // leaves no double separator.
    EXPECT_EQ(ExportFileName::people({ u8("Martin Léa"), u8("Dupont Jean") }, true), u8("Martin-Lea+Dupont-Jean"));
    EXPECT_EQ(
        ExportFileName::people({ u8("Martin Léa"), u8(" "), u8("Dupont Jean") }, false), u8("Martin-Lea_Dupont-Jean"));
    EXPECT_EQ(ExportFileName::people({}, true), QString());
    const QString longName(300, u'é');
    // Nothing is shortened here: 300 accented letters give 300 plain ones.
    EXPECT_EQ(ExportFileName::token(longName), QString(300, u'e'));
}

TEST(ExportTextWritersTest, CsvCells)
{
    // Three rules meet in these cases. A cell that is entirely ASCII digits, point, digits gets a
    // decimal comma, so "12.", ".5" and " 12.5" stay. A cell that could start a formula gets an
    // apostrophe, except plain signed numbers and phone numbers: "-3" and "+33 6" stay, "-1e5"
    // does not. Quotes surround a semicolon, a double quote or a line feed, and go on last, so
    // "=a;b" has its apostrophe inside them.
    const struct
    {
        const char* cell;
        const char* written;
    } cases[] = {
        { "12.5", "12,5" },
        { "-0.75", "-0,75" },
        { "12", "12" },
        { "12.", "12." },
        { ".5", ".5" },
        { "1.2.3", "1.2.3" },
        { " 12.5", " 12.5" },
        { "12.5 pts", "12.5 pts" },
        { "a;b", "\"a;b\"" },
        { "dit \"oui\"", "\"dit \"\"oui\"\"\"" },
        { "deux\nlignes", "\"deux\nlignes\"" },
        { "a,b", "a,b" },
        { "a\tb", "a\tb" },
        { "=1+1", "'=1+1" },
        { "+33 6", "+33 6" },
        { "+32 488 63 51 10", "+32 488 63 51 10" },
        { "-1e5", "'-1e5" },
        { "-x", "'-x" },
        { "@cmd", "'@cmd" },
        { "\tx", "'\tx" },
        { "\rx", "'\rx" },
        { "-3", "-3" },
        { "+4", "+4" },
        { "=a;b", "\"'=a;b\"" },
        { "a.b", "a.b" },
        { "v1.2", "v1.2" },
        { "٣.٥", "٣.٥" },
        { "12.5;x", "\"12.5;x\"" },
        { "x\"", "\"x\"\"\"" },
    };
    for (const auto& c : cases) {
        // The cell is passed as the only header of a table without rows, so the whole output is
        // that one cell. Headers therefore follow the same rules as other cells, and no line feed
        // ends the text.
        EXPECT_EQ(ExportService::buildCSV({ { u8(c.cell) }, {} }), u8(c.written)) << c.cell;
    }
    // A row shorter than the headers is not filled up: "3" stays alone on its line.
    EXPECT_EQ(
        ExportService::buildCSV({ { u8("A"), u8("B") }, { { u8("1"), u8("2") }, { u8("3") } } }), u8("A;B\n1;2\n3"));
    // Empty cells keep their separators, so a first or last empty column is not lost.
    EXPECT_EQ(ExportService::buildCSV({ { u8("A"), u8(""), u8("C") }, { { u8(""), u8("2.5"), u8("") } } }),
        u8("A;;C\n;2,5;"));
}

TEST(ExportTextWritersTest, CsvReadsBackStrictly)
{
    // Sixteen cells are split into two rows of eight under two headers; neither the writer nor the
    // strict reader needs rows of equal length.
    const ExportService::Table table { { u8("Nom"), u8("Note") }, { hostileCells.mid(0, 8), hostileCells.mid(8, 8) } };
    const QByteArray bytes = ExportDocument::fromCsv(ExportService::buildCSV(table)).data;
    // The file starts with the UTF-8 byte order mark. It is checked first so that mid(3) below
    // removes those three bytes and nothing else.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const std::optional<QList<QStringList>> lines = ExportReaders::strictCsv(QString::fromUtf8(bytes.mid(3)));
    ASSERT_TRUE(lines.has_value());
    // The line feed inside "deux\nlignes" is quoted, so it does not add a line: one header line
    // and two rows come back.
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ(lines->at(0), table.headers);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(lines->at(r + 1).size(), 8);
        for (int c = 0; c < 8; ++c) {
            // Cells do not all come back as given. The expected value repeats the writer's two
            // changes, the formula guard and then the decimal comma: "12.5" is read as "12,5" and
            // "=SOMME(A1:A9)" with an apostrophe in front.
            QString expected = ExportService::guardFormula(table.rows.at(r).at(c));
            if (QRegularExpression(QStringLiteral("^-?\\d+\\.\\d+$")).match(expected).hasMatch()) {
                expected.replace(u'.', u',');
            }
            EXPECT_EQ(lines->at(r + 1).at(c), expected) << table.rows.at(r).at(c).toStdString();
        }
    }
}

TEST(ExportTextWritersTest, TsvAndHtml)
{
    // TSV has no quoting here: a tab or line feed inside a cell becomes a space, so that it cannot
    // start a new cell or row. The formula guard still applies, but decimals keep their point,
    // unlike in CSV.
    EXPECT_EQ(ExportService::buildTSV({ u8("A"), u8("B") }, { { u8("a\tb"), u8("c\nd") }, { u8("=x"), u8("12.5") } }),
        u8("A\tB\na b\tc d\n'=x\t12.5"));
    EXPECT_EQ(ExportService::buildTSV({}, {}), QString());

    const QString open = u8("<table style=\"border-collapse:collapse;font-family:Helvetica Neue,Arial,sans-serif;"
                            "font-size:13px;\"><thead><tr style=\"background:#f0f0f0;\">");
    // Checks the expected string itself, which is put together from several literals: a space lost
    // at a join would show here.
    EXPECT_EQ(open.size(), 139);
    const QString th = u8("<th style=\"border:1px solid #ccc;padding:6px 12px;text-align:left;font-weight:600;\">");
    const QString td = u8("<td style=\"border:1px solid #ccc;padding:5px 12px;\">");
    EXPECT_EQ(ExportService::buildHTMLTable({ u8("A & B <x>") }, {}),
        open + th + u8("A &amp; B &lt;x&gt;</th></tr></thead><tbody></tbody></table>"));
    // The ampersand is escaped even when it begins an entity, so "&lt;" is shown as typed.
    // Apostrophes stay as they are, and the second row gets a background of its own.
    EXPECT_EQ(ExportService::buildHTMLTable({ u8("H") }, { { u8("\"q\" &lt;") }, { u8("l'a") } }),
        open + th + u8("H</th></tr></thead><tbody><tr>") + td + u8("&quot;q&quot; &amp;lt;</td></tr>")
            + u8("<tr style=\"background:#fafafa;\">") + td + u8("l'a</td></tr></tbody></table>"));
    EXPECT_TRUE(ExportService::buildHTMLDocument({}, {}).startsWith(
        u8("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><table")));
}

TEST(SpreadsheetMLTest, DocumentPiecesAndEscaping)
{
    const QString prologue
        = u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><?mso-application progid=\"Excel.Sheet\"?><Workbook "
             "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:ss=\"urn:schemas-microsoft-com:office:"
             "spreadsheet\"><Styles><Style ss:ID=\"H\"><Font ss:Bold=\"1\"/></Style></Styles>");
    EXPECT_EQ(prologue.size(), 258);
    // A workbook without sheets is still a closed document. In the next check, a sheet without
    // headers keeps an empty first row.
    EXPECT_EQ(SpreadsheetML::workbook({}), prologue + u8("</Workbook>"));
    EXPECT_EQ(SpreadsheetML::workbook({ { u8("S"), {}, {} } }),
        prologue + u8("<Worksheet ss:Name=\"S\"><Table><Row></Row></Table></Worksheet></Workbook>"));
    // The sheet name is written in an attribute between double quotes, so its own double quote
    // must be escaped while the apostrophe may stay. Cells are typed as strings, and an empty row
    // is still written.
    EXPECT_EQ(SpreadsheetML::workbook({ { u8("a\"b'c"), { u8("H") }, { { u8("R&D, 5 < 6"), u8("&lt;") }, {} } } }),
        prologue
            + u8("<Worksheet ss:Name=\"a&quot;b'c\"><Table><Row><Cell ss:StyleID=\"H\"><Data ss:Type=\"String\">H"
                 "</Data></Cell></Row><Row><Cell><Data ss:Type=\"String\">R&amp;D, 5 &lt; 6</Data></Cell><Cell><Data "
                 "ss:Type=\"String\">&amp;lt;</Data></Cell></Row><Row></Row></Table></Worksheet></Workbook>"));
    // Control characters have no place in XML; tab, line feed and carriage return stay.
    EXPECT_EQ(SpreadsheetML::escape(u8("a\x01"
                                       "b\x1F"
                                       "c\td\ne\rf")
                  + QChar(0) + u8("g")),
        u8("abc\td\ne\rfg"));
    // atEnd() is also true after an error, so the loop ends on malformed XML too, and only
    // hasError() tells the two endings apart. The cells serve both as headers and as a row.
    QXmlStreamReader reader(SpreadsheetML::workbook({ { u8("x"), hostileCells, { hostileCells } } }));
    while (!reader.atEnd()) {
        reader.readNext();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST(ShareTablesTest, CourseAndTeacherTables)
{
    // A null year leaves the plain header; a given year is added after it.
    EXPECT_EQ(ShareTables::courseHeaders(QString()).at(4), u8("Équipe"));
    EXPECT_EQ(ShareTables::courseHeaders(u8("2024-2025")).at(4), u8("Équipe 2024-2025"));
    EXPECT_EQ(ShareTables::teacherFlatHeaders(u8("2024-2025")).size(), 13);

    // The course c1 has two timetable slots and c2 none, and one slot belongs to "zz", which is
    // not among the teacher's courses.
    TeacherSheet teacher { u8("Ana Zorn"),
        u8("ana@x.be"),
        QString(),
        { { u8("c1"), u8("GRA1"), u8("Gravure"), u8("GR BAC1"), u8("5"), u8("titulaire") },
            { u8("c2"), u8("DES2"), u8("Dessin"), u8("GR BAC2"), u8("3"), u8("suppléant") } },
        { { u8("c1"), u8("Q1"), u8("Lundi"), u8("08:00"), u8("10:00"), u8("GRA1"), u8("BAC 1A"), u8("A12") },
            { u8("c1"), u8("Q2"), u8("Mardi"), u8("10:00"), u8("12:00"), u8("GRA1"), QString(), u8("A13") },
            { u8("zz"), u8("Q2"), u8("Jeudi"), u8("10:00"), u8("12:00"), u8("ZZ"), QString(), QString() } } };
    TeacherSheet idle { u8("Bo Lind"), u8("bo@x.be"), u8("01/02/2025"), {}, {} };
    const ShareTable flat = ShareTables::teacherFlat({ teacher, idle }, u8("2024-2025"));
    // There is one row for each slot of a course, one for a course without slots and one for a
    // teacher without courses: 2 + 1 + 1 = 4. The "zz" slot gives no row.
    ASSERT_EQ(flat.rows.size(), 4);
    for (const QStringList& row : flat.rows) {
        EXPECT_EQ(row.size(), 13);
    }
    EXPECT_EQ(flat.rows.at(1).mid(7),
        (QStringList { u8("Q2"), u8("Mardi"), u8("10:00"), u8("12:00"), QString(), u8("A13") }));
    EXPECT_EQ(
        flat.rows.at(2).mid(2, 5), (QStringList { u8("DES2"), u8("Dessin"), u8("GR BAC2"), u8("3"), u8("suppléant") }));
    // A course without slots leaves the six timetable columns empty rather than missing, which
    // keeps its row at 13 cells.
    EXPECT_EQ(flat.rows.at(2).mid(7), QStringList(6, QString()));
    EXPECT_EQ(flat.rows.at(3).mid(0, 2), (QStringList { u8("Bo Lind"), u8("bo@x.be") }));

    const QList<SpreadsheetML::Sheet> sheets = ShareTables::teacherSheets({ teacher, idle }, u8("2024-2025"));
    // The same data is spread over three sheets: a contact row for each teacher, even without
    // courses, a row for each course, and a row for each slot of a known course, so "zz" is left
    // out here too.
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets.at(0).name, u8("Contacts"));
    EXPECT_EQ(sheets.at(0).rows.size(), 2);
    EXPECT_EQ(sheets.at(1).headers.at(2), u8("Cours 2024-2025"));
    EXPECT_EQ(sheets.at(1).rows.size(), 2);
    EXPECT_EQ(sheets.at(2).name, u8("Horaire"));
    ASSERT_EQ(sheets.at(2).rows.size(), 2);
    EXPECT_EQ(sheets.at(2).rows.at(0).at(1), u8("GRA1"));

    // Only whole numbers count, after trimming: 5 + 3 = 8, while "2,5" and "abc" are passed over.
    // When nothing can be counted the result is empty, not "0".
    EXPECT_EQ(ShareTables::ectsTotal({ u8("5"), u8(" 3 "), u8("2,5"), QString(), u8("abc") }), u8("8"));
    EXPECT_EQ(ShareTables::ectsTotal({ u8("+4"), u8("-1") }), u8("3"));
    EXPECT_EQ(ShareTables::ectsTotal({ u8("x"), u8("1 2") }), QString());
    EXPECT_EQ(ShareTables::ectsTotal({}), QString());
    // Sums beyond 64 bits stay exact, either way.
    EXPECT_EQ(ShareTables::ectsTotal({ u8("9223372036854775807"), u8("9223372036854775807"), u8("2") }),
        u8("18446744073709551616"));
    EXPECT_EQ(ShareTables::ectsTotal({ u8("-9223372036854775808"), u8("-9223372036854775808") }),
        u8("-18446744073709551616"));
    EXPECT_EQ(ShareTables::sheetName(std::nullopt), u8("Toutes les années"));
    EXPECT_EQ(ShareTables::sheetName(u8("2024/2025")), u8("2024-2025"));
    // Excel refuses these characters in sheet names and accepts at most 31 characters, so each one
    // becomes a hyphen and the 40 letters of the next check are cut to 31.
    EXPECT_EQ(ShareTables::sheetName(u8("a:b\\c?d*e[f]")), u8("a-b-c-d-e-f-"));
    EXPECT_EQ(ShareTables::sheetName(QString(40, u'é')), QString(31, u'é'));
    EXPECT_EQ(ShareTables::audience({ u8("A"), u8("B") }, u8("BAC1")), u8("A BAC1, B BAC1"));
    EXPECT_EQ(ShareTables::audience({}, std::nullopt), QString());
    EXPECT_EQ(ShareTables::audience({}, u8("BAC2")), u8("BAC2"));
    // A year that is set but null still counts as given, so the separating space stays. Only an
    // unset year leaves the group names alone.
    EXPECT_EQ(ShareTables::audience({ u8("A") }, QString()), u8("A "));
    // The wording depends on which dates are set: an end only gives "jusqu'au", both give "du …
    // au", a start only gives "depuis le". A start that is set but null still gives the words,
    // with no date after them.
    EXPECT_EQ(
        ShareTables::roleText(u8("titulaire"), std::nullopt, u8("2025-06-30")), u8("titulaire, jusqu'au 30/06/2025"));
    EXPECT_EQ(ShareTables::roleText(u8("titulaire"), u8("2024-09-01"), u8("2025-06-30")),
        u8("titulaire, du 01/09/2024 au 30/06/2025"));
    EXPECT_EQ(ShareTables::roleText(u8("x"), QString(), std::nullopt), u8("x, depuis le "));
    // The team is put in order and not kept as given: B comes first in the input, A in the cell.
    EXPECT_EQ(ShareTables::teamCell({ { u8("B"), u8("suppléant"), u8("2025-02-01"), std::nullopt },
                  { u8("A"), u8("titulaire"), std::nullopt, std::nullopt } }),
        u8("A (titulaire), B (suppléant, depuis le 01/02/2025)"));
    EXPECT_EQ(ShareTables::teamCell({}), QString());
}

// Leaves the group, option, gender and contact details unset, so a student used as it stands gives
// empty cells for them.
Student student(const char* code, const char* last, const char* first)
{
    Student s;
    s.id = u8(code) + u8("-id");
    s.internalCode = u8(code);
    s.lastName = u8(last);
    s.firstName = u8(first);
    return s;
}

TEST(ExportTablesTest, StudentsSessionAndEvaluation)
{
    EXPECT_EQ(ExportService::studentsTable({}).headers,
        (QStringList { u8("Code"), u8("Option"), u8("Classe"), u8("Prénom"), u8("Nom") }));
    EXPECT_EQ(ExportService::buildCSV(ExportService::studentsTable({})), u8("Code;Option;Classe;Prénom;Nom"));

    Student a = student("A1", "Dé Test", "Zoé");
    // The chosen first name, once trimmed, replaces the official one: the row shows "Zed", not
    // "Zoé".
    a.chosenFirstName = u8("  Zed ");
    // A null email that is set is enough to add the column to the table for all students; the cell
    // itself stays empty.
    a.email = QString();
    // An option number that has no known name is shown with a question mark, here "?97", so it
    // remains visible in the export.
    a.branch = Branch { 97 };
    a.classGroup = ClassGroup::parse(u8("BAC2B"));
    Student b = student("B2", "Lind", "Bo");
    b.classGroup = ClassGroup::parse(u8("BAC3"));
    b.gender = Gender::Female;
    Student c = student("C3", "Ng", "Cy");
    // A group that does not fit the usual form is written as it was given, without the space seen
    // in "BAC 2B" and "BAC 3".
    c.classGroup = ClassGroup::parse(u8("BAC1Z"));
    const ExportService::Table students = ExportService::studentsTable({ a, b, c });
    EXPECT_EQ(students.headers.last(), u8("Email"));
    EXPECT_EQ(
        students.rows.at(0), (QStringList { u8("A1"), u8("?97"), u8("BAC 2B"), u8("Zed"), u8("Dé Test"), QString() }));
    EXPECT_EQ(students.rows.at(1).at(2), u8("BAC 3"));
    EXPECT_EQ(students.rows.at(2).at(2), u8("BAC1Z"));
    // Rows that share a group but not an option, and a row with neither.
    Student d = student("D4", "Roy", "Di");
    d.branch = Branch { 1 };
    d.classGroup = ClassGroup::parse(u8("BAC2B"));
    const Student e = student("E5", "Sy", "Em");
    // The student a is listed twice and gives two rows. The last must equal the row of the earlier
    // table, so the rows between, with the same group or with none, leave no trace in it.
    const ExportService::Table shared = ExportService::studentsTable({ a, d, e, a });
    EXPECT_EQ(shared.rows.at(1).mid(1, 2), (QStringList { ExportService::optionCell(d), u8("BAC 2B") }));
    EXPECT_NE(ExportService::optionCell(d), u8("?97"));
    EXPECT_EQ(shared.rows.at(2).mid(1, 2), (QStringList { QString(), QString() }));
    EXPECT_EQ(shared.rows.at(3), students.rows.at(0));
    // The students' CSV is the table's, written without the table: with and without the
    // email and phone columns, cells that need quotes, a guard or a decimal comma.
    Student f = student("=F6", "O\"Neil; Jr", "12.5");
    f.phone = u8("+32 488 63 51 10");
    f.classGroup = ClassGroup::parse(u8("BAC2B"));
    // The first list has the email column through a and the phone column through f; the second has
    // neither. Whoever changes one of the two ways of writing must change the other, or this
    // comparison fails.
    for (const QList<Student>& list : { QList<Student> { a, d, e, f, a }, QList<Student> { b, c, e } }) {
        EXPECT_EQ(ExportService::studentsCSV(list), ExportService::buildCSV(ExportService::studentsTable(list)));
    }
    EXPECT_EQ(ExportService::studentsCSV({}), u8("Code;Option;Classe;Prénom;Nom"));
    // section() from field 1 drops the header line. The empty option keeps its separators, and the
    // phone number is not guarded in spite of its plus sign.
    EXPECT_EQ(ExportService::studentsCSV({ f }).section(u'\n', 1),
        u8("'=F6;;BAC 2B;12,5;\"O\"\"Neil; Jr\";+32 488 63 51 10"));

    // a has no status and counts as present, in the neutral form. The gender of b gives "Excusée",
    // while "En retard" has no gendered form.
    const ExportService::Table session = ExportService::sessionTable(
        { a, b, c }, { { b.id, AttendanceStatus::Excused }, { c.id, AttendanceStatus::Late } });
    EXPECT_EQ(session.rows.at(0).last(), u8("Présent·e"));
    EXPECT_EQ(session.rows.at(1).last(), u8("Excusée"));
    EXPECT_EQ(session.rows.at(2).last(), u8("En retard"));

    Evaluation evaluation;
    evaluation.maxScore = 20;
    EvaluationCriterion criterion;
    criterion.id = u8("k1");
    criterion.name = u8("Trait");
    criterion.maxScore = 2.5;
    // Optional columns appear only when there is something to fill them: without criteria, jury
    // grades or comments, four headers remain.
    EXPECT_EQ(ExportService::evaluationTable(evaluation, { a }, {}, {}, {}, {}, std::nullopt).headers,
        (QStringList { u8("Option"), u8("Prénom"), u8("Nom"), u8("Note /20") }));
    // An empty map of comments is not the same as none: it adds the "Commentaire" column with
    // empty cells. A single jury grade, that of b, adds the jury column for everybody.
    const ExportService::Table full = ExportService::evaluationTable(evaluation,
        { a, b },
        { { a.id, u8("12.5") } },
        { { b.id, 14 } },
        { criterion },
        { { a.id, { { u8("k1"), u8("2") } } } },
        QHash<QString, QString> {});
    EXPECT_EQ(full.headers,
        (QStringList { u8("Option"),
            u8("Prénom"),
            u8("Nom"),
            u8("Trait /2.5"),
            u8("Note /20"),
            u8("Note jury /20"),
            u8("Commentaire") }));
    EXPECT_EQ(full.rows.at(0),
        (QStringList { u8("?97"), u8("Zed"), u8("Dé Test"), u8("2"), u8("12.5"), QString(), QString() }));
    EXPECT_EQ(full.rows.at(1).mid(3), (QStringList { QString(), QString(), u8("14"), QString() }));
    // The score is written with the digits needed to read back the same number, and a whole value
    // has no decimal part.
    EXPECT_EQ(ExportService::formatScore(13.333333333333334), u8("13.333333333333334"));
    EXPECT_EQ(ExportService::formatScore(-3), u8("-3"));
}

TEST(ExportTablesTest, StudentSheetsTablesAndNames)
{
    StudentAttendanceSheet sheet;
    // Without lines there is no summary either: the blank row and the rate appear only after at
    // least one line.
    EXPECT_EQ(ExportService::studentAttendanceTable(sheet, student("A", "B", "C"), true).rows.size(), 0);
    sheet.lines = {
        { u8("r2"), u8("c"), u8("2025-10-02"), u8("B1"), u8("Bois"), u8("S"), u8("absent"), u8("malade") },
        { u8("r1"), u8("c"), u8("2025-10-01"), u8("A1"), u8("Acier"), u8("S"), u8("present"), QString() },
        { u8("r3"), u8("c"), u8("2025-10-01"), u8("A1"), u8("Acier"), u8("S"), u8("bizarre"), QString() },
    };
    const ExportService::Table table = ExportService::studentAttendanceTable(sheet, student("A", "B", "C"), true);
    // Three lines sorted by date, then a blank row, then two summary rows.
    ASSERT_EQ(table.rows.size(), 3 + 1 + 2);
    EXPECT_EQ(table.rows.at(0).at(0), u8("01/10/2025"));
    EXPECT_EQ(table.rows.at(0).at(4), u8("Présent·e"));
    // An unknown status is written as it is and still counts in the total: one presence out of
    // three lines gives 33 %. Lines r1 and r3 share a date and stay in that order.
    EXPECT_EQ(table.rows.at(1).at(4), u8("bizarre"));
    EXPECT_EQ(table.rows.at(2).at(4), u8("Absent·e"));
    EXPECT_EQ(table.rows.at(3), QStringList { QString() });
    EXPECT_EQ(table.rows.at(4), QStringList { u8("Taux de présence : 33 %") });

    const struct
    {
        std::optional<QString> year;
        const char* last;
        const char* first;
        const char* name;
    } names[] = {
        { u8("2024-2025"), "Dé Test", "Zur Ann", "Presences_2024-2025_De-Test_Zur-Ann" },
        { std::nullopt, "Dé Test", "Zur Ann", "Presences_De-Test_Zur-Ann" },
        { std::nullopt, " Ñoño\t", "", "Presences_Nono" },
    };
    for (const auto& n : names) {
        EXPECT_EQ(StudentAttendanceSheet::fileName(n.year, u8(n.last), u8(n.first)), u8(n.name)) << n.name;
    }

    StudentGradeSheet grades;
    // The lines are given in the reverse of the order expected in the table.
    grades.lines = {
        { u8("g3"), u8("c2"), u8("2025-11-01"), u8("Bois"), u8("Projet"), 15, 20, 1, u8("Bien"), false },
        { u8("g2"), u8("c1"), u8("2025-10-01"), u8("Acier"), u8("B"), 7.25, 10, 1, QString(), false },
        { u8("g1"), u8("c1"), u8("2025-10-01"), u8("Acier"), u8("A"), 12, 20, 1, QString(), false },
        { u8("g0"), u8("c1"), std::nullopt, u8("Acier"), u8("Z"), 1, 5, 1, QString(), false },
    };
    EXPECT_TRUE(grades.hasComments());
    // An empty set of courses allows none, whereas an unset one means no restriction and keeps the
    // four lines.
    EXPECT_EQ(grades.restricted(QSet<QString> {}).lines.size(), 0);
    EXPECT_EQ(grades.restricted(std::nullopt).lines.size(), 4);
    EXPECT_EQ(grades.restricted(QSet<QString> { u8("c2") }).lines.size(), 1);
    // The only comment belongs to c2, so restricting the sheet to c1 leaves none to show.
    EXPECT_FALSE(grades.restricted(QSet<QString> { u8("c1") }).hasComments());
    const ShareTable five = grades.table(false);
    EXPECT_EQ(five.headers.size(), 5);
    // The line without a date comes first, with an empty date cell. Then dates rise, and on the
    // same day and course "A" comes before "B".
    EXPECT_EQ(five.rows.at(0), (QStringList { QString(), u8("Acier"), u8("Z"), u8("1"), u8("5") }));
    EXPECT_EQ(five.rows.at(1).at(2), u8("A"));
    EXPECT_EQ(five.rows.at(2), (QStringList { u8("01/10/2025"), u8("Acier"), u8("B"), u8("7.25"), u8("10") }));
    EXPECT_EQ(grades.table(true).rows.at(3).last(), u8("Bien"));
}

} // namespace
