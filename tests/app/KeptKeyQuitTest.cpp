#include <gtest/gtest.h>

#include <QWidget>

#include "app/KeptKeyQuit.h"
#include "services/invitations/KeptInvitationKey.h"
#include "support/TestSupport.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Quitting with a refused invitation key in memory asks first: "Annuler" keeps the
// application (and the key), "Quitter" quits; without a key nothing is asked.
TEST(KeptKeyQuitTest, QuittingWithAKeptKeyAsksFirst)
{
    enum class Key { none, kept, onScreen };
    struct Case
    {
        Key key;
        std::optional<QMessageBox::ButtonRole> answer;
        int quits;
    };
    const QList<Case> cases {
        { Key::none, std::nullopt, 1 },
        { Key::kept, QMessageBox::RejectRole, 0 },
        { Key::kept, QMessageBox::DestructiveRole, 1 },
        { Key::onScreen, QMessageBox::RejectRole, 0 },
    };
    for (const Case& c : cases) {
        MessageBoxes::ScopedAnswers answers;
        KeptInvitationKey kept;
        QObject screen;
        if (c.key == Key::kept) {
            kept.keep({});
        } else if (c.key == Key::onScreen) {
            kept.hold(&screen, true);
        }
        if (c.answer) {
            MessageBoxes::pushNextAnswer(*c.answer);
        }
        QWidget window;
        window.show();
        int quits = 0;
        KeptKeyQuit::quitUnlessKept(&window, kept, [&quits]() { ++quits; });
        TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; });
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, c.quits) << int(c.key);
        EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
        EXPECT_EQ(kept.isWaiting(), c.key != Key::none);
    }
}

} // namespace
