#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "views/widgets/PortraitFile.h"

namespace {

QString saved(const QTemporaryDir& dir, const QString& name, const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// A picture that cannot be a portrait is refused with a French sentence, never
// taken as no picture at all.
TEST(PortraitFileTest, APictureThatCannotServeIsRefusedWithAReason)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("photo.jpg");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
    }
    EXPECT_EQ(PortraitFile::read(text).refusal, PortraitFile::notAnImage());
    EXPECT_EQ(PortraitFile::read(dir.filePath("missing.png")).refusal, PortraitFile::notAnImage());
    EXPECT_EQ(PortraitFile::read(dir.path()).refusal, PortraitFile::notAnImage());

    const PortraitFile::Read good = PortraitFile::read(saved(dir, "good.png", { 300, 200 }, "PNG"));
    EXPECT_FALSE(good.refusal.has_value());
    EXPECT_EQ(good.image.size(), QSize(300, 200));

    // A large photograph that decodes at a reduced size still serves.
    const PortraitFile::Read photo = PortraitFile::read(saved(dir, "large.jpg", { 4000, 3000 }, "JPEG"));
    EXPECT_FALSE(photo.refusal.has_value());
    EXPECT_LE(photo.image.width(), 1024);

    // Beyond what the reader may allocate (here lowered to 1 MB), the image is too large.
    const QString big = saved(dir, "big.png", { 1000, 1000 }, "PNG");
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const PortraitFile::Read tooBig = PortraitFile::read(big);
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(tooBig.refusal, PortraitFile::tooLarge());
    EXPECT_TRUE(tooBig.image.isNull());
}

} // namespace
