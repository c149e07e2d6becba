/*
 * Runs a first and a second SingleInstance in one process over the same socket path and checks the
 * role each one takes and the URLs handed across. The fixture gives every test its own temporary
 * folder, so the socket paths never collide. Other cases start from a socket file left behind or
 * from a first instance already destroyed. The last test needs no socket and checks how
 * command-line arguments become URLs.
 */
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include "app/SingleInstance.h"
#include "support/TestSupport.h"

namespace {

// Leaves a socket file behind, as a crashed application does: bound, never listened
// on, and closed without being removed.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    // With `>=`, a path that would fill the whole array is refused, which keeps a zero byte at the
    // end of the zero-initialised address.
    if (size_t(encoded.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    // Binding creates the file on disk, and closing the descriptor does not remove it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    // Starts a second instance with `urls` and returns what the first one received.
    std::optional<QList<QUrl>> handToFirst(SingleInstance& first, const QList<QUrl>& urls)
    {
        // Stays empty until the signal comes, so that an empty list that was received differs from
        // nothing received.
        std::optional<QList<QUrl>> received;
        QObject::connect(
            &first, &SingleInstance::urlsReceived, &first, [&received](const QList<QUrl>& got) { received = got; });
        SingleInstance second(m_name);
        EXPECT_EQ(second.start(urls), SingleInstance::Role::Second);
        EXPECT_FALSE(second.isListening());
        TestSupport::waitUntil([&received]() { return received.has_value(); });
        // The lambda refers to the local `received`, and `first` outlives this call, so the
        // connection must end before returning.
        QObject::disconnect(&first, &SingleInstance::urlsReceived, &first, nullptr);
        return received;
    }

    // Declared before m_name, whose initialiser asks this folder for a path.
    QTemporaryDir m_dir;
    QString m_name = m_dir.filePath(QStringLiteral("instance.sock"));
};

TEST_F(SingleInstanceTest, TheSecondInstanceHandsItsUrlsToTheFirst)
{
    SingleInstance first(m_name);
    ASSERT_EQ(first.start({}), SingleInstance::Role::First);
    ASSERT_TRUE(first.isListening());

    // The percent-encoded query, the space, the apostrophe and the accents must all come through
    // the socket unchanged.
    const QList<QUrl> urls {
        QUrl(QStringLiteral("quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=https%3A%2F%2Fexample.org")),
        QUrl::fromLocalFile(QStringLiteral("/home/prof/Sauvegarde d'été.qbbackup")),
    };
    EXPECT_EQ(handToFirst(first, urls), urls);
    // A plain second start still reaches the first, which may bring its window forward.
    EXPECT_EQ(handToFirst(first, {}), QList<QUrl>());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOver)
{
    ASSERT_TRUE(leaveStaleSocket(m_name));
    // Makes sure the file is really there; otherwise the start below would have nothing to take
    // over.
    ASSERT_TRUE(QFileInfo::exists(m_name));

    SingleInstance first(m_name);
    ASSERT_EQ(first.start({}), SingleInstance::Role::First);
    ASSERT_TRUE(first.isListening());

    const QList<QUrl> urls { QUrl::fromLocalFile(QStringLiteral("/home/prof/b.qbbackup")) };
    EXPECT_EQ(handToFirst(first, urls), urls);
}

TEST_F(SingleInstanceTest, AClosedFirstInstanceLeavesTheWayFree)
{
    {
        // The inner scope destroys this instance before the next one starts on the same path.
        SingleInstance first(m_name);
        ASSERT_EQ(first.start({}), SingleInstance::Role::First);
    }
    SingleInstance next(m_name);
    EXPECT_EQ(next.start({}), SingleInstance::Role::First);
    EXPECT_TRUE(next.isListening());
}

TEST(SingleInstanceArguments, TurnLinksAndPathsIntoUrls)
{
    const struct
    {
        const char* argument;
        QUrl url;
    } cases[] = {
        { "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW",
            QUrl(QStringLiteral("quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW")) },
        { "file:///home/prof/b%20c.qbbackup", QUrl::fromLocalFile(QStringLiteral("/home/prof/b c.qbbackup")) },
        { "/home/prof/Sauvegarde d'été.qbbackup",
            QUrl::fromLocalFile(QStringLiteral("/home/prof/Sauvegarde d'été.qbbackup")) },
        { "sauvegardes/b.qbbackup", QUrl::fromLocalFile(QStringLiteral("/home/prof/sauvegardes/b.qbbackup")) },
        { "../b.qbbackup", QUrl::fromLocalFile(QStringLiteral("/home/b.qbbackup")) },
    };
    for (const auto& c : cases) {
        // Relative paths are resolved against the folder given second: from "/home/prof",
        // "../b.qbbackup" becomes "/home/b.qbbackup".
        const QList<QUrl> urls
            = SingleInstance::urlsFromArguments({ QString::fromUtf8(c.argument) }, QStringLiteral("/home/prof"));
        ASSERT_EQ(urls.size(), 1) << c.argument;
        EXPECT_EQ(urls.first(), c.url) << c.argument;
    }
    // An empty argument yields no URL, rather than one for the folder itself.
    EXPECT_TRUE(SingleInstance::urlsFromArguments({ QString() }, QStringLiteral("/home/prof")).isEmpty());
}

} // namespace
