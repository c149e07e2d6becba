#include <gtest/gtest.h>

#include <csignal>

#include <QSignalSpy>

#include "platform/TerminationSignals.h"
#include "support/TestSupport.h"

namespace {

struct sigaction handlerOf(int signal)
{
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return now;
}

// The watched signals are told on the event loop, once each and in order; a second
// watcher while one stands watches nothing (the first keeps them); the end of the
// watcher puts back the handlers it found, and a later watcher watches again.
TEST(TerminationSignalsTest, OneWatcherAtATimeThatPutsBackWhatItFound)
{
    EXPECT_EQ(TerminationSignals::watched(), (QList<int> { SIGTERM, SIGHUP, SIGINT }));
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before[3] = {};
    for (int i = 0; i < 3; ++i) {
        ::sigaction(TerminationSignals::watched().at(i), &ignore, &before[i]);
    }
    {
        TerminationSignals first;
        QSignalSpy told(&first, &TerminationSignals::received);
        {
            TerminationSignals second;
            QSignalSpy heard(&second, &TerminationSignals::received);
            ::raise(SIGHUP);
            ::raise(SIGINT);
            ASSERT_TRUE(TestSupport::waitUntil([&]() { return told.size() == 2; }));
            EXPECT_EQ(heard.size(), 0);
        }
        // The second's end leaves the first watching.
        ::raise(SIGTERM);
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return told.size() == 3; }));
        EXPECT_EQ(told.at(0).at(0).toInt(), SIGHUP);
        EXPECT_EQ(told.at(1).at(0).toInt(), SIGINT);
        EXPECT_EQ(told.at(2).at(0).toInt(), SIGTERM);
    }
    for (const int signal : TerminationSignals::watched()) {
        EXPECT_EQ(handlerOf(signal).sa_handler, SIG_IGN) << signal;
    }
    {
        TerminationSignals again;
        QSignalSpy told(&again, &TerminationSignals::received);
        ::raise(SIGTERM);
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return told.size() == 1; }));
    }
    for (int i = 0; i < 3; ++i) {
        ::sigaction(TerminationSignals::watched().at(i), &before[i], nullptr);
    }
}

} // namespace
