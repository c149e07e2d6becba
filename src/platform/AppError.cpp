/*
 * Turns a caught or captured exception into the text the user reads; the captured form rethrows
 * its exception, then defers to the other overload.
 */
#include "platform/AppError.h"

QString AppError::messageOf(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->shownText();
    }
    return QString::fromUtf8(error.what());
}

QString AppError::messageOf(const std::exception_ptr& error, const QString& unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return messageOf(caught);
    } catch (...) {
        return unknown;
    }
}
