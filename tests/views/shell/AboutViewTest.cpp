/*
 * Exercises the about window through its public surface: the text of its labels, its copy button,
 * and the copied state behind the checkmark. Each test builds its own AboutView from a fixed
 * BuildInfo, so no state passes between views, but the application's clipboard is shared by the
 * whole process. The copy tests follow one path: a copy writes the report line and sets the copied
 * state, which then falls back after a delay or when the window closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

#include "support/TestSupport.h"
#include "views/shell/AboutView.h"

namespace {

using namespace std::chrono_literals;

// The date is in UTC (the trailing Z), so a test that expects it on screen or in the clipboard
// must convert it to local time first.
BuildInfo sampleBuild()
{
    return BuildInfo(QStringLiteral("0.2.0"),
        QStringLiteral("58"),
        QStringLiteral("def5678+mod"),
        QStringLiteral("2026-03-05T14:30:00Z"),
        QStringLiteral("Release"));
}

// The search covers nested children and hidden labels too, so a text found here is present in the
// view but not necessarily visible.
QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    return texts;
}

TEST(AboutViewTest, ShowsTheBuildTheMakerAndTheCredits)
{
    const BuildInfo info = sampleBuild();
    AboutView view(info);
    const QStringList texts = labelTexts(view);

    // QStringList::contains compares whole strings, so each entry must equal the full text of one
    // label; a longer label that includes it does not count.
    for (const QString& expected : { QStringLiteral("Quillbrook"),
             QStringLiteral("Version 0.2.0 (build 58)"),
             info.detailLine(),
             QStringLiteral("Application de gestion académique pour l'enseignement supérieur artistique."),
             QStringLiteral("Développé par"),
             QStringLiteral("L'équipe Quillbrook"),
             QStringLiteral("DÉVELOPPÉ À L'AIDE DE :"),
             QStringLiteral("SQLiteCpp"),
             QStringLiteral("Sébastien Rombauts"),
             QStringLiteral("Qt"),
             QStringLiteral("The Qt Company"),
             QStringLiteral("© 2026 L'équipe Quillbrook. Tous droits réservés.") }) {
        EXPECT_TRUE(texts.contains(expected)) << qPrintable(expected);
    }
    EXPECT_EQ(view.width(), 320);
    auto* copy = view.findChild<QToolButton*>(QStringLiteral("nav.about.copy-version"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copier l'identifiant de cette version, pour un rapport de bug"));
}

TEST(AboutViewTest, MissingBuildKeysReadAsDashes)
{
    AboutView view(BuildInfo({}, {}, {}, {}, {}));
    const QStringList texts = labelTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Version — (build —)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("— · —")));
}

TEST(AboutViewTest, CopyPutsOnlyTheReportLineOnTheClipboard)
{
    // Known contents beforehand ensure that a copy that writes nothing fails the checks below.
    QApplication::clipboard()->setText(QStringLiteral("earlier contents"));
    AboutView view(sampleBuild());
    view.show();

    view.findChild<QToolButton*>(QStringLiteral("nav.about.copy-version"))->click();

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList { QStringLiteral("text/plain") });
    // The expected time depends on the machine's zone: 14:30Z reads 15:30 at UTC+1.
    EXPECT_EQ(data->text(),
        QStringLiteral("Quillbrook 0.2.0 (58, def5678+mod, Release, %1)")
            .arg(sampleBuild().date()->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    EXPECT_TRUE(view.copied());
}

TEST(AboutViewTest, SecondCopyDoesNotProlongTheCheckmark)
{
    AboutView view(sampleBuild());
    view.show();
    QList<bool> changes;
    QObject::connect(&view, &AboutView::copiedChanged, &view, [&changes](bool copied) { changes.append(copied); });

    view.copyVersion();
    // Emptying the clipboard shows that the second copy really writes, even though the copied
    // state is already true.
    QApplication::clipboard()->clear();
    view.copyVersion();

    // The second copy puts the line back but changes nothing, so no new reset is scheduled.
    EXPECT_EQ(QApplication::clipboard()->text(), view.info().reportLine());
    EXPECT_EQ(changes, QList<bool> { true });
    ASSERT_TRUE(TestSupport::waitUntil([&view]() { return !view.copied(); }, 5s));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(changes, (QList<bool> { true, false }));
}

TEST(AboutViewTest, ClosingTheWindowResetsTheCheckmark)
{
    AboutView view(sampleBuild());
    view.show();
    view.copyVersion();
    ASSERT_TRUE(view.copied());

    // No events are processed before the check, so the reset must happen during close() itself,
    // not through the delayed one.
    view.close();

    EXPECT_FALSE(view.copied());
}

TEST(AboutViewTest, Render)
{
    AboutView view(sampleBuild());
    view.show();
    EXPECT_TRUE(TestSupport::saveRender(view, QStringLiteral("about"), false));
    // The second picture must be taken while the copied state still holds, hence right after the
    // copy.
    view.copyVersion();
    EXPECT_TRUE(TestSupport::saveRender(view, QStringLiteral("about-copied"), false));
}

} // namespace
