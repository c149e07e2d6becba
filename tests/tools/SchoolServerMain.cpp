// The test school server on its own, to synchronise the application by hand:
//   school-server [key] [--trickle | --reset]
// (--trickle: every reply sends one byte a second; --reset: every connection is dropped)
// prints the address to enter, the certificate's fingerprint to compare with the one
// the application shows, and the device key, then serves until it is stopped.
#include <cstdio>

#include <QCoreApplication>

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
    return app.exec();
}
