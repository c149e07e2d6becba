/*
 * Runs whole imports against a real database and compares the counts, the error lines and the rows
 * they leave. An Importer wires an ImportService to its collaborators over one queue, and the
 * tests feed it payloads built by hand, decoded from a preset, or read from generated CSV bytes.
 * Database rows stand or fall together, whereas preferences are applied separately and can survive
 * a failed import. The last tests follow a large CSV import while it runs: its progress calls, a
 * stop from the GUI thread and a full disk.
 */
#include <algorithm>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "db/DatabaseErrorText.h"
#include "models/programme/BranchCatalog.h"
#include "models/transfer/PresetFormat.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/LongWrites.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/transfer/ImportService.h"
#include "support/SchoolFixture.h"

namespace {

// Only the synchronised flag varies. The second input gives no value and the date is fixed, so the
// rights do not depend on the day the tests run.
EditAccess::Inputs accessInputs(bool synchronised)
{
    return { [synchronised]() { return synchronised; },
        []() { return std::optional<QString>(); },
        []() { return QStringLiteral("2025-10-01"); } };
}

// The services an import needs, over one database.
struct Importer
{
    Importer(DatabaseQueue& queue, Settings& settings, const BranchCatalog& catalog, bool synchronised)
        : access(fixedQueue(queue), settings, accessInputs(synchronised))
        , years(fixedQueue(queue), settings)
    {
        // Rights and years are loaded before the service exists, so that it starts from their
        // settled state.
        TestSupport::await(access.refresh());
        TestSupport::await(years.loadYears());
        ImportService::Collaborators c;
        c.queue = fixedQueue(queue);
        c.access = &access;
        c.years = &years;
        c.settings = &settings;
        c.notifications = &notifications;
        c.catalog = &catalog;
        service = std::make_unique<ImportService>(c);
    }

    EditAccess access;
    YearService years;
    AppNotifications notifications;
    std::unique_ptr<ImportService> service;
};

// The last name is derived from the code, so "E9" becomes "Nom E9". Without a group or a year the
// fields stay unset, which is not the same as an empty text.
ImportStudent student(
    const QString& code, const std::optional<QString>& group = {}, const std::optional<QString>& year = {})
{
    ImportStudent s;
    s.internalCode = code;
    s.lastName = QStringLiteral("Nom ") + code;
    s.firstName = QStringLiteral("Prénom");
    s.classGroup = group;
    s.academicYear = year;
    return s;
}

// The type and colour are set to plain values so that a test has to override only the field it is
// about.
ImportCourse course(
    const QString& code, const QStringList& teachers = {}, const QList<ImportCourseBranch>& branches = {})
{
    ImportCourse c;
    c.code = code;
    c.name = QStringLiteral("Cours ") + code;
    c.type = QStringLiteral("atelier");
    c.color = QStringLiteral("#FF0000");
    c.teachers = teachers;
    c.branches = branches;
    return c;
}

} // namespace

class ImportServiceTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_catalog.store(BranchCatalog::launchValues());
        m_active = addYear(QStringLiteral("2025-2026"), true);
        m_previous = addYear(QStringLiteral("2024-2025"), false);
        m_importer = std::make_unique<Importer>(*m_queue, m_settings, m_catalog, false);
    }

    // Waits for the import to finish, so the caller can look at the database as soon as it
    // returns.
    ImportResult run(const ImportPayload& payload, std::optional<QString> teamYear)
    {
        return TestSupport::await(m_importer->service->execute(payload, std::move(teamYear)));
    }

    // Every catalogue row of a database as text, the ids replaced by what names them.
    static QStringList catalogue(DatabaseQueue& queue)
    {
        // Ids differ between two databases, so rows are named by codes, addresses and labels, and
        // a prefix such as "u:" or "c:" keeps the kinds apart. IFNULL is needed because joining
        // text with NULL gives NULL in SQLite, which would lose the whole row. A student's group
        // comes from the active year's enrolment if there is one, otherwise from another year.
        // Team members without an address are left out, as are archived units and students.
        // Sorting makes two lists comparable.
        return queue.readBlocking([](Database& db) {
            return db.fetchStrings(QStringLiteral(
                "SELECT 'u:' || code || '|' || name || '|' || IFNULL(study_level, '-') || '|' || IFNULL(branch, '-') "
                "FROM teaching_units WHERE is_archived = 0 "
                "UNION ALL SELECT 't:' || first_name || '|' || last_name || '|' || IFNULL(email, '-') FROM teachers "
                "UNION ALL SELECT 'c:' || c.code || '|' || c.name || '|' || c.type || '|' || c.color || '|' || "
                "IFNULL(u.code, '-') || '|' || IFNULL(c.ects, '-') || '|' || IFNULL(c.language, '-') "
                "FROM courses c LEFT JOIN teaching_units u ON u.id = c.teaching_unit_id AND u.is_archived = 0 "
                "UNION ALL SELECT 'b:' || c.code || '|' || b.branch_id || '|' || b.branch_code FROM course_branches b "
                "JOIN courses c ON c.id = b.course_id "
                "UNION ALL SELECT 'm:' || c.code || '|' || t.email FROM course_teachers ct JOIN courses c ON c.id = "
                "ct.course_id JOIN teachers t ON t.id = ct.teacher_id JOIN academic_years y ON y.id = ct.year_id "
                "WHERE y.is_active = 1 AND t.email IS NOT NULL "
                "UNION ALL SELECT 's:' || internal_code || '|' || last_name || '|' || first_name || '|' || "
                "IFNULL(email, '-') || '|' || IFNULL(gender, '-') || '|' || IFNULL(branch, '-') || '|' || "
                "IFNULL((SELECT e.class_group || '@' || y.label FROM student_enrollments e JOIN academic_years y ON "
                "y.id = e.year_id WHERE e.student_id = s.id AND e.class_group IS NOT NULL ORDER BY y.is_active DESC, "
                "e.year_id DESC LIMIT 1), '-') FROM students s WHERE is_archived = 0 ORDER BY 1"));
        });
    }

    BranchCatalog m_catalog;
    QString m_active;
    QString m_previous;
    std::unique_ptr<Importer> m_importer;
};

