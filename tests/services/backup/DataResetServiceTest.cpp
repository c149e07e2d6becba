/*
 * Checks what a data reset would delete and what it does delete, using a small data folder, a
 * settings file and a secret store held in memory. SetUp fills all three, and environment() passes
 * them to the service. The tests then read the inventory or perform a reset and look at which
 * files, settings and key are left. Files hold placeholder bytes, since the checks are about their
 * presence and place, not their content.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "services/backup/DataResetService.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"

namespace {

void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DataResetServiceTest : public ::testing::Test
{
protected:
    // Also called directly by a test that needs a fresh start for each of its cases, so it must be
    // repeatable: it replaces the settings and secret store objects, rewrites the files and sets
    // again the keys that the tests look at.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = m_dir.filePath(QStringLiteral("data"));
        // The settings file lies beside the data folder, not inside it, so deleting data files
        // cannot remove the settings by accident.
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.dat")));
        m_secrets = std::make_shared<MemorySecretStore>();
        for (const char* name : { "quillbrook.db", "quillbrook.db-shm" }) {
            touch(QDir(m_app).filePath(QString::fromLatin1(name)));
        }
        touch(QDir(m_app).filePath(QStringLiteral("photos/a.jpg")));
        touch(QDir(m_app).filePath(QStringLiteral("attachments/s1/doc.pdf")));
        touch(QDir(m_app).filePath(QStringLiteral("logo.png")));
        m_settings->setString(
            QStringLiteral("preferences.export.logoPath"), QDir(m_app).filePath(QStringLiteral("logo.png")));
        m_settings->setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://ecole.example"));
        m_settings->setBool(QStringLiteral("sync.enabled"), true);
        // Starts with "sync" but not with "sync.", so it shows whether the dot is part of the
        // match when synchronisation keys are removed.
        m_settings->setString(QStringLiteral("syncer.note"), QStringLiteral("not a sync key"));
        m_settings->setString(QStringLiteral("preferences.backup.schedule"), QStringLiteral("daily"));
        m_settings->setString(QStringLiteral("app.personalTeacherId"), QStringLiteral("t1"));
        TestSupport::await(m_secrets->write(QStringLiteral("svc"), QStringLiteral("key"), "secret"));
    }

    // Holds a plain pointer to the current settings. After another SetUp that pointer is stale, so
    // the environment has to be built anew for each call.
    DataResetEnvironment environment()
    {
        DataResetEnvironment env;
        env.settings = m_settings.get();
        env.applicationFolder = m_app;
        env.secrets = m_secrets;
        env.keyService = QStringLiteral("svc");
        env.keyAccount = QStringLiteral("key");
        return env;
    }

    // Works for files and folders alike. It follows links, so a link whose target is gone counts
    // as absent.
    bool has(const char* relative) const
    {
        return QFileInfo::exists(QDir(m_app).filePath(QString::fromLatin1(relative)));
    }
    // Any status other than ok, such as for a key that is not there, counts as not kept.
    bool keyKept()
    {
        return TestSupport::await(m_secrets->read(QStringLiteral("svc"), QStringLiteral("key"))).status
            == SecretStore::Status::ok;
    }

    QTemporaryDir m_dir;
    QString m_app;
    std::unique_ptr<Settings> m_settings;
    std::shared_ptr<MemorySecretStore> m_secrets;
};

TEST_F(DataResetServiceTest, FileCountTakesRegularFilesAtAnyDepthButNotLinksOrDsStore)
{
    const QString photos = m_dir.filePath(QStringLiteral("count"));
    touch(QDir(photos).filePath(QStringLiteral("a.jpg")));
    touch(QDir(photos).filePath(QStringLiteral(".hidden")));
    touch(QDir(photos).filePath(QStringLiteral(".DS_Store")));
    QDir(photos).mkpath(QStringLiteral("empty"));
    for (const char* name : { "sub/1", "sub/2", "sub/deeper/3" }) {
        touch(QDir(photos).filePath(QString::fromLatin1(name)));
    }
    QFile::link(m_dir.filePath(QStringLiteral("settings.dat")), QDir(photos).filePath(QStringLiteral("link")));
    // The five are a.jpg, .hidden, sub/1, sub/2 and sub/deeper/3. The .DS_Store file, the empty
    // folder and the link add nothing.
    EXPECT_EQ(DataResetService::fileCount(photos), 5);
    EXPECT_EQ(DataResetService::fileCount(m_dir.filePath(QStringLiteral("missing"))), 0);
    // The link leads to the same five files, yet the count is 0: a link is not followed even when
    // it is the starting folder.
    const QString linked = m_dir.filePath(QStringLiteral("linked"));
    QFile::link(photos, linked);
    EXPECT_EQ(DataResetService::fileCount(linked), 0);
}

TEST_F(DataResetServiceTest, InventoryMeasuresWhatExists)
{
    DataResetInventory expected { 1, 1, true, true };
    EXPECT_EQ(TestSupport::await(DataResetInventory::load(environment())), expected);
    m_settings->remove(QStringLiteral("sync.serverURL"));
    EXPECT_TRUE(TestSupport::await(DataResetInventory::load(environment())).hasSyncSettings); // the key remains
    // With the address and the key both gone, no synchronisation settings are reported, although
    // sync.enabled is still stored: that switch alone does not count.
    TestSupport::await(m_secrets->remove(QStringLiteral("svc"), QStringLiteral("key")));
    // The setting still names the logo, so its absence from the inventory comes from the file
    // being gone.
    QFile::remove(QDir(m_app).filePath(QStringLiteral("logo.png")));
    expected = { 1, 1, false, false };
    EXPECT_EQ(TestSupport::await(DataResetInventory::load(environment())), expected);
    // A chosen backup folder counts while it is there.
    const QString backups = m_dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    m_settings->setString(QStringLiteral("preferences.backup.destinationBookmark"), backups);
    EXPECT_TRUE(TestSupport::await(DataResetInventory::load(environment())).hasBackupFolder);
    // The setting still holds the path here, so the folder itself must be looked up each time.
    QDir(backups).removeRecursively();
    EXPECT_FALSE(TestSupport::await(DataResetInventory::load(environment())).hasBackupFolder);
}

// The flags after the choices say what must still be there after the reset: true means kept.
struct ResetCase
{
    const char* name;
    DataResetChoices choices;
    bool photos, documents, logoFile, logoSetting, syncKeys, apiKey, otherSettings;
};

TEST_F(DataResetServiceTest, EachChoiceRemovesItsItemsAndKeepsTheRest)
{
    // The five choices are, in order, photos, documents, logo, synchronisation and preferences.
    // Clearing the preferences alone must spare the logo path and the synchronisation keys, which
    // belong to choices of their own; everything else stored here goes.
    const QList<ResetCase> cases = {
        { "nothing chosen", {}, true, true, true, true, true, true, true },
        { "photos and documents", { true, true, false, false, false }, false, false, true, true, true, true, true },
        { "logo", { false, false, true, false, false }, true, true, false, false, true, true, true },
        { "synchronisation", { false, false, false, true, false }, true, true, true, true, false, false, true },
        { "preferences alone", { false, false, false, false, true }, true, true, true, true, true, true, false },
        { "preferences and synchronisation",
            { false, false, false, true, true },
            true,
            true,
            true,
            true,
            false,
            false,
            false },
        { "everything", { true, true, true, true, true }, false, false, false, false, false, false, false },
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has deleted files and settings, so the whole starting state is built
        // again.
        SetUp();
        TestSupport::await(DataResetService::perform(c.choices, environment()));
        // The database, its side file and the personal teacher setting go in every case, even when
        // nothing is chosen.
        EXPECT_FALSE(has("quillbrook.db"));
        EXPECT_FALSE(has("quillbrook.db-shm"));
        EXPECT_FALSE(m_settings->contains(QStringLiteral("app.personalTeacherId")));
        EXPECT_EQ(has("photos"), c.photos);
        EXPECT_EQ(has("attachments"), c.documents);
        EXPECT_EQ(has("logo.png"), c.logoFile);
        EXPECT_EQ(m_settings->contains(QStringLiteral("preferences.export.logoPath")), c.logoSetting);
        EXPECT_EQ(m_settings->stringValue(QStringLiteral("sync.serverURL")).has_value(), c.syncKeys);
        EXPECT_EQ(m_settings->contains(QStringLiteral("sync.enabled")), c.syncKeys);
        EXPECT_EQ(keyKept(), c.apiKey);
        EXPECT_EQ(m_settings->contains(QStringLiteral("preferences.backup.schedule")), c.otherSettings);
        // Follows the other settings, not the synchronisation choice: it survives a reset of
        // synchronisation and goes with the preferences.
        EXPECT_EQ(m_settings->contains(QStringLiteral("syncer.note")), c.otherSettings);
    }
}

TEST_F(DataResetServiceTest, NeverFollowsLinksOutOfTheDataFolder)
{
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    touch(QDir(outside).filePath(QStringLiteral("keep.jpg")));
    touch(QDir(outside).filePath(QStringLiteral("logo.png")));
    // The real folder has to go first, because a link cannot be created under a name that is
    // taken.
    QDir(QDir(m_app).filePath(QStringLiteral("photos"))).removeRecursively();
    QFile::link(outside, QDir(m_app).filePath(QStringLiteral("photos")));
    // A second link sits deep inside a real folder, so the recursive deletion meets one on its way
    // down as well as at the top.
    QFile::link(outside, QDir(m_app).filePath(QStringLiteral("attachments/s1/away")));
    m_settings->setString(
        QStringLiteral("preferences.export.logoPath"), QDir(outside).filePath(QStringLiteral("logo.png")));
    TestSupport::await(DataResetService::perform({ true, true, true, false, false }, environment()));
    // Asks about the link itself, since has() would follow it. The link must be deleted while the
    // files it led to stay.
    EXPECT_FALSE(QFileInfo(QDir(m_app).filePath(QStringLiteral("photos"))).isSymLink());
    EXPECT_FALSE(has("attachments"));
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("keep.jpg"))));
    // The logo was chosen for deletion, but its path points outside the data folder, so the file
    // must remain.
    EXPECT_TRUE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("logo.png"))));
    // Such a logo is not offered for deletion: the recap never lists it as deleted.
    m_settings->setString(
        QStringLiteral("preferences.export.logoPath"), QDir(outside).filePath(QStringLiteral("logo.png")));
    // The file exists and the setting names it, so only its place outside the data folder can
    // explain the false.
    EXPECT_FALSE(TestSupport::await(DataResetInventory::load(environment())).hasLogo);
}

} // namespace
