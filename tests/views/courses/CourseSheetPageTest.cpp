/*
 * Renders course sheets to PDF bytes, reads them back with Poppler and checks what a reader would
 * find: page count, size, text and word positions. The first two rendering tests go through
 * readBack, which turns the bytes into a ReadBack value; the column test opens the document itself
 * because it needs the box around each word. One more test calls the text helpers directly and
 * needs no PDF.
 */
#include <memory>

#include <gtest/gtest.h>

#include <poppler/qt6/poppler-qt6.h>

#include <QHash>
#include <QImage>

#include "views/courses/CourseSheetPage.h"

namespace {

// The defaults stand for a document that could not be opened, so a failed load ends in a failed
// check on pages and not in a crash.
struct ReadBack
{
    int pages = 0;
    QSizeF size;
    QString text;
    QStringList errors;
};

// Poppler hands back the closure given at registration; it carries the address of a QStringList as
// a void pointer, so it has to be cast back to that same type.
void collect(const QString& message, const QVariant& closure)
{
    static_cast<QStringList*>(closure.value<void*>())->append(message);
}

ReadBack readBack(const QByteArray& bytes)
{
    ReadBack out;
    // Registered before loading, so that complaints about the file's structure are caught as well
    // as those raised while the page is read.
    Poppler::setDebugErrorFunction(collect, QVariant::fromValue(static_cast<void*>(&out.errors)));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    // Loading gives null for bytes that are no PDF, and a locked document has no readable pages;
    // both leave pages at 0.
    if (document && !document->isLocked()) {
        out.pages = document->numPages();
        if (auto page = document->page(0)) {
            out.size = page->pageSizeF();
            // Poppler takes an empty rectangle to mean the whole page.
            out.text = page->text(QRectF());
        }
    }
    Poppler::setDebugErrorFunction(collect, QVariant::fromValue(static_cast<void*>(nullptr)));
    return out;
}

// A page with every section filled: facts, one member, one slot and a logo. The long title makes
// the column test run on a loaded sheet too.
CourseSheetPage fullPage()
{
    CourseSheetPage page;
    page.title = QStringLiteral("Gravure et impression en taille-douce, atelier d'approfondissement");
    page.subtitle = CourseSheetPage::subtitleFor(QStringLiteral("2025-2026"));
    Course course;
    course.code = QStringLiteral("GRA21");
    course.ects = 5;
    // The last two values are empty on purpose: the first test then checks that no "VOLUME" label
    // is printed.
    page.facts = CourseSheetPage::factsFor(course, QStringLiteral("Arts visuels · BAC 2"), QString(), QString());
    page.teamTitle = CourseSheetPage::teamTitleFor(QStringLiteral("2025-2026"));
    TeamLink link;
    link.role = TeacherRole::Titulaire;
    // With no start date, memberDetail words the period from the end alone: "jusqu'au 30/06/2026".
    link.endDate = QStringLiteral("2026-06-30");
    page.members = { { QStringLiteral("m1"), QStringLiteral("Ana Zorn"), CourseSheetPage::memberDetail(link, {}) } };
    page.emptyTeam = CourseSheetPage::emptyTeamFor(QStringLiteral("2025-2026"));
    page.slots = { { QStringLiteral("s1"),
        QStringLiteral("Q1"),
        CourseSheetPage::dayName(1),
        QStringLiteral("08:00–10:00"),
        QStringLiteral("Atelier 3") } };
    QImage logo(120, 60, QImage::Format_RGB32);
    // A QImage made from a size holds undefined pixels until it is filled.
    logo.fill(Qt::darkBlue);
    page.logo = logo;
    return page;
}

// Turns line breaks and runs of spaces into single spaces, so that a phrase wrapped over two lines
// in the PDF is still found by contains.
QString flat(const QString& text)
{
    return text.simplified();
}

} // namespace