TEST_F(ImportServiceTest, CreatesWhatIsMissingAndCountsTheRest)
{
    // One existing row of each kind is prepared, so that the payload meets both known and missing
    // entries.
    addUnit(QStringLiteral("U0"));
    const QString old = addTeacher(QStringLiteral("Old"), QStringLiteral("Prof"));
    exec(QStringLiteral("UPDATE teachers SET email = 'old@x.be' WHERE id = ?"), { old });
    addCourse(m_active, QStringLiteral("Ancien"), QStringLiteral("C0"));
    const QString e0 = addStudent(QStringLiteral("Roy"), QStringLiteral("Tom"), {});
    exec(QStringLiteral("UPDATE students SET internal_code = 'E0' WHERE id = ?"), { e0 });
    enrol(e0, m_active, QStringLiteral("BAC1A"));

    ImportPayload p;
    // U0 is already stored and the second U1 repeats the first, so two units are created and two
    // skipped. Option 99 is unknown and is dropped while its unit is still created. The level
    // "bac2" in lower case is not recognised, so U2 is stored without a level.
    p.teachingUnits = { { "U0", "Déjà là", {}, {} },
        { "U1", "Arts", "BAC1", 99 },
        { "U1", "Encore", {}, {} },
        { "U2", "Niveau bas", "bac2", 2 } };
    p.teachers = { { "Old", "Prof", "old@x.be" },
        { "New", "Prof", "new@x.be" },
        { "Case", "Prof", "OLD@x.be" },
        { "Sans", "Adresse", {} } };
    ImportCourse c1 = course(QStringLiteral("C1"),
        { " new@x.be\t", "old@x.be", "new@x.be", "  ", "ghost@x.be" },
        { { 2, "GR" }, { 2, "GR" }, { 77, "ZZ" } });
    c1.teachingUnitCode = QStringLiteral("U1");
    // The imported word "cours" is not stored as it stands: the row ends up with the type
    // "theorique".
    c1.type = QStringLiteral("cours");
    ImportCourse c2 = course(QStringLiteral("C2"));
    // An unknown unit code costs the course its unit and adds an error line, but C2 is still
    // created and counted.
    c2.teachingUnitCode = QStringLiteral("NOPE");
    p.courses = { course(QStringLiteral("C0")), c1, c2, course(QStringLiteral("C1")) };
    // Values that cannot be used become NULL instead of failing the row: the gender "F", a chosen
    // first name made of blanks, and option 0, which is also counted as unknown.
    ImportStudent e9 = student(QStringLiteral("E9"));
    e9.gender = QStringLiteral("F");
    e9.chosenFirstName = QStringLiteral(" \t ");
    e9.branch = 0;
    // A student counts as created when either the student or an enrolment is new. E0 exists but
    // gains one for 2024-2025, so its second line counts and its third does not. E8 is created
    // without enrolment because BAC1Z is no known group. For E7 the unknown year "1999" falls back
    // to the active year, so its second line finds that enrolment already there.
    p.students = { student(QStringLiteral("E0"), QStringLiteral("BAC1A")),
        // A year written with spaces around its dash names the stored "2024-2025".
        student(QStringLiteral("E0"), QStringLiteral("BAC2"), QStringLiteral("2024 - 2025")),
        student(QStringLiteral("E0"), QStringLiteral("BAC2"), QStringLiteral("2024-2025")),
        e9,
        student(QStringLiteral("E8"), QStringLiteral("BAC1Z")),
        student(QStringLiteral("E7"), QStringLiteral("BAC3"), QStringLiteral("1999")),
        student(QStringLiteral("E7"), QStringLiteral("BAC3")) };

    QSignalSpy completed(&m_importer->notifications, &AppNotifications::quillbrookImportCompleted);
    const ImportResult result = run(p, m_active);
    EXPECT_EQ(completed.count(), 1);

    ImportResult expected;
    expected.teachingUnitsCreated = 2;
    expected.teachingUnitsSkipped = 2;
    expected.teachersCreated = 3;
    expected.teachersSkipped = 1;
    expected.coursesCreated = 2;
    expected.coursesSkipped = 2;
    expected.studentsCreated = 4; // E0 in the previous year, E9, E8, E7
    expected.studentsSkipped = 3; // E0 twice, E7 already enrolled in the active year
    expected.unknownOptions = 3; // unit 99, course option 77, student option 0
    // The error lines follow the order of the courses in the payload.
    expected.errors = { "Cours C1 : enseignant « ghost@x.be » introuvable.", "Cours C2 : UE « NOPE » introuvable." };
    EXPECT_EQ(result, expected);

    // U1 has lost its unknown option and U2 its unknown level, while U2 keeps option 2. No unit is
    // tied to a year.
    EXPECT_EQ(strings(QStringLiteral("SELECT code || '|' || IFNULL(study_level, '-') || '|' || IFNULL(branch, '-') || "
                                     "'|' || IFNULL(year_id, '-') FROM teaching_units ORDER BY code")),
        (QStringList { "U0|-|-|-", "U1|BAC1|-|-", "U2|-|2|-" }));
    EXPECT_EQ(strings(QStringLiteral("SELECT c.type || '|' || c.created_in_year_id || '|' || u.code FROM courses c "
                                     "JOIN teaching_units u ON u.id = c.teaching_unit_id WHERE c.code = 'C1'")),
        (QStringList { "theorique|" + m_active + "|U1" }));
    EXPECT_EQ(strings(QStringLiteral("SELECT b.branch_id || b.branch_code FROM course_branches b JOIN courses c ON "
                                     "c.id = b.course_id")),
        (QStringList { "2GR" }));
    // The payload has no role for a teacher, so each assignment is stored as titulaire, in the
    // year given as the team year.
    EXPECT_EQ(strings(QStringLiteral("SELECT t.email || '|' || ct.role || '|' || ct.year_id FROM course_teachers ct "
                                     "JOIN teachers t ON t.id = ct.teacher_id ORDER BY t.email")),
        (QStringList { "new@x.be|titulaire|" + m_active, "old@x.be|titulaire|" + m_active }));
    EXPECT_EQ(strings(QStringLiteral("SELECT internal_code || '|' || IFNULL(gender, '-') || '|' || "
                                     "IFNULL(chosen_first_name, '-') || '|' || IFNULL(branch, '-') || '|' || "
                                     "IFNULL(class_group, '-') FROM students WHERE internal_code = 'E9'")),
        (QStringList { "E9|-|-|-|-" }));
    // E8 and E9 are missing from this list: the first has an unknown group, the second none at
    // all.
    EXPECT_EQ(strings(QStringLiteral("SELECT s.internal_code || '|' || e.class_group || '|' || y.label || '|' || "
                                     "e.outcome FROM student_enrollments e JOIN students s ON s.id = e.student_id JOIN "
                                     "academic_years y ON y.id = e.year_id ORDER BY 1")),
        (QStringList { "E0|BAC1A|2025-2026|pending", "E0|BAC2|2024-2025|pending", "E7|BAC3|2025-2026|pending" }));
    // The rows are recorded for synchronisation in the same write.
    const QString c1Id = value(QStringLiteral("SELECT id FROM courses WHERE code = 'C1'")).toString();
    EXPECT_EQ(outbox(QStringLiteral("courses"), c1Id), 1);

    // The same payload again: only the teacher without address is created once more.
    const ImportResult again = run(p, m_active);
    // Checking the created counts is enough to show that an import can be repeated: units,
    // courses, students and enrolments are found again by their code, year and group.
    EXPECT_EQ(again.teachersCreated, 1);
    EXPECT_EQ(again.teachingUnitsCreated + again.coursesCreated + again.studentsCreated, 0);
}

