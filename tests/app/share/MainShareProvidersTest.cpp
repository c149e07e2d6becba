/*
 * Checks what the main window can share in each situation, and what the resulting files and copied
 * tables hold. A test writes rows to the fixture's database, calls loadAll(), describes the screen
 * in a MainShareState and asks MainShareRouting for a provider; make() and copyTable() then run
 * that provider. Titles, details and scopes are fixed when the provider is built, but search text,
 * settings and attendance marks are looked up when the output is made, so several tests change
 * them under a provider they already hold. Where there is nothing to export, the answer is a
 * message instead of a file.
 */
#include <gtest/gtest.h>

#include "ShareFixture.h"
#include "app/share/CoursesShareProvider.h"
#include "app/share/EvaluationShareProvider.h"
#include "app/share/MainShareRouting.h"
#include "app/share/SessionShareProvider.h"
#include "app/share/StudentsShareProvider.h"
#include "app/share/TeachersShareProvider.h"
#include "services/core/AppNotifications.h"
#include "services/exports/PDFRenderer.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/sync/SyncService.h"
#include "support/MemorySecretStore.h"
#include "views/shell/MainWindowShare.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/ShareToolbarButton.h"
#include "views/shell/StudentExportChoice.h"
#include "views/timetable/PdfReadBack.h"

