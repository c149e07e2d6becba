/*
 * Checks that late results of asynchronous work are dropped, first on the load guard alone and
 * then on pictures dropped into the application. A load takes a ticket when it starts and asks the
 * ticket, once it resumes, whether it may still publish; a newer load, an invalidation or the end
 * of the owner each make that answer no. The picture tests copy real files and expect a superseded
 * copy to be neither announced nor left on disk.
 */
#include <gtest/gtest.h>

#include <memory>

#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "services/core/LoadGuard.h"
#include "support/TestSupport.h"
#include "views/widgets/DroppedImage.h"

namespace {

// A stand-in store: each load waits, then publishes its value if still allowed.
class FakeStore : public QObject
{
public:
    QList<int> published;

    // The flag is shared and passed by value, so the coroutine can still set it after the store
    // has been destroyed. The ticket and the timer are locals of the coroutine and outlive the
    // store in the same way.
    QCoro::Task<> load(int value, int delayMs, std::shared_ptr<bool> resumed)
    {
        const LoadGuard::Ticket ticket = m_loads.begin(this);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        *resumed = true;
        // This has to come before any use of a member, since the store itself may be gone by now.
        if (!ticket.isCurrent()) {
            co_return;
        }
        published.append(value);
    }

    LoadGuard m_loads;
};

TEST(LoadGuardTest, OnlyTheNewestOverlappingLoadPublishes)
{
    FakeStore store;
    auto first = std::make_shared<bool>(false);
    auto second = std::make_shared<bool>(false);
    // The first load waits 60 ms and the second 5 ms, so the older one resumes last. Without the
    // ticket the list would end up as 2, 1.
    auto slow = store.load(1, 60, first);
    auto fast = store.load(2, 5, second);
    // Waits for both loads, because looking after the fast one alone would not show whether the
    // slow one publishes later.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return *first && *second; }));
    EXPECT_EQ(store.published, QList<int> { 2 });
}

TEST(LoadGuardTest, ALoadResumingAfterItsOwnerIsGoneDoesNothing)
{
    auto store = std::make_unique<FakeStore>();
    auto resumed = std::make_shared<bool>(false);
    auto task = store->load(7, 10, resumed);
    // The event loop has not run since the load began, so its timer cannot have fired yet and the
    // load is still waiting when the store goes.
    store.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return *resumed; }));
    SUCCEED(); // resumed without touching the destroyed store (ASan/valgrind would object otherwise)
}

TEST(LoadGuardTest, TicketStates)
{
    auto owner = std::make_unique<QObject>();
    LoadGuard guard;
    const LoadGuard::Ticket first = guard.begin(owner.get());
    EXPECT_TRUE(first.isCurrent());
    const LoadGuard::Ticket second = guard.begin(owner.get());
    EXPECT_FALSE(first.isCurrent());
    // Being superseded and losing the owner are separate states: the first ticket is out of date
    // although its owner is still there.
    EXPECT_TRUE(first.ownerAlive());
    EXPECT_TRUE(second.isCurrent());
    guard.invalidate();
    EXPECT_FALSE(second.isCurrent());
    // A watching ticket belongs to no load, so it stays current until the owner is destroyed.
    const LoadGuard::Ticket watching = LoadGuard::watch(owner.get());
    EXPECT_TRUE(watching.isCurrent());
    owner.reset();
    EXPECT_FALSE(watching.isCurrent());
    EXPECT_FALSE(LoadGuard::Ticket().isCurrent());
}

class DroppedImageTest : public ::testing::Test
{
protected:
    QString writeImage(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(DroppedImageTest, CopiesThePictureUnderANewUuidNameWithItsExtension)
{
    const QString source = writeImage(QStringLiteral("Portrait.png"));
    const std::optional<QString> first = TestSupport::await(DroppedImage::copy({ QUrl::fromLocalFile(source) }));
    const std::optional<QString> second = TestSupport::await(DroppedImage::copy({ QUrl::fromLocalFile(source) }));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const QFileInfo info(*first);
    EXPECT_EQ(info.suffix(), QStringLiteral("png"));
    // A UUID written without braces has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(info.completeBaseName().size(), 36);
    EXPECT_EQ(info.completeBaseName(), info.completeBaseName().toLower());
    EXPECT_TRUE(QImage(*first).size() == QSize(8, 8));
    // The copies are not made in the test's own folder, so they have to be removed by hand.
    QFile::remove(*first);
    QFile::remove(*second);
}

TEST_F(DroppedImageTest, NoPictureFileGivesNothing)
{
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pas une image");
    file.close();
    EXPECT_FALSE(TestSupport::await(DroppedImage::copy({ QUrl::fromLocalFile(text) })).has_value());
    EXPECT_FALSE(
        TestSupport::await(DroppedImage::copy({ QUrl(QStringLiteral("https://ecole.be/a.png")) })).has_value());
}

TEST_F(DroppedImageTest, ReceiverAnnouncesTheNewestDropOnly)
{
    // The copies go to a temporary folder of the test's own, to see what is left there.
    QTemporaryDir temp;
    struct TempFolder
    {
        // The members take the old state before the body overwrites the variable.
        explicit TempFolder(const QString& path)
            : had(qEnvironmentVariableIsSet("TMPDIR"))
            , old(qgetenv("TMPDIR"))
        {
            qputenv("TMPDIR", path.toUtf8());
        }
        // A variable that was not set is removed again, since an empty TMPDIR is not the same as
        // none. The destructor also runs when an assertion leaves the test early.
        ~TempFolder() { had ? void(qputenv("TMPDIR", old)) : void(qunsetenv("TMPDIR")); }
        bool had;
        QByteArray old;
    } folder(temp.path());
    DroppedImageReceiver receiver;
    QSignalSpy ready(&receiver, &DroppedImageReceiver::imageReady);
    QMimeData first;
    first.setUrls({ QUrl::fromLocalFile(writeImage(QStringLiteral("a.png"))) });
    QMimeData second;
    second.setUrls({ QUrl::fromLocalFile(writeImage(QStringLiteral("b.png"))) });
    QMimeData none;
    none.setText(QStringLiteral("texte"));
    EXPECT_FALSE(receiver.receive(&none));
    // Both drops are handed over before the event loop runs again, so the second one arrives while
    // the first is still pending.
    EXPECT_TRUE(receiver.receive(&first));
    EXPECT_TRUE(receiver.receive(&second));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return ready.count() >= 1; }));
    // Gives a wrong second announcement time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(ready.count(), 1);
    // With the announced copy removed, any file still in the folder must come from the superseded
    // drop.
    QFile::remove(ready.first().first().toString());
    // The superseded copy is not left behind.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
}

} // namespace