TEST(CourseSheetPageTest, TheSheetIsOneReadablePageWithItsTexts)
{
    const auto bytes = CourseSheetPDF::render(fullPage());
    ASSERT_TRUE(bytes.has_value());
    const ReadBack pdf = readBack(*bytes);
    // Checked before the page count, so that a damaged file shows Poppler's own messages in the
    // test output.
    EXPECT_TRUE(pdf.errors.isEmpty()) << pdf.errors.join('\n').toStdString();
    ASSERT_EQ(pdf.pages, 1);
    // Sizes are in points, and 595 by 842 is A4 rounded; the tolerance of 1 absorbs the fraction.
    EXPECT_NEAR(pdf.size.width(), 595, 1);
    EXPECT_NEAR(pdf.size.height(), 842, 1);
    const QString text = flat(pdf.text);
    // The search respects case: the fact labelled "Code" has to reach the paper as "CODE".
    for (const QString& expected : { QStringLiteral("Gravure et impression"),
             QStringLiteral("approfondissement"),
             QStringLiteral("Fiche de cours · 2025-2026"),
             QStringLiteral("CODE"),
             QStringLiteral("GRA21"),
             QStringLiteral("CRÉDITS"),
             QStringLiteral("5 ECTS"),
             QStringLiteral("PUBLIC"),
             QStringLiteral("Équipe 2025-2026"),
             QStringLiteral("Enseignant"),
             QStringLiteral("Ana Zorn"),
             QStringLiteral("jusqu'au 30/06/2026"),
             QStringLiteral("Horaire"),
             QStringLiteral("Lundi"),
             QStringLiteral("Atelier 3") }) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("VOLUME"))) << "a fact without a value is left out";
    // flat has trimmed the end, so this looks at the last printed character and not at a trailing
    // line break.
    EXPECT_TRUE(text.endsWith(QStringLiteral("1")));
}

