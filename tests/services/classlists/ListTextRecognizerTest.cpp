/*
 * Checks the way from a file on disk to the students of a class list: ListTextRecognizer turns a
 * text file, PDF or picture into lines, and SecretariatList parses those into rows and a heading.
 * Most inputs are drawn from known students by ClassListPages, so the rows can be compared with
 * what was printed; two scans are checked in. A ListReading passed along reports each page as it
 * starts, carries a cancel request, and tells afterwards whether recognition was used. Exact
 * results are demanded where a text layer exists, and mostly a minimum share where pixels are
 * recognised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include "models/classlists/SecretariatList.h"
#include "services/classlists/ClassListError.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/ListTextRecognizer.h"
#include "services/classlists/PdfText.h"
#include "services/classlists/TextRecognizer.h"
#include "support/ClassListPages.h"
#include "support/TestSupport.h"

namespace {

class ListTextRecognizerTest : public ::testing::Test
{
protected:
    // Writes the bytes into the test's own directory and returns the path. The names matter, since
    // the tests cover several extensions and a file with none. The write is checked with EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(ClassListPages::write(path, bytes));
        return path;
    }

    // Gives the bare lines, without a ListReading, so the caller cannot tell whether they came
    // from recognition.
    static QStringList read(const QString& path) { return TestSupport::await(ListTextRecognizer::lines(path)); }

    // The list as the import sheet parses it: recognised lines as such.
    static SecretariatList parsed(const QString& path)
    {
        const auto reading = std::make_shared<ListReading>();
        // The flag on `reading` means something once the lines are there, so the reading is
        // awaited first and its source chosen afterwards.
        const QStringList lines = TestSupport::await(ListTextRecognizer::lines(path, reading));
        return SecretariatList::parse(
            lines, reading->wasRecognised() ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
    }

    // Gives the refusal's message, or "<read>" when the file was read. An exception of another
    // type is not caught and fails the test.
    static QString failureOf(const QString& path)
    {
        try {
            read(path);
        } catch (const ClassListError& e) {
            return e.message();
        }
        return QStringLiteral("<read>");
    }

    // The fields (code, last name, first name) of the expected students read exactly.
    static int exactFields(const SecretariatList& list, const QList<ClassListPages::Student>& expected)
    {
        // Rows are paired with students by their printed number, and each exact field adds 1, so a
        // perfect list gives three per student. A student whose number was misread scores nothing,
        // even if the names are right. Should a number occur twice, the first row counts. The
        // numbers in `expected` must therefore be unique.
        int exact = 0;
        for (const ClassListPages::Student& s : expected) {
            for (const SecretariatList::Row& row : list.rows) {
                if (row.index != s.number) {
                    continue;
                }
                exact += row.code == s.code;
                // The expected surname goes through the same title casing as the parsed one, so a
                // difference in capitals is not counted as a misreading.
                exact += row.lastName == SecretariatList::titleCasedSurname(s.lastName);
                exact += row.firstName == s.firstName;
                break;
            }
        }
        return exact;
    }

    // The directory and its files are removed with the fixture, after each test.
    QTemporaryDir m_dir;
};

// A PDF file made of the given objects (bodies without "n 0 obj"), object 1 the catalogue.
QByteArray pdfOf(const QList<QByteArray>& objects, const QByteArray& trailerExtra = {})
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is appended, because the cross-reference table
        // must point at its first byte. Object 1 starts right after the nine bytes of the header
        // line, so its entry reads 0000000009.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects: entry 0 is the head of the free list
    // that the format requires.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // Entries have a fixed length of 20 bytes, hence the zero padding to ten digits and the
        // space before the line end.
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A PNG announcing a picture of `width` × `height`, without pixel data.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // Starts with the chunk's type, because a PNG check sum covers type and data but not the
    // length, which is put in front later.
    QByteArray ihdr("IHDR");
    // PNG stores numbers with the high byte first: a width of 20000 is 0x4E20 and becomes 00 00 4E
    // 20.
    for (const quint32 v : { width, height }) {
        ihdr += char(v >> 24);
        ihdr += char(v >> 16);
        ihdr += char(v >> 8);
        ihdr += char(v);
    }
    // The explicit length is needed because the bytes include zeros, at which a plain C string
    // would end.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xffffffff;
    for (const char c : ihdr) {
        // char may be signed; without the cast, a byte from 0x80 up would be sign-extended and
        // spoil the upper bits of the sum.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            // Bitwise CRC-32: 0u - (crc & 1) is all ones when the lowest bit is set and zero
            // otherwise, so the polynomial is applied in the first case alone, without a branch.
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
        }
    }
    crc ^= 0xffffffff;
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // The length counts the 13 data bytes, two numbers of four and five more, but not the four
    // letters of the type.
    out += QByteArray("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += char(crc >> shift);
    }
    // An empty IDAT and IEND, with their check sums.
    out += QByteArray("\x00\x00\x00\x00IDAT\x35\xaf\x06\x1e\x00\x00\x00\x00IEND\xae\x42\x60\x82", 24);
    return out;
}

} // namespace

TEST_F(ListTextRecognizerTest, ATextLayerGivesEveryRowOfEveryPage)
{
    ClassListPages::Page first;
    first.students = ClassListPages::students(30);
    // Copying the first page keeps its heading and year; the five new students continue at number
    // 31, which keeps the numbers unique across the pages.
    ClassListPages::Page second = first;
    second.students = ClassListPages::students(5, 31);
    // The capital extension is deliberate input: the file has to be taken for a PDF all the same.
    const QString path = file(QStringLiteral("liste.PDF"), ClassListPages::textPdf({ first, second }));
    const SecretariatList list = SecretariatList::parse(read(path));
    EXPECT_EQ(list.heading, QStringLiteral("BAC1A - Création d'Intérieurs"));
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));
    ASSERT_EQ(list.rows.size(), 35);
    QList<ClassListPages::Student> all = first.students + second.students;
    EXPECT_EQ(exactFields(list, all), 3 * 35);
    for (const SecretariatList::Row& row : list.rows) {
        EXPECT_EQ(row.error, std::nullopt) << row.raw.toStdString();
    }
}

TEST_F(ListTextRecognizerTest, AScanIsReadByRecognitionAsAPictureAndInsideAPdf)
{
    ClassListPages::Page page;
    page.students = ClassListPages::students(30);
    const QByteArray scan = ClassListPages::jpeg(ClassListPages::scanned(page));
    // The same JPEG is read as a picture and wrapped in a PDF, so both ways in are held to the
    // same bound: at most four of the 90 fields may be wrong.
    for (const QString& path : { file(QStringLiteral("scan.jpg"), scan),
             file(QStringLiteral("scan.pdf"), ClassListPages::scannedPdf(scan)) }) {
        const SecretariatList list = parsed(path);
        EXPECT_GE(exactFields(list, page.students), 86) << path.toStdString(); // 95 % of 90
        EXPECT_EQ(list.levelDigit, 1) << path.toStdString();
    }
}

// A list of 40 students whose codes mix the letters and digits recognition confuses,
// read from each form it reaches the secretariat in. Below the stated share of exact
// fields, or with a code wrong, a setting of the recognition does not land.
TEST_F(ListTextRecognizerTest, ACodedListIsReadToItsShareFromEachForm)
{
    ClassListPages::Page page;
    page.students = ClassListPages::codedStudents(40);
    page.rowStep = 16;
    // The last argument is the resolution. The scans differ in it and in their slant, and the 300
    // dpi one is used twice, as a picture and inside a PDF.
    const QByteArray scan300 = ClassListPages::jpeg(ClassListPages::scanned(page, 1.3, 18, 300));
    const QByteArray scan200 = ClassListPages::jpeg(ClassListPages::scanned(page, -1.6, 18, 200));
    struct Case
    {
        QString name;
        QByteArray bytes;
        int percent; // of the 120 fields, at least
    };
    const QList<Case> cases {
        { QStringLiteral("liste.pdf"), ClassListPages::textPdf({ page }), 100 },
        { QStringLiteral("scan-300.jpg"), scan300, 99 },
        { QStringLiteral("scan-300.pdf"), ClassListPages::scannedPdf(scan300, 300), 99 },
        { QStringLiteral("scan-200.jpg"), scan200, 97 },
        { QStringLiteral("photo.jpg"), ClassListPages::sidewaysPhoto(page), 97 },
    };
    for (const Case& c : cases) {
        const SecretariatList list = parsed(file(c.name, c.bytes));
        // Every row, in the page's order (a misread row number is no field of the import).
        ASSERT_EQ(list.rows.size(), page.students.size()) << c.name.toStdString();
        // Rows are compared by position here, not by number as in exactFields. The size check
        // above has already stopped the test if a row is lost or extra, so each index is in range.
        int exact = 0;
        QStringList wrongCodes;
        QStringList wrongNames;
        for (qsizetype i = 0; i < page.students.size(); ++i) {
            const ClassListPages::Student& s = page.students.at(i);
            const SecretariatList::Row& row = list.rows.at(i);
            exact += row.code == s.code;
            exact += row.lastName == SecretariatList::titleCasedSurname(s.lastName);
            exact += row.firstName == s.firstName;
            if (row.code != s.code) {
                wrongCodes.append(s.code + QStringLiteral("→") + row.code);
            }
            if (row.lastName != SecretariatList::titleCasedSurname(s.lastName) || row.firstName != s.firstName) {
                wrongNames.append(row.raw);
            }
        }
        // Whole numbers on both sides avoid rounding. With 40 students, 99 percent needs 100 *
        // exact >= 11880, so 119 of 120 fields; 97 percent needs 117.
        EXPECT_GE(100 * exact, c.percent * 3 * int(page.students.size()))
            << c.name.toStdString() << ": " << wrongNames.join(QStringLiteral(" / ")).toStdString();
        // Codes get no allowance even where the percentage leaves room, so the fields that may be
        // missed are names. The wrong pairs are printed as expected→read.
        EXPECT_TRUE(wrongCodes.isEmpty()) << c.name.toStdString() << ": " << wrongCodes.join(u' ').toStdString();
    }
}

// The top of a secretariat list scanned at 200 dpi (checked in: tests/data/classlists):
// a heading, the column headings "MATRICULE - NOM Prénom" and "Opt.", eight students
// whose rows end with the option's code. The column headings are no student, the
// option stays out of the first names, and the heading gives the level and group.
TEST_F(ListTextRecognizerTest, AScannedSecretariatListGivesItsStudentsAloneAndItsHeading)
{
    const QString path = TestSupport::testDataDir() + QStringLiteral("/classlists/secretariat-scan.jpg");
    // Stops with the path when the picture is missing, so that a wrong data directory is not
    // mistaken for a failure to read.
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    auto reading = std::make_shared<ListReading>();
    const QStringList lines = TestSupport::await(ListTextRecognizer::lines(path, reading));
    ASSERT_TRUE(reading->wasRecognised());
    const SecretariatList list = SecretariatList::parse(lines, SecretariatList::Source::Recognised);
    // The picture holds the students that codedStudents(8) returns. Changing that generator breaks
    // this test unless the picture is made again.
    const QList<ClassListPages::Student> expected = ClassListPages::codedStudents(8);
    ASSERT_EQ(list.rows.size(), expected.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const SecretariatList::Row& row = list.rows.at(i);
        EXPECT_EQ(row.code, expected.at(i).code) << row.raw.toStdString();
        EXPECT_EQ(row.lastName, SecretariatList::titleCasedSurname(expected.at(i).lastName)) << row.raw.toStdString();
        EXPECT_EQ(row.firstName, expected.at(i).firstName) << row.raw.toStdString();
    }
    EXPECT_TRUE(list.leftOut.isEmpty()) << list.leftOut.join(u'/').toStdString();
    // The heading comes apart into the level 1, the letter A and the programme's name, which must
    // not keep the class in front of it.
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    EXPECT_EQ(list.headingName, QStringLiteral("Création d'Intérieurs"));
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));
}

// A short list scanned at 300 dpi, a little askew (checked in: tests/data/classlists):
// "BAC1A - Graphisme", eight students whose rows end with the option's code, the third
// code printed with the letter O for a zero, "N'DIAYE" and "VAN DER BERG" among the
// names. Every student is a row, read exactly, and the heading gives level and group.
TEST_F(ListTextRecognizerTest, AShortScannedListGivesEveryStudentAndItsHeading)
{
    const QString path = TestSupport::testDataDir() + QStringLiteral("/classlists/graphisme-scan.jpg");
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    auto reading = std::make_shared<ListReading>();
    const QStringList lines = TestSupport::await(ListTextRecognizer::lines(path, reading));
    // The source is fixed to Recognised instead of being taken from the ListReading, as the file
    // is known to be a scan.
    const SecretariatList list = SecretariatList::parse(lines, SecretariatList::Source::Recognised);
    // As above, the picture and the generator belong together: mixedStudents(8) must go on
    // returning the names and codes printed on it.
    const QList<ClassListPages::Student> expected = ClassListPages::mixedStudents(8);
    ASSERT_EQ(list.rows.size(), expected.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const SecretariatList::Row& row = list.rows.at(i);
        // The row number is checked as well, which the list of 40 leaves out.
        EXPECT_EQ(row.index, expected.at(i).number) << row.raw.toStdString();
        EXPECT_EQ(row.code, expected.at(i).code) << row.raw.toStdString();
        EXPECT_EQ(row.lastName, SecretariatList::titleCasedSurname(expected.at(i).lastName)) << row.raw.toStdString();
        EXPECT_EQ(row.firstName, expected.at(i).firstName) << row.raw.toStdString();
        EXPECT_EQ(row.error, std::nullopt) << row.raw.toStdString();
    }
    EXPECT_TRUE(list.leftOut.isEmpty()) << list.leftOut.join(u'/').toStdString();
    EXPECT_EQ(list.headingName, QStringLiteral("Graphisme"));
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));
}

// A heading printed faintly, which the reading of the whole page misses, is found
// when the top of the page is read again on its own.
TEST_F(ListTextRecognizerTest, AFaintHeadingIsFoundWhenThePagesTopIsReadAgain)
{
    const int dpi = 200;
    const ClassListPages::Page page = ClassListPages::secretariatPage(ClassListPages::codedStudents(12));
    QImage image = ClassListPages::scanned(page, -1.2, 0, dpi);
    // Keeps the upper half of the page. The heading and all twelve rows lie in it, as the row
    // count at the end requires.
    image = image.copy(0, 0, image.width(), image.height() / 2);
    // The heading's band (64 to 86 points from the top) at a third of its contrast.
    const double k = dpi / 72.0;
    // Points become pixels by dpi / 72, about 2.78 here, so the band runs from pixel row 177 up
    // to, but not including, 238.
    for (int y = int(64 * k); y < int(86 * k); ++y) {
        // Reading the line as QRgb needs an image of 32 bits per pixel, which the drawn scan has
        // to supply.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Shrinks the distance from white to 35 percent: white stays 255, while black becomes
            // 255 - 89 = 166.
            const int v = 255 - int((255 - qGray(line[x])) * 0.35);
            line[x] = qRgb(v, v, v);
        }
    }
    // Calls the recogniser on the image directly, without a file, so the resolution has to be
    // passed along with it.
    const SecretariatList list
        = SecretariatList::parse(TextRecognizer::recognize(image, dpi), SecretariatList::Source::Recognised);
    EXPECT_EQ(list.levelDigit, 1);
    EXPECT_EQ(list.groupLetter, QChar(u'A'));
    ASSERT_TRUE(list.headingName.has_value());
    // The beginning of the name is enough, as such faint print may lose letters further on. The
    // check before it makes sure there is a name to look at.
    EXPECT_TRUE(list.headingName->startsWith(QStringLiteral("Création"))) << list.headingName->toStdString();
    EXPECT_EQ(list.rows.size(), 12);
    EXPECT_EQ(list.yearLabel, QStringLiteral("2024-2025"));
}

TEST_F(ListTextRecognizerTest, ACancelledReadingStopsWithinRecognitionAndGivesNoLine)
{
    ClassListPages::Page page;
    page.students = ClassListPages::codedStudents(40);
    page.rowStep = 16;
    const QString path = file(QStringLiteral("scan.pdf"),
        ClassListPages::scannedPdf(ClassListPages::jpeg(ClassListPages::scanned(page, 1.3, 18, 300)), 300));
    auto reading = std::make_shared<ListReading>();
    // Atomic, so that the callback may run on a thread other than the one that checks the values.
    std::atomic<int> started { 0 };
    std::atomic<int> pages { 0 };
    // Captures by reference on purpose: `reading` owns this callback, and a copy of the shared
    // pointer inside it would make the object keep itself alive. readLines is called directly here
    // and returns or throws before the captured variables go away.
    reading->onPage = [&](int page, int of) {
        started = page;
        pages = of;
        // The page is being recognised when the user stops.
        reading->cancel();
    };
    // Cancelled before recognition can have read the page: no line comes back.
    EXPECT_THROW(ListTextRecognizer::readLines(path, reading.get()), ClassListError);
    // The callback ran for page 1 of 1, so the exception came from the cancel and not from a file
    // that failed to open.
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(pages.load(), 1);

    // Cancelled from another thread while the engine works.
    auto later = std::make_shared<ListReading>();
    // The thread holds its own share of `later`, so the object stays valid however the two threads
    // finish.
    std::thread stopper([later]() {
        // The pause lets recognition get under way. It relies on this page taking longer than 300
        // ms to read; a reading finished sooner would return its lines and leave `cancelled`
        // false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        later->cancel();
    });
    bool cancelled = false;
    try {
        TestSupport::await(ListTextRecognizer::lines(path, later));
    } catch (const ClassListError& e) {
        // The message is compared because other failures have the same exception type.
        cancelled = e.message() == ClassListError::cancelled().message();
    }
    // Must come before the end of the test: destroying a std::thread that was not joined ends the
    // program.
    stopper.join();
    EXPECT_TRUE(cancelled);
}

TEST_F(ListTextRecognizerTest, APhotoIsTurnedUprightFromItsMetadataFirst)
{
    ClassListPages::Page page;
    page.students = ClassListPages::students(12);
    const QString path = file(QStringLiteral("photo.jpeg"), ClassListPages::sidewaysPhoto(page));
    // The reader is not asked to apply the picture's orientation, so it gives the size as stored.
    // This proves that the input does need turning before the reading below.
    QImageReader stored(path);
    ASSERT_GT(stored.size().width(), stored.size().height()); // the pixels lie sideways
    const SecretariatList list = SecretariatList::parse(read(path));
    // One field of the 36 may be wrong. Unturned text would not come near that.
    EXPECT_GE(exactFields(list, page.students), 35);
}

TEST_F(ListTextRecognizerTest, PagesWithoutTextAreRecognisedAndMayGiveNothing)
{
    ClassListPages::Page text;
    text.students = ClassListPages::students(3);
    ClassListPages::Page blank;
    blank.blank = true;
    // The blank page comes first, so the choice between text layer and recognition has to be made
    // for each page: giving up at the first would lose the three students on the second.
    const SecretariatList list
        = SecretariatList::parse(read(file(QStringLiteral("mixte.pdf"), ClassListPages::textPdf({ blank, text }))));
    EXPECT_EQ(list.rows.size(), 3);
    EXPECT_EQ(exactFields(list, text.students), 9);
    // A page with nothing on it is not an error; it gives an empty list of lines.
    EXPECT_TRUE(read(file(QStringLiteral("blanc.pdf"), ClassListPages::textPdf({ blank }))).isEmpty());
}

TEST_F(ListTextRecognizerTest, TextFilesAreReadAsUtf8ElseLatin1)
{
    const QByteArray utf8 = QStringLiteral("BAC2 – Photo\r\n1 AB1234 - LEFÈVRE Zoé\n").toUtf8();
    // Carriage return and line feed each end a line, so the Windows line end leaves an empty line
    // after the heading, and the final line feed leaves one at the end.
    const QStringList expected {
        QStringLiteral("BAC2 – Photo"), QString(), QStringLiteral("1 AB1234 - LEFÈVRE Zoé"), QString()
    };
    EXPECT_EQ(read(file(QStringLiteral("liste.txt"), utf8)), expected);
    // 0xC8 followed by V is not valid UTF-8, so the whole file falls back to Latin-1, where the
    // two bytes are È and é. This file's name has no extension.
    const QByteArray latin1 = QByteArray("1 AB1234 - LEF\xc8VRE Zo\xe9");
    EXPECT_EQ(read(file(QStringLiteral("liste"), latin1)), QStringList { QStringLiteral("1 AB1234 - LEFÈVRE Zoé") });
    // The three bytes are U+2028, the line separator, which splits lines too. The literal is
    // written in two parts because the letter b would otherwise be taken as another digit of the
    // last escape.
    EXPECT_EQ(read(file(QStringLiteral("liste.csv"),
                  "a\xe2\x80\xa8"
                  "b")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // An empty text file is a list without a line.
    for (const char* name : { "vide.txt", "vide.csv", "vide" }) {
        // No error is expected here, while an empty picture file is refused as empty in the next
        // test.
        EXPECT_EQ(read(file(QString::fromLatin1(name), {})), QStringList {}) << name;
    }
}

TEST_F(ListTextRecognizerTest, FilesThatAreNoClassListAreRefusedWithoutReadingALine)
{
    // A PDF with no list in it reads, and gives no row.
    ClassListPages::Page other;
    // Replaces the heading, year and group and sets no students, so the page is ordinary text with
    // nothing that looks like a row.
    other.heading = QStringLiteral("Compte rendu de la réunion du 3 mars");
    other.year = QStringLiteral("Présents : tous");
    other.group = QString();
    EXPECT_TRUE(SecretariatList::parse(read(file(QStringLiteral("autre.pdf"), ClassListPages::textPdf({ other }))))
                    .rows.isEmpty());

    // The third object is the encryption dictionary, which the trailer names as 3 0 R, so its
    // place in the list matters. /O and /U need 32 bytes each, written as 64 hexadecimal digits.
    const QByteArray encrypted = pdfOf({ "<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [] /Count 0 >>",
                                           "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <"
                                               + QByteArray(64, 'b') + "> /P -4 >>" },
        "/Encrypt 3 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
    QFile big(m_dir.filePath(QStringLiteral("grande.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The header announces 12 megapixels, well within the picture limit, so the refusal expected
    // below can come from the file's size alone.
    big.write(pngHeader(4000, 3000));
    // Extends the file to 100 MB without writing the contents, past the limit of 64 MB.
    ASSERT_TRUE(big.resize(100LL * 1024 * 1024));
    big.close();

    struct Case
    {
        QString path;
        QString message;
    };
    // Each file has one fault and its own message, compared in full because the user reads it. The
    // picture of 20000 × 20000 pixels is a file of 57 bytes, so it has to be refused by the size
    // it announces. The last path is never written.
    const QList<Case> cases {
        { file(QStringLiteral("vide.png"), {}), QStringLiteral("Ce fichier est vide.") },
        { file(QStringLiteral("faux.png"), "not an image at all"), QStringLiteral("Ce fichier n'a pas pu être lu.") },
        { file(QStringLiteral("faux.pdf"), "%PDF-1.4 nothing else"), QStringLiteral("Ce fichier n'a pas pu être lu.") },
        { big.fileName(), QStringLiteral("Ce fichier est trop volumineux pour une liste de classe (plus de 64 Mo).") },
        { file(QStringLiteral("immense.png"), pngHeader(20000, 20000)),
            QStringLiteral("Cette image est trop grande pour être lue (plus de 60 mégapixels).") },
        { file(QStringLiteral("secret.pdf"), encrypted),
            QStringLiteral("Ce PDF est protégé par un mot de passe : il ne peut pas être lu.") },
        { m_dir.filePath(QStringLiteral("absent.pdf")),
            QStringLiteral("Ce fichier n'a pas pu être ouvert : il est introuvable.") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.path), c.message) << c.path.toStdString();
    }
}

// A list of 150 pages is read whole, saying each page as it starts, and stops where
// it is cancelled.
TEST_F(ListTextRecognizerTest, APdfOfAHundredAndFiftyPagesIsReadPageByPageAndCanBeStopped)
{
    QList<ClassListPages::Page> pages;
    QList<ClassListPages::Student> all;
    for (int i = 0; i < 150; ++i) {
        ClassListPages::Page page;
        // Two students a page, numbered on from the page before: the first page has 1 and 2, the
        // last 299 and 300. exactFields relies on these numbers being unique.
        page.students = ClassListPages::students(2, 1 + 2 * i);
        all += page.students;
        pages.append(page);
    }
    const QString path = file(QStringLiteral("longue.pdf"), ClassListPages::textPdf(pages));

    auto reading = std::make_shared<ListReading>();
    QList<std::pair<int, int>> said;
    // Collects the reports in order; they are looked at after the reading has been awaited.
    reading->onPage = [&said](int page, int of) { said.append({ page, of }); };
    const SecretariatList list = SecretariatList::parse(TestSupport::await(ListTextRecognizer::lines(path, reading)));
    EXPECT_EQ(list.rows.size(), 300);
    EXPECT_EQ(exactFields(list, all), 3 * 300);
    ASSERT_EQ(said.size(), 150);
    EXPECT_EQ(said.first(), std::make_pair(1, 150));
    EXPECT_EQ(said.last(), std::make_pair(150, 150));
    EXPECT_FALSE(reading->wasRecognised()) << "every page has its text";

    auto stopped = std::make_shared<ListReading>();
    int last = 0;
    // A plain pointer for the callback: `stopped` owns it, so a shared pointer captured there
    // would never be released. `stopped` itself lives until the end of the test, past the last
    // call.
    ListReading* raw = stopped.get();
    stopped->onPage = [&last, raw](int page, int) {
        last = page;
        if (page == 120) {
            raw->cancel();
        }
    };
    try {
        TestSupport::await(ListTextRecognizer::lines(path, stopped));
        ADD_FAILURE() << "read to the end";
    } catch (const ClassListError& e) {
        EXPECT_EQ(e.message(), ClassListError::cancelled().message());
    }
    // The last report stays at 120 of 150, so the cancel made inside the callback took effect
    // before page 121 was announced.
    EXPECT_EQ(last, 120) << "no page after the cancel";
}

TEST_F(ListTextRecognizerTest, PagesAreDrawnAt300DpiWithinTheirPixelBound)
{
    // Points times 300 / 72: 595 gives 2479.2 and 842 gives 3508.3, rounded to 2479 × 3508 for an
    // A4 page.
    EXPECT_EQ(PdfText::renderSize(QSizeF(595, 842)), QSize(2479, 3508));
    EXPECT_EQ(PdfText::renderSize(QSizeF(612, 792)), QSize(2550, 3300));
    // A page with a zero or negative side has no size to draw, and the answer is an empty
    // optional.
    EXPECT_EQ(PdfText::renderSize(QSizeF(0, 842)), std::nullopt);
    EXPECT_EQ(PdfText::renderSize(QSizeF(-5, 842)), std::nullopt);
    // An A0 poster is drawn at the resolution that keeps it near 35 megapixels.
    const std::optional<QSize> poster = PdfText::renderSize(QSizeF(2384, 3370));
    ASSERT_TRUE(poster.has_value());
    // At 300 dpi this page would be about 9933 × 14042, or 139 megapixels, so the bound has to
    // take effect. The second check keeps the reduction from going further than needed: at least
    // 99 percent of the allowed pixels are used.
    EXPECT_LE(qint64(poster->width()) * poster->height(), PdfText::maxRenderPixels);
    EXPECT_GT(qint64(poster->width()) * poster->height(), PdfText::maxRenderPixels * 99 / 100);
}