TEST_F(ImportServiceTest, WithoutTeamYearTheTeachersAreNamedAndNotAssigned)
{
    ImportPayload p;
    p.teachers = { { "A", "B", "a@x.be" } };
    p.courses = { course(QStringLiteral("C1"), { "a@x.be" }) };
    // The payload is otherwise complete, and the active year still exists in the database. Only
    // the team year is missing, which affects the assignments but not the courses or the teachers.
    const ImportResult result = run(p, std::nullopt);
    EXPECT_EQ(result.coursesCreated, 1);
    EXPECT_EQ(result.errors, QStringList { "Cours C1 : enseignant « a@x.be » non assigné (aucune année affichée)." });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);
}

TEST_F(ImportServiceTest, WithoutActiveYearNothingIsWritten)
{
    // The year rows stay and only their flag is cleared. The id passed as the team year still
    // names a real year, so it does not stand in for an active one.
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    ImportPayload p;
    p.teachers = { { "A", "B", "a@x.be" } };
    QSignalSpy completed(&m_importer->notifications, &AppNotifications::quillbrookImportCompleted);
    const ImportResult result = run(p, m_active);
    EXPECT_EQ(result.errors, QStringList { "Aucune année académique active trouvée. Impossible d'importer." });
    EXPECT_EQ(result.teachersCreated, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 0);
    // The completion signal is sent even though nothing was imported, unlike the locked import
    // further down, which sends none.
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(ImportServiceTest, AFailureRollsTheWholeImportBack)
{
    // The trigger lets ordinary students through and aborts on the code BOOM. That student comes
    // last in the payload, after entries of each kind that would succeed on their own, so there is
    // work to roll back.
    exec(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON students WHEN NEW.internal_code = 'BOOM' "
                        "BEGIN SELECT RAISE(ABORT, 'refusé par le test'); END"));
    ImportPayload p;
    p.teachingUnits = { { "U1", "Arts", {}, {} } };
    p.teachers = { { "A", "B", "a@x.be" } };
    p.courses = { course(QStringLiteral("C1"), { "a@x.be" }) };
    p.students = { student(QStringLiteral("E1"), QStringLiteral("BAC1")), student(QStringLiteral("BOOM")) };
    p.preferences = ImportPreferences {};
    p.preferences->startupView = QStringLiteral("students");
    // Taken after the set-up, since the fixture's own rows may already have left entries in the
    // outbox.
    const qint64 outboxBefore = count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"));
    const ImportResult result = run(p, m_active);
    // The counts must go back to zero along with the rows, or the result would report entries that
    // no longer exist.
    EXPECT_EQ(result.teachingUnitsCreated + result.teachersCreated + result.coursesCreated + result.studentsCreated, 0);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.front().startsWith(QStringLiteral("Erreur inattendue : ")))
        << result.errors.front().toStdString();
    // Preferences live in the settings and not in the database transaction, so they are applied
    // and remain even though every row was undone.
    EXPECT_TRUE(result.preferencesApplied);
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.startupView")), QStringLiteral("students"));
    EXPECT_EQ(count(QStringLiteral("SELECT (SELECT COUNT(*) FROM teaching_units) + (SELECT COUNT(*) FROM teachers) + "
                                   "(SELECT COUNT(*) FROM courses) + (SELECT COUNT(*) FROM students)")),
        0);
    // An entry left in the outbox would announce a row that was rolled back, so the outbox has to
    // return to its earlier size too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), outboxBefore);
}

