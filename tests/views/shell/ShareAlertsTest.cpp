/*
 * Records three kinds of export result in a ShareCenter, one after another, and checks that the
 * ShareAlerts attached to a window answers with a message box. The box is looked up among the
 * window's children, compared with the expected title and text, then dismissed through its OK
 * button. The result must still be recorded while the box is up and be gone after the press, which
 * leaves the center clear for the next case.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

#include "services/core/ShareCenter.h"
#include "support/TestSupport.h"
#include "views/shell/ShareAlerts.h"
#include "views/widgets/MessageBoxes.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Presses the box's button of that text.
void press(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Polls until a visible QMessageBox exists somewhere below the window, and returns null when the
// wait gives up. With several visible the last one found wins, so a case has to dismiss its box
// before the next one starts.
QMessageBox* shownBox(QWidget& window)
{
    QMessageBox* box = nullptr;
    TestSupport::waitUntil([&]() {
        for (QMessageBox* candidate : window.findChildren<QMessageBox*>()) {
            if (candidate->isVisible()) {
                box = candidate;
            }
        }
        return box != nullptr;
    });
    return box;
}

TEST(ShareAlertsTest, EachOutcomeIsShownAndClearedWhenDismissed)
{
    MessageBoxes::ScopedAnswers answers;
    QWidget window;
    window.show();
    ShareCenter center;
    new ShareAlerts(&window, &center);

    const struct
    {
        const char* name;
        std::function<void()> record;
        std::function<bool()> recorded;
        const char* title;
        const char* text;
    } cases[] = {
        { "empty",
            [&]() { center.setEmptyMessage(u8("Aucun étudiant. Aucun fichier n'a été créé.")); },
            [&]() { return center.emptyMessage().has_value(); },
            "Export vide",
            "Aucun étudiant. Aucun fichier n'a été créé." },
        { "fixed",
            [&]() {
                // The path has a folder, but the expected text quotes the file name alone:
                // /tmp/x/Liste (3).csv is announced as « Liste (3).csv ».
                center.setFixedResult(
                    FixedExportResult { FixedExportResult::Kind::saved, u8("/tmp/x/Liste (3).csv"), {} });
            },
            [&]() { return center.fixedResult().has_value(); },
            "Export enregistré",
            "Enregistré sous « Liste (3).csv »." },
        { "failure",
            [&]() { center.setFailure(ShareCenter::exportFailure(u8("disque plein"))); },
            [&]() { return center.failure().has_value(); },
            "Action impossible",
            "Export impossible : disque plein" },
    };
    for (const auto& c : cases) {
        c.record();
        QMessageBox* box = shownBox(window);
        ASSERT_NE(box, nullptr) << c.name;
        // A saved file is shown in the file manager from the button that says so.
        EXPECT_EQ(box->findChild<QAbstractButton*>(QStringLiteral("nav.export-result.reveal")) != nullptr,
            std::string(c.name) == "fixed")
            << c.name;
        // Joined so that the checks hold whichever of the three parts of the box carries the
        // words.
        const QString shown = box->windowTitle() + u'\n' + box->text() + u'\n' + box->informativeText();
        EXPECT_TRUE(shown.contains(u8(c.title))) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.contains(u8(c.text))) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(c.recorded()) << c.name;
        press(box, u8("OK"));
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return !c.recorded(); })) << c.name;
    }
}

} // namespace