namespace {

using MainShareProvidersTest = ShareFixture;

// The formats every provider of the main window offers, in this order.
const QList<ExportFormat> kFormats { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv };

// An unavailable provider is still a complete one: it has a key and lists the usual formats, so a
// caller need not treat it apart. With no section at all, the key simply ends after the bar.
TEST_F(MainShareProvidersTest, SectionsWithoutExportsOfferAnUnavailableProvider)
{
    loadAll();
    const std::vector<std::pair<std::optional<SidebarItem>, QString>> cases {
        { SidebarItem::dashboard, QStringLiteral("main|dashboard") },
        { SidebarItem::teachingUnits, QStringLiteral("main|teachingUnits") },
        { SidebarItem::mySchedule, QStringLiteral("main|mySchedule") },
        { SidebarItem::rooms, QStringLiteral("main|rooms") },
        { SidebarItem::alerts, QStringLiteral("main|alerts") },
        { SidebarItem::reminders, QStringLiteral("main|reminders") },
        { std::nullopt, QStringLiteral("main|") },
    };
    for (const auto& [section, key] : cases) {
        MainShareState shown;
        shown.section = section;
        const ShareProvider provider = MainShareRouting::provider(m_context, shown);
        EXPECT_EQ(provider.key, key);
        EXPECT_EQ(provider.unavailableReason(), QStringLiteral("Rien à exporter sur cet écran"));
        EXPECT_EQ(provider.formats, kFormats);
        // Asking for a file in spite of the reason does not throw; the output is no file and
        // carries that same reason as its message.
        const ShareOutput output = make(provider, ExportFormat::Csv, std::nullopt);
        EXPECT_FALSE(output.isFile());
        EXPECT_EQ(output.message, QStringLiteral("Rien à exporter sur cet écran"));
    }
}

// The list alone offers no choice of scope. With a record open there are three scopes in a fixed
// order, and the tab number picks the default one: 0 the list, 1 the attendance, 2 the grades.
TEST_F(MainShareProvidersTest, StudentsScopesFollowTheOpenRecord)
{
    loadAll();
    MainShareState shown = state(SidebarItem::students);
    ShareProvider provider = MainShareRouting::provider(m_context, shown);
    // The last two parts of the key stay empty while no record is open.
    EXPECT_EQ(provider.key, QStringLiteral("students|") + m_year + QStringLiteral("||"));
    EXPECT_EQ(provider.title, QStringLiteral("Étudiants — 2025-2026"));
    EXPECT_EQ(provider.detail, QStringLiteral("2 étudiants"));
    EXPECT_EQ(provider.formats, kFormats);
    EXPECT_TRUE(provider.scopes.isEmpty());
    EXPECT_FALSE(provider.defaultScope);
    EXPECT_FALSE(provider.toggle);

    // The record's tab decides the default scope.
    const std::vector<std::pair<int, QString>> tabs {
        { 0, QStringLiteral("list") },
        { 1, QStringLiteral("attendance") },
        { 2, QStringLiteral("grades") },
    };
    for (const auto& [tab, scope] : tabs) {
        shown.openStudentPane = StudentExportChoice::Pane { m_lea, tab, m_year, QStringLiteral("2025-2026") };
        provider = MainShareRouting::provider(m_context, shown);
        EXPECT_EQ(scopeIds(provider), (QStringList { "list", "attendance", "grades" }));
        EXPECT_EQ(provider.defaultScope, scope);
    }
    // The provider left by the last pass of the loop is examined here. Its key now ends with the
    // student and the year, and the selected tab is not part of it.
    EXPECT_EQ(provider.key, QStringLiteral("students|%1|%2|%1").arg(m_year, m_lea));
    EXPECT_EQ(provider.scopes.at(1).label, QStringLiteral("Les présences de Léa Dubois — 2025-2026"));
    EXPECT_EQ(provider.headerFor(QStringLiteral("grades")),
        std::make_pair(QStringLiteral("Notes — Léa Dubois"), QStringLiteral("2025-2026")));
    EXPECT_FALSE(provider.toggle);

    // The comment switch only for the record whose comments were found, on the grades.
    shown.commentedKey = m_lea + QStringLiteral("|");
    // A key that names the student but no year does not match the open record, so comments found
    // for another year cannot bring the switch up.
    EXPECT_FALSE(MainShareRouting::provider(m_context, shown).toggle);
    shown.commentedKey = m_lea + QStringLiteral("|") + m_year;
    provider = MainShareRouting::provider(m_context, shown);
    ASSERT_TRUE(provider.toggle);
    EXPECT_EQ(provider.toggle->settingsKey, QStringLiteral("preferences.export.includeComments"));
    EXPECT_EQ(provider.toggleScope, QStringLiteral("grades"));

    // A record of a student the roster does not hold offers only the list.
    shown.openStudentPane->studentId = QStringLiteral("gone");
    EXPECT_TRUE(MainShareRouting::provider(m_context, shown).scopes.isEmpty());
}

// Follows one list from empty, to two students, to a search that finds nobody. The provider built
// before the search is used again after it, which shows that rows are picked when the file is
// made.
TEST_F(MainShareProvidersTest, StudentsListFilesHoldTheVisibleStudents)
{
    MainShareState shown = state(SidebarItem::students);
    // Before loadAll() the roster is empty, so the provider itself is unavailable. That is a
    // different answer from a loaded list which the search empties, further down.
    const ShareProvider none = MainShareRouting::provider(m_context, shown);
    EXPECT_EQ(none.unavailableReason(), QStringLiteral("Aucun étudiant à exporter"));

    loadAll();
    const ShareProvider provider = MainShareRouting::provider(m_context, shown);
    const ShareOutput csv = make(provider, ExportFormat::Csv, std::nullopt);
    ASSERT_TRUE(csv.isFile());
    EXPECT_EQ(csv.name, QStringLiteral("etudiants"));
    const QStringList lines = csvText(csv).split(QLatin1Char('\n'));
    // The header and two students make three lines. A line break at the end of the text would add
    // an empty fourth entry to the split.
    ASSERT_EQ(lines.size(), 3) << csvText(csv).toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Code;Option;Classe;Prénom;Nom")));
    EXPECT_TRUE(csvText(csv).contains(QStringLiteral("Dubois")));

    const ShareOutput xls = make(provider, ExportFormat::Xlsx, std::nullopt);
    // The spreadsheet is XML text, with the sheet name in its ss:Name attribute, so it can be
    // searched as a string without unpacking anything.
    EXPECT_TRUE(QString::fromUtf8(xls.document.data).contains(QStringLiteral("ss:Name=\"Feuille1\"")));
    // The finished PDF is read back and its page text searched. Family names are in capitals
    // there, whereas the CSV holds "Dubois" as typed.
    const PdfReadBack pdf = PdfReadBack::of(make(provider, ExportFormat::Pdf, std::nullopt).document.data);
    EXPECT_TRUE(pdf.errors.isEmpty());
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("MARTIN"))) << pdf.texts.at(0).toStdString();

    // The search of the moment the file is made decides.
    m_search = QStringLiteral("personne");
    const ShareOutput empty = make(provider, ExportFormat::Csv, QStringLiteral("list"));
    EXPECT_FALSE(empty.isFile());
    EXPECT_EQ(empty.message,
        QStringLiteral("Aucun étudiant ne correspond à la recherche ou aux filtres. Aucun fichier n'a été créé."));
    // With no rows to copy, the result is empty and the reason goes to the share center, worded
    // for a copy and not for a file.
    EXPECT_FALSE(TestSupport::await(provider.copyTable()));
    EXPECT_EQ(m_center.emptyMessage(),
        QStringLiteral("Aucun étudiant ne correspond à la recherche ou aux filtres : rien n'a été copié."));
    // A new provider is needed here because the detail is worked out when the provider is built.
    // Zero takes the singular, as French does.
    EXPECT_EQ(MainShareRouting::provider(m_context, state(SidebarItem::students)).detail,
        QStringLiteral("0 étudiant (filtres appliqués)"));
}

