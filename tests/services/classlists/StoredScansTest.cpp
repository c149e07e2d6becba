/*
 * Runs the stored class lists through recognition and parsing, then compares the result with what
 * is known to be printed on them. The parsed helper turns a file into a list, and misread sets
 * that list against the expected students and returns one text for each difference. The short list
 * has to match exactly in each rendering, while the long one is allowed a few misread rows but no
 * lost one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "models/classlists/SecretariatList.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/ListTextRecognizer.h"
#include "support/ClassListScans.h"
#include "support/TestSupport.h"

// Printed lists kept as a user scans and photographs them (tests/data/classlists): each
// gives its heading, every student under the printed row number, and the surnames and
// first names as printed.

namespace {

SecretariatList parsed(const QString& file)
{
    // The recogniser and this function share the reading object. It is asked how the text was
    // obtained only after the wait, because the answer picks the parsing mode on the next
    // statement.
    const auto reading = std::make_shared<ListReading>();
    const QStringList lines = TestSupport::await(
        ListTextRecognizer::lines(TestSupport::testDataDir() + QStringLiteral("/classlists/") + file, reading));
    return SecretariatList::parse(
        lines, reading->wasRecognised() ? SecretariatList::Source::Recognised : SecretariatList::Source::Text);
}

// The rows not read as printed, one text each.
QStringList misread(const SecretariatList& list, const QList<ClassListPages::Student>& students)
{
    QStringList out;
    for (qsizetype i = 0; i < std::max(list.rows.size(), students.size()); ++i) {
        const QString read = i < list.rows.size()
            ? QStringLiteral("%1 %2 - %3 %4")
                  .arg(list.rows[i].index)
                  .arg(list.rows[i].code, list.rows[i].lastName, list.rows[i].firstName)
            : QStringLiteral("<none>");
        // The expected surname goes through the same title casing as the parsed one, so a
        // difference in capitals alone does not count as a misreading.
        const QString printed = i < students.size()
            ? QStringLiteral("%1 %2 - %3 %4")
                  .arg(students[i].number)
                  .arg(
                      students[i].code, SecretariatList::titleCasedSurname(students[i].lastName), students[i].firstName)
            : QStringLiteral("<none>");
        if (read != printed) {
            out.append(read + QStringLiteral(" (printed ") + printed + QLatin1Char(')'));
        }
    }
    return out;
}

} // namespace

TEST(StoredScansTest, EachRenderingOfTheShortListGivesItsHeadingAndEveryStudentAsPrinted)
{
    const ClassListScans::List list = ClassListScans::lists().at(1);
    // Stops here if the list at this position is no longer the one with eight students, since the
    // heading expected below belongs to that list.
    ASSERT_EQ(list.students.size(), 8);
    for (const ClassListScans::Rendering rendering : ClassListScans::renderings()) {
        const QString file = ClassListScans::filesOf(list, rendering).constFirst();
        const SecretariatList read = parsed(file);
        EXPECT_EQ(read.heading, QStringLiteral("BAC1A - Graphisme")) << file.toStdString();
        EXPECT_EQ(read.levelDigit, 1) << file.toStdString();
        EXPECT_EQ(read.groupLetter, QChar(u'A')) << file.toStdString();
        EXPECT_EQ(misread(read, list.students), QStringList()) << file.toStdString();
        EXPECT_TRUE(read.missingNumbers.isEmpty()) << file.toStdString();
    }
}

TEST(StoredScansTest, APhotoAndAScannedPdfOfALongListLoseNoRow)
{
    const ClassListScans::List list = ClassListScans::lists().at(2);
    ASSERT_EQ(list.students.size(), 40);
    for (const ClassListScans::Rendering rendering :
        { ClassListScans::Rendering::Photo, ClassListScans::Rendering::ImagePdf }) {
        const QString file = ClassListScans::filesOf(list, rendering).constFirst();
        const SecretariatList read = parsed(file);
        // An assertion rather than an expectation: with a row missing, the numbers and names below
        // would fail one after another and hide the real cause.
        ASSERT_EQ(read.rows.size(), 40) << file.toStdString();
        for (qsizetype i = 0; i < read.rows.size(); ++i) {
            EXPECT_EQ(read.rows[i].index, int(i) + 1) << file.toStdString();
        }
        // Names as printed on at least 97 % of the fields.
        EXPECT_LE(misread(read, list.students).size(), 2)
            << file.toStdString() << ": " << misread(read, list.students).join(QStringLiteral(" / ")).toStdString();
    }
}
