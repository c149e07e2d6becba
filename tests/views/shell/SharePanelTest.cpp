/*
 * Drives the share panel and its toolbar button through real widgets, with providers built in the
 * tests. A provider is registered in the ShareCenter, a SharePanel is built over it, and widgets
 * found by object name are clicked. The outcome is then read back from the center, the settings or
 * the export folder. Exports and copies are coroutines, so their results are waited for, while the
 * scope, the header and the closing of the panel are checked right after the click. The last tests
 * exercise the button that opens the panel as a popover.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/core/ShareCenter.h"
#include "services/preferences/PreferenceKeys.h"
#include "support/TestSupport.h"
#include "views/shell/SharePanel.h"
#include "views/shell/ShareScopeRow.h"
#include "views/shell/ShareToolbarButton.h"

namespace {

// The message is taken by value, so the coroutine frame owns it for as long as it runs.
QCoro::Task<ShareOutput> emptyOutput(QString message)
{
    co_return ShareOutput::empty(message);
}

// The co_return is never reached, but it makes this function a coroutine: the exception is kept in
// the task and reaches whoever awaits it. Without it the error would be thrown straight out of the
// provider's make call.
QCoro::Task<ShareOutput> failing()
{
    throw AppError(QStringLiteral("disque plein"));
    co_return ShareOutput::empty(QString());
}

// The same construction as failing(), for the table read by a copy: the co_return after the throw
// keeps this a coroutine.
QCoro::Task<std::optional<ShareTable>> failingTable()
{
    throw AppError(QStringLiteral("lecture impossible"));
    co_return std::nullopt;
}

QCoro::Task<ShareOutput> csvFile()
{
    co_return ShareOutput::file(
        ExportDocument::fromCsv(QStringLiteral("a;b")), QStringLiteral("Liste"), ExportFormat::Csv);
}

// GoogleTest builds a new fixture for each test, so the folder, the settings file, the chosen
// scope and the recorded results start afresh every time.
class SharePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        // Files go straight into a folder of the test: no save dialog.
        m_settings.setBool(QLatin1String(PreferenceKeys::exportUseFixedLocation), true);
        m_settings.setString(QLatin1String(PreferenceKeys::exportDestination), m_dir.path());
        // The context holds pointers to the fixture's own members, which therefore have to outlive
        // every panel that uses it.
        m_delivery.center = &m_center;
        m_delivery.settings = &m_settings;
        m_delivery.shareFolder = m_dir.filePath(QStringLiteral("share"));
    }

    // A provider without scopes, switch, copy or header function; the tests add what they need.
    // Its make yields an empty output, so clicking a tile creates no file unless make is replaced.
    ShareProvider provider(const QString& key = QStringLiteral("k")) const
    {
        ShareProvider p;
        p.key = key;
        p.title = QStringLiteral("Titre");
        p.detail = QStringLiteral("Détail");
        p.formats = { ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Pdf };
        p.make = [](ExportFormat, std::optional<QString>) { return emptyOutput(QStringLiteral("rien")); };
        return p;
    }

    // Registers the provider first, so that the new panel is built from it. Calling it again
    // stands for the next opening: the center and its scope survive, while the previous panel is
    // destroyed and widget pointers found in it dangle. Look widgets up again after each call.
    void show(const ShareProvider& p)
    {
        m_center.registerProvider(p, QStringLiteral("main"));
        m_panel = std::make_unique<SharePanel>(m_center, m_settings, m_delivery);
    }

    // Searches the current panel at any depth and returns null when no child has both the name and
    // the type, so it also serves to check that something is absent.
    template <typename T = QWidget> T* find(const QString& name) const { return m_panel->findChild<T*>(name); }

    // The order of these members matters. The folder comes before the settings, whose initializer
    // builds a path in it, and the panel comes last, so that it is destroyed before the center,
    // settings and context it was given.
    QTemporaryDir m_dir;
    Settings m_settings { m_dir.filePath(QStringLiteral("settings.dat")) };
    ShareCenter m_center;
    ShareDelivery::Context m_delivery;
    std::unique_ptr<SharePanel> m_panel;
};

TEST_F(SharePanelTest, WithoutProviderOnlyTheEmptyText)
{
    m_panel = std::make_unique<SharePanel>(m_center, m_settings, m_delivery);
    ASSERT_TRUE(find(QStringLiteral("share.panel.empty")));
    EXPECT_FALSE(find(QStringLiteral("share.panel")));
    EXPECT_TRUE(m_panel->findChildren<QToolButton*>().isEmpty());
}

TEST_F(SharePanelTest, ShowsTheProvidersFormatsInOrderAndNoChoiceWithoutScopes)
{
    // A scope id left from an earlier screen must be dropped when the new provider has no scopes.
    m_center.setScopeId(QStringLiteral("old"));
    show(provider());
    EXPECT_FALSE(m_center.scopeId());
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.title"))->text(), QStringLiteral("Titre"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.detail"))->text(), QStringLiteral("Détail"));
    const std::vector<std::pair<QString, QString>> tiles {
        { QStringLiteral("csv"), QStringLiteral("CSV") },
        { QStringLiteral("xlsx"), QStringLiteral("Excel") },
        { QStringLiteral("pdf"), QStringLiteral("PDF") },
    };
    // The tiles get their positions from the layout once the panel is shown; the order check below
    // compares their x.
    m_panel->show();
    // Starts below zero so that a first tile at x = 0 passes; after that each tile must lie
    // strictly to the right of the one before.
    int previous = -1;
    for (const auto& [part, word] : tiles) {
        auto* tile = find<QToolButton>(QStringLiteral("share.panel.tile.") + part);
        ASSERT_TRUE(tile) << part.toStdString();
        EXPECT_EQ(tile->text(), word);
        EXPECT_EQ(tile->toolTip(), QStringLiteral("Enregistrer en ") + word + QStringLiteral("…"));
        EXPECT_GT(tile->x(), previous);
        previous = tile->x();
    }
    EXPECT_TRUE(
        m_panel->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^share\\.panel\\.scope"))).isEmpty());
    EXPECT_FALSE(find(QStringLiteral("share.panel.copy-table")));
    // The PDF can be sent; without an e-mail client only "Plus…".
    EXPECT_TRUE(find(QStringLiteral("share.panel.service.more")));
    EXPECT_FALSE(find(QStringLiteral("share.panel.service.mail")));

    // The same key and title with CSV alone: the sending service depends on the PDF format, so it
    // must vanish together with the PDF tile.
    ShareProvider noPdf = provider();
    noPdf.formats = { ExportFormat::Csv };
    show(noPdf);
    EXPECT_FALSE(find(QStringLiteral("share.panel.service.more")));
    EXPECT_FALSE(find(QStringLiteral("share.panel.tile.pdf")));
}

TEST_F(SharePanelTest, ScopesChooseTheHeaderAndTheSwitch)
{
    ShareProvider p = provider();
    p.scopes = { { QStringLiteral("list"), QStringLiteral("La liste") },
        { QStringLiteral("grades"), QStringLiteral("Les notes") } };
    p.defaultScope = QStringLiteral("list");
    p.toggle = ShareToggle { QStringLiteral("Inclure les commentaires"), QStringLiteral("test.toggle"), true };
    // The switch belongs to this one scope, so it must be absent while "list" is chosen and appear
    // after the click on "grades".
    p.toggleScope = QStringLiteral("grades");
    // Returns the scope id as the title, so the title label reveals which scope the header was
    // made for. It would read "aucun" if no scope were passed.
    p.headerFor = [](const std::optional<QString>& scope) {
        return std::make_pair(scope.value_or(QStringLiteral("aucun")), QStringLiteral("d"));
    };
    // A key holding a text starts the switch from its default.
    m_settings.setString(QStringLiteral("test.toggle"), QStringLiteral("oui"));
    show(p);
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("list"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("share.panel.scope.list"))->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.title"))->text(), QStringLiteral("list"));
    EXPECT_FALSE(find(QStringLiteral("share.panel.toggle")));

    find<QToolButton>(QStringLiteral("share.panel.scope.grades"))->click();
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("grades"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.title"))->text(), QStringLiteral("grades"));
    auto* toggle = find<QCheckBox>(QStringLiteral("share.panel.toggle"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked());
    // Showing the switch must not write its default: the key still holds the text "oui" here. The
    // click then stores a boolean, false, because the switch started checked.
    EXPECT_FALSE(m_settings.kind(QStringLiteral("test.toggle")) == Settings::Kind::Bool);
    toggle->click();
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("test.toggle")), false);

    // A default that is no scope's id still becomes the chosen one; no row is marked.
    p.defaultScope = QStringLiteral("elsewhere");
    // Key, title and scopes are the same as before and "grades" was chosen, yet a changed default
    // scope starts the choice again.
    show(p);
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("elsewhere"));
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("share.panel.scope.list"))->isChecked());
}

// The table the user chose is the one the next opening over the same record exports
// (and names in its header), not the screen's default again; another record starts
// from its own default.
TEST_F(SharePanelTest, TheChosenScopeHoldsForTheSameRecord)
{
    // Both records below share the key "k" and the same scopes and default; the title alone tells
    // them apart. That is why a key is not enough to decide whether the chosen scope still
    // applies.
    ShareProvider p = provider();
    p.title = QStringLiteral("Léa Dubois");
    p.scopes = { { QStringLiteral("attendance"), QStringLiteral("Les présences") },
        { QStringLiteral("grades"), QStringLiteral("Les notes") } };
    p.defaultScope = QStringLiteral("attendance");
    p.headerFor = [](const std::optional<QString>& scope) {
        return std::make_pair(scope.value_or(QStringLiteral("aucun")), QStringLiteral("d"));
    };
    show(p);
    find<QToolButton>(QStringLiteral("share.panel.scope.grades"))->click();
    // A second panel over the same provider: the choice must come from outside the destroyed
    // panel, and the row, the header and the center must agree on it.
    show(p);
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("grades"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("share.panel.scope.grades"))->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.title"))->text(), QStringLiteral("grades"));

    ShareProvider other = p;
    other.title = QStringLiteral("Tom Roy");
    show(other);
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("attendance"));
}

// The scopes are one choice, as radio buttons are: Down and Up choose the next or the
// previous one, and the keyboard stays on the one chosen.
TEST_F(SharePanelTest, ArrowsChooseTheNextScopeAndKeepTheKeyboardOnIt)
{
    ShareProvider p = provider();
    p.scopes = { { QStringLiteral("list"), QStringLiteral("La liste") },
        { QStringLiteral("attendance"), QStringLiteral("Les présences") },
        { QStringLiteral("grades"), QStringLiteral("Les notes") } };
    p.defaultScope = QStringLiteral("list");
    show(p);
    m_panel->show();
    // Keyboard focus needs an exposed, active window. Without one, focusWidget() could be null and
    // the key below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
    m_panel->activateWindow();
    find(QStringLiteral("share.panel.scope.list"))->setFocus(Qt::TabFocusReason);
    // Sends the key to whichever widget has the focus, not to a named row, and returns the name of
    // the widget focused afterwards. Each step therefore starts from where the previous one left
    // the keyboard: list, Down to attendance, Down to grades, Up to attendance.
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("share.panel.scope.attendance"));
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("attendance"));
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("share.panel.scope.attendance"))->isChecked());
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("share.panel.scope.grades"));
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("grades"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("share.panel.scope.attendance"));
    EXPECT_EQ(m_center.scopeId(), QStringLiteral("attendance"));
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("share.panel.scope.grades"))->isChecked());
}

// Before each export, above the actions, the panel names what they take: the scope
// the export will be made of, after a change of scope and at the next opening too.
TEST_F(SharePanelTest, TheActionsSayWhatTheyExport)
{
    // Gives an empty string when there is no label, so a missing line shows up as a failed
    // comparison and not as a null access.
    const auto target = [this]() {
        const auto* label = find<QLabel>(QStringLiteral("share.panel.target"));
        return label ? label->text() : QString();
    };
    QStringList made;
    ShareProvider p = provider();
    // The second label contains markup on purpose: the tags must appear literally, because names
    // are data and may hold any characters. The first has a narrow no-break space in its number,
    // which must come through unchanged.
    p.scopes = { { QStringLiteral("list"), QStringLiteral("La liste des étudiants (3\u202F424)") },
        { QStringLiteral("attendance"), QStringLiteral("Les présences de <b>Léa</b> Dubois — 2025-2026") } };
    p.defaultScope = QStringLiteral("list");
    // Keeps the scope id each export is asked for, so the text on screen can be compared with what
    // is really made.
    p.make = [&made](ExportFormat, std::optional<QString> scope) {
        made.append(scope.value_or(QString()));
        return emptyOutput(QStringLiteral("rien"));
    };
    show(p);
    m_panel->show();
    EXPECT_EQ(target(), QStringLiteral("À exporter : La liste des étudiants (3\u202F424)"));
    const QLabel* line = find<QLabel>(QStringLiteral("share.panel.target"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>(QStringLiteral("share.panel.title"))->textFormat(), Qt::PlainText) << "names are plain text";
    EXPECT_LT(
        line->geometry().bottom(), find(QStringLiteral("share.panel.tile.csv"))->mapTo(m_panel.get(), QPoint()).y());

    find<QToolButton>(QStringLiteral("share.panel.scope.attendance"))->click();
    EXPECT_EQ(target(), QStringLiteral("À exporter : Les présences de <b>Léa</b> Dubois — 2025-2026"));
    // Exports with the scope chosen by the click. The panel is then rebuilt and the second export,
    // from the Excel tile, must get the same scope without another choice.
    find<QToolButton>(QStringLiteral("share.panel.tile.csv"))->click();
    show(p);
    EXPECT_EQ(target(), QStringLiteral("À exporter : Les présences de <b>Léa</b> Dubois — 2025-2026"));
    find<QToolButton>(QStringLiteral("share.panel.tile.xlsx"))->click();
    // Read without waiting, so make has to be called within the click itself; only the result of
    // its task may come later.
    EXPECT_EQ(made, (QStringList { QStringLiteral("attendance"), QStringLiteral("attendance") }));

    // A chosen id that names no scope: the header's title says it.
    p.defaultScope = QStringLiteral("elsewhere");
    // The new title makes this another record, so the default applies. It matches no scope label,
    // and without a headerFor the header's title is the provider's own, "Autre chose".
    p.title = QStringLiteral("Autre chose");
    show(p);
    EXPECT_EQ(target(), QStringLiteral("À exporter : Autre chose"));
    // Without a choice the header alone names the table.
    show(provider(QStringLiteral("other")));
    EXPECT_FALSE(find(QStringLiteral("share.panel.target")));
}

TEST_F(SharePanelTest, AScopeLabelWrapsOnTwoLinesThenEnds)
{
    // Long enough to need a second line, short enough to fit in two; the next text has to exceed
    // two lines. Both depend on the row's width and font, so changing either may call for other
    // lengths.
    const QString twoLines = QStringLiteral("Les présences de Fiona-Charlotte Van den Broeck-Dupont en BAC 2");
    const QString tooLong = QStringLiteral("Les présences et les notes de Fiona-Charlotte Van den Broeck-Dupont, "
                                           "en BAC 2, option graphisme, groupe A, pour toute l'année 2025-2026");
    ShareProvider p = provider();
    p.scopes = { { QStringLiteral("list"), QStringLiteral("La liste") },
        { QStringLiteral("two"), twoLines },
        { QStringLiteral("long"), tooLong } };
    show(p);
    m_panel->show();
    auto* shortRow = find<ShareScopeRow>(QStringLiteral("share.panel.scope.list"));
    auto* twoRow = find<ShareScopeRow>(QStringLiteral("share.panel.scope.two"));
    auto* longRow = find<ShareScopeRow>(QStringLiteral("share.panel.scope.long"));
    ASSERT_TRUE(shortRow && twoRow && longRow);
    // Where the text breaks depends on the width of the row, so the lines are read after the
    // layout has given it one.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return longRow->width() > 100; }));
    EXPECT_EQ(shortRow->shownLines(), QStringList { QStringLiteral("La liste") });
    EXPECT_EQ(twoRow->shownLines().size(), 2);
    // Joining the lines with one space must give back the whole label: the break falls between
    // words and loses nothing. The next check makes sure no ellipsis (U+2026) was added.
    EXPECT_EQ(twoRow->shownLines().join(u' '), twoLines);
    EXPECT_FALSE(twoRow->shownLines().join(QString()).contains(QChar(0x2026)));
    EXPECT_GT(twoRow->height(), shortRow->height());
    const QStringList lines = longRow->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // Only the end is cut: the first line is still the exact beginning of the label.
    EXPECT_TRUE(tooLong.startsWith(lines.front()));
    // Height stops growing at two lines, however long the label is.
    EXPECT_EQ(longRow->height(), twoRow->height());
    // The shortened label stays complete for assistive tools.
    EXPECT_EQ(longRow->accessibleName(), tooLong);
}

TEST_F(SharePanelTest, ATileClosesThePanelThenDeliversOrReports)
{
    ShareProvider p = provider();
    // Starts as true so that the check after the click also fails if make is never called.
    bool openWhenMade = true;
    p.make = [this, &openWhenMade](ExportFormat, std::optional<QString>) {
        openWhenMade = m_center.isPanelOpen();
        return emptyOutput(QStringLiteral("rien à exporter"));
    };
    show(p);
    m_center.openPanel();
    find<QToolButton>(QStringLiteral("share.panel.tile.csv"))->click();
    EXPECT_FALSE(openWhenMade);
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return m_center.emptyMessage().has_value(); }));
    EXPECT_EQ(m_center.emptyMessage(), QStringLiteral("rien à exporter"));
    // Filtered by extension because the settings file may be in the same folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral(".csv")).size(), 0);

    // The exception travels inside the task, so the click returns normally and the error arrives
    // in the center as text: the prefix "Export impossible : " followed by the message of the
    // AppError.
    p.make = [](ExportFormat, std::optional<QString>) { return failing(); };
    show(p);
    find<QToolButton>(QStringLiteral("share.panel.tile.pdf"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return m_center.failure().has_value(); }));
    EXPECT_EQ(m_center.failure(), QStringLiteral("Export impossible : disque plein"));

    p.make = [](ExportFormat, std::optional<QString>) { return csvFile(); };
    show(p);
    find<QToolButton>(QStringLiteral("share.panel.tile.csv"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return m_center.fixedResult().has_value(); }));
    // The name combines the "Liste" given by csvFile() with the format's extension, in the fixed
    // folder chosen in SetUp.
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("Liste.csv"))));
}

TEST_F(SharePanelTest, ACopyWhoseReadFailsIsReported)
{
    ShareProvider p = provider();
    // Setting copyTable is what makes the copy button appear; the plain provider has none.
    p.copyTable = []() { return failingTable(); };
    show(p);
    m_center.openPanel();
    find<QToolButton>(QStringLiteral("share.panel.copy-table"))->click();
    // Checked before the wait: the panel closes with the click, and the failure is reported
    // through the center, which outlives it.
    EXPECT_FALSE(m_center.isPanelOpen());
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return m_center.failure().has_value(); }));
    EXPECT_EQ(m_center.failure(), QStringLiteral("Copie impossible : lecture impossible"));
    EXPECT_FALSE(m_center.didCopy());
}

TEST_F(SharePanelTest, ToolbarButtonFollowsTheProviderAndOpensAfterItsRefresh)
{
    int refreshed = 0;
    // Built before any provider is registered. The button has to follow the center's later
    // changes, since nothing below tells it to update.
    ShareToolbarButton button(m_center, m_settings, [&refreshed]() { ++refreshed; }, {});
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Rien à exporter sur cet écran"));

    // An unavailable provider leaves the button disabled but replaces the general tooltip with its
    // own reason.
    m_center.registerProvider(
        ShareProvider::unavailable(QStringLiteral("u"), QStringLiteral("Aucun cours")), QStringLiteral("main"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Aucun cours"));

    m_center.registerProvider(provider(), QStringLiteral("main"));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Partager…"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Partager"));
    // The first click refreshes once and opens the panel. The second closes it and must not
    // refresh, so the count stays at 1.
    button.click();
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(m_center.isPanelOpen());
    ASSERT_TRUE(button.popover());
    EXPECT_TRUE(button.popover()->findChild<QWidget*>(QStringLiteral("share.panel")));
    button.click();
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(m_center.isPanelOpen());

    // The copied state takes over both the tooltip and the accessible name while the same provider
    // stays registered.
    m_center.setDidCopy(true);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copié !"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copié"));
}

TEST_F(SharePanelTest, ThePanelOpensWithinTheWindowUnderAButtonAtItsRightEdge)
{
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* button = new ShareToolbarButton(
        m_center, m_settings, []() {}, {}, &window);
    // In a window 600 wide the button starts at x = 560, so a panel aligned with its left edge
    // would have 40 pixels before the window's right edge. It has to be shifted left to stay
    // inside.
    button->setGeometry(560, 10, 32, 32);
    window.show();
    m_center.registerProvider(provider(), QStringLiteral("main"));
    button->click();
    ASSERT_TRUE(button->popover());
    // The popover and the window are both top-level, so their geometries are both in screen
    // coordinates and can be compared directly.
    const QRect shown = button->popover()->geometry();
    EXPECT_GE(shown.left(), window.geometry().left());
    EXPECT_LE(shown.right(), window.geometry().right());
    // Closes the panel again before the window and its button are destroyed.
    button->click();
}

// A press on the button while its panel is open, delivered as the window system does
// to the open popup, which closes: the press is not handed on to the button, so the
// panel stays closed and nothing is refreshed.
TEST_F(SharePanelTest, PressingTheButtonWhileItsPanelIsOpenOnlyClosesIt)
{
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    int refreshed = 0;
    auto* button = new ShareToolbarButton(
        m_center, m_settings, [&refreshed]() { ++refreshed; }, {}, &window);
    button->setGeometry(300, 10, 32, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    m_center.registerProvider(provider(), QStringLiteral("main"));
    // Sent to the window handle, not to the widget, so that Qt's own window-level dispatch decides
    // who receives it, as with a real mouse.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
    ASSERT_TRUE(m_center.isPanelOpen());
    // A QPointer becomes null if the popover is deleted, so it can be tested after the panel
    // closes.
    QPointer<QWidget> popover = button->popover();
    ASSERT_TRUE(popover && QTest::qWaitForWindowExposed(popover));
    // Where the window system grabs the pointer for a popup (X11), Qt hands the closing
    // press on to the widget under it unless the popup refuses; the test platform has
    // no grab, so the refusal is checked as well as the press.
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
    // The screen position serves both windows: the press goes to the popover in its own
    // coordinates, even if it lies outside it, and the release goes to the window under the
    // pointer. With the window at (100, 100), the button's center (15, 15) is (415, 125) on
    // screen.
    const QPoint at = button->mapToGlobal(button->rect().center());
    QTest::mousePress(popover->windowHandle(), Qt::LeftButton, {}, popover->mapFromGlobal(at));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, window.mapFromGlobal(at));
    // Leaves time for a delayed reopening to happen, which the checks below would then catch.
    QTest::qWait(20);
    EXPECT_FALSE(m_center.isPanelOpen());
    // The one refresh is from the opening click; 2 would mean that the closing press had also
    // reached the button.
    EXPECT_EQ(refreshed, 1);
    // The popover may be gone or merely hidden; both count as closed.
    EXPECT_FALSE(button->popover() && button->popover()->isVisible());
}

} // namespace
