/*
 * Exercises the attendance roster from plain functions up to painted widgets. The first tests
 * check counts, wording, status cycling and portrait geometry as tables of inputs and expected
 * values, with no widget involved. The model test then checks which rows are announced as changed,
 * and the grid tests put a view over that model and listen to the callbacks it reports through.
 * Grid and size slider are joined only by a shared settings object, which the fixture keeps in a
 * temporary folder. The footer test at the end lays out a real window at two widths.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"
#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/PortraitGrid.h"
#include "views/attendance/RosterModel.h"
#include "views/attendance/SessionCounts.h"
#include "views/attendance/SessionRosterFooter.h"
#include "views/widgets/PortraitCache.h"

namespace {

using S = AttendanceStatus;

// Leaving out `gender` keeps it empty, which the wording tests rely on to get the "·e" forms.
// Photo path, archived flag and class group keep their defaults until a test sets them.
Student student(const QString& id, const QString& first, const QString& last, std::optional<Gender> gender = {})
{
    Student s;
    s.id = id;
    s.firstName = first;
    s.lastName = last;
    s.gender = gender;
    return s;
}

// The rate is present plus late over present, late and absent. In the first case that is 2 of 3,
// or 66.67, cut to 66. Excused students are only mentioned in brackets, and a list with nobody
// left to divide by has no rate at all.
TEST(SessionCountsTest, RateTruncatesAndLeavesExcusedOut)
{
    // U+202F is the narrow no-break space expected between the number and the percent sign; an
    // ordinary space would fail the comparison.
    const QString nnbsp(QChar(0x202F));
    const struct
    {
        QList<S> statuses;
        std::optional<QString> text;
    } cases[] = {
        { { S::Present, S::Late, S::Absent, S::Excused }, QStringLiteral("66") + nnbsp + "% présence (1 excusé)" },
        { { S::Present, S::Present, S::Absent, S::Absent }, QStringLiteral("50") + nnbsp + "% présence" },
        { { S::Absent, S::Excused, S::Excused, S::Excused }, QStringLiteral("0") + nnbsp + "% présence (3 excusés)" },
        { { S::Excused, S::Excused }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto counts = SessionCounts::of(c.statuses);
        const auto rate = SessionCounts::rate(counts);
        // This has to stop the test on a mismatch, because the block below reads `c.text` on the
        // strength of `rate` having a value.
        ASSERT_EQ(rate.has_value(), c.text.has_value());
        if (rate) {
            EXPECT_EQ(SessionCounts::rateText(*rate, counts.excused), *c.text);
        }
    }
    // 29 of 50 is 0.58, which times 100 falls just under 58 in double precision.
    QList<S> many(29, S::Present);
    // 29 present and 21 absent make the 50. Rounding, or the integer sum 2900 / 50, would give 58,
    // so this case pins both the floating-point product and the truncation.
    many.append(QList<S>(21, S::Absent));
    const auto counts = SessionCounts::of(many);
    EXPECT_EQ(SessionCounts::rateText(*SessionCounts::rate(counts), 0), QStringLiteral("57") + nnbsp + "% présence");
    EXPECT_EQ(counts.attending(), 29);
}

// French keeps the singular for 0 and 1 and takes the plural from 2, so both sides of that limit
// are tried.
TEST(SessionCountsTest, WordsAgreeWithTheirCounts)
{
    EXPECT_EQ(SessionCounts::presentLabel(0), QStringLiteral("0 présent"));
    EXPECT_EQ(SessionCounts::presentLabel(1), QStringLiteral("1 présent"));
    EXPECT_EQ(SessionCounts::absentLabel(2), QStringLiteral("2 absents"));
    // The four numbers are present, absent, late and excused, in that order. Present and absent
    // are printed even at zero, whereas late and excused appear only when above zero.
    const struct
    {
        SessionCounts::Counts counts;
        // When false, the whole line is replaced by the "non relevées" text whatever the counts
        // hold, as the last case shows with 4 present.
        bool shown;
        QString line;
    } cases[] = {
        { { 3, 0, 1, 0 }, true, QStringLiteral("3 présents · 0 absent · 1 en retard") },
        { { 1, 1, 0, 0 }, true, QStringLiteral("1 présent · 1 absent") },
        { { 0, 2, 2, 2 }, true, QStringLiteral("0 présent · 2 absents · 2 en retard · 2 excusés") },
        { { 1, 0, 0, 1 }, true, QStringLiteral("1 présent · 0 absent · 1 excusé") },
        { { 4, 0, 0, 0 }, false, QStringLiteral("Présences non relevées") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionCounts::summaryLine(c.counts, c.shown), c.line);
    }
    // Students without an entry count as present in the roster's counts.
    const QList<Student> roster { student("a", "A", "A"), student("b", "B", "B") };
    // Only "b" has an entry, so "a" supplies the one present student.
    const auto counts = SessionCounts::ofRoster(roster, { { QStringLiteral("b"), S::Absent } });
    EXPECT_EQ(counts.present, 1);
    EXPECT_EQ(counts.absent, 1);
}

// With 0 days the title stands alone, without the session's date. From 1 day on, the ISO date is
// rewritten as day/month/year and "jour" takes its plural from the count.
TEST(SessionCountsTest, ConfirmStripTitleCountsTheDays)
{
    EXPECT_EQ(SessionCounts::confirmStripTitle(QStringLiteral("2025-03-10"), 0), QStringLiteral("Liste non confirmée"));
    EXPECT_EQ(SessionCounts::confirmStripTitle(QStringLiteral("2025-03-10"), 1),
        QStringLiteral("Liste non confirmée — séance du 10/03/2025, il y a 1 jour"));
    EXPECT_EQ(SessionCounts::confirmStripTitle(QStringLiteral("2025-03-10"), 7),
        QStringLiteral("Liste non confirmée — séance du 10/03/2025, il y a 7 jours"));
}

TEST(AttendanceStatusStyleTest, CycleAndKeys)
{
    // A student without a status moves to absent, exactly as a present one does, which fits the
    // rule that a missing entry is shown as present.
    const std::pair<std::optional<S>, S> cycle[] = {
        { S::Present, S::Absent },
        { S::Absent, S::Late },
        { S::Late, S::Excused },
        { S::Excused, S::Present },
        { std::nullopt, S::Absent },
    };
    for (const auto& [from, to] : cycle) {
        EXPECT_EQ(AttendanceStatusStyle::nextInCycle(from), to);
    }
    EXPECT_EQ(AttendanceStatusStyle::forKey(QLatin1Char('R')), S::Late);
    // One key is tried in upper case and one in lower case; a letter that stands for no status
    // gives an empty result.
    EXPECT_EQ(AttendanceStatusStyle::forKey(QLatin1Char('e')), S::Excused);
    EXPECT_EQ(AttendanceStatusStyle::forKey(QLatin1Char('x')), std::nullopt);
}

// The diameter is held between 48 and 160. The expected minimum column widths fit the diameter
// plus 40 with a floor of 128: 72 gives 112, raised to 128, while 120 gives 160. The maximum is
// 1.33 times the minimum.
TEST(PortraitGridTest, SizesAreClampedAndColumnsAdapt)
{
    const struct
    {
        double setting;
        int diameter;
        double minimum;
    } cases[] = {
        { 72, 72, 128 },
        { 30, 48, 128 },
        { 120, 120, 160 },
        { 200, 160, 200 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortraitGrid::diameter(c.setting), c.diameter) << c.setting;
        EXPECT_DOUBLE_EQ(PortraitGrid::minimumColumn(c.setting), c.minimum) << c.setting;
        EXPECT_NEAR(PortraitGrid::maximumColumn(c.setting), c.minimum * 1.33, 1e-9) << c.setting;
    }
    EXPECT_DOUBLE_EQ(PortraitGrid::columnWidth(128, 72), 128); // one column, exactly
    EXPECT_NEAR(PortraitGrid::columnWidth(200, 72), 170.24, 1e-9); // one column, at its widest
    // The widths work out with gaps of 12 between columns. Seven columns of at least 128 fit in
    // 1000, their six gaps take 72, and the remaining 928 is shared by seven, about 132.57 each.
    EXPECT_NEAR(PortraitGrid::columnWidth(1000, 72), 928.0 / 7, 1e-9); // seven columns
    // One gap leaves 268 for two columns, hence 134 each.
    EXPECT_DOUBLE_EQ(PortraitGrid::columnWidth(280, 72), 134); // two columns share the width
    EXPECT_DOUBLE_EQ(PortraitGrid::columnWidth(100, 72), 128); // never narrower
}

// Each text agrees with the student's gender and uses the "·e" form when none is known. The
// promised click is a toggle between present and absent, with late and excused going back to
// present, so it differs from the cycle, where late leads to excused.
TEST(PortraitGridTest, HelpTagsAgreeWithTheStudent)
{
    const Student lea = student("l", "Léa", "Dubois", Gender::Female);
    const Student tom = student("t", "Tom", "Petit", Gender::Male);
    const Student sam = student("s", "Sam", "Roux");
    const QString name = QStringLiteral("N");
    EXPECT_EQ(PortraitGrid::editableHelp(name, lea, S::Present, false),
        QStringLiteral("N — Présente. Cliquer pour marquer absente"));
    EXPECT_EQ(PortraitGrid::editableHelp(name, tom, S::Late, false),
        QStringLiteral("N — En retard. Cliquer pour marquer présent"));
    EXPECT_EQ(PortraitGrid::editableHelp(name, sam, S::Excused, false),
        QStringLiteral("N — Excusé·e. Cliquer pour marquer présent·e"));
    // A confirmed list replaces the click hint with the way to unlock it, so the text offers no
    // action that a click would not perform.
    EXPECT_EQ(PortraitGrid::editableHelp(name, sam, S::Absent, true),
        QStringLiteral("N — Absent·e. Liste confirmée — la déverrouiller pour modifier"));
    EXPECT_EQ(PortraitGrid::readOnlyHelp(name, tom, std::nullopt), QStringLiteral("N — présences non relevées"));
    EXPECT_EQ(PortraitGrid::readOnlyHelp(name, lea, S::Absent), QStringLiteral("N — Absente"));
}

TEST(RosterModelTest, AnnouncesOnlyTheRowsWhoseStatusChanged)
{
    RosterModel model;
    // In fatal mode the tester aborts the run as soon as the model breaks Qt's model contract, for
    // instance by changing its row count without the matching signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Student archived = student("c", "Chloé", "Martin", Gender::Female);
    archived.isArchived = true;
    archived.classGroup = ClassGroup::parse(QStringLiteral("BAC1A"));
    model.setRoster({ student("a", "Ana", "Bel"), student("b", "Bob", "Cid", Gender::Male), archived },
        { { QStringLiteral("b"), S::Late } });
    ASSERT_EQ(model.rowCount(), 3);
    // The raw status stays invalid when there is no entry, while the shown status falls back to
    // present. Code that must tell "unmarked" from "present" has to read the raw role.
    EXPECT_FALSE(model.index(0).data(RosterModel::StatusRole).isValid());
    EXPECT_EQ(model.index(0).data(RosterModel::ShownStatusRole).toInt(), int(S::Present));
    EXPECT_EQ(model.index(1).data(RosterModel::StatusLabelRole).toString(), QStringLiteral("En retard"));
    EXPECT_EQ(model.index(2).data(RosterModel::BadgeTextRole).toString(), QStringLiteral("BAC 1A"));
    EXPECT_FALSE(model.index(0).data(RosterModel::BadgeTextRole).isValid());
    EXPECT_TRUE(model.index(2).data(RosterModel::ArchivedRole).toBool());

    // The spy is created after the roster is set, so the counts below start from zero.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // "b" keeps its status and "c" gains one, so a single signal is due whose first and last index
    // are both row 2.
    model.setStatuses({ { QStringLiteral("b"), S::Late }, { QStringLiteral("c"), S::Absent } });
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(model.index(2).data(RosterModel::StatusLabelRole).toString(), QStringLiteral("Absente"));
    // Setting the same statuses again must stay silent, otherwise views would repaint for nothing.
    model.setStatuses(model.statuses());
    EXPECT_EQ(changed.count(), 1);

    model.setFlags(true, false, false);
    EXPECT_EQ(model.index(0).data(RosterModel::StatusHelpRole).toString(),
        QStringLiteral("Présences non relevées pour cette séance"));
    model.setFlags(false, true, true);
    EXPECT_EQ(model.index(0).data(RosterModel::StatusHelpRole).toString(),
        QStringLiteral("Liste confirmée — la déverrouiller pour modifier"));
    // One signal came from the status change and one from each of the two flag changes, as the
    // flags alter the help text of the rows.
    EXPECT_EQ(changed.count(), 3);
    model.setRoster({}, {});
    EXPECT_EQ(model.rowCount(), 0);
}

// Gives each grid test its own settings file, so a portrait size stored elsewhere cannot change
// the expected geometry. Members are destroyed in reverse order, so the settings object goes
// before the temporary folder that holds its file.
class PortraitGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null `m_settings`.
        ASSERT_TRUE(m_config.isValid());
        m_settings = std::make_unique<Settings>(m_config.filePath(QStringLiteral("settings.dat")));
    }

    TemporaryAppFolders m_folders;
    QTemporaryDir m_config;
    std::unique_ptr<Settings> m_settings;
};

TEST_F(PortraitGridViewTest, OnlyPlainNamesInThePhotosFolderAreRead)
{
    // A readable picture lies wherever each hostile path would lead.
    const QString data = m_folders.filePath(QStringLiteral("data"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const QString& file : { data + "/photos/ok.png",
             data + "/photos/a/b.png",
             data + "/x.png",
             m_folders.filePath(QStringLiteral("x.png")) }) {
        // The folder is made first because saving an image does not create missing directories.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(picture.save(file));
    }
    PortraitCache portraits;
    // The same picture is read through its relative path here and refused through its absolute
    // path below, so the form of the path decides, not the file.
    EXPECT_TRUE(portraits.image(QStringLiteral("photos/ok.png"), 34).has_value());
    for (const QString& hostile : { QStringLiteral("../x.png"),
             QStringLiteral("photos/../x.png"),
             QStringLiteral("photos/../../x.png"),
             QStringLiteral("/etc/passwd"),
             QStringLiteral("photos/a/b.png"),
             QStringLiteral("a/b.png"),
             data + "/photos/ok.png",
             QStringLiteral("photos/missing.png"),
             QStringLiteral("photos/") }) {
        EXPECT_FALSE(portraits.image(hostile, 34).has_value()) << hostile.toStdString();
    }

    // The grid paints every card anyway: the placeholder stands in for the refused ones.
    RosterModel model;
    QList<Student> roster;
    // Only the first path can be loaded; the other four cover a step upwards, an absolute path, a
    // nested name and a file that does not exist.
    const QStringList paths { "photos/ok.png", "../x.png", "/etc/passwd", "a/b.png", "photos/missing.png" };
    for (int i = 0; i < paths.size(); ++i) {
        Student s = student(QString::number(i), QStringLiteral("P"), QStringLiteral("N%1").arg(i));
        s.photoPath = paths.at(i);
        roster.append(s);
    }
    model.setRoster(roster, {});
    AttendanceGridView grid(model, *m_settings);
    grid.resize(700, 500);
    grid.show();
    // grab() renders the viewport at once, so the cards are painted inside the test without
    // waiting for a paint event.
    const QImage shot = grid.viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

// The view hands each choice to a callback and leaves the model alone; storing the new status is
// up to whoever set the callback. Which callbacks are set also decides what the context menu
// offers.
TEST_F(PortraitGridViewTest, ClicksAndMenusReportChoicesWithoutWriting)
{
    RosterModel model;
    model.setRoster(
        { student("a", "Ana", "Bel", Gender::Female), student("b", "Bob", "Cid"), student("c", "Cy", "Do") },
        { { QStringLiteral("b"), S::Late }, { QStringLiteral("c"), S::Excused } });
    model.setFlags(false, true, false);
    AttendanceGridView grid(model, *m_settings);
    // The grid needs a size and must be shown before the click below, since visualRect() depends
    // on the laid-out cards.
    grid.resize(700, 500);
    grid.show();
    QList<std::pair<QString, S>> sets;
    grid.setOnSet([&](const QString& id, S status) { sets.append({ id, status }); });

    // A click on the first card, then the others through the same path.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(0)).center());
    grid.activateCard(QStringLiteral("b"));
    grid.activateCard(QStringLiteral("c"));
    // "a" has no entry and is shown as present, so it turns absent; late and excused both turn
    // present.
    const QList<std::pair<QString, S>> expected {
        { QStringLiteral("a"), S::Absent },
        { QStringLiteral("b"), S::Present },
        { QStringLiteral("c"), S::Present },
    };
    EXPECT_EQ(sets, expected);
    EXPECT_EQ(model.index(0).data(RosterModel::ShownStatusRole).toInt(), int(S::Present)); // nothing written

    // Separators become "|" so that comparing the texts also checks where the separator stands.
    auto names = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
        }
        return texts;
    };
    // The menu is created without a parent, so the test owns it and must delete it.
    std::unique_ptr<QMenu> menu(grid.contextMenuFor(QStringLiteral("a"), nullptr));
    ASSERT_TRUE(menu);
    EXPECT_EQ(names(menu.get()), (QStringList { "Présente", "Absente", "En retard", "Excusée" }));
    QAction* late = nullptr;
    // The action is found by its object name, built from the student's id and a status key, which
    // does not vary with gender as the label does.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("attendance.grid.set.a:late")) {
            late = action;
        }
    }
    ASSERT_TRUE(late);
    late->trigger();
    EXPECT_EQ(sets.last(), std::make_pair(QStringLiteral("a"), S::Late));

    QStringList opened;
    grid.setOnOpen([&](const QString& id) { opened.append(id); });
    menu.reset(grid.contextMenuFor(QStringLiteral("b"), nullptr));
    EXPECT_EQ(
        names(menu.get()), (QStringList { "Présent·e", "Absent·e", "En retard", "Excusé·e", "|", "Ouvrir la fiche" }));
    // Opening the record is the last entry, as the comparison above has just established.
    menu->actions().last()->trigger();
    EXPECT_EQ(opened, QStringList { "b" });

    // Read-only: a click does nothing, the menu only opens the record, or is absent.
    grid.setOnSet({});
    // Emptied first, so that anything found afterwards can only come from the read-only click.
    sets.clear();
    grid.activateCard(QStringLiteral("a"));
    EXPECT_TRUE(sets.isEmpty());
    menu.reset(grid.contextMenuFor(QStringLiteral("a"), nullptr));
    EXPECT_EQ(names(menu.get()), QStringList { "Ouvrir la fiche" });
    grid.setOnOpen({});
    // With neither callback set there is nothing to offer and the result is null, so callers have
    // to test it before showing a menu.
    EXPECT_EQ(grid.contextMenuFor(QStringLiteral("a"), nullptr), nullptr);
}

// Slider and grid know nothing of each other here. Moving the slider writes the setting and the
// grid picks up the change from it, starting from 72 when nothing is stored.
TEST_F(PortraitGridViewTest, PortraitSizeFollowsTheSharedSetting)
{
    RosterModel model;
    model.setRoster({ student("a", "Ana", "Bel") }, {});
    AttendanceGridView grid(model, *m_settings);
    grid.resize(700, 500);
    grid.show();
    EXPECT_EQ(grid.portraitDiameter(), 72);
    PortraitSizeSlider slider(*m_settings);
    auto* bar = slider.findChild<QSlider*>(QStringLiteral("attendance.grid.portrait-size.slider"));
    ASSERT_TRUE(bar);
    bar->setValue(160);
    EXPECT_EQ(grid.portraitDiameter(), 160);
    // At a diameter of 160 the minimum column is 200. Columns may stretch to share the width,
    // hence a lower bound and not an exact value.
    EXPECT_GE(grid.columnWidth(), 200);
    // Writing 20 directly bypasses the slider's range, which shows that the grid itself raises the
    // value to 48.
    m_settings->setDouble(PortraitGrid::portraitSizeKey(), 20);
    EXPECT_EQ(grid.portraitDiameter(), 48);
    EXPECT_GE(grid.columnWidth(), 128);
}

} // namespace

// In the window's narrowest detail column the footer's counts wrap and the portrait
// size slider goes under them; at the usual width they share one line.
TEST(SessionRosterFooterTest, CountsWrapAndTheSliderGoesBelowWhenNarrow)
{
    Settings settings;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* footer = new SessionRosterFooter(settings, &window);
    column->addWidget(footer);
    column->addStretch(1);
    // 753 students give three-digit counts and an excused part, which makes the labels long enough
    // to wrap in the narrow column.
    QList<AttendanceStatus> statuses(700, AttendanceStatus::Present);
    statuses.append(QList<AttendanceStatus>(40, AttendanceStatus::Absent));
    statuses.append(QList<AttendanceStatus>(13, AttendanceStatus::Excused));
    footer->setCounts(false, statuses);
    window.show();
    auto* slider = footer->findChild<QSlider*>();
    auto* present = footer->findChild<QLabel*>(QStringLiteral("attendance.session.present-count"));
    ASSERT_TRUE(slider && present);
    for (const int width : { 238, 900 }) {
        window.resize(width, 300);
        // Laying out wrapped labels can post further layout events, so a second pass lets the
        // geometry settle before it is measured.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(TestSupport::fitFindings(window), "") << width;
        // Both positions are mapped to the footer because the two widgets may have different
        // parents, and their own coordinates would not compare.
        const int sliderTop = slider->mapTo(footer, QPoint(0, 0)).y();
        const int countsBottom = present->mapTo(footer, QPoint(0, present->height())).y();
        // One expectation covers both widths: the slider must be below the counts at 238 and must
        // not be at 900.
        EXPECT_EQ(sliderTop >= countsBottom, width == 238) << width << " " << sliderTop << " " << countsBottom;
    }
}
