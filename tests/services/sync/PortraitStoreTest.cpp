/*
 * Checks a portrait's path from the chosen image to the stored file, its web copy, the hash kept
 * on the student's row and the sync outbox, then its removal. Other tests pin the sizes of web
 * copies and which paths and ids may reach the photos folder. The tests share a fixture that adds
 * temporary application folders to the school database, so portrait files and rows can be checked
 * side by side.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "services/sync/PortraitImage.h"
#include "services/sync/PortraitStore.h"
#include "services/sync/PortraitSync.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"

namespace {

class PortraitStoreTest : public SchoolFixture
{
protected:
    // As a member of the derived class it is built after the base fixture and destroyed before it.
    TemporaryAppFolders folders;
};

TEST_F(PortraitStoreTest, ASetPortraitIsCopiedHashedByItsWebCopyAndQueued)
{
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    // Adding the student has queued a row of its own; the outbox is emptied so that the count
    // below comes from the portrait alone.
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'portraits_reconcile'"));
    const QString chosen = folders.filePath(QStringLiteral("choisie.jpg"));
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QImageWriter writer(chosen, "jpeg");
    // The pixels are still written 4000 wide and 3000 high; the quarter turn is only recorded in
    // the JPEG's metadata, for readers to apply.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));

    const QString path
        = TestSupport::await(PortraitStore::set(fixedQueue(*m_queue), QStringLiteral("students"), student, chosen));
    EXPECT_EQ(path, QStringLiteral("photos/") + student + QStringLiteral(".jpg"));
    const auto file = PortraitSync::existingFile(path);
    ASSERT_TRUE(file);
    const PortraitImage::WebCopy copy = PortraitImage::webCopy(*file);
    // Turned upright the image is 3000 by 4000, and bringing 4000 down to 400 divides both sides
    // by ten. A copy that ignored the turn would measure 400 by 300.
    EXPECT_EQ(QImage::fromData(copy.data).size(), QSize(300, 400));
    // The hash covers the bytes of the web copy, not those of the stored file, so making the copy
    // again from the same file has to give the same bytes.
    EXPECT_EQ(value(QStringLiteral("SELECT photo_hash FROM students WHERE id = ?"), { student }).toString(),
        PortraitImage::hash(copy.data));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'students'")), 1);

    TestSupport::await(PortraitStore::remove(fixedQueue(*m_queue), QStringLiteral("students"), student));
    EXPECT_FALSE(PortraitSync::existingFile(path));
    // Removal clears the hash to NULL as well as deleting the file.
    EXPECT_FALSE(value(QStringLiteral("SELECT photo_hash FROM students WHERE id = ?"), { student }).isValid());
}

// A large image's web copy has its larger side at 400 and the other rounded to the
// nearest pixel.
TEST_F(PortraitStoreTest, AWebCopyRoundsItsSidesToTheNearestPixel)
{
    // 601 × 400 / 800 is 300.5, which becomes 301 where cutting off the fraction would give 300;
    // 400 × 400 / 1203 is just over 133 and stays 133.
    const struct
    {
        QSize from;
        QSize to;
    } cases[] = {
        { { 800, 601 }, { 400, 301 } },
        { { 601, 800 }, { 301, 400 } },
        { { 1203, 400 }, { 400, 133 } },
        { { 1000, 1000 }, { 400, 400 } },
    };
    for (const auto& c : cases) {
        QImage image(c.from, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "png"));
        const PortraitImage::WebCopy copy = PortraitImage::webCopy(png, QStringLiteral("png"));
        EXPECT_EQ(copy.ext, QStringLiteral("png"));
        EXPECT_EQ(QImage::fromData(copy.data).size(), c.to) << c.from.width() << "x" << c.from.height();
    }
}

TEST_F(PortraitStoreTest, OnlyPlainNamesInThePhotosFolderAreRead)
{
    QDir().mkpath(folders.filePath(QStringLiteral("data/photos")));
    QFile inside(folders.filePath(QStringLiteral("data/photos/a.jpg")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();
    // This file really exists, so the paths leading to it below are turned down for where they
    // point and not because nothing is there.
    QFile outside(folders.filePath(QStringLiteral("data/secret.jpg")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const struct
    {
        QString path;
        bool read;
    } cases[] = {
        { QStringLiteral("photos/a.jpg"), true },
        { QStringLiteral("photos/../secret.jpg"), false },
        { QStringLiteral("../data/secret.jpg"), false },
        { folders.filePath(QStringLiteral("data/secret.jpg")), false },
        { QStringLiteral("photos/missing.jpg"), false },
        { QString(), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortraitSync::existingFile(c.path).has_value(), c.read) << c.path.toStdString();
    }
    // The id becomes part of the file name, so one holding a path step is refused with an error.
    EXPECT_THROW(
        PortraitSync::placeFile(QStringLiteral("students"), QStringLiteral("../x"), QStringLiteral("jpg"), "x"),
        AppError);
    // Only a UUID names a file: a student id cannot take a teacher's portrait file.
    const QString teacher = QStringLiteral("3f2b8c1e-5d4a-4e6f-9a7b-1c2d3e4f5a6b");
    EXPECT_EQ(PortraitSync::placeFile(QStringLiteral("teachers"), teacher, QStringLiteral("jpg"), "t"),
        QStringLiteral("photos/teacher_") + teacher + QStringLiteral(".jpg"));
    // Student files carry no prefix, so this id would otherwise give exactly the teacher's file
    // name.
    EXPECT_THROW(PortraitSync::placeFile(
                     QStringLiteral("students"), QStringLiteral("teacher_") + teacher, QStringLiteral("jpg"), "s"),
        AppError);
    // Deleting with such an id raises no error here and leaves the teacher's file in place.
    PortraitSync::deletePersonFiles(QStringLiteral("students"), QStringLiteral("teacher_") + teacher);
    EXPECT_TRUE(PortraitSync::existingFile(QStringLiteral("photos/teacher_") + teacher + QStringLiteral(".jpg")));
    EXPECT_THROW(PortraitImage::webCopy(QByteArray("pas une image"), QStringLiteral("jpg")), PortraitImageError);
    // No size is returned for a JPG already within 400 pixels, and the extension's case does not
    // matter.
    EXPECT_EQ(PortraitImage::webSize(400, 300, QStringLiteral("JPG")), std::nullopt);
    // A TIFF that fits still gets a size, its own: it is not scaled, but its format alone calls
    // for a copy.
    EXPECT_EQ(PortraitImage::webSize(300, 200, QStringLiteral("tiff")), std::optional<QSize>(QSize(300, 200)));
    // WEBP portraits are read through the image-formats plugin the setup installs.
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("webp"));
}

} // namespace