TEST_F(ImportServiceTest, ALockedImportIsRefusedAndWritesNothing)
{
    // A second importer over the same database, this one synchronised. With these inputs that is
    // enough to lock the import.
    Importer locked(*m_queue, m_settings, m_catalog, true);
    ASSERT_TRUE(locked.service->isLocked());
    ImportPayload p;
    p.teachers = { { "A", "B", "a@x.be" } };
    p.preferences = ImportPreferences {};
    p.preferences->startupView = QStringLiteral("students");
    QSignalSpy completed(&locked.notifications, &AppNotifications::quillbrookImportCompleted);
    const ImportResult result = TestSupport::await(locked.service->execute(p, m_active));
    EXPECT_EQ(result.errors, QStringList { ImportService::refusal() });
    // A locked import stops before the preferences as well, whereas a failed one still applies
    // them. The signal stays silent too.
    EXPECT_FALSE(result.preferencesApplied);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 0);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("preferences.startupView")));
    EXPECT_EQ(completed.count(), 0);
    // Group counts are refused on their own when the rights lock the table; the other settings still apply.
    ImportPreferences prefs;
    // The outer key is the option and the inner key the level: three groups for BAC1 of option 1.
    prefs.levelGroups = QMap<QString, QMap<QString, qint64>> { { "1", { { "BAC1", 3 } } } };
    prefs.colors = QMap<QString, QString> { { "BAC2", "#123456" } };
    EXPECT_EQ(TestSupport::await(locked.service->applyPreferences(prefs)),
        QStringList { "Groupes par niveau non importés : réservés à l'administrateur." });
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.color.BAC2")), QStringLiteral("#123456"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups")), 0);
}

