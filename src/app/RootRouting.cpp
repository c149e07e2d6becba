#include "app/RootRouting.h"

namespace RootRouting {

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool showsDoors(const RootRoutingInputs& in)
{
    if (in.wizardLatched) {
        return true;
    }
    if (!in.hasStudentsOrCourses.has_value() || *in.hasStudentsOrCourses) {
        return false;
    }
    return trimBlanks(in.serverURL).isEmpty() && !in.setupDoorsDone;
}

RootRoute route(const RootRoutingInputs& in)
{
    switch (in.authState) {
    case AuthState::needsSetup:
        return RootRoute::setupPassword;
    case AuthState::locked:
        return RootRoute::lockScreen;
    case AuthState::unlocked:
        break;
    }
    if (in.databaseReady) {
        if (!in.hasStudentsOrCourses.has_value()) {
            return RootRoute::opening;
        }
        return showsDoors(in) ? RootRoute::doors : RootRoute::mainWindow;
    }
    return in.hasSetupError ? RootRoute::databaseError : RootRoute::initialising;
}

} // namespace RootRouting