// Runs the same three selections through courses and teachers. Nothing selected means the list,
// without a choice; one row offers its own sheet first and the list second; two rows out of a list
// of two offer no choice either, but the default becomes the selection.
TEST_F(MainShareProvidersTest, CourseAndTeacherScopesFollowTheSelection)
{
    // The second course and the second teacher make a selection of several possible. The course
    // also brings the count to the 2 seen in "Toute la liste (2)".
    const QString other = addCourse(m_year, QStringLiteral("Histoire"), QStringLiteral("HIS"), m_unit, m_q1);
    const QString colleague = addTeacher(QStringLiteral("Paul"), QStringLiteral("Zed"));
    loadAll();
    // One selection, with the scope ids it must offer, in order, and the scope used by default.
    // Empty scopes mean that the user is given no choice.
    struct Case
    {
        QSet<QString> selected;
        QStringList scopes;
        QString defaultScope;
    };
    const std::vector<std::pair<SidebarItem, std::vector<Case>>> sections {
        { SidebarItem::courses,
            {
                { {}, {}, QStringLiteral("list") },
                { { m_course }, { QStringLiteral("course"), QStringLiteral("list") }, QStringLiteral("course") },
                { { m_course, other }, {}, QStringLiteral("selection") },
            } },
        { SidebarItem::teachers,
            {
                { {}, {}, QStringLiteral("list") },
                { { m_teacher }, { QStringLiteral("teacher"), QStringLiteral("list") }, QStringLiteral("teacher") },
                { { m_teacher, colleague }, {}, QStringLiteral("selection") },
            } },
    };
    for (const auto& [section, cases] : sections) {
        for (const Case& c : cases) {
            // Each case starts from a fresh state, so a selection made for one section or case
            // cannot leak into the next.
            MainShareState shown = state(section);
            (section == SidebarItem::courses ? shown.selections.courses : shown.selections.teachers) = c.selected;
            const ShareProvider provider = MainShareRouting::provider(m_context, shown);
            EXPECT_EQ(scopeIds(provider), c.scopes) << provider.key.toStdString();
            EXPECT_EQ(provider.defaultScope, c.defaultScope);
            EXPECT_EQ(provider.formats, kFormats);
        }
    }
    MainShareState shown = state(SidebarItem::courses);
    shown.selections.courses = { m_course };
    const ShareProvider courses = MainShareRouting::provider(m_context, shown);
    EXPECT_EQ(courses.title, QStringLiteral("Cours — 2025-2026"));
    EXPECT_EQ(courses.detail, QStringLiteral("2 cours · équipes 2025-2026"));
    EXPECT_EQ(courses.scopes.last().label, QStringLiteral("Toute la liste (2)"));
    EXPECT_EQ(courses.headerFor(QStringLiteral("course")),
        std::make_pair(QStringLiteral("Dessin"), QStringLiteral("DES · équipe 2025-2026")));
}

