/*
 * Tests how a PAM conversation and its result code become an OwnerCheck, with a coroutine in place
 * of the password dialog and a function in place of the PAM run. confirm() calls the run away from
 * the GUI thread; when the run asks for the secret, the prompt is shown on the GUI thread and its
 * answer travels back as bytes. The parameterised test takes its data from the table below it, and
 * the last test leaves the prompt out.
 */
#include <gtest/gtest.h>

#include <security/pam_appl.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/auth/OwnerAuthenticator.h"
#include "support/TestSupport.h"

namespace {

struct PamCase
{
    const char* name;
    std::optional<QString> typed; // what the prompt answers; nullopt = cancelled
    bool moduleAsks; // whether the PAM modules ask for a secret
    // Plays the PAM modules: it gets the bytes they were handed, or nothing if they did not ask or
    // the user cancelled, and returns a PAM code.
    std::function<int(const std::optional<QByteArray>& secret)> verdict;
    OwnerCheck expected;
};

class PamOwnerAuthenticatorTest : public ::testing::TestWithParam<PamCase>
{
};

TEST_P(PamOwnerAuthenticatorTest, MapsTheConversationAndResult)
{
    const PamCase& c = GetParam();
    int prompts = 0;
    bool promptOnGuiThread = false;
    QString shownReason;
    // The reason is taken by value, so it lives in the coroutine's frame for as long as the
    // coroutine does.
    auto prompt = [&](QString reason) -> QCoro::Task<std::optional<QString>> {
        ++prompts;
        shownReason = reason;
        promptOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        co_return c.typed;
    };
    bool ranOffGuiThread = false;
    QByteArray userSeen;
    auto run = [&](const QByteArray& user, const PamOwnerAuthenticator::SecretRequest& askSecret) {
        ranOffGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        userSeen = user;
        std::optional<QByteArray> secret;
        if (c.moduleAsks) {
            secret = askSecret();
        }
        return c.verdict(secret);
    };
    PamOwnerAuthenticator authenticator(prompt, run);

    EXPECT_EQ(TestSupport::await(authenticator.confirm(QStringLiteral("Pour tester."))), c.expected);
    EXPECT_TRUE(ranOffGuiThread);
    EXPECT_EQ(userSeen, PamOwnerAuthenticator::currentUser());
    EXPECT_EQ(prompts, c.moduleAsks ? 1 : 0);
    if (c.moduleAsks) {
        EXPECT_TRUE(promptOnGuiThread);
        EXPECT_EQ(shownReason, QStringLiteral("Pour tester."));
    }
}

// Without a secret it answers as a module whose conversation failed. The comparison is on bytes,
// so "sésame" has to arrive as UTF-8, with é as C3 A9.
int acceptOnly(const std::optional<QByteArray>& secret, const char* right)
{
    if (!secret) {
        return PAM_CONV_ERR;
    }
    return *secret == QByteArray(right) ? PAM_SUCCESS : PAM_AUTH_ERR;
}

// The result code alone does not decide. Success without a question gives noSystemPassword and not
// confirmed, since nobody typed a secret; a cancelled prompt gives cancelled although the modules
// report a conversation error; an exception from the run is caught and gives unavailable.
INSTANTIATE_TEST_SUITE_P(Results,
    PamOwnerAuthenticatorTest,
    ::testing::Values(PamCase { "RightPassword",
                          QStringLiteral("sésame"),
                          true,
                          [](const auto& s) { return acceptOnly(s, "s\xc3\xa9same"); },
                          OwnerCheck::confirmed },
        PamCase { "WrongPassword",
            QStringLiteral("autre"),
            true,
            [](const auto& s) { return acceptOnly(s, "s\xc3\xa9same"); },
            OwnerCheck::failed },
        PamCase {
            "Cancelled", std::nullopt, true, [](const auto& s) { return acceptOnly(s, "x"); }, OwnerCheck::cancelled },
        PamCase { "AcceptedWithoutAsking",
            std::nullopt,
            false,
            [](const auto&) { return PAM_SUCCESS; },
            OwnerCheck::noSystemPassword },
        PamCase { "NoAuthInformation",
            std::nullopt,
            false,
            [](const auto&) { return PAM_AUTHINFO_UNAVAIL; },
            OwnerCheck::unavailable },
        PamCase { "ServiceBroken",
            std::nullopt,
            false,
            [](const auto&) { return PAM_SERVICE_ERR; },
            OwnerCheck::unavailable },
        PamCase {
            "TooManyTries", QStringLiteral("x"), true, [](const auto&) { return PAM_MAXTRIES; }, OwnerCheck::failed },
        PamCase { "RunThrows",
            std::nullopt,
            false,
            [](const auto&) -> int { throw std::runtime_error("module crashed"); },
            OwnerCheck::unavailable }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PamOwnerAuthenticator, WithoutAPromptTheCheckIsUnavailable)
{
    bool ran = false;
    PamOwnerAuthenticator authenticator({}, [&](const QByteArray&, const PamOwnerAuthenticator::SecretRequest&) {
        ran = true;
        return PAM_SUCCESS;
    });
    // Without a prompt the run is not started, so its PAM_SUCCESS cannot count as a confirmation.
    EXPECT_EQ(TestSupport::await(authenticator.confirm(QStringLiteral("r"))), OwnerCheck::unavailable);
    EXPECT_FALSE(ran);
}

} // namespace