TEST_F(ImportServiceTest, PreferencesWriteOnlyTheKeysTheyRead)
{
    // Option 1 starts active and is missing from the imported list. It must be switched off, which
    // shows that the list replaces the earlier choice instead of adding to it.
    m_settings.setBool(ActiveOptions::activeKey(1), true);
    ImportPreferences prefs;
    // Options 2 and 3 are known. 42 is not, and must leave no key behind in the settings.
    prefs.activeBranches = QList<qint64> { 2, 3, 42 };
    // Only option 3 with BAC1 is stored. The level BAC4 and the options "0" and "x" are unknown
    // and are passed over without a message, while 12 groups for BAC2 is a known place with a
    // value outside 1 to 8, so it yields the one line reported.
    prefs.levelGroups
        = QMap<QString, QMap<QString, qint64>> { { "3", { { "BAC1", 2 }, { "BAC4", 5 }, { "BAC2", 12 } } },
              { "0", { { "BAC1", 4 } } },
              { "x", { { "BAC1", 4 } } } };
    // Ignored here because levelGroups is present: option 2 gets no row in year_level_groups.
    prefs.bac1Split = QMap<QString, bool> { { "2", true } };
    // Only BAC1A is a known group. BAC1Z does not exist, and "bac1" fails because the case counts.
    prefs.colors = QMap<QString, QString> { { "BAC1A", "#AA0000" }, { "BAC1Z", "#BB0000" }, { "bac1", "#CC0000" } };
    prefs.startupView = QStringLiteral("nowhere");
    const QStringList lines = TestSupport::await(m_importer->service->applyPreferences(prefs));
    EXPECT_EQ(lines,
        QStringList { "Groupes de BAC 2 (Photo/Vidéo) non enregistrés : Le nombre de groupes doit être compris entre 1 "
                      "et 8." });
    QStringList active;
    // Each of the six options is read with false as its default, so a missing key and a stored
    // false give the same "=0".
    for (int n = 1; n <= 6; ++n) {
        active.append(
            QString::number(n) + '=' + (m_settings.boolValue(ActiveOptions::activeKey(n), false) ? "1" : "0"));
    }
    EXPECT_EQ(active, (QStringList { "1=0", "2=1", "3=1", "4=0", "5=0", "6=0" }));
    EXPECT_FALSE(m_settings.contains(ActiveOptions::activeKey(42)));
    // The three columns are joined without a separator: "3BAC12" reads as option 3, level BAC1, 2
    // groups.
    EXPECT_EQ(strings(QStringLiteral("SELECT branch || level || group_count FROM year_level_groups ORDER BY 1")),
        QStringList { "3BAC12" });
    QStringList colours;
    for (const QString& key : m_settings.keys()) {
        if (key.startsWith(QLatin1String("preferences.color."))) {
            colours.append(key);
        }
    }
    EXPECT_EQ(colours, QStringList { "preferences.color.BAC1A" });
    // The view name is not compared with a list of known views: it is stored as it was read.
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.startupView")), QStringLiteral("nowhere"));

    // Split counts are read only from a preset without group counts.
    ImportPreferences split;
    // A split set to true becomes two groups for BAC1 of that option. The key "-1" names no option
    // and is skipped without a message.
    split.bac1Split = QMap<QString, bool> { { "2", true }, { "-1", true } };
    EXPECT_TRUE(TestSupport::await(m_importer->service->applyPreferences(split)).isEmpty());
    EXPECT_EQ(
        value(QStringLiteral("SELECT group_count FROM year_level_groups WHERE branch = 2 AND level = 'BAC1'")).toInt(),
        2);
}