// One provider serves both scopes: "list" gives the table of courses and "course" the sheet of the
// selected one. The file name tells them apart, as the sheet adds the course code.
TEST_F(MainShareProvidersTest, CourseFilesAreTheListOrTheSheetOfOneCourse)
{
    // Gives the course the credits and hours that the sheet is searched for below. The row is
    // changed before loadAll(), like the other rows these tests prepare.
    exec(QStringLiteral("UPDATE courses SET ects = 5, total_hours = 30 WHERE id = ?"), { m_course });
    loadAll();
    MainShareState shown = state(SidebarItem::courses);
    shown.selections.courses = { m_course };
    const ShareProvider provider = MainShareRouting::provider(m_context, shown);

    const ShareOutput csv = make(provider, ExportFormat::Csv, QStringLiteral("list"));
    ASSERT_TRUE(csv.isFile());
    EXPECT_EQ(csv.name, QStringLiteral("Cours_2025-2026"));
    EXPECT_TRUE(csvText(csv).contains(QStringLiteral("Anne Lemaire (titulaire)"))) << csvText(csv).toStdString();

    const ShareOutput sheet = make(provider, ExportFormat::Pdf, QStringLiteral("course"));
    ASSERT_TRUE(sheet.isFile());
    EXPECT_EQ(sheet.name, QStringLiteral("Cours_2025-2026_DES"));
    const PdfReadBack page = PdfReadBack::of(sheet.document.data);
    // An assertion that stops the test, because the loop below reads the text of the first page.
    ASSERT_EQ(page.pages, 1);
    EXPECT_TRUE(page.errors.isEmpty());
    for (const QString& text : { QStringLiteral("Fiche de cours · 2025-2026"),
             QStringLiteral("5 ECTS"),
             QStringLiteral("30 h"),
             QStringLiteral("Anne Lemaire") }) {
        EXPECT_TRUE(page.texts.at(0).contains(text)) << text.toStdString() << " in " << page.texts.at(0).toStdString();
    }

    // The sheet is drawn on the default printer's paper, as every export is.
    PdfSetup::setPaperSource([]() { return std::optional<QSizeF>(QSizeF(612, 792)); });
    const PdfReadBack letter
        = PdfReadBack::of(make(provider, ExportFormat::Pdf, QStringLiteral("course")).document.data);
    // The paper source is shared by everything that draws a PDF in this process. It is put back
    // before the assertions, since a failed ASSERT leaves the test at once and later tests would
    // then draw on this paper.
    PdfSetup::setPaperSource({});
    ASSERT_EQ(letter.sizes.size(), 1);
    // US Letter in points: 8.5 by 11 inches at 72 points to the inch. The tolerance of one point
    // allows for rounding in the written page size.
    EXPECT_NEAR(letter.sizes.at(0).width(), 612, 1);
    EXPECT_NEAR(letter.sizes.at(0).height(), 792, 1);

    m_search = QStringLiteral("rien");
    const ShareOutput empty = make(provider, ExportFormat::Csv, QStringLiteral("list"));
    EXPECT_EQ(empty.message,
        QStringLiteral("Aucun cours à exporter (liste vide ou recherche sans résultat). Aucun fichier n'a été créé."));
}

TEST_F(MainShareProvidersTest, TeacherFilesListTheirCourses)
{
    loadAll();
    MainShareState shown = state(SidebarItem::teachers);
    shown.selections.teachers = { m_teacher };
    const ShareProvider provider = MainShareRouting::provider(m_context, shown);
    // The detail describes the list, not the scope: it counts teachers and says what the files
    // contain.
    EXPECT_EQ(provider.detail, QStringLiteral("1 enseignant · cours et horaire"));
    const ShareOutput csv = make(provider, ExportFormat::Csv, QStringLiteral("teacher"));
    ASSERT_TRUE(csv.isFile());
    EXPECT_EQ(csv.name, QStringLiteral("Enseignants_2025-2026_Lemaire"));
    EXPECT_TRUE(csvText(csv).contains(QStringLiteral("DES"))) << csvText(csv).toStdString();
    const ShareOutput xls = make(provider, ExportFormat::Xlsx, QStringLiteral("teacher"));
    // The spreadsheet splits a teacher over three sheets. Starting from a QByteArray is what lets
    // + join the pieces, as two plain C strings cannot be added.
    for (const char* sheet : { "Contacts", "Cours", "Horaire" }) {
        EXPECT_TRUE(xls.document.data.contains(QByteArray("ss:Name=\"") + sheet + "\""));
    }
    const PdfReadBack pdf = PdfReadBack::of(make(provider, ExportFormat::Pdf, QStringLiteral("teacher")).document.data);
    EXPECT_TRUE(pdf.errors.isEmpty());
    ASSERT_GE(pdf.pages, 1);
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("Anne Lemaire")));
}

