/*
 * Checks which screen RootRouting::route picks for a given application state. Small helpers build
 * the inputs, mostly by starting from an unlocked, ready application and changing a few fields,
 * and a table pairs them with the expected route. Many cases set several conditions at once, so
 * that they pin down which rule wins. Two further tests call showsDoors directly.
 */
#include <gtest/gtest.h>

#include "app/RootRouting.h"

namespace {

struct RouteCase
{
    const char* name;
    RootRoutingInputs inputs;
    RootRoute expected;
};

// `presence` has three states: nullopt means not read yet, false means no students or courses,
// true means there are some.
RootRoutingInputs unlocked(std::optional<bool> presence, QString server = {}, bool doorsDone = false)
{
    RootRoutingInputs in;
    in.authState = AuthState::unlocked;
    in.databaseReady = true;
    in.hasStudentsOrCourses = presence;
    in.serverURL = std::move(server);
    in.setupDoorsDone = doorsDone;
    return in;
}

RootRoutingInputs notReady(bool setupError)
{
    RootRoutingInputs in;
    in.authState = AuthState::unlocked;
    in.hasSetupError = setupError;
    return in;
}

// The server address would hide the doors by itself, so a result of doors shows that the latch
// wins over it.
RootRoutingInputs latched(std::optional<bool> presence)
{
    RootRoutingInputs in = unlocked(presence, QStringLiteral("https://ecole.example/api/sync.php"));
    in.wizardLatched = true;
    return in;
}

RootRoutingInputs withAuth(AuthState state, bool ready, bool error)
{
    RootRoutingInputs in = unlocked(false);
    in.authState = state;
    in.databaseReady = ready;
    in.hasSetupError = error;
    return in;
}

class RootRoutingTest : public testing::TestWithParam<RouteCase>
{
};

TEST_P(RootRoutingTest, FirstMatchingRuleDecides)
{
    EXPECT_EQ(RootRouting::route(GetParam().inputs), GetParam().expected);
}

// The lambda turns each case's `name` into its test name, which googletest requires to be unique
// and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Routes,
    RootRoutingTest,
    testing::Values(
        RouteCase{"needsSetupWinsOverEverything", withAuth(AuthState::needsSetup, true, true), RootRoute::setupPassword},
        RouteCase{"lockedWinsOverADatabaseError", withAuth(AuthState::locked, false, true), RootRoute::lockScreen},
        RouteCase{"lockedWhileReady", withAuth(AuthState::locked, true, false), RootRoute::lockScreen},
        RouteCase{"presenceNotReadYet", unlocked(std::nullopt), RootRoute::opening},
        RouteCase{"emptyComputerShowsDoors", unlocked(false), RootRoute::doors},
        RouteCase{"dataHidesDoors", unlocked(true), RootRoute::mainWindow},
        RouteCase{"serverAddressHidesDoors", unlocked(false, QStringLiteral("https://e.example/api/sync.php")),
            RootRoute::mainWindow},
        RouteCase{"blankServerAddressCountsAsNone", unlocked(false, QStringLiteral(" \t ")), RootRoute::doors},
        RouteCase{"offlineChoiceHidesDoorsForGood", unlocked(false, {}, true), RootRoute::mainWindow},
        RouteCase{"latchKeepsDoorsWhateverTheData", latched(true), RootRoute::doors},
        RouteCase{"latchNeverSkipsTheOpeningScreen", latched(std::nullopt), RootRoute::opening},
        RouteCase{"setupFailed", notReady(true), RootRoute::databaseError},
        RouteCase{"setupStillRunning", notReady(false), RootRoute::initialising}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// With the latch on, showsDoors answers true even before presence is known; it is route that puts
// the opening screen first, as "latchNeverSkipsTheOpeningScreen" expects.
TEST(RootRoutingRules, DoorsAreHiddenUntilPresenceIsKnownEvenWhenLatchIsOff)
{
    EXPECT_FALSE(RootRouting::showsDoors(unlocked(std::nullopt)));
    EXPECT_TRUE(RootRouting::showsDoors(latched(std::nullopt)));
}

// The trim itself is tested with TextRules.
TEST(RootRoutingRules, BlanksAreSpacesAndTabsOnly)
{
    // The no-break space is trimmed as well, so this address counts as none; a newline is kept and
    // counts as an address.
    EXPECT_TRUE(RootRouting::showsDoors(unlocked(false, QStringLiteral(" \t\u00A0 "))));
    EXPECT_FALSE(RootRouting::showsDoors(unlocked(false, QStringLiteral("\n"))));
}

} // namespace
