/*
 * Checks the backup made before a computer is attached to a server: it is refused without a usable
 * folder, and otherwise adds one copy beside the older ones. Both tests use real temporary
 * folders, recorded in the fixture's settings through saveBookmark, and an environment that notes
 * each file it is told to throw away.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "support/SchoolFixture.h"
#include "views/join/JoinFlow.h"

namespace {

// The backup written before a join or a link.
class JoinBackupTest : public SchoolFixture
{
protected:
    // The queue is captured as a shared pointer and stays alive with the environment; the settings
    // and the fixture are borrowed and must outlive it.
    BackupEnvironment environment()
    {
        BackupEnvironment env;
        env.settings = &m_settings;
        std::shared_ptr<DatabaseQueue> queue = m_queue;
        env.queue = [queue]() { return queue; };
        env.applicationFolder = m_dir.path();
        // Deletes outright instead of using the system's trash, and notes the path first, so even
        // a failed removal is seen.
        env.moveToTrash = [this](const QString& path) {
            m_trashed.append(path);
            return QFile::remove(path);
        };
        return env;
    }

    QStringList m_trashed;
};

TEST_F(JoinBackupTest, WithoutAUsableFolderNothingIsWritten)
{
    // Gives back an empty text when nothing is thrown, so a backup that wrongly succeeds fails the
    // comparison.
    const auto failure = [this]() -> QString {
        try {
            TestSupport::await(JoinFlow::backup(m_settings, environment()));
        } catch (const RestoreError& error) {
            EXPECT_EQ(error.kind(), RestoreError::Kind::noBackupFolder);
            return error.message();
        }
        return {};
    };
    const QString expected = QStringLiteral(
        "Choisissez d'abord un dossier de sauvegarde : l'état actuel y sera sauvegardé avant le rattachement au "
        "serveur.");
    EXPECT_EQ(failure(), expected); // none chosen
    QTemporaryDir gone;
    BackupService::saveBookmark(gone.path(), BackupService::destinationBookmarkKey(), m_settings);
    gone.remove();
    EXPECT_EQ(failure(), expected); // chosen, then removed
}

// One complete backup in the chosen folder, and no older copy removed whatever the
// number of copies the settings keep.
TEST_F(JoinBackupTest, TheBackupKeepsEveryOlderCopy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    BackupService::saveBookmark(folder.path(), BackupService::destinationBookmarkKey(), m_settings);
    // With four old copies and a limit of two, applying the limit would remove some; 4 + 1 = 5
    // files shows that none went.
    m_settings.setInt(QStringLiteral("preferences.backup.maxCopies"), 2);
    for (int i = 1; i <= 4; ++i) {
        QFile old(QDir(folder.path()).filePath(QStringLiteral("quillbrook_2024-01-0%1_080000.qbbackup").arg(i)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    TestSupport::await(JoinFlow::backup(m_settings, environment()));
    const QStringList copies
        = QDir(folder.path()).entryList({ QStringLiteral("quillbrook_*.qbbackup") }, QDir::Files, QDir::Name);
    EXPECT_EQ(copies.size(), 5);
    EXPECT_TRUE(m_trashed.isEmpty());
    // The names carry their date, so sorting by name puts the new copy last. The old ones hold
    // three bytes, hence the size check.
    QFile written(QDir(folder.path()).filePath(copies.last()));
    EXPECT_GT(written.size(), 1000);
}

} // namespace