// Léa is marked absent and the other student has no mark. The settings then change under the same
// provider, and the number of CSV lines shows who is kept: 3 for both students, 2 for Léa alone,
// and no file when the only status ticked is one that nobody has.
TEST_F(MainShareProvidersTest, SessionRollKeepsTheStatusesThePreferencesAskFor)
{
    const QString session = addSession(m_course, QStringLiteral("2025-10-07"), false, QStringLiteral("Séance"));
    exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                        "'absent')"),
        { Uuid::generate(), session, m_lea });
    loadAll();
    MainShareState shown = state(SidebarItem::attendance);
    // Without an open session the section still routes to the session provider, whose key then
    // lacks an id. This differs from the sections that have no export at all.
    EXPECT_EQ(MainShareRouting::provider(m_context, shown).key, QStringLiteral("session|"));
    EXPECT_EQ(MainShareRouting::provider(m_context, shown).unavailableReason(),
        QStringLiteral("Ouvrez une séance pour l'exporter"));

    shown.selections.sessionId = session;
    shown.rosterCounts.insert(session, 2);
    ShareProvider provider = MainShareRouting::provider(m_context, shown);
    EXPECT_EQ(provider.key, QStringLiteral("session|") + session);
    EXPECT_EQ(provider.title, QStringLiteral("Présences — Dessin"));
    EXPECT_TRUE(provider.detail.endsWith(QStringLiteral(" · 2 étudiants"))) << provider.detail.toStdString();
    EXPECT_EQ(provider.formats, kFormats);
    ShareOutput csv = make(provider, ExportFormat::Csv, std::nullopt);
    EXPECT_EQ(csv.name, QStringLiteral("presence_2025-10-07"));
    // The header and both students: a student without a stored mark still has a line in the roll.
    EXPECT_EQ(csvText(csv).split(QLatin1Char('\n')).size(), 3);

    // Full export off: only the statuses ticked; none ticked keeps everybody.
    m_settings.setBool(QLatin1String(PreferenceKeys::attendanceFullExport), false);
    EXPECT_TRUE(MainShareRouting::provider(m_context, shown).detail.endsWith(QStringLiteral(" · statuts filtrés")));
    EXPECT_EQ(csvText(make(provider, ExportFormat::Csv, std::nullopt)).split(QLatin1Char('\n')).size(), 3);
    m_settings.setBool(QLatin1String(PreferenceKeys::attendanceIncludeAbsent), true);
    csv = make(provider, ExportFormat::Csv, std::nullopt);
    const QStringList lines = csvText(csv).split(QLatin1Char('\n'));
    // The header and Léa. The student without a mark does not count as absent and drops out.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("Dubois")));
    const PdfReadBack pdf = PdfReadBack::of(make(provider, ExportFormat::Pdf, std::nullopt).document.data);
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("BAC 1")));

    // Absent has to be unticked as well, otherwise Léa would still match and a file would be made.
    m_settings.setBool(QLatin1String(PreferenceKeys::attendanceIncludeAbsent), false);
    m_settings.setBool(QLatin1String(PreferenceKeys::attendanceIncludeLate), true);
    const ShareOutput nobody = make(provider, ExportFormat::Pdf, std::nullopt);
    EXPECT_FALSE(nobody.isFile());
    EXPECT_TRUE(nobody.message.startsWith(
        QStringLiteral("Aucun des 2 étudiants de cette séance n'a le statut demandé (En retard).\n\nAucun fichier")));
    EXPECT_FALSE(TestSupport::await(provider.copyTable()));
    // For a session, the copy gives the same text as the file, unlike the student list, which
    // words the two differently.
    EXPECT_EQ(m_center.emptyMessage(), nobody.message);
}

// A student without a mark is still listed, so marks that failed to load could pass for a class
// with nobody absent. The error therefore has to reach the caller, for each format and for the
// copy, and must not become an empty set of marks.
TEST_F(MainShareProvidersTest, SessionRollWhoseMarksCannotBeReadIsAFailureNotEverybodyPresent)
{
    const QString session = addSession(m_course, QStringLiteral("2025-10-07"), false, QStringLiteral("Séance"));
    exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                        "'absent')"),
        { Uuid::generate(), session, m_lea });
    loadAll();
    MainShareState shown = state(SidebarItem::attendance);
    shown.selections.sessionId = session;
    const ShareProvider provider = MainShareRouting::provider(m_context, shown);
    // Dropped after the provider is built, so the failure comes while the output is being made and
    // not while the screen is being described.
    exec(QStringLiteral("DROP TABLE attendance_records"));
    for (const ExportFormat format : kFormats) {
        EXPECT_ANY_THROW(make(provider, format, std::nullopt)) << int(format);
    }
    EXPECT_ANY_THROW(TestSupport::await(provider.copyTable()));
}

