#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "services/core/LongWrites.h"

namespace {

// A long write leaves a note for as long as it runs (a run killed meanwhile leaves it
// for the next start); a note left on purpose stays until the next start reads it; the
// notes read back oldest first, once each, and are gone afterwards.
TEST(LongWritesTest, NotesLastAsLongAsTheirWriteOrUntilTheNextStartReadsThem)
{
    QTemporaryDir folder;
    LongWrites writes;
    writes.setNotesFolder(folder.path());
    QSignalSpy running(&writes, &LongWrites::runningChanged);
    int stops = 0;
    {
        const LongWrites::Hold hold(
            writes, [&stops]() { ++stops; }, QStringLiteral("Un import a été coupé."));
        EXPECT_TRUE(writes.isRunning());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        writes.stopAll();
        EXPECT_EQ(stops, 1);
        EXPECT_TRUE(writes.isRunning()) << "a stopped write runs until it has rolled back";
    }
    EXPECT_FALSE(writes.isRunning());
    EXPECT_EQ(running.size(), 2);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    writes.noteUnfinished(QStringLiteral("Une restauration n'a pas été installée."));
    {
        const LongWrites::Hold killed(writes, {}, QStringLiteral("Un import a été coupé."));
        EXPECT_EQ(LongWrites::takeNotes(folder.path()),
            (QStringList {
                QStringLiteral("Une restauration n'a pas été installée."), QStringLiteral("Un import a été coupé.") }));
    }
    EXPECT_TRUE(LongWrites::takeNotes(folder.path()).isEmpty());

    LongWrites quiet; // no folder: no notes anywhere
    const LongWrites::Hold hold(quiet, {}, QStringLiteral("Un import a été coupé."));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
