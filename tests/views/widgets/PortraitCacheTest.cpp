/*
 * Follows one portrait file through its life, missing, written, replaced and removed, and checks
 * after each step what the cache returns for the same name and size.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "support/TemporaryAppFolders.h"
#include "views/widgets/PortraitCache.h"

namespace {

// No image gives an invalid colour, which equals neither red nor blue, so a missing portrait fails
// the comparison instead of crashing.
QColor centre(const std::optional<QImage>& image)
{
    return image ? image->pixelColor(image->width() / 2, image->height() / 2) : QColor();
}

// A portrait replaced under the same name (a new photo of the same person) is read
// again; until then the one read is kept; a file that appears later is found.
TEST(PortraitCacheTest, AReplacedOrNewFileIsReadAgain)
{
    TemporaryAppFolders folders;
    const QString photos = folders.filePath(QStringLiteral("data/photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString file = photos + QStringLiteral("/teacher_t1.png");
    // ASSERT leaves only this lambda, not the test, when the picture cannot be written.
    const auto write = [&file](QColor colour, int side) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(file));
    };

    PortraitCache portraits;
    EXPECT_FALSE(portraits.image(QStringLiteral("photos/teacher_t1.png"), 36).has_value()) << "no file yet";

    write(Qt::red, 8);
    EXPECT_EQ(centre(portraits.image(QStringLiteral("photos/teacher_t1.png"), 36)), QColor(Qt::red));
    EXPECT_EQ(centre(portraits.image(QStringLiteral("photos/teacher_t1.png"), 36)), QColor(Qt::red)) << "kept";

    write(Qt::blue, 12);
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Both pictures are written within moments of each other, so the time is moved 5 seconds ahead
    // to make the replacement clearly newer.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_EQ(centre(portraits.image(QStringLiteral("photos/teacher_t1.png"), 36)), QColor(Qt::blue));

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(portraits.image(QStringLiteral("photos/teacher_t1.png"), 36).has_value()) << "removed";
}

} // namespace
