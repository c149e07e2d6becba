/*
 * Runs TeachersViewModel over the SchoolFixture database and checks what it lists, writes and
 * refuses. A test inserts rows through the fixture, calls load() so that the store reads them, and
 * then compares the store's lists or the rows themselves. The option filter, the school year and
 * the personal teacher reach the store through callbacks that read fixture members, so a test sets
 * those members before it loads. Raw SQL between two store calls plays the part of a change made
 * elsewhere. The portrait tests also look at real files under the temporary application folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "models/common/SingleLineText.h"
#include "platform/AppPaths.h"
#include "services/sync/PortraitImage.h"
#include "services/teachers/TeacherPortraits.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"

namespace {

// Holds one store for the test, along with the members its callbacks read. Nothing is loaded in
// SetUp, so a test that inserts rows itself has to call load() before it reads the lists.
class TeachersStoreTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_service = std::make_unique<DatabaseService>(m_folders.filePath(QStringLiteral("unused.db")));
        TeachersViewModel::Inputs inputs;
        // The store's reads and writes go through the queue of the fixture's database, the same
        // one that exec(), value() and count() check, and not through the path given to the
        // service above.
        inputs.queue = fixedQueue(*m_queue);
        inputs.settings = &m_settings;
        // The callbacks capture the fixture and not a value, so assigning m_filter, m_year or m_me
        // after construction is enough for the next load to use it.
        inputs.filter = [this]() { return m_filter; };
        inputs.yearId = [this]() { return m_year; };
        inputs.currentTeacher = [this]() { return m_me; };
        // A fixed day keeps the inactivity tests independent of the clock: 2025-10-01 is still
        // accepted and 2025-10-02 is already in the future.
        inputs.today = []() { return QStringLiteral("2025-10-01"); };
        m_store = std::make_unique<TeachersViewModel>(*m_service, inputs, nullptr, m_loads);
    }

    // Blocks until the coroutine has finished, so the lists can be read on the next line.
    void load() { TestSupport::await(m_store->loadTeachers()); }

    QStringList ids(const QList<Teacher>& list)
    {
        QStringList out;
        for (const Teacher& t : list) {
            out.append(t.id);
        }
        return out;
    }

    // Adds a row and replaces none, so a second call for the same course would offer it to a
    // further option.
    void setBranch(const QString& course, int branch)
    {
        exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, 'X')"),
            { course, branch });
    }

    TemporaryAppFolders m_folders;
    StoreLoads m_loads;
    std::unique_ptr<DatabaseService> m_service;
    // Declared after the service and the loads it was built with, so it is destroyed before them.
    std::unique_ptr<TeachersViewModel> m_store;
    OptionFilter m_filter;
    std::optional<QString> m_year;
    std::optional<QString> m_me;
};

TEST_F(TeachersStoreTest, LoadRestrictsToShownOptionsAndKeepsThePersonalTeacher)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString hidden = addCourse(year, QStringLiteral("Caché"), QStringLiteral("CA"));
    setBranch(hidden, 2);
    const QString shown = addCourse(year, QStringLiteral("Vu"), QStringLiteral("VU"));
    setBranch(shown, 1);
    // Four teachers cover the cases of the filter: linked to a hidden course, linked to a hidden
    // and a shown one, linked to none, and the personal teacher, whose one course is hidden.
    const QString onlyHidden = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    const QString both = addTeacher(QStringLiteral("Cid"), QStringLiteral("Dor"));
    const QString none = addTeacher(QStringLiteral("Eve"), QStringLiteral("Fox"));
    const QString mine = addTeacher(QStringLiteral("Gil"), QStringLiteral("Hue"));
    link(hidden, onlyHidden, year, QStringLiteral("titulaire"));
    link(hidden, both, year, QStringLiteral("titulaire"));
    link(shown, both, year, QStringLiteral("suppleant"));
    link(hidden, mine, year, QStringLiteral("titulaire"));

    m_year = year;
    m_filter = OptionFilter({ 1 });
    load();
    // With option 1 shown, Bel and Hue drop out because their one course belongs to option 2. Dor
    // passes through the shown course, and Fox passes because a teacher without courses has
    // nothing to be hidden by.
    EXPECT_EQ(ids(m_store->teachers()), (QStringList { both, none }));
    // The full list ignores the option filter, so the two teachers left out above are still in it.
    EXPECT_EQ(m_store->allTeachers().size(), 4);
    // A single course link is enough to make a teacher undeletable, whether that course is shown
    // or hidden.
    EXPECT_EQ(m_store->deletableIds(), (QSet<QString> { none }));

    m_me = mine;
    load();
    // Once m_me names Hue, the hidden course no longer excludes that teacher. teachers() keeps the
    // order of names, while visibleTeachers() moves the personal teacher to the front.
    EXPECT_EQ(ids(m_store->teachers()), (QStringList { both, none, mine }));
    EXPECT_EQ(ids(m_store->visibleTeachers(QString())), (QStringList { mine, both, none }));

    m_year.reset(); // without a year every teacher passes
    load();
    EXPECT_EQ(m_store->teachers().size(), 4);
}

TEST_F(TeachersStoreTest, VisibleTeachersFilterInactiveAndSearch)
{
    addTeacher(QStringLiteral("Émile"), QStringLiteral("Zola"));
    addTeacher(QStringLiteral("Anne"), QStringLiteral("DUPONT"), QStringLiteral(""));
    // Inactive since a day before the fixed today, so this teacher appears just in the cases that
    // show inactive ones.
    addTeacher(QStringLiteral("Jean Luc"), QStringLiteral("Martin"), QStringLiteral("2025-09-01"));
    load();
    // The search ignores case but not accents: "dup" finds DUPONT and "émi" finds Émile, while
    // "emile" finds nobody. A lone space is searched as typed and matches "Jean Luc"; it does not
    // match the others, so first and last name are not joined by a space before the comparison.
    const struct
    {
        QString search;
        bool showInactive;
        QStringList lastNames;
    } cases[] = {
        { QString(), false, { QStringLiteral("DUPONT"), QStringLiteral("Zola") } },
        { QString(), true, { QStringLiteral("DUPONT"), QStringLiteral("Martin"), QStringLiteral("Zola") } },
        { QStringLiteral("dup"), false, { QStringLiteral("DUPONT") } },
        { QStringLiteral("emile"), false, {} },
        { QStringLiteral("émi"), false, { QStringLiteral("Zola") } },
        { QStringLiteral(" "), true, { QStringLiteral("Martin") } },
    };
    for (const auto& c : cases) {
        // The setting is changed without another load: visibleTeachers() reads it when it is
        // called.
        m_settings.setBool(QStringLiteral("filter.teachers.showInactive"), c.showInactive);
        QStringList names;
        for (const Teacher& t : m_store->visibleTeachers(c.search)) {
            names.append(t.lastName);
        }
        EXPECT_EQ(names, c.lastNames) << c.search.toStdString();
    }
}

// The list reads as French readers expect: accented and lower-case initials among the
// others, not after "Z".
TEST_F(TeachersStoreTest, TeachersAreListedInTheFrenchOrderOfNames)
{
    // Inserted out of order. A comparison by code point would put "dubois" after "Zorn" and the
    // names in Ç, É and Ö after that. The literals hold non-ASCII letters, hence fromUtf8 below.
    for (const char* last : { "Zorn", "Éluard", "dubois", "Çelik", "Carpentier", "Öztürk", "Durand" }) {
        addTeacher(QStringLiteral("Ana"), QString::fromUtf8(last));
    }
    load();
    QStringList names;
    for (const Teacher& t : m_store->teachers()) {
        names.append(t.lastName);
    }
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("Carpentier"),
            QStringLiteral("Çelik"),
            QStringLiteral("dubois"),
            QStringLiteral("Durand"),
            QStringLiteral("Éluard"),
            QStringLiteral("Öztürk"),
            QStringLiteral("Zorn") }));
}

TEST_F(TeachersStoreTest, UpdateWritesOnlyTheNamesAndEmail)
{
    const Teacher created = TestSupport::await(
        m_store->createTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"), QStringLiteral("a@b.be")));
    EXPECT_EQ(created.id, created.id.toLower());
    // Written elsewhere after the form read its copy: a portrait and an inactivity.
    exec(QStringLiteral("UPDATE teachers SET photo = 'photos/x.png', photo_hash = 'h', inactive_since = '2025-09-01' "
                        "WHERE id = ?"),
        { created.id });
    // The copy passed here is stale: it knows neither the portrait nor the inactivity written
    // above. Writing the whole teacher back would erase both, so the update has to leave those
    // columns alone. The nullopt clears the e-mail.
    TestSupport::await(m_store->updateTeacher(created, QStringLiteral("Anna"), QStringLiteral("Belle"), std::nullopt));
    const auto t = m_store->teacher(created.id);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->firstName, QStringLiteral("Anna"));
    EXPECT_EQ(t->lastName, QStringLiteral("Belle"));
    EXPECT_FALSE(t->email);
    EXPECT_EQ(t->photo, QStringLiteral("photos/x.png"));
    EXPECT_EQ(t->photoHash, QStringLiteral("h"));
    EXPECT_EQ(t->inactiveSince, QStringLiteral("2025-09-01"));

    // A valid id that has no row: the update must report it and not end quietly after changing
    // nothing.
    Teacher gone = created;
    gone.id = Uuid::generate();
    EXPECT_THROW(
        TestSupport::await(m_store->updateTeacher(gone, QStringLiteral("X"), QStringLiteral("Y"), std::nullopt)),
        TeacherNotFoundError);
}

TEST_F(TeachersStoreTest, NamesDropControlCharactersAndRefuseOverridesAndLongTexts)
{
    // Control characters go, a tab becomes a space.
    const Teacher created = TestSupport::await(m_store->createTeacher(
        QStringLiteral("An\u0007a"), QStringLiteral("B\u001B[31mel\tle"), QStringLiteral("a@b.be\r\n")));
    // In the last name the escape character goes but the printable "[31m" after it stays, and the
    // tab turns into the space before "le". The line break at the end of the e-mail leaves nothing
    // behind.
    EXPECT_EQ(value(QStringLiteral("SELECT first_name || '|' || last_name || '|' || email FROM teachers")),
        QStringLiteral("Ana|B[31mel le|a@b.be"));

    // U+202E reverses the direction in which the following text is displayed, and U+2066 below
    // opens an isolated run. Such characters are refused with an error, unlike the control
    // characters above, which are dropped.
    const QString reversed = QStringLiteral("Ana\u202Eleb");
    // One character above the limit, so a bound that is off by one would show.
    const QString tooLong(SingleLineText::limit + 1, QLatin1Char('x'));
    const struct
    {
        const char* name;
        QString first;
        QString last;
        std::optional<QString> email;
    } refused[] = {
        { "override in the first name", reversed, QStringLiteral("Bel"), std::nullopt },
        { "isolate in the last name", QStringLiteral("Ana"), QStringLiteral("Bel\u2066"), std::nullopt },
        { "override in the e-mail", QStringLiteral("Ana"), QStringLiteral("Bel"), reversed },
        { "a name above the limit", QStringLiteral("Ana"), tooLong, std::nullopt },
    };
    // Creation and update are both tried, since a check in one of them alone would leave the other
    // way in open.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TestSupport::await(m_store->createTeacher(c.first, c.last, c.email)), TextFieldError);
        EXPECT_THROW(TestSupport::await(m_store->updateTeacher(created, c.first, c.last, c.email)), TextFieldError);
    }
    // Eight refused calls later, the teacher created at the start is still the one row, with its
    // names unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT first_name || '|' || last_name FROM teachers")), QStringLiteral("Ana|B[31mel le"));
}

TEST_F(TeachersStoreTest, DeletionOnlyWithoutHistory)
{
    // The history lies in a year that is not the current one, and it still blocks the deletion.
    const QString old = addYear(QStringLiteral("2020-2021"), false);
    const QString course = addCourse(old, QStringLiteral("C"), QStringLiteral("C1"));
    const QString student = addStudent(QStringLiteral("Lee"), QStringLiteral("Bo"), QVariant());
    const QString linked = addTeacher(QStringLiteral("A"), QStringLiteral("Linked"));
    const QString noted = addTeacher(QStringLiteral("B"), QStringLiteral("Noted"));
    const QString alerted = addTeacher(QStringLiteral("C"), QStringLiteral("Alerted"));
    const QString free = addTeacher(QStringLiteral("D"), QStringLiteral("Free"));
    // The three kinds of history tried here are a course link, a note written by the teacher and
    // an alert event handled by the teacher.
    link(course, linked, old, QStringLiteral("suppleant"));
    exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, author_teacher_id) "
                        "VALUES (?, ?, 'n', '2025-01-01', ?)"),
        { Uuid::generate(), student, noted });
    exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, action, teacher_id, at) "
                        "VALUES (?, ?, 'notes', 'resolved', ?, '2025-01-01')"),
        { Uuid::generate(), student, alerted });
    load();
    for (const QString& id : { linked, noted, alerted }) {
        const Teacher t = *std::find_if(
            m_store->allTeachers().begin(), m_store->allTeachers().end(), [&](const Teacher& x) { return x.id == id; });
        // A try block takes the place of EXPECT_THROW because the message of the error is compared
        // as well.
        try {
            TestSupport::await(m_store->deleteTeacher(t));
            ADD_FAILURE() << "deleted a teacher with history";
        } catch (const TeacherDeletionError& error) {
            EXPECT_EQ(error.message(), TeachersViewModel::deletionRefusal());
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 4);

    // A teacher without history whose portrait file is missing: the row goes, no error.
    exec(QStringLiteral("UPDATE teachers SET photo = ? WHERE id = ?"),
        { QStringLiteral("photos/teacher_") + free + QStringLiteral(".png"), free });
    // Loads again so that the teacher handed to deleteTeacher() carries the portrait path just
    // written.
    load();
    TestSupport::await(m_store->deleteTeacher(*m_store->teacher(free)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers WHERE id = ?"), { free }), 0);
}

TEST_F(TeachersStoreTest, DeletionNeverRemovesAFileOutsideThePhotosFolder)
{
    const QString id = addTeacher(QStringLiteral("A"), QStringLiteral("B"));
    // Opening a file for writing does not create its folder, so the data folder has to exist
    // first.
    QDir().mkpath(AppPaths::dataFolder());
    const QString outside = AppPaths::dataFolder() + QStringLiteral("/keep.txt");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The path starts with "photos/" but its ".." leads back to the data folder, to keep.txt.
    // Looking at the prefix alone would let the deletion remove that file.
    exec(QStringLiteral("UPDATE teachers SET photo = 'photos/../keep.txt' WHERE id = ?"), { id });
    load();
    TestSupport::await(m_store->deleteTeacher(*m_store->teacher(id)));
    EXPECT_TRUE(QFile::exists(outside));
}

// A follower that does nothing more. As the coroutine is this free function, the lambda that
// returns it runs as an ordinary call, and its captures need not outlive a suspended coroutine.
QCoro::Task<> nothingMore()
{
    co_return;
}

TEST_F(TeachersStoreTest, InactivityRefusesAFutureDayAndReactivates)
{
    const QString id = addTeacher(QStringLiteral("A"), QStringLiteral("B"));
    load();
    const Teacher t = *m_store->teacher(id);
    // One day after the fixed today. The refusal must come before the write, so the column is
    // still null afterwards.
    EXPECT_THROW(TestSupport::await(m_store->setInactive(t, QStringLiteral("2025-10-02"))), InactiveDayError);
    EXPECT_TRUE(value(QStringLiteral("SELECT inactive_since FROM teachers WHERE id = ?"), { id }).isNull());
    int refreshes = 0;
    // Connected after the refused call, so the count covers the two changes that succeed: one
    // refresh for the inactivity and one for the reactivation.
    QObject::connect(m_store.get(), &TeachersViewModel::alertsNeedRefresh, [&]() { ++refreshes; });
    // The follower runs once the inactivity is written and the teachers reloaded.
    std::optional<bool> inactiveWhenFollowed;
    m_store->setInactivityFollower([&]() {
        // Reads the store and not the row, so it gives true only if the reload came before the
        // follower. The optional stays empty if the follower does not run at all.
        inactiveWhenFollowed = m_store->teacher(id)->isInactive();
        return nothingMore();
    });
    TestSupport::await(m_store->setInactive(t, QStringLiteral("2025-10-01")));
    EXPECT_TRUE(m_store->teacher(id)->isInactive());
    EXPECT_EQ(inactiveWhenFollowed, true);
    // Emptied so that the check after the reactivation can tell a second run from the first.
    inactiveWhenFollowed.reset();
    TestSupport::await(m_store->reactivate(t));
    EXPECT_FALSE(m_store->teacher(id)->isInactive());
    EXPECT_FALSE(inactiveWhenFollowed) << "a reactivation is not followed";
    EXPECT_EQ(refreshes, 2);
}

TEST_F(TeachersStoreTest, PortraitIsStoredInThePhotosFolderAndRemoved)
{
    const QString id = addTeacher(QStringLiteral("A"), QStringLiteral("B"));
    const QString source = m_folders.filePath(QStringLiteral("face.png"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QImage face(40, 50, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(&file, "PNG"));
    file.close();
    // A file that exists and can be read, so its refusal below cannot come from a missing source.
    const QString text = m_folders.filePath(QStringLiteral("notes.txt"));
    QFile other(text);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("hello");
    other.close();

    EXPECT_THROW(TestSupport::await(m_store->setPhoto(id, text)), PortraitError);
    // The source is a valid image here, so the refusal comes from the id, which would otherwise
    // become part of a file name.
    EXPECT_THROW(TestSupport::await(m_store->setPhoto(QStringLiteral("../x"), source)), PortraitError);
    TestSupport::await(m_store->setPhoto(id, source));
    // The stored name is built from the teacher's id; nothing of the source's own name "face.png"
    // remains in it.
    const QString stored = QStringLiteral("photos/teacher_") + id + QStringLiteral(".png");
    EXPECT_EQ(m_store->teacher(id)->photo, stored);
    // The hash is that of the converted web copy, not of the bytes of the chosen file.
    EXPECT_EQ(m_store->teacher(id)->photoHash, PortraitImage::hash(PortraitImage::webCopy(source).data));
    EXPECT_TRUE(QFile::exists(AppPaths::dataFolder() + QLatin1Char('/') + stored));

    // Removed while the portraits wait for their reconciliation with the server: the
    // removal is remembered, so that the server's copy does not come back.
    exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_reconcile', '1')"));
    TestSupport::await(m_store->removePhoto(id));
    // Removal clears the column and also deletes the file, which would otherwise stay behind with
    // no row pointing to it.
    EXPECT_FALSE(m_store->teacher(id)->photo);
    EXPECT_FALSE(QFile::exists(AppPaths::dataFolder() + QLatin1Char('/') + stored));
    // The removals are kept as a JSON array of strings, each made of the table name, a colon and
    // the id.
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'portraits_removed'")).toString(),
        QStringLiteral("[\"teachers:") + id + QStringLiteral("\"]"));
}

} // namespace