TEST_F(ImportServiceTest, APresetCarriesTheYearToAnEmptyComputer)
{
    const QString unit = addUnit(QStringLiteral("U1"), QStringLiteral("BAC1"), 2);
    // The archived unit is attached to C0 below, to see that the preset drops both the unit and
    // the course's reference to it.
    const QString archivedUnit = addUnit(QStringLiteral("UA"), {}, {}, true);
    const QString anne = addTeacher(QStringLiteral("Anne"), QStringLiteral("Roy"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Alain"), QStringLiteral("2024-06-30"));
    // This teacher belongs to the team of C1 but has no address. Since a team is exported as
    // addresses, the link cannot travel, although the teacher does.
    const QString noMail = addTeacher(QStringLiteral("Zoé"), QStringLiteral("Sans"));
    exec(QStringLiteral("UPDATE teachers SET email = 'anne@x.be' WHERE id = ?"), { anne });
    exec(QStringLiteral("UPDATE teachers SET email = 'bob@x.be' WHERE id = ?"), { bob });
    const QString c1 = addCourse(m_active, QStringLiteral("Dessin"), QStringLiteral("C1"), unit);
    exec(QStringLiteral("UPDATE courses SET ects = 5, language = 'fr', type = 'atelier' WHERE id = ?"), { c1 });
    addCourse(m_previous, QStringLiteral("Vieux"), QStringLiteral("C0"), archivedUnit);
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'GR')"), { c1 });
    link(c1, anne, m_active, QStringLiteral("titulaire"));
    link(c1, bob, m_active, QStringLiteral("suppleant"));
    link(c1, noMail, m_active, QStringLiteral("titulaire"));
    // Léa has an enrolment in both years, and the active year's BAC2A must win over the BAC1B of
    // the year before.
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 2);
    enrol(lea, m_previous, QStringLiteral("BAC1B"));
    enrol(lea, m_active, QStringLiteral("BAC2A"));
    const QString tom = addStudent(QStringLiteral("Roy"), QStringLiteral("Tom"), {});
    // The group on the student's own row, BAC3, differs from the enrolment on purpose. The export
    // has to take BAC2 with its year from the enrolment.
    exec(QStringLiteral("UPDATE students SET class_group = 'BAC3', gender = 'male' WHERE id = ?"), { tom });
    enrol(tom, m_previous, QStringLiteral("BAC2"));
    addStudent(QStringLiteral("Archivé"), QStringLiteral("Max"), {}, true);
    m_settings.setBool(ActiveOptions::activeKey(2), true);
    m_settings.setString(QStringLiteral("preferences.color.BAC1A"), QStringLiteral("#112233"));
    // BAC9 is no known group, so this colour must stay out of the preset although its key has the
    // right prefix.
    m_settings.setString(QStringLiteral("preferences.color.BAC9"), QStringLiteral("#445566"));
    m_settings.setString(QStringLiteral("preferences.startupView"), QStringLiteral("dashboard"));
    setGroupCount(m_active, 2, QStringLiteral("BAC1"), 3);
    // The years were added by SQL in the set-up and the export relies on them, so the list is read
    // again first.
    TestSupport::await(m_importer->years.loadYears());

    const QByteArray bytes = TestSupport::await(m_importer->service->buildPresetJSON(m_active));
    // Decoding with the import's own reader checks that the export writes a form the import
    // understands, and gives the payload used for both imports below.
    const ImportPayload preset = PresetFormat::decode(bytes);
    ASSERT_TRUE(preset.preferences);
    EXPECT_EQ(preset.preferences->activeBranches, QList<qint64> { 2 });
    EXPECT_EQ(preset.preferences->colors, (QMap<QString, QString> { { "BAC1A", "#112233" } }));
    // A startup view is stored on this computer, yet the preset leaves it out, so it will not be
    // imposed on whoever imports it.
    EXPECT_EQ(preset.preferences->startupView, std::nullopt);
    ASSERT_TRUE(preset.preferences->levelGroups);
    // All six options are written even though a single count was set. Levels without a stored
    // count are given as 1, as BAC2 and BAC3 show for option 2.
    EXPECT_EQ(preset.preferences->levelGroups->size(), 6);
    EXPECT_EQ(preset.preferences->levelGroups->value("2"),
        (QMap<QString, qint64> { { "BAC1", 3 }, { "BAC2", 1 }, { "BAC3", 1 } }));
    EXPECT_FALSE(bytes.contains("bac1_split"));
    // The order of the team is not part of what is checked, so it is sorted before the comparison.
    QStringList team = preset.courses.at(1).teachers;
    team.sort();
    EXPECT_EQ(team, (QStringList { "anne@x.be", "bob@x.be" }));
    EXPECT_EQ(preset.courses.at(0).teachingUnitCode, std::nullopt); // C0: its unit is archived
    // All three teachers are exported, including the one without an address. The archived student,
    // in contrast, is left out of the two students below.
    EXPECT_EQ(preset.teachers.size(), 3);
    ASSERT_EQ(preset.students.size(), 2);
    EXPECT_EQ(preset.students.at(0).classGroup, QStringLiteral("BAC2A"));
    EXPECT_EQ(preset.students.at(0).academicYear, QStringLiteral("2025-2026"));
    EXPECT_EQ(preset.students.at(1).classGroup, QStringLiteral("BAC2"));
    EXPECT_EQ(preset.students.at(1).academicYear, QStringLiteral("2024-2025"));

    // Another computer with the same years and nothing else.
    QTemporaryDir otherDir;
    // A separate database file with the full schema but no school data. The temporary directory is
    // declared first, so it is removed only after the database object is gone.
    DatabaseService other(otherDir.filePath(QStringLiteral("quillbrook.db")), [this]() {
        MigrationContext context;
        context.settings = &m_settings;
        context.today = []() { return QStringLiteral("2025-10-01"); };
        return DatabaseService::makeMigrator(context);
    });
    TestSupport::await(other.setup());
    DatabaseQueue& otherQueue = other.queue();
    // The labels match those of the first database but the ids are new, so the import can find the
    // years by label alone.
    otherQueue.writeBlocking([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2025-2026', 1), (?, "
                                  "'2024-2025', 0)"),
            { Uuid::generate(), Uuid::generate() });
    });
    // Settings of its own, so that the colour and active option checked below can only have come
    // from the preset.
    Settings otherSettings;
    Importer there(otherQueue, otherSettings, m_catalog, false);
    // The team year is the one the other importer shows, since m_active is an id that does not
    // exist in that database.
    const ImportResult result = TestSupport::await(there.service->execute(preset, there.service->yearOnScreen()));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join('\n').toStdString();
    EXPECT_TRUE(result.preferencesApplied);
    EXPECT_EQ(result.studentsCreated, 2);

    // Only the suppléant's role differs: imported, every member is a titulaire.
    EXPECT_EQ(catalogue(otherQueue), catalogue(*m_queue));
    EXPECT_EQ(otherSettings.stringValue(QStringLiteral("preferences.color.BAC1A")), QStringLiteral("#112233"));
    EXPECT_EQ(otherSettings.boolValue(ActiveOptions::activeKey(2)), true);
    EXPECT_EQ(otherQueue
                  .readBlocking([](Database& db) {
                      return db.fetchValue(QStringLiteral(
                          "SELECT group_count FROM year_level_groups WHERE branch = 2 AND level = 'BAC1'"));
                  })
                  .toInt(),
        3);
    // Closed once its last check is done; the rest of the test uses only the first database.
    other.close();

    // Imported back where it was written, it creates only the teacher without address.
    const ImportResult back = run(preset, m_active);
    EXPECT_EQ(back.teachersCreated, 1);
    EXPECT_EQ(back.teachingUnitsCreated + back.coursesCreated + back.studentsCreated, 0);
    EXPECT_TRUE(back.errors.isEmpty());
}

