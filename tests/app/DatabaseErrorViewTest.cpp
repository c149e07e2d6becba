/*
 * Tests the view that reports a database error, together with the database set-up that produces
 * such errors. The first tests hand texts straight to the view and measure how its labels show
 * them. The damaged-file tests go the whole way: a function writes a bad file, DatabaseService
 * tries to set it up, and the resulting error goes to a view whose sentence must match the SQLite
 * code. Each of those tests reads the file's bytes before and after, and lets the service go out
 * of scope before comparing them. The last test clicks the quit button and counts the calls of the
 * callback.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "app/DatabaseErrorView.h"
#include "db/Database.h"
#include "db/DatabaseErrorText.h"
#include "services/core/DatabaseService.h"
#include "support/TestSupport.h"

namespace {

struct ErrorCase
{
    // Serves as the test's name suffix and in the render's file name, so it keeps to letters and
    // must be unique in the suite.
    const char* name;
    QString text;
    // Whether the text needs more than one line at the label's greatest width.
    bool wraps;
};

class DatabaseErrorViewTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(DatabaseErrorViewTest, ShowsTheErrorAsItIsWithinFourHundredPixels)
{
    const ErrorCase& c = GetParam();
    DatabaseErrorView view(c.text, []() {});
    // Wider than the message may become, so that the limit comes from the label and not from the
    // window.
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    QLabel* message = view.findChild<QLabel*>(QStringLiteral("app.database-error.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), c.text);
    // With plain text the "markup" case shows its tags as typed; rich text would swallow them and
    // change the height.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
    EXPECT_LE(message->width(), DatabaseErrorView::maximumMessageWidth);
    // A label lower than the height its text needs at this width would cut off the last lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << c.name << ": clipped";
    // Whole division gives the number of full lines: with a line spacing of 17, a height of 20
    // counts as one line and 34 as two.
    const int lines = message->height() / message->fontMetrics().lineSpacing();
    EXPECT_EQ(lines > 1, c.wraps) << c.name << " height " << message->height();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("app.database-error.title"))->text(),
        QStringLiteral("Erreur de base de données"));
    TestSupport::saveRender(view, QStringLiteral("database-error-") + QString::fromLatin1(c.name), false);
}

INSTANTIATE_TEST_SUITE_P(Texts,
    DatabaseErrorViewTest,
    ::testing::Values(ErrorCase { "short", QStringLiteral("Disque plein"), false },
        ErrorCase { "markup", QStringLiteral("<b>table</b> & <i>index</i>"), false },
        ErrorCase { "long",
            QStringLiteral("Impossible d'ouvrir la base de données : le fichier est verrouillé par un autre "
                           "processus ou le disque refuse l'écriture. Fermez les autres copies de l'application "
                           "puis relancez-la."),
            true }),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(DatabaseErrorViewText, SentenceAboveASmallerTechnicalLineThatCanBeCopied)
{
    // The sentence and the technical line travel as one joined string, which the view has to take
    // apart again into its two labels.
    const DatabaseErrorText text { DatabaseErrorText::sentenceFor(SQLITE_NOTADB),
        QStringLiteral("file is not a database (PRAGMA journal_mode = WAL) — /tmp/quillbrook.db") };
    DatabaseErrorView view(text.joined(), []() {});
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    QLabel* message = view.messageLabel();
    QLabel* details = view.detailsLabel();
    EXPECT_EQ(message->text(), text.sentence);
    EXPECT_EQ(details->text(), text.technical);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->textFormat(), Qt::PlainText);
    EXPECT_LT(details->font().pointSizeF(), message->font().pointSizeF());
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_LE(details->width(), DatabaseErrorView::maximumMessageWidth);
    EXPECT_LT(message->geometry().bottom(), details->geometry().top());
    TestSupport::saveRender(view, QStringLiteral("database-error-two-lines"), false);

    // A text of one line is a sentence alone: no empty second line.
    DatabaseErrorView single(QStringLiteral("Disque plein"), []() {});
    single.show();
    QApplication::processEvents();
    EXPECT_FALSE(single.detailsLabel()->isVisible());
}

// Damaged data files: the set-up fails, the view says in French what to do, and
// the refused file keeps every byte it had.
struct DamagedFile
{
    const char* name;
    // Creates the file at the given path; it runs before the service first sees that path.
    std::function<void(const QString& path)> make;
    int sqliteCode; // SQLITE_OK: the file opens
};

// Gives the whole file, or an empty array when it cannot be opened.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. It returns nothing because ASSERT_TRUE needs a void function; a
// failure leaves this helper but does not by itself stop its caller.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A complete file of this version, cut after its first page.
void truncatedFile(const QString& path)
{
    {
        // The inner scope destroys the service before the file is read back and cut.
        DatabaseService service(path);
        TestSupport::await(service.setup());
        ASSERT_TRUE(service.isReady());
    }
    write(path, contents(path).left(4096));
}

// Another program's file: a table of courses without the columns this version's
// first migration indexes, in the default journal mode.
void foreignFile(const QString& path)
{
    Database db(path);
    db.execute(QStringLiteral("CREATE TABLE courses (id INTEGER PRIMARY KEY, title TEXT)"));
    db.execute(QStringLiteral("INSERT INTO courses (title) VALUES ('Chimie')"));
}

void randomFile(const QString& path)
{
    QByteArray bytes(8192, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The array
    // starts uninitialized, and the loop fills each byte.
    QRandomGenerator generator(42);
    for (char& byte : bytes) {
        byte = char(generator.bounded(256));
    }
    write(path, bytes);
}

class DamagedFileTest : public ::testing::TestWithParam<DamagedFile>
{
};

TEST_P(DamagedFileTest, IsRefusedUnchangedWithAFrenchSentence)
{
    const DamagedFile& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("quillbrook.db"));
    c.make(path);
    // Taken after the file is made and before the service opens it, as the reference for the
    // comparison below.
    const QByteArray before = contents(path);
    std::optional<QString> error;
    {
        DatabaseService service(path);
        TestSupport::await(service.setup());
        EXPECT_EQ(service.isReady(), c.sqliteCode == SQLITE_OK) << c.name;
        // Copied out, since the service ends with this scope while the error is still needed for
        // the view.
        error = service.setupError();
    }
    // The "empty" case ends here: SQLite takes a file of zero bytes for a new database, so set-up
    // succeeds and the file rightly changes.
    if (c.sqliteCode == SQLITE_OK) {
        EXPECT_FALSE(error.has_value()) << error.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(contents(path), before) << c.name << ": the refused file was changed";
    // A journal or log file left beside the database would show up in this list.
    const QStringList leftovers = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList { QStringLiteral("quillbrook.db") }) << leftovers.join(u' ').toStdString();

    DatabaseErrorView view(*error, []() {});
    EXPECT_EQ(view.messageLabel()->text(), DatabaseErrorText::sentenceFor(c.sqliteCode)) << c.name;
    // The technical line names the file, so the user can tell which one was refused.
    EXPECT_TRUE(view.detailsLabel()->text().contains(path)) << view.detailsLabel()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files,
    DamagedFileTest,
    ::testing::Values(DamagedFile { "random", randomFile, SQLITE_NOTADB },
        DamagedFile { "truncated", truncatedFile, SQLITE_CORRUPT },
        DamagedFile { "foreign", foreignFile, SQLITE_ERROR },
        DamagedFile { "empty", [](const QString& path) { write(path, {}); }, SQLITE_OK }),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// Run as root the file's permissions do not hold, so this case needs an ordinary user.
TEST(DamagedFileReadOnly, IsRefusedWithTheReadOnlySentence)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not apply to root";
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("quillbrook.db"));
    {
        Database db(path);
        // Setting the journal mode writes to the file, so a real database exists before the
        // permissions are taken away.
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    // Without write permission on the folder SQLite cannot create its log files beside the
    // database either. The execute permission stays, since the file could not be reached without
    // it.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray before = contents(path);
    std::optional<QString> error;
    {
        DatabaseService service(path);
        TestSupport::await(service.setup());
        error = service.setupError();
    }
    // Given back before the first assertion that can leave the test, because the temporary folder
    // can delete its contents only while it is writable.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(error.has_value());
    const DatabaseErrorText text = DatabaseErrorText::split(*error);
    // Either sentence will do: the refusal may come from writing to the database or from opening a
    // file that SQLite needs beside it.
    EXPECT_TRUE(text.sentence == DatabaseErrorText::sentenceFor(SQLITE_READONLY)
        || text.sentence == DatabaseErrorText::sentenceFor(SQLITE_CANTOPEN))
        << error->toStdString();
    EXPECT_EQ(contents(path), before);
}

TEST(DatabaseErrorViewQuit, QuitButtonAsksTheApplicationToQuit)
{
    int quits = 0;
    // The view receives quitting as a callback, so the test can count the click without ending its
    // own application.
    DatabaseErrorView view(QStringLiteral("Erreur"), [&quits]() { ++quits; });
    QPushButton* quit = view.findChild<QPushButton*>(QStringLiteral("app.database-error.quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quitter"));
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}

} // namespace
