// The test school server on its own, to synchronise the application by hand:
//   school-server [key] [--trickle | --reset]
// (--trickle: every reply sends one byte a second; --reset: every connection is dropped)
// prints the address to enter, the certificate's fingerprint to compare with the one
// the application shows, and the device key, then serves until it is stopped. A line
// "trickle", "reset" or "normal" on its standard input changes how it answers from
// then on, keeping its address, its certificate and what it received.
#include <cstdio>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include "support/SchoolServer.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool trickle = args.removeAll(QStringLiteral("--trickle")) > 0;
    const bool reset = args.removeAll(QStringLiteral("--reset")) > 0;
    const QString key = args.size() > 1 ? args.at(1) : QStringLiteral("cle-essai");
    SchoolServer server;
    if (server.port() == 0) {
        std::fprintf(stderr, "school-server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.addKey(key, SchoolServer::Caller(std::nullopt, true));
    if (trickle) {
        server.setAnswer(SchoolServer::Answer::trickle);
    } else if (reset) {
        server.setAnswer(SchoolServer::Answer::reset);
    }
    std::printf("address:     %s\n", qPrintable(server.syncAddress()));
    std::printf("fingerprint: %s\n", server.fingerprint().toHex(':').toUpper().constData());
    std::printf("key:         %s\n", qPrintable(key));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&server, &input, &pending]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // no more input: keep serving as now
            return;
        }
        pending.append(buffer, qsizetype(n));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "trickle") {
                server.setAnswer(SchoolServer::Answer::trickle);
            } else if (line == "reset") {
                server.setAnswer(SchoolServer::Answer::reset);
            } else if (line == "normal") {
                server.setAnswer(SchoolServer::Answer::normal);
            } else {
                continue;
            }
            std::printf("answering: %s\n", line.constData());
            std::fflush(stdout);
        }
    });
    return app.exec();
}