// Goes from the stored grade to the joined rows, then to the CSV and the copied table. Scores keep
// a decimal point in the rows, "12.5", and take a comma in the CSV, "12,5".
TEST_F(MainShareProvidersTest, EvaluationSheetJoinsGroupAndPersonalComments)
{
    const QString exam = addEvaluation(m_course, QStringLiteral("Examen final"), QStringLiteral("2025-10-15"));
    exec(
        QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, comment, private_comment, graded_at) "
                       "VALUES (?, ?, ?, 12.5, 'Bien', 'Revoir', '2025-10-01T08:00:00Z')"),
        { Uuid::generate(), exam, m_lea });
    loadAll();
    MainShareState shown = state(SidebarItem::grades);
    EXPECT_EQ(MainShareRouting::provider(m_context, shown).unavailableReason(),
        QStringLiteral("Ouvrez une évaluation pour l'exporter"));
    shown.selections.evaluationId = exam;
    const ShareProvider provider = MainShareRouting::provider(m_context, shown);
    EXPECT_EQ(provider.key, QStringLiteral("evaluation|") + exam);
    EXPECT_EQ(provider.title, QStringLiteral("Évaluation — Examen final"));
    EXPECT_TRUE(provider.detail.startsWith(QStringLiteral("Dessin · "))) << provider.detail.toStdString();

    // Calls the row builder directly to see its values before any format changes them. The search
    // result is dereferenced at once, so the evaluation must already be among the loaded ones,
    // which is why it is added before loadAll().
    const EvaluationShareProvider::Rows rows = TestSupport::await(EvaluationShareProvider::rows(m_context,
        *std::find_if(m_grades->evaluations().begin(), m_grades->evaluations().end(), [&](const Evaluation& e) {
            return e.id == exam;
        })));
    EXPECT_EQ(rows.scores.value(m_lea), QStringLiteral("12.5"));
    // The private comment comes first, then the shared one, with a bar between them.
    EXPECT_EQ(rows.comments.value(m_lea), QStringLiteral("Revoir | Bien"));
    // A student without a comment has no entry at all, not an empty text.
    EXPECT_FALSE(rows.comments.contains(m_hugo));

    const ShareOutput csv = make(provider, ExportFormat::Csv, std::nullopt);
    EXPECT_EQ(csv.name, QStringLiteral("notes_Examen_final"));
    EXPECT_TRUE(csvText(csv).contains(QStringLiteral("12,5")));
    EXPECT_TRUE(csvText(csv).contains(QStringLiteral("Commentaire")));
    // The comment column is there until this setting is turned off. The provider built earlier
    // obeys the change, so the setting is read when the file is made.
    m_settings.setBool(QStringLiteral("preferences.export.includeComments"), false);
    EXPECT_FALSE(csvText(make(provider, ExportFormat::Csv, std::nullopt)).contains(QStringLiteral("Commentaire")));
    // A copy never carries comments.
    const std::optional<ShareTable> copied = TestSupport::await(provider.copyTable());
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->headers.contains(QStringLiteral("Commentaire")));
}

