#include "app/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/AppPaths.h"

namespace {

// A message is the magic number, the length of the text, then the URLs as UTF-8
// text, one a line (encoded URLs hold no line break).
constexpr quint32 messageMagic = 0x51424f50; // "QBOP"
constexpr qint64 headerSize = 8;
constexpr quint32 textLimit = 1024 * 1024; // far above any list of links
constexpr int connectTimeoutMs = 1000;
constexpr int writeTimeoutMs = 3000;
constexpr int startLockTimeoutMs = 5000;

QByteArray encodeMessage(const QList<QUrl>& urls)
{
    QStringList texts;
    for (const QUrl& url : urls) {
        texts.append(url.toString(QUrl::FullyEncoded));
    }
    const QByteArray text = texts.join(u'\n').toUtf8();
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << messageMagic << quint32(text.size());
    message.append(text);
    return message;
}

} // namespace

namespace {

// A folder of our own under the temporary folder, readable by this user only. Another
// user could otherwise create the socket first and receive what is handed over.
QString privateTemporaryFolder()
{
    const QByteArray path
        = QDir(QDir::tempPath()).filePath(QStringLiteral("quillbrook-%1").arg(::getuid())).toLocal8Bit();
    ::mkdir(path.constData(), 0700);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 0077) != 0) {
        return {};
    }
    return QString::fromLocal8Bit(path);
}

} // namespace

QString SingleInstance::defaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = privateTemporaryFolder();
    }
    if (folder.isEmpty()) {
        folder = AppPaths::dataFolder();
        QDir().mkpath(folder);
    }
    return QDir(folder).filePath(QStringLiteral("org.quillbrook.Quillbrook-%1").arg(::getuid()));
}

QList<QUrl> SingleInstance::urlsFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            continue;
        }
        if (schemePrefix.match(argument).hasMatch()) {
            urls.append(QUrl(argument));
        } else {
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument))));
        }
    }
    return urls;
}

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(serverName)
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls)
{
    // Two processes started at the same moment must not both take the socket over.
    QLockFile startLock(m_serverName + QStringLiteral(".lock"));
    startLock.setStaleLockTime(0);
    const bool locked = startLock.tryLock(startLockTimeoutMs);

    if (handOver(urls)) {
        return Role::Second;
    }
    if (locked) {
        // Nobody answers: a file left at the socket's place belongs to a dead process.
        QLocalServer::removeServer(m_serverName);
    }
    listen();
    return Role::First;
}

void SingleInstance::stopListening()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

bool SingleInstance::isListening() const
{
    return m_server != nullptr && m_server->isListening();
}

bool SingleInstance::handOver(const QList<QUrl>& urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        return false;
    }
    socket.write(encodeMessage(urls));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(writeTimeoutMs)) {
            break;
        }
    }
    // Handed over only when every byte left: otherwise this process must not exit
    // believing the running one has the links.
    const bool delivered = socket.bytesToWrite() == 0 && socket.error() == QLocalSocket::UnknownSocketError;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(writeTimeoutMs);
    }
    return delivered;
}

bool SingleInstance::listen()
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        qWarning("Cannot listen on %s: %s", qPrintable(m_serverName), qPrintable(server->errorString()));
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server = server;
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
            readMessage(socket);
            socket->deleteLater();
        });
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < headerSize) {
        return;
    }
    QDataStream header(socket->peek(headerSize));
    quint32 magic = 0;
    quint32 length = 0;
    header >> magic >> length;
    const bool wellFormed = magic == messageMagic && length <= textLimit;
    if (wellFormed && socket->bytesAvailable() < headerSize + qint64(length)) {
        return; // the rest has not arrived yet
    }
    QList<QUrl> urls;
    if (wellFormed) {
        socket->skip(headerSize);
        const QString text = QString::fromUtf8(socket->read(length));
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QUrl url(line, QUrl::StrictMode);
            if (url.isValid()) {
                urls.append(url);
            }
        }
    }
    // One message per connection: whatever follows is not read.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (wellFormed) {
        Q_EMIT urlsReceived(urls);
    }
}
