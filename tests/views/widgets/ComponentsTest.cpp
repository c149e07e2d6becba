/*
 * Checks the small display widgets and style helpers: audience pills and course titles, avatars,
 * the colour menu, reveal buttons, cursors, the focus ring, icons, links and the quit helper. A
 * test typically builds a widget on the stack, feeds it data, then reads back its state, its
 * geometry or its grabbed pixels. The pill tests mostly share one small option lookup, and several
 * tests also write a PNG through a common helper. The avatar tests share a fixture that points a
 * process-wide environment variable at a temporary folder. Widgets can't be built without a
 * QApplication, so one must exist before these tests run.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "support/TestSupport.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/ColorPaletteMenu.h"
#include "views/widgets/CourseTitleBadges.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LinkifiedLabel.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PillColours.h"

namespace {

// Renders land in the build folder for a look by eye.
void saveRender(QWidget& widget, const QString& name)
{
    // The folder is relative to the working directory of the test run, so the images move with it.
    // A folder that can't be created shows up as a failed save below.
    const QString folder = QDir::current().filePath(QStringLiteral("renders"));
    QDir().mkpath(folder);
    // This replaces any size the caller gave the widget with its size hint. A test that depends on
    // an exact width must measure before calling here, or fix the width.
    widget.adjustSize();
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// What a tooltip shows, read as Qt reads it (as rich text when it looks like markup).
QString shownToolTip(const QString& tip)
{
    // Plain text is returned untouched. Markup goes through a document, so a label whose tags were
    // not escaped loses them: "<b>Gras</b> — BAC 1" would come back as "Gras — BAC 1", and the
    // comparison in the tests would fail.
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The lookup shared by the pill tests, with one option for each way a colour can resolve: 1 has a
// valid colour, 2 has a colour string that can't be parsed, and every other number is unknown.
CohortPills::OptionLookup catalogue()
{
    return [](int number) -> std::optional<CohortPills::OptionInfo> {
        switch (number) {
        case 1:
            return CohortPills::OptionInfo {
                QStringLiteral("GR"), QStringLiteral("Graphisme"), QStringLiteral("#AF52DE")
            };
        case 2:
            return CohortPills::OptionInfo {
                QStringLiteral("PH"), QStringLiteral("Photographie"), QStringLiteral("pas")
            };
        default:
            return std::nullopt;
        }
    };
}

// One row of the table below: the first three fields are the cohort handed to pillsFor, the last
// two the texts and tooltips expected back, in pill order. Both lists empty means that no pill is
// expected.
struct PillCase
{
    std::optional<int> level;
    QList<int> options;
    std::optional<QString> subgroup;
    QStringList texts;
    QStringList tips;
};

TEST(CohortPillsTest, PillsSayForWhomTheCourseIs)
{
    // A pill's text joins the option's short code, the level and the subgroup's letter: GR, 1 and
    // "BAC1B" give "GR1B". With no option, "BAC" takes the code's place. Options 0 and -3 yield no
    // pill, while the unknown option 9 still yields one, "?9" followed by level 2. A subgroup that
    // doesn't follow the "BAC2C" pattern, such as "bac2 x", is left out of the text and stands
    // whole in the tooltip instead of the level.
    const PillCase cases[] = {
        { 1, { 1, 2 }, std::nullopt, { "GR1", "PH1" }, { "Graphisme — BAC 1", "Photographie — BAC 1" } },
        { 1,
            { 1, 2 },
            QStringLiteral("BAC1B"),
            { "GR1B", "PH1B" },
            { "Graphisme — BAC 1 — Groupe B", "Photographie — BAC 1 — Groupe B" } },
        { 3, {}, std::nullopt, { "BAC3" }, { "BAC 3" } },
        { 2, {}, QStringLiteral("BAC2C"), { "BAC2C" }, { "BAC 2 — Groupe C" } },
        { std::nullopt, {}, std::nullopt, {}, {} },
        { std::nullopt, { 1 }, std::nullopt, { "GR" }, { "Graphisme" } },
        { 2, { 0, -3, 1 }, std::nullopt, { "GR2" }, { "Graphisme — BAC 2" } },
        { 2, { 9 }, std::nullopt, { "?92" }, { "Option 9 — BAC 2" } },
        { 2, { 1 }, QStringLiteral("bac2 x"), { "GR2" }, { "Graphisme — bac2 x" } },
    };
    for (const PillCase& c : cases) {
        const QList<CohortPills::Pill> pills
            = CohortPills::pillsFor({ c.level, c.options, c.subgroup }, catalogue(), QPalette());
        QStringList texts;
        QStringList tips;
        for (const CohortPills::Pill& pill : pills) {
            texts.append(pill.text);
            tips.append(pill.toolTip);
        }
        // The expected texts double as the row's label in a failure message, since the loop has no
        // other way to tell which row failed.
        EXPECT_EQ(texts, c.texts) << c.texts.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(tips, c.tips) << c.texts.join(QLatin1Char(',')).toStdString();
    }
}

TEST(CohortPillsTest, OptionColoursFallBackToGrey)
{
    const QList<CohortPills::Pill> pills
        = CohortPills::pillsFor({ 1, { 1, 2, 9 }, std::nullopt }, catalogue(), QPalette());
    // Stops the test here, because the indexed reads below need all three pills.
    ASSERT_EQ(pills.size(), 3);
    // The capsule takes the option's colour (its text a shade of it that reads on it).
    EXPECT_EQ(Colours::hexString(pills.at(0).background), QStringLiteral("#AF52DE"));
    // The hex string compared above carries no alpha, so the capsule's 20% opacity is checked
    // apart, with a margin for the rounding of stored colour components.
    EXPECT_NEAR(pills.at(0).background.alphaF(), 0.2, 0.01);
    // Both ways of having no usable colour end in the same grey: option 2 has an unreadable one,
    // option 9 isn't in the lookup at all.
    EXPECT_EQ(Colours::hexString(pills.at(1).background), QStringLiteral("#8E8E93"));
    EXPECT_EQ(Colours::hexString(pills.at(2).background), QStringLiteral("#8E8E93"));
}

// A pill's text reads on its tinted capsule (at least 4.5:1) in both themes, on a list
// and on a window, whatever the option's colour: "CI3" on the dark theme among them.
TEST(CohortPillsTest, PillTextsReadOnTheirCapsuleInBothThemes)
{
    QStringList colours;
    for (const BranchInfo& option : BranchCatalog::launchValues()) {
        colours.append(option.color);
    }
    // Beyond the catalogue's own colours, the fallback grey, a bright yellow and a near-black test
    // the extremes: one is hard to read on a light ground, the other on a dark one.
    colours << Colours::pillGreyHex() << QStringLiteral("#FFCC00") << QStringLiteral("#1C1C1E");
    const struct
    {
        const char* theme;
        QPalette palette;
    } themes[] = { { "light", QApplication::style()->standardPalette() }, { "dark", Colours::darkPalette() } };
    for (const auto& theme : themes) {
        for (const QString& colour : std::as_const(colours)) {
            // The lookup ignores the number it is given, so option 1 takes whichever colour is
            // being tried. It holds that colour by reference and must not be kept beyond this turn
            // of the loop.
            const CohortPills::OptionLookup lookup = [&colour](int) -> std::optional<CohortPills::OptionInfo> {
                return CohortPills::OptionInfo { QStringLiteral("CI"), QStringLiteral("Option"), colour };
            };
            QList<CohortPills::Pill> pills = CohortPills::pillsFor({ 3, { 1 }, std::nullopt }, lookup, theme.palette);
            pills += CohortPills::pillsFor({ 3, {}, std::nullopt }, lookup, theme.palette); // the level pill
            for (const CohortPills::Pill& pill : std::as_const(pills)) {
                for (const QPalette::ColorRole ground : { QPalette::Base, QPalette::Window }) {
                    // The capsule is translucent, so its contrast depends on what lies behind it.
                    // It is first laid over the ground colour, and the text is then measured
                    // against the resulting opaque colour.
                    EXPECT_GE(PillColours::contrast(
                                  pill.foreground, PillColours::over(pill.background, theme.palette.color(ground))),
                        4.5)
                        << theme.theme << " " << pill.text.toStdString() << " " << colour.toStdString();
                }
            }
        }
    }
}

// Option labels are shared data: a pill's tooltip shows them as they were typed.
TEST(CohortPillsTest, ToolTipsShowLabelsAsTyped)
{
    CohortPills pills;
    pills.setCohort({ 1, { 1 }, std::nullopt }, [](int) -> std::optional<CohortPills::OptionInfo> {
        return CohortPills::OptionInfo {
            QStringLiteral("GR"), QStringLiteral("<b>Gras</b>"), QStringLiteral("#AF52DE")
        };
    });
    // Only direct children count as pills, so widgets nested inside a pill would not change the
    // number.
    const QList<QWidget*> shown = pills.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shownToolTip(shown.first()->toolTip()), QStringLiteral("<b>Gras</b> — BAC 1"));
}

TEST(CohortPillsTest, RendersTitleWithPills)
{
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* first = new CourseTitleBadges(&panel);
    first->setCourse(
        QStringLiteral("Typographie <b>avancée</b>"), { 1, { 1, 2 }, QStringLiteral("BAC1B") }, catalogue());
    auto* second = new CourseTitleBadges(&panel);
    second->setCourse(QStringLiteral("Histoire de l'art"), { 3, {}, std::nullopt }, catalogue());
    auto* slot = new CohortPills(&panel);
    slot->setCohort({ 1, { 1, 9 }, QStringLiteral("BAC1B") }, catalogue());
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(slot);
    // The name is given back exactly as set, tags included, and the label's plain-text format
    // below keeps those tags from being interpreted when shown.
    EXPECT_EQ(first->name(), QStringLiteral("Typographie <b>avancée</b>"));
    EXPECT_EQ(first->pills()->pills().size(), 2);
    EXPECT_EQ(first->pills()->pills().first().text, QStringLiteral("GR1")); // the title shows no subgroup
    EXPECT_EQ(first->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    saveRender(panel, QStringLiteral("cohort-pills"));
}

// A title keeps its pills on the name's line at every width: a long name is cut with
// "…" rather than pushing them under it, and what is shown fits. The whole name is
// then the help, as written even where it looks like markup.
TEST(CohortPillsTest, ANarrowTitleCutsItsNameAndKeepsItsPillsBeside)
{
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* title = new CourseTitleBadges(&panel);
    const QString name = QStringLiteral("Histoire et théorie des <b>arts</b> graphiques contemporains");
    title->setCourse(name, { 2, { 1, 2 }, std::nullopt }, catalogue());
    layout->addWidget(title);
    layout->addStretch(1);
    // The same title is laid out twice: at 700 the whole name fits, at 220 it has to be cut. Going
    // from wide to narrow also checks that the title reacts to a resize after it was first shown.
    for (const int width : { 700, 220 }) {
        panel.resize(width, 120);
        panel.show();
        // Lets the pending resize and layout events run, otherwise the positions read below could
        // be those of the previous width.
        QApplication::processEvents();
        SCOPED_TRACE(width);
        auto* shown = title->findChild<QLabel*>();
        const QList<QWidget*> pills = title->pills()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(pills.size(), 2);
        // The name and the pills don't share a parent, so their own positions can't be compared.
        // Both are mapped to the panel's coordinates first.
        const QRect nameRect(shown->mapTo(&panel, QPoint()), shown->size());
        for (QWidget* pill : pills) {
            const QRect pillRect(pill->mapTo(&panel, QPoint()), pill->size());
            EXPECT_NEAR(pillRect.center().y(), nameRect.center().y(), 1) << "beside the name";
            EXPECT_GT(pillRect.left(), nameRect.right());
            EXPECT_LE(pillRect.right(), panel.width());
        }
        EXPECT_EQ(title->name(), name);
        // Comparing two booleans checks both directions: the text must equal the name at 700 and
        // must differ from it at 220. The tooltip follows the same split, empty when nothing is
        // cut.
        EXPECT_EQ(shown->text() == name, width == 700) << shown->text().toStdString();
        EXPECT_EQ(shownToolTip(shown->toolTip()), width == 700 ? QString() : name);
        EXPECT_EQ(TestSupport::fitFindings(panel), "");
    }
}

class AvatarTest : public ::testing::Test
{
protected:
    AvatarTest()
    {
        // Set before any avatar is built, so that stored paths such as "photos/s1.png" resolve
        // inside this test's own temporary folder.
        qputenv("QUILLBROOK_DATA_DIR", m_dir.path().toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral("photos"));
        QImage wide(40, 20, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        wide.save(m_dir.filePath(QStringLiteral("photos/s1.png")));
        // A readable image placed beside the photos folder, not in it. When its path is refused,
        // the cause is therefore the path and not a missing or broken file.
        QImage outside(10, 10, QImage::Format_RGB32);
        outside.fill(Qt::red);
        outside.save(m_dir.filePath(QStringLiteral("secret.png")));
    }
    // The destructor's body runs before m_dir is destroyed, so the variable is gone before the
    // folder it names is deleted, and later tests don't inherit it.
    ~AvatarTest() override { qunsetenv("QUILLBROOK_DATA_DIR"); }

    QTemporaryDir m_dir;
};

TEST_F(AvatarTest, PortraitSourcesInOrder)
{
    PersonAvatarView avatar;
    avatar.setInitials(QStringLiteral("LD"));
    EXPECT_FALSE(avatar.portrait().has_value());
    avatar.setStoredPhotoPath(QStringLiteral("photos/s1.png"));
    ASSERT_TRUE(avatar.portrait().has_value());
    // The sizes tell the sources apart: 40 by 20 is the stored file, 5 by 5 the chosen image. The
    // chosen one wins while it is set, and clearing it brings the stored path back into play.
    EXPECT_EQ(avatar.portrait()->size(), QSize(40, 20));
    QImage chosen(5, 5, QImage::Format_RGB32);
    chosen.fill(Qt::blue);
    avatar.setPhoto(chosen);
    EXPECT_EQ(avatar.portrait()->size(), QSize(5, 5));
    avatar.setPhoto(std::nullopt);
    avatar.setStoredPhotoPath(QStringLiteral("photos/absent.png"));
    EXPECT_FALSE(avatar.portrait().has_value());
    // A stored path must name a file directly in the photos folder. The first two entries both
    // lead to the existing image outside it; the others cover a parent folder, an absolute path, a
    // folder without a file name and a nested folder.
    for (const char* unsafe :
        { "secret.png", "photos/../secret.png", "../secret.png", "/etc/passwd", "photos/", "photos/a/b.png" }) {
        avatar.setStoredPhotoPath(QString::fromLatin1(unsafe));
        EXPECT_FALSE(avatar.portrait().has_value()) << unsafe;
    }
}

TEST_F(AvatarTest, SizeAndInitialsFontFollowTheGivenSize)
{
    PersonAvatarView avatar;
    avatar.setAvatarSize(80);
    EXPECT_EQ(avatar.size(), QSize(80, 80));
    // Both expectations are 0.35 of the avatar's size: 36 gives 12.6 and 80 gives 28.
    EXPECT_DOUBLE_EQ(PersonAvatarView::initialsFontSize(36), 12.6);
    EXPECT_DOUBLE_EQ(PersonAvatarView::initialsFontSize(80), 28.0);
}

TEST_F(AvatarTest, RendersInitialsAndCroppedPortrait)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* initials = new PersonAvatarView(&row);
    initials->setInitials(QStringLiteral("LD"));
    initials->setAvatarSize(48);
    auto* empty = new PersonAvatarView(&row);
    empty->setColors(Colours::named(Colours::Named::Orange), Qt::white);
    empty->setAvatarSize(48);
    auto* portrait = new PersonAvatarView(&row);
    portrait->setStoredPhotoPath(QStringLiteral("photos/s1.png"));
    portrait->setAvatarSize(48);
    layout->addWidget(initials);
    layout->addWidget(empty);
    layout->addWidget(portrait);
    saveRender(row, QStringLiteral("avatars"));
    // The wide portrait fills the circle: the top and bottom of the disc are green too.
    const QImage drawn = portrait->grab().toImage();
    // The 40 by 20 source scaled to cover a 48 pixel square becomes 96 by 48, with its sides
    // cropped. Scaled to fit instead, it would be 48 by 24 and fill only the middle rows, leaving
    // row 3 without green.
    EXPECT_EQ(drawn.pixelColor(24, 3).green() > 80 && drawn.pixelColor(24, 3).red() < 40, true);
    // The point (1, 1) lies outside the disc, so it must be transparent or at least differ from
    // the centre. This fails if the portrait is drawn as a full square.
    EXPECT_EQ(drawn.pixelColor(1, 1).alpha() < 255 || drawn.pixelColor(1, 1) != drawn.pixelColor(24, 24), true);
}

TEST(ColorPaletteMenuTest, EntriesCarryIdsAndReportTheirHex)
{
    ColorPaletteMenu menu(QStringLiteral("courses.bulk.color"));
    EXPECT_EQ(menu.title(), QStringLiteral("Couleur"));
    EXPECT_EQ(menu.objectName(), QStringLiteral("courses.bulk.color"));
    ASSERT_EQ(menu.actions().size(), 13);
    // An entry's id is the menu's id followed by the colour in lower case without "#", whereas the
    // signal below reports it in upper case with "#".
    QAction* red = menu.findChild<QAction*>(QStringLiteral("courses.bulk.color.ff3b30"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->text(), QStringLiteral("Rouge"));
    QSignalSpy picked(&menu, &ColorPaletteMenu::picked);
    red->trigger();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().first().toString(), QStringLiteral("#FF3B30"));
    // Unlike exec, popup returns at once, so the test can take its image and hide the menu itself.
    menu.popup(QPoint(0, 0));
    saveRender(menu, QStringLiteral("palette-menu"));
    menu.hide();
}

TEST(HoverRevealButtonTest, TitleSlidesInWhileHovered)
{
    QWidget header;
    auto* layout = new QHBoxLayout(&header);
    auto* edit = new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), &header);
    auto* remove = new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), &header);
    layout->addWidget(edit);
    layout->addWidget(remove);
    // Measured before any hovering, as the base for the open width and as the value the button
    // must return to.
    const int rest = edit->sizeHint().width();
    edit->setHovering(true);
    // The title opens over time, so the test waits for the reveal to reach its end. Measuring
    // earlier would give a width somewhere in between.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return edit->reveal() >= 1.0; }));
    // Fully open, the button grows by exactly the width of its title in its own font, with no
    // extra spacing.
    EXPECT_EQ(edit->sizeHint().width(), rest + edit->fontMetrics().horizontalAdvance(QStringLiteral("Modifier")));
    EXPECT_EQ(edit->cursor().shape(), Qt::PointingHandCursor);
    saveRender(header, QStringLiteral("hover-reveal"));
    edit->setHovering(false);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return edit->reveal() <= 0.0; }));
    EXPECT_EQ(edit->sizeHint().width(), rest);
}

TEST(ClickableCursorTest, DisabledOrInactiveKeepsTheArrow)
{
    QPushButton button(QStringLiteral("Ouvrir"));
    ClickableCursor::plainClickable(&button);
    EXPECT_TRUE(button.isFlat());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // The cursor has to follow the enabled state in both directions without another call to the
    // helper. The last check differs: there the button stays enabled and the arrow comes from the
    // false argument.
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    button.setEnabled(true);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    ClickableCursor::apply(&button, false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

// A scrolling page stays a stop of Tab and shows a ring while it has the keyboard.
TEST(PageScrollAreaTest, ShowsARingWhileItHasTheKeyboard)
{
    PageScrollArea page;
    page.setFrameShape(QFrame::NoFrame);
    page.setWidgetResizable(true);
    // Created without a parent because setWidget hands its ownership to the page.
    auto* content = new QLabel(QStringLiteral("Contenu"));
    content->setAutoFillBackground(true);
    page.setWidget(content);
    page.resize(200, 120);
    EXPECT_NE(page.focusPolicy(), Qt::NoFocus);
    // A one-pixel outline of a 200 by 120 page is about 636 pixels, so the threshold leaves room
    // for rounded corners or gaps and still asks for a clearly visible ring.
    EXPECT_GT(TestSupport::focusRingPixels(page), 200);
}

TEST(IconsTest, EverySymbolHasAThemeNameAndADrawing)
{
    QWidget strip;
    auto* layout = new QHBoxLayout(&strip);
    for (const QString& name : Icons::symbolNames()) {
        EXPECT_TRUE(Icons::svg(name).contains(QStringLiteral("<svg"))) << name.toStdString();
        const QImage image = Icons::drawn(name, Qt::black).pixmap(24, 24).toImage();
        // The scan stops at the first pixel that isn't fully transparent. One is enough to show
        // that the symbol's SVG rendered to something.
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                inked = image.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(inked) << name.toStdString();
        // Limits the saved strip to the first 36 symbols to keep it from growing too wide. The
        // checks above still run for every symbol.
        if (layout->count() < 36) {
            auto* label = new QLabel(&strip);
            label->setPixmap(Icons::drawn(name).pixmap(20, 20));
            layout->addWidget(label);
        }
    }
    EXPECT_EQ(Icons::themeName(QStringLiteral("trash")), QStringLiteral("edit-delete"));
    // An unknown name has no theme name but still gives a usable icon, so callers don't get a
    // blank one.
    EXPECT_TRUE(Icons::themeName(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_FALSE(Icons::icon(QStringLiteral("no.such.symbol")).isNull());
    saveRender(strip, QStringLiteral("icons"));
}

// A symbol missing from the table is drawn as a plain circle: every name the screens
// write out must be there.
TEST(IconsTest, EverySymbolTheScreensNameIsInTheTable)
{
    // Named at the call, or beside its colour in a table of looks.
    static const QRegularExpression named(QStringLiteral(
        R"re(Icons::(?:icon|drawn|svg)\(QStringLiteral\("([^"]+)"\)|\{ "([a-z0-9]+(?:\.[a-z0-9]+)+)", Colours::)re"));
    const QStringList known = Icons::symbolNames();
    // Counts each use found, repeats included. Without the minimum checked at the end, a wrong
    // folder or a pattern that no longer matches the code would let the test pass having compared
    // nothing.
    int seen = 0;
    QDirIterator files(QDir(TestSupport::sourceTree()).filePath(QStringLiteral("src")),
        { QStringLiteral("*.cpp") },
        QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            // Only one group is filled, depending on which form matched: the first for a name at a
            // call, the second for a name in a table. The table form needs a dot in the name, so
            // "bell.fill" is found there but "trash" would not be.
            const QString name = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
            ++seen;
            EXPECT_TRUE(known.contains(name)) << name.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    EXPECT_GT(seen, 50);
}

TEST(IconsTest, ScreenSymbolsHaveTheirOwnDrawing)
{
    // Symbols of the sidebar, the first-launch doors, the preference panes and the lock screen.
    const QStringList names = {
        QStringLiteral("square.grid.2x2.fill"),
        QStringLiteral("calendar.day.timeline.left"),
        QStringLiteral("bell.fill"),
        QStringLiteral("doc.text.fill"),
        QStringLiteral("envelope.open.fill"),
        QStringLiteral("square.dashed"),
        QStringLiteral("externaldrive.fill"),
        QStringLiteral("gearshape.2.fill"),
        QStringLiteral("touchid"),
        QStringLiteral("checkmark.shield"),
        QStringLiteral("lock.shield.fill"),
    };
    // Asking for an unknown name yields the fallback drawing, which each listed symbol must differ
    // from. The plain shield is compared as well, so that the two shield variants can't pass with
    // their inner mark missing.
    const QString fallback = Icons::svg(QStringLiteral("no.such.symbol"));
    const QString plainShield = Icons::svg(QStringLiteral("shield"));
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    int row = 0;
    for (const QString& name : names) {
        EXPECT_TRUE(Icons::symbolNames().contains(name)) << name.toStdString();
        EXPECT_NE(Icons::svg(name), fallback) << name.toStdString();
        EXPECT_NE(Icons::svg(name), plainShield) << name.toStdString();
        grid->addWidget(new QLabel(name, &sheet), row, 0);
        // Column 0 holds the name and the four sizes take columns 1 to 4, which leaves column at 5
        // for the tile added after the loop.
        int column = 1;
        for (const int side : { 16, 22, 48, 96 }) {
            auto* label = new QLabel(&sheet);
            label->setPixmap(Icons::drawn(name, Qt::black).pixmap(side, side));
            grid->addWidget(label, row, column++);
        }
        // White on a grey tile, as the preference panes show their symbols.
        QPixmap tile(28, 28);
        // A new pixmap starts with undefined content, so it is cleared to keep the corners outside
        // the rounded tile transparent.
        tile.fill(Qt::transparent);
        {
            // The inner block ends the painter before the tile is copied into its label; a pixmap
            // should not be copied while it is still being painted on.
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x8e, 0x8e, 0x93));
            painter.drawRoundedRect(QRectF(0, 0, 28, 28), 6, 6);
            Icons::drawn(name, Qt::white).paint(&painter, QRect(5, 5, 18, 18));
        }
        auto* tileLabel = new QLabel(&sheet);
        tileLabel->setPixmap(tile);
        grid->addWidget(tileLabel, row, column);
        ++row;
    }
    EXPECT_TRUE(TestSupport::saveRender(sheet, QStringLiteral("icons-screens")));
}

TEST(LinkifiedLabelTest, Renders)
{
    LinkifiedLabel label;
    // A fixed width holds through the resize done when the image is saved, so the text is rendered
    // at 360 pixels whatever its size hint.
    label.setFixedWidth(360);
    label.setPlainSource(
        QStringLiteral("Supports : https://ecole.be/typo et <b>pas du gras</b>.\nContact : prof@ecole.be"));
    saveRender(label, QStringLiteral("linkified"));
}

TEST(ApplicationQuitTest, EndsAttachedSheetsThenForcesTheExitWhenQuitIsHeldUp)
{
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    auto* sheetOne = new QDialog(&first);
    sheetOne->setWindowModality(Qt::WindowModal);
    sheetOne->show();
    auto* sheetTwo = new QDialog(&second);
    sheetTwo->setWindowModality(Qt::WindowModal);
    sheetTwo->show();
    auto* stacked = new QDialog(sheetTwo);
    stacked->setWindowModality(Qt::WindowModal);
    stacked->show();
    // Three dialogs are open but two count: the stacked one belongs to another sheet, not to a
    // main window.
    EXPECT_EQ(ApplicationQuit::attachedSheets().size(), 2);

    // The callback writes to this local by reference, so the test must not end before it has run;
    // the wait at the end sees to that. As it only sets a flag, the test process carries on.
    bool exited = false;
    // No event loop of the test runs QCoreApplication::exec, so quitting is "held up".
    ApplicationQuit::terminateClosingSheets([&exited]() { exited = true; }, std::chrono::milliseconds(20));
    // The sheets are expected to be closed as soon as the call returns, whereas the callback comes
    // later, after the 20 ms delay, and needs events to be processed.
    EXPECT_FALSE(sheetOne->isVisible());
    EXPECT_FALSE(sheetTwo->isVisible());
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return exited; }));
}

} // namespace
