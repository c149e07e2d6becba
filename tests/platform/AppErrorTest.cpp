/*
 * Checks the text shown for a caught failure: an application error gives its own message, another
 * standard exception its what(), and anything else the fallback text. Each case throws, the
 * exception is captured as a pointer, and both forms of AppError::messageOf are asked where they
 * apply.
 */
#include <exception>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/AppError.h"

namespace {

QB_DECLARE_ERROR(SampleError, AppError)

struct MessageCase
{
    const char* name;
    std::function<void()> fail;
    QString message;
};

class AppErrorMessages : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(AppErrorMessages, ShowTheFrenchMessageElseWhatElseTheUnknownText)
{
    const MessageCase& c = GetParam();
    std::exception_ptr captured;
    try {
        c.fail();
    } catch (...) {
        captured = std::current_exception();
    }
    // Stops here if the case threw nothing, since rethrowing a null pointer is undefined.
    ASSERT_TRUE(captured);
    EXPECT_EQ(AppError::messageOf(captured, QStringLiteral("inconnue")), c.message);
    try {
        // Thrown again to reach the overload that takes a std::exception. The thrown 42 is not
        // one, so it ends in the empty handler, which keeps it from failing the test.
        std::rethrow_exception(captured);
    } catch (const std::exception& error) {
        EXPECT_EQ(AppError::messageOf(error), c.message);
    } catch (...) {
    }
}

INSTANTIATE_TEST_SUITE_P(Cases,
    AppErrorMessages,
    ::testing::Values(
        MessageCase {
            "derivedError", []() { throw SampleError(QStringLiteral("Élève introuvable.")); }, "Élève introuvable." },
        MessageCase { "standardError", []() { throw std::runtime_error("disk full"); }, "disk full" },
        MessageCase { "notAnException", []() { throw 42; }, "inconnue" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppErrorMessage, UnknownTextDefaultsToErreurInconnue)
{
    EXPECT_EQ(AppError::messageOf(std::make_exception_ptr(42)), QStringLiteral("Erreur inconnue."));
}

} // namespace