TEST(CourseSheetPageTest, EmptyListsShowTheirRowsAndLandscapePaperIsTurnedUpright)
{
    CourseSheetPage page;
    page.title = QStringLiteral("Dessin");
    page.subtitle = CourseSheetPage::subtitleFor(QString());
    page.teamTitle = CourseSheetPage::teamTitleFor(QString());
    page.emptyTeam = CourseSheetPage::emptyTeamFor(QString());
    // The paper is given as 842 wide and 595 high; the checks below expect the two swapped.
    const auto bytes = CourseSheetPDF::render(page, QSizeF(842, 595));
    ASSERT_TRUE(bytes.has_value());
    const ReadBack pdf = readBack(*bytes);
    EXPECT_TRUE(pdf.errors.isEmpty()) << pdf.errors.join('\n').toStdString();
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.size.width(), 595, 1);
    EXPECT_NEAR(pdf.size.height(), 842, 1);
    const QString text = flat(pdf.text);
    EXPECT_TRUE(text.contains(QStringLiteral("Fiche de cours"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Aucun enseignant"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Aucun créneau"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Rôle"))) << "no header row over an empty team";
    // The size goes through pageSize first: 842 by 595 becomes 595 by 842, and the table width of
    // 329 follows from the upright width.
    EXPECT_DOUBLE_EQ(CourseSheetPage::tableWidth(CourseSheetPage::pageSize(QSizeF(842, 595))), 329);
}

TEST(CourseSheetPageTest, TheGivenTextsFollowTheDatesRolesAndDays)
{
    // A null start, end or inactive stands for a missing date, which differs from an empty one.
    struct Case
    {
        TeacherRole role;
        const char* start;
        const char* end;
        const char* inactive;
        const char* expected;
    };
    // Each part appears when its date is present. The timestamp "2026-02-01T10:00:00Z" is cut to
    // its day, and "bientôt", which is no date, is printed as it stands.
    const Case cases[] = {
        { TeacherRole::Titulaire, nullptr, nullptr, nullptr, "titulaire" },
        { TeacherRole::Suppleant, "2025-10-01", "2025-12-15", nullptr, "suppléant, du 01/10/2025 au 15/12/2025" },
        { TeacherRole::Titulaire, "2025-10-01", nullptr, nullptr, "titulaire, depuis le 01/10/2025" },
        { TeacherRole::Titulaire,
            nullptr,
            "2026-01-31",
            "2026-02-01T10:00:00Z",
            "titulaire, jusqu'au 31/01/2026 · inactif depuis le 01/02/2026" },
        { TeacherRole::Titulaire, "bientôt", nullptr, nullptr, "titulaire, depuis le bientôt" },
    };
    for (const Case& c : cases) {
        TeamLink link;
        link.role = c.role;
        link.startDate = c.start ? std::optional<QString>(QString::fromUtf8(c.start)) : std::nullopt;
        link.endDate = c.end ? std::optional<QString>(QString::fromUtf8(c.end)) : std::nullopt;
        const std::optional<QString> inactive
            = c.inactive ? std::optional<QString>(QString::fromUtf8(c.inactive)) : std::nullopt;
        EXPECT_EQ(CourseSheetPage::memberDetail(link, inactive), QString::fromUtf8(c.expected)) << c.expected;
    }
    // Days run from 1 to 7; the values just outside give an empty name.
    EXPECT_EQ(CourseSheetPage::dayName(0), QString());
    EXPECT_EQ(CourseSheetPage::dayName(8), QString());
    EXPECT_EQ(CourseSheetPage::dayName(7), QStringLiteral("Dimanche"));
    // Two dashes make three parts, but the month is empty, so the text comes back unchanged.
    EXPECT_EQ(CourseSheetPage::dayMonthYear(QStringLiteral("2025--01")), QStringLiteral("2025--01"));

    Course bare;
    bare.code = QStringLiteral("DES");
    QStringList labels;
    for (const CourseSheetPage::Fact& fact : CourseSheetPage::factsFor(bare, QString(), QString(), QString())) {
        labels.append(fact.label);
    }
    // Facts without a value drop out, which leaves the code and the type, in that order.
    EXPECT_EQ(labels, (QStringList { QStringLiteral("Code"), QStringLiteral("Type") }));
}

// Every title of the timetable's table stays whole inside its own column ("Période"
// was cut by the column's edge): no title word reaches past the start of the next one.
TEST(CourseSheetPageTest, TheTimetableTitlesStayWholeInTheirColumns)
{
    // A4 and US Letter, since the columns depend on the paper's width.
    for (const QSizeF paper : { QSizeF(595, 842), QSizeF(612, 792) }) {
        const auto bytes = CourseSheetPDF::render(fullPage(), paper);
        ASSERT_TRUE(bytes.has_value());
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*bytes);
        ASSERT_TRUE(document);
        std::unique_ptr<Poppler::Page> page = document->page(0);
        ASSERT_TRUE(page);
        QHash<QString, QRectF> boxes;
        for (const auto& box : page->textList()) {
            // textList gives one box per word and a later box with the same text replaces an
            // earlier one; each title is a single word, so it can be looked up whole.
            boxes.insert(box->text(), box->boundingBox());
        }
        const QStringList titles {
            QStringLiteral("Période"), QStringLiteral("Jour"), QStringLiteral("Heures"), QStringLiteral("Local")
        };
        // Compares neighbours, so four titles give three pairs.
        for (qsizetype i = 0; i + 1 < titles.size(); ++i) {
            ASSERT_TRUE(boxes.contains(titles[i]) && boxes.contains(titles[i + 1])) << titles[i].toStdString();
            // The next title starts 6 points inside its column, this one ends 6 points inside its own.
            EXPECT_LE(boxes[titles[i]].right(), boxes[titles[i + 1]].left() - 12 + 0.5)
                << titles[i].toStdString() << " on " << paper.width();
        }
    }
}