// "Inclure les commentaires" follows what is stored: the window looks the selected
// evaluation's comments up when it is selected and after each round, so comments
// stored before this run, or received from colleagues, can be exported.
TEST_F(MainShareProvidersTest, TheEvaluationOfferFollowsTheStoredComments)
{
    const QString exam = addEvaluation(m_course, QStringLiteral("Examen"), QStringLiteral("2025-10-15"));
    // The quiz gets a score but no comment, so a stored grade alone must not bring the switch up.
    const QString quiz = addEvaluation(m_course, QStringLiteral("Interro"), QStringLiteral("2025-10-16"));
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, comment, graded_at) "
                        "VALUES (?, ?, ?, 12, 'Bien', '2025-10-01T08:00:00Z')"),
        { Uuid::generate(), exam, m_lea });
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                        "VALUES (?, ?, ?, 9, '2025-10-01T08:00:00Z')"),
        { Uuid::generate(), quiz, m_lea });
    loadAll();
    SyncService sync(m_settings, fixedQueue(*m_queue), std::make_shared<MemorySecretStore>());
    NavigationModel model;
    StudentExportChoice choice;
    AppNotifications notifications;
    QWidget window;
    NavigationShare share;
    // Supplies the window with the same routing and comment lookup as the application data uses,
    // through callbacks. The fixture, the model and the other objects passed by reference must
    // outlive the window share, which is why it is declared after them.
    share.center = &m_center;
    share.provider = [this](const MainShareState& state) { return MainShareRouting::provider(m_context, state); };
    share.refreshEvaluationComments
        = [this](QString id) { return EvaluationShareProvider::refreshComments(m_context, std::move(id)); };
    MainWindowShare windowShare(share, model, choice, m_settings, sync, notifications, &window);
    // Builds a new provider at each call, so it reports the present offer. No provider, no switch,
    // or a switch with another label all count as not offered.
    const auto offered = [&]() {
        const std::optional<ShareProvider> provider = windowShare.provider();
        return provider && provider->toggle && provider->toggle->label == QStringLiteral("Inclure les commentaires");
    };
    model.show(SidebarItem::grades);
    // Takes a copy of the selections, changes only the evaluation and sets them all again, so the
    // other sections keep theirs.
    const auto select = [&](const QString& evaluation) {
        NavSelections selections = model.selections();
        selections.evaluationId = evaluation;
        model.setSelections(selections);
    };

    // An action and the offer expected once it has taken effect; the text names the step in a
    // failure message.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool offers;
    };
    // The order matters: the last step comments the quiz that the second one selected. Expected
    // offers run true, false, true, so no step can pass on the state the previous one left behind.
    const QList<Step> steps {
        { "an evaluation commented before this run", [&]() { select(exam); }, true },
        { "an evaluation without comments", [&]() { select(quiz); }, false },
        { "a colleague's comment received in a round",
            [&]() {
                // Written through another connection, as a change the window did not make itself.
                // Raising the data revision then announces it, and the selection stays the same,
                // so only that signal can prompt a new lookup.
                execOnOtherConnection(
                    QStringLiteral("UPDATE grades SET comment = 'Revoir' WHERE evaluation_id = '%1'").arg(quiz));
                sync.raiseDataRevision();
            },
            true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The lookup does not finish within the action, so the offer is polled until it matches or
        // the wait gives up.
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return offered() == step.offers; }));
    }
}

// A grade is written with the fewest digits that read back as the same number, hence the long text
// for 10 / 3. A criterion score has no decimals when whole and two otherwise, so 12.5 becomes
// "12.50" and 10 / 3 becomes "3.33".
TEST_F(MainShareProvidersTest, ScoreTexts)
{
    const std::vector<std::tuple<double, QString, QString>> cases {
        { 12, QStringLiteral("12"), QStringLiteral("12") },
        { 12.5, QStringLiteral("12.5"), QStringLiteral("12.50") },
        { 13.75, QStringLiteral("13.75"), QStringLiteral("13.75") },
        { 10.0 / 3.0, QStringLiteral("3.3333333333333335"), QStringLiteral("3.33") },
    };
    for (const auto& [value, grade, criterion] : cases) {
        EXPECT_EQ(EvaluationShareProvider::scoreText(value), grade);
        EXPECT_EQ(EvaluationShareProvider::criterionScoreText(value), criterion);
    }
}

} // namespace

// The panel counts as the dashboard does: digits grouped by a narrow no-break space.
TEST(MainShareTexts, CountsAreGroupedAsEverywhereElse)
{
    EXPECT_EQ(MainShare::counted(3424, QStringLiteral("étudiant"), QStringLiteral("étudiants")),
        QStringLiteral("3\u202F424 étudiants"));
    EXPECT_EQ(
        MainShare::counted(1, QStringLiteral("étudiant"), QStringLiteral("étudiants")), QStringLiteral("1 étudiant"));
    // Selecting 1200 rows out of 3424 leaves a real choice, so both scopes are offered, the
    // selection first. The "one" scope passed in is meant for a single row and does not appear
    // among them.
    ShareProvider list;
    MainShare::setListScopes(list, QStringLiteral("one"), QStringLiteral("Un"), 1200, 3424);
    ASSERT_EQ(list.scopes.size(), 2);
    EXPECT_EQ(list.scopes.first().label, QStringLiteral("La sélection (1\u202F200)"));
    EXPECT_EQ(list.scopes.last().label, QStringLiteral("Toute la liste (3\u202F424)"));
}