namespace {

// A students file of `rows` rows numbered from 1, each row's line the row's number plus
// one; the rows of `refused` leave a quote open, so each is refused alone.
QByteArray studentsCsv(int rows, const QList<int>& refused = {})
{
    QByteArray out = "internal_code,last_name,first_name,class_group\n";
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += refused.contains(i) ? "E" + n + ",\"Nom" + n + ",Prénom,BAC1\n"
                                   : "E" + n + ",Nom" + n + ",Prénom,BAC1\n";
    }
    return out;
}

} // namespace

// The import writes a large file part by part: the lines refused in every part are
// reported, not only the last part's, and it tells how far it has gone after each part.
TEST_F(ImportServiceTest, ACsvImportReportsTheRefusedLinesOfEveryPartAndItsRows)
{
    // Three of the 4500 rows are broken, which leaves 4497 records. The broken rows lie far apart
    // so that they do not all fall into the same part of the import.
    const CsvImportFile file = CsvImportFile::fromBytes(studentsCsv(4500, { 10, 3000, 4400 }));
    ASSERT_EQ(file.records(), 4497);
    ASSERT_EQ(file.survey.refusedLines.size(), 3);
    QList<qint64> told;
    const ImportResult result
        = TestSupport::await(m_importer->service->execute(file, m_active, [&told](qint64 rows) { told.append(rows); }));
    EXPECT_EQ(result.studentsCreated, 4497);
    EXPECT_EQ(result.errors,
        (QStringList { QStringLiteral("Ligne refusée : guillemet non fermé, ligne 11"),
            QStringLiteral("Ligne refusée : guillemet non fermé, ligne 3001"),
            QStringLiteral("Ligne refusée : guillemet non fermé, ligne 4401") }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 4497);
    // Three calls or more prove that the file was cut into parts. The totals never go down, the
    // first is below the full count and the last equals it, so the callback receives a running
    // total and not the size of a part.
    ASSERT_GE(told.size(), 3);
    EXPECT_TRUE(std::is_sorted(told.cbegin(), told.cend()));
    EXPECT_LT(told.front(), 4497);
    EXPECT_EQ(told.back(), 4497);
}

// The end of the run waits for an import and may stop it: stopped after its first part,
// the import stands not at all; while it runs, a note says what a run killed meanwhile
// left unfinished, and it goes with the import.
TEST_F(ImportServiceTest, AStoppedImportStandsNotAtAllAndTakesItsNoteAway)
{
    QTemporaryDir notes;
    LongWrites& writes = LongWrites::shared();
    writes.setNotesFolder(notes.path());
    // LongWrites is shared by the whole process, so the folder is reset on every way out of the
    // test. Otherwise later tests would write their notes into a directory that has been deleted.
    const auto cleanup = qScopeGuard([&writes]() { writes.setNotesFolder(QString()); });
    bool runningDuring = false;
    QStringList notesDuring;
    int parts = 0;
    // Called by the import after each part. Only the first call acts, and the counter then shows
    // whether another part followed.
    const auto progress = [&](qint64) {
        // The call has to come from a thread other than the GUI's: with a blocking queued
        // connection the caller waits until the GUI thread has run the lambda, and would wait for
        // itself if both were the same. That wait also makes it sound to capture local variables
        // by reference, and ensures that the stop is in place before the import goes on.
        if (++parts == 1) {
            // As the notice's button does, from the GUI thread, while the write runs.
            QMetaObject::invokeMethod(
                qApp,
                [&]() {
                    runningDuring = writes.isRunning();
                    notesDuring = QDir(notes.path()).entryList(QDir::Files);
                    writes.stopAll();
                },
                Qt::BlockingQueuedConnection);
        }
    };
    const ImportResult result = TestSupport::await(
        m_importer->service->execute(CsvImportFile::fromBytes(studentsCsv(4500)), m_active, progress));
    EXPECT_TRUE(runningDuring);
    EXPECT_EQ(notesDuring.size(), 1);
    EXPECT_EQ(parts, 1) << "no part after the stop";
    // A stop is reported as a failure. The first part had already been written when it came, yet
    // neither the count nor the table keeps any of its students.
    EXPECT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.studentsCreated, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
    EXPECT_FALSE(writes.isRunning());
    // The note is removed after a stop just as after a normal end. One left behind would wrongly
    // tell of an import that had been cut off, and takeNotes must find nothing to report.
    EXPECT_TRUE(QDir(notes.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(LongWrites::takeNotes(notes.path()).isEmpty());
}

// A disk that fills during the import: nothing stands, and the reason reads in French
// alone, as the result's failure and as its one error line.
TEST_F(ImportServiceTest, AFullDiskUndoesTheImportAndSaysWhyInFrench)
{
    // The limit is set from the present size, so the test does not depend on how large the empty
    // schema is.
    const qint64 pages = count(QStringLiteral("PRAGMA page_count"));
    // SQLite refuses to grow a database past max_page_count and reports it as full, which imitates
    // a full disk. Four more pages cannot hold 3000 students, so the import runs out partway. The
    // limit belongs to the connection that sets it, so it has to be set on the one the import
    // writes with.
    exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4));
    const ImportResult result
        = TestSupport::await(m_importer->service->execute(CsvImportFile::fromBytes(studentsCsv(3000)), m_active));
    const QString reason
        = QStringLiteral("Le disque est plein : rien n'a été enregistré. Libérez de l'espace, puis réessayez.");
    // The failure holds the bare sentence, while the error line puts the usual prefix in front of
    // the same words.
    EXPECT_EQ(result.failure, reason);
    EXPECT_EQ(result.errors, QStringList { QStringLiteral("Erreur inattendue : ") + reason });
    EXPECT_EQ(result.studentsCreated, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
    // A failure that is not the disk's keeps its own French message.
    EXPECT_EQ(DatabaseErrorText::sentenceOfWrite(AppError(QStringLiteral("Refusé."))), QStringLiteral("Refusé."));
}
