#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// Keeps one running application per user. The first process listens on a local
// socket; a later process hands the links and files it was started with to the first
// one and exits. The first one announces what it receives with urlsReceived.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First, // this process runs the application
        Second, // the URLs went to the running application: this process exits
    };

    // The socket's path in the user's private runtime folder, named after the
    // application identifier and the user id.
    static QString defaultServerName();

    // Turns command-line arguments (without the program name) into URLs: a text with
    // a scheme stays a URL, anything else is a file path, made absolute against
    // `workingDirectory`. Empty arguments are skipped.
    static QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory);

    explicit SingleInstance(const QString& serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `urls` (possibly none) to a running application, or else starts listening.
    // A socket left behind by a crashed application is removed first.
    Role start(const QList<QUrl>& urls);

    // False when this process runs but could not listen (the application then works
    // without handing over).
    bool isListening() const;
    // Stops listening, so that a new instance started now runs the application.
    void stopListening();

Q_SIGNALS:
    // Another process was started with these URLs (possibly none: it was started plainly).
    void urlsReceived(const QList<QUrl>& urls);

private:
    bool handOver(const QList<QUrl>& urls);
    bool listen();
    void onNewConnection();
    void readMessage(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
