/*
 * Carries signals from a handler, where little is allowed, through a pipe to the event loop, which
 * emits them as Qt signals. The pipe and the saved handlers are global because a signal handler
 * receives no object.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QHash>
#include <QSocketNotifier>

namespace {

int s_terminationPipe[2] = { -1, -1 };
QHash<int, struct sigaction> s_previousHandlers;

// Only async-signal-safe calls here: the byte is read from the event loop.
void onTerminationSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QList<int> TerminationSignals::watched()
{
    return { SIGTERM, SIGHUP, SIGINT };
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // Non-blocking matters at both ends: a full pipe cannot stall the handler, and an empty one
    // ends the loop in onReadable.
    if (s_terminationPipe[0] >= 0 || ::pipe2(s_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("termination signals: not watched (%s)", s_terminationPipe[0] >= 0 ? "already" : "no pipe");
        return;
    }
    m_notifier = new QSocketNotifier(s_terminationPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    for (const int signal : watched()) {
        struct sigaction action = {};
        action.sa_handler = &onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        if (::sigaction(signal, &action, &previous) == 0) {
            s_previousHandlers.insert(signal, previous);
        }
    }
}

TerminationSignals::~TerminationSignals()
{
    // A watcher that was turned away owns nothing and must leave the active one's handlers and
    // pipe alone.
    if (!m_notifier) {
        return;
    }
    // Handlers go back first, so none writes to a closed descriptor.
    for (auto it = s_previousHandlers.cbegin(); it != s_previousHandlers.cend(); ++it) {
        ::sigaction(it.key(), &it.value(), nullptr);
    }
    s_previousHandlers.clear();
    delete m_notifier;
    ::close(s_terminationPipe[0]);
    ::close(s_terminationPipe[1]);
    s_terminationPipe[0] = s_terminationPipe[1] = -1;
}

void TerminationSignals::onReadable()
{
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(s_terminationPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            Q_EMIT received(int(bytes[i]));
        }
    }
}
