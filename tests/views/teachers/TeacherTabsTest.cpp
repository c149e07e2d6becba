/*
 * Checks that the students tab shows a portrait only for a photo path that leads to a readable
 * picture inside the photos folder. The portraits are plain red, so the colour at the middle of a
 * row's avatar tells a portrait from initials.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "support/TemporaryAppFolders.h"
#include "views/teachers/TeacherStudentsTab.h"

namespace {

// The id also ends the internal code, so id 1 gives C-1. The photo path is taken as it comes,
// present or not, because it is what the cases differ in.
Student student(const QString& id, const QString& last, const std::optional<QString>& photoPath)
{
    Student s;
    s.id = id;
    s.lastName = last;
    s.firstName = QStringLiteral("Léa");
    s.internalCode = QStringLiteral("C-") + id;
    s.photoPath = photoPath;
    return s;
}

// The colour at the middle of a row's avatar.
QColor avatarCentre(const QStandardItemModel& model, int row)
{
    // The pixmap may come back in another size than the 34 by 34 asked for, for instance on a
    // high-density screen, so the middle is worked out from the image itself.
    const QIcon icon = model.item(row)->data(Qt::DecorationRole).value<QIcon>();
    const QImage image = icon.pixmap(34, 34).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A student's avatar shows the portrait its `photoPath` names, and the initials
// when there is none, the path leaves the photos folder or the file is missing.
TEST(TeacherTabsTest, StudentAvatarsShowTheirPortraitWhenItReads)
{
    TemporaryAppFolders folders;
    const QString photos = folders.filePath(QStringLiteral("data/photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QDir(photos).filePath(QStringLiteral("s1.png"))));
    // A valid red picture one level above photos. If photos/../s4.png were followed, row 3 would
    // turn red; without a real file there, that row would pass for the wrong reason.
    ASSERT_TRUE(red.save(folders.filePath(QStringLiteral("data/s4.png"))));
    QTemporaryDir config;
    Settings settings(config.filePath(QStringLiteral("settings.dat")));
    TeacherStudentsTab tab(settings, nullptr);
    tab.setStudents({ student(QStringLiteral("1"), QStringLiteral("Avec"), QStringLiteral("photos/s1.png")),
                        student(QStringLiteral("2"), QStringLiteral("Sans"), std::nullopt),
                        student(QStringLiteral("3"), QStringLiteral("Absent"), QStringLiteral("photos/none.png")),
                        student(QStringLiteral("4"), QStringLiteral("Dehors"), QStringLiteral("photos/../s4.png")) },
        {},
        false,
        std::nullopt);
    ASSERT_EQ(tab.model()->rowCount(), 4);
    EXPECT_EQ(avatarCentre(*tab.model(), 0), QColor(Qt::red));
    // Rows 1 to 3 are the student without a path, the one whose file is missing and the one whose
    // path climbs out of the folder.
    for (int row = 1; row < 4; ++row) {
        EXPECT_NE(avatarCentre(*tab.model(), row), QColor(Qt::red)) << row;
    }
}

} // namespace
