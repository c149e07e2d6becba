/*
 * Writes the French sentences that describe a join: what was recognised, what stays on this
 * computer and what will be moved. They are all built on one counting rule, which picks the
 * singular or plural noun. A noun table supplies the words and gender for each database table, and
 * the sentence about moved work uses that gender to make its participles agree. Tables without an
 * entry are shown by their raw name, so an unknown table does not break a sentence.
 */
#include "models/join/JoinSummary.h"

#include <tuple>

#include <QHash>

bool JoinLink::before(const JoinLink& a, const JoinLink& b)
{
    // std::tie compares field by field: the id matters only within one table, and the column only
    // for one record. The result is a strict order that std::sort can use.
    return std::tie(a.table, a.id, a.column) < std::tie(b.table, b.id, b.column);
}

namespace JoinTexts {

QString counted(int n, const QString& singular, const QString& plural)
{
    // French uses the plural from two upwards, so zero takes the singular: "0 étudiant", "1
    // étudiant", "2 étudiants".
    return QString::number(n) + QLatin1Char(' ') + (n >= 2 ? plural : singular);
}

QString headline(const JoinSummary& summary)
{
    // With 1 student and 3 courses this reads "1 étudiant et 3 cours reconnus."
    return counted(summary.matchedStudents, QStringLiteral("étudiant"), QStringLiteral("étudiants"))
        + QStringLiteral(" et ") + counted(summary.matchedCourses, QStringLiteral("cours"), QStringLiteral("cours"))
        + QStringLiteral(" reconnus.");
}

QString localSentence(const JoinSummary& summary)
{
    const int students = int(summary.localStudents.size());
    const int courses = int(summary.localCourses.size());
    // With nothing left behind there is no sentence at all. If just one count is zero it is still
    // written, as in "0 étudiant et 2 cours inconnus du serveur restent sur cet ordinateur."
    if (students + courses == 0) {
        return QString();
    }
    return counted(students, QStringLiteral("étudiant"), QStringLiteral("étudiants")) + QStringLiteral(" et ")
        + counted(courses, QStringLiteral("cours"), QStringLiteral("cours"))
        + QStringLiteral(" inconnus du serveur restent sur cet ordinateur.");
}

QString keptGroupCount(const QString& year, const QString& option, const QString& level, int count, int serverCount)
{
    QString shownLevel = level;
    // "BAC1" becomes "BAC 1". The length test limits this to one character after the prefix, so a
    // longer level or one that already has its space stays as stored.
    if (shownLevel.startsWith(QLatin1String("BAC")) && shownLevel.size() == 4) {
        shownLevel.insert(3, QLatin1Char(' '));
    }
    // The line ends with both counts: 2 groups here and 3 on the server give "2 groupes (3 sur le
    // serveur)".
    return year + QStringLiteral(" · ") + option + QStringLiteral(" · ") + shownLevel + QStringLiteral(" : ")
        + counted(count, QStringLiteral("groupe"), QStringLiteral("groupes")) + QStringLiteral(" (")
        + QString::number(serverCount) + QStringLiteral(" sur le serveur)");
}

QString joinedList(const QStringList& parts)
{
    // value(0) gives an empty string for an empty list, where first() would require an element.
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    // The last part is left out of the comma join and added after "et": three parts a, b and c
    // give "a, b et c".
    return QStringList(parts.cbegin(), parts.cend() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ")
        + parts.last();
}

namespace {

// The words are plain char pointers to literals with accents, so they must be read as UTF-8, as
// countedRecords does; reading them as Latin-1 would garble "étudiant".
struct Noun
{
    const char* singular;
    const char* plural;
    bool feminine;
};

// The pointer returned leads into a static table that is not changed once built, so it stays valid
// for the rest of the run. A null pointer means that the table has no noun, and callers must test
// for it.
const Noun* nounOf(const QString& table)
{
    static const QHash<QString, Noun> nouns {
        { QStringLiteral("students"), { "étudiant", "étudiants", false } },
        { QStringLiteral("courses"), { "cours", "cours", false } },
        { QStringLiteral("teaching_units"), { "unité d'enseignement", "unités d'enseignement", true } },
        { QStringLiteral("academic_years"), { "année académique", "années académiques", true } },
        { QStringLiteral("academic_periods"), { "période", "périodes", true } },
        { QStringLiteral("teachers"), { "enseignant", "enseignants", false } },
        { QStringLiteral("branches"), { "option", "options", true } },
        { QStringLiteral("year_level_groups"), { "groupe par niveau", "groupes par niveau", false } },
        { QStringLiteral("buildings"), { "bâtiment", "bâtiments", false } },
        { QStringLiteral("rooms"), { "salle", "salles", true } },
        { QStringLiteral("jury_sessions"), { "jury", "jurys", false } },
        { QStringLiteral("evaluations"), { "évaluation", "évaluations", true } },
        { QStringLiteral("grades"), { "note", "notes", true } },
        { QStringLiteral("attendance_sessions"), { "séance de présence", "séances de présence", true } },
        { QStringLiteral("equipment"), { "équipement", "équipements", false } },
        { QStringLiteral("evaluation_criteria"), { "critère d'évaluation", "critères d'évaluation", false } },
        { QStringLiteral("attendance_records"), { "présence", "présences", true } },
        { QStringLiteral("student_notes"), { "remarque", "remarques", true } },
        { QStringLiteral("alert_events"), { "alerte", "alertes", true } },
        { QStringLiteral("evaluation_groups"), { "groupe d'évaluation", "groupes d'évaluation", false } },
        { QStringLiteral("evaluation_group_members"),
            { "membre de groupe d'évaluation", "membres de groupes d'évaluation", false } },
        { QStringLiteral("teaching_schedule_slots"), { "créneau d'horaire", "créneaux d'horaire", false } },
        { QStringLiteral("teaching_schedule_exceptions"), { "exception d'horaire", "exceptions d'horaire", true } },
        { QStringLiteral("student_enrollments"), { "inscription", "inscriptions", true } },
        { QStringLiteral("student_path_courses"), { "cours de PAE", "cours de PAE", false } },
        { QStringLiteral("jury_grades"), { "note de jury", "notes de jury", true } },
        { QStringLiteral("criterion_grades"), { "note par critère", "notes par critère", true } },
        { QStringLiteral("course_prerequisites"), { "prérequis", "prérequis", false } },
        { QStringLiteral("groups"), { "groupe de classe", "groupes de classe", false } },
        { QStringLiteral("student_group"), { "membre de groupe de classe", "membres de groupes de classe", false } },
        { QStringLiteral("course_teachers"), { "enseignant de cours", "enseignants des cours", false } },
        { QStringLiteral("course_branches"), { "option de cours", "options des cours", true } },
        { QStringLiteral("student_attachments"), { "document d'étudiant", "documents des étudiants", false } },
    };
    const auto it = nouns.constFind(table);
    return it == nouns.cend() ? nullptr : &it.value();
}

} // namespace

QString countedRecords(const QString& table, int n)
{
    const Noun* noun = nounOf(table);
    if (!noun) {
        // Without a noun, the table name serves as both singular and plural.
        return counted(n, table, table);
    }
    return counted(n, QString::fromUtf8(noun->singular), QString::fromUtf8(noun->plural));
}

// Makes one sentence out of the counts by table. Moving 3 grades and 1 student gives "3 notes et 1
// étudiant seront rattachés et envoyés."
QString movedLine(const QMap<QString, int>& moved)
{
    // The work a teacher knows best comes first, in this order; any other table after.
    static const char* const first[]
        = { "evaluations", "grades", "attendance_sessions", "attendance_records", "student_notes" };
    QStringList parts;
    QSet<QString> done;
    int total = 0;
    bool feminine = true; // the verb agrees with its subjects: masculine as soon as one is
    const auto add = [&parts, &total, &feminine](const QString& table, int count) {
        parts.append(countedRecords(table, count));
        total += count;
        const Noun* noun = nounOf(table);
        // One masculine noun turns this false for good, whatever the order of the tables. A table
        // without a noun leaves the gender as it is.
        feminine = feminine && (!noun || noun->feminine);
    };
    for (const char* name : first) {
        const QString table = QString::fromLatin1(name);
        // Marked before the count is read, so the second loop skips these tables even when they
        // had nothing to move.
        done.insert(table);
        const int count = moved.value(table);
        if (count > 0) {
            add(table, count);
        }
    }
    // The remaining tables follow in name order, which is how QMap iterates.
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (!done.contains(it.key())) {
            add(it.key(), it.value());
        }
    }
    if (parts.isEmpty()) {
        return QString();
    }
    const QString ending = feminine ? QStringLiteral("e") : QString();
    // The verb follows the total number of records, not the number of parts: 3 grades alone make
    // one part but still need the plural.
    if (total == 1) {
        // The single argument replaces both markers, so the two participles agree alike: one
        // evaluation gives "1 évaluation sera rattachée et envoyée." The call applies to the
        // ending alone, so the counted text before it is not searched for markers.
        return parts.front() + QStringLiteral(" sera rattaché%1 et envoyé%1.").arg(ending);
    }
    return joinedList(parts) + QStringLiteral(" seront rattaché%1s et envoyé%1s.").arg(ending);
}

QString tableLabel(const QString& table)
{
    // Covers the same tables as the nouns in nounOf, as headings instead of counted words. A new
    // table needs an entry in both, or one of them will show its raw name.
    static const QHash<QString, QString> labels {
        { QStringLiteral("students"), QStringLiteral("Étudiants") },
        { QStringLiteral("courses"), QStringLiteral("Cours") },
        { QStringLiteral("teaching_units"), QStringLiteral("Unités d'enseignement") },
        { QStringLiteral("academic_years"), QStringLiteral("Années académiques") },
        { QStringLiteral("academic_periods"), QStringLiteral("Périodes") },
        { QStringLiteral("teachers"), QStringLiteral("Enseignants") },
        { QStringLiteral("branches"), QStringLiteral("Options") },
        { QStringLiteral("year_level_groups"), QStringLiteral("Groupes par niveau") },
        { QStringLiteral("buildings"), QStringLiteral("Bâtiments") },
        { QStringLiteral("rooms"), QStringLiteral("Salles") },
        { QStringLiteral("jury_sessions"), QStringLiteral("Jurys") },
        { QStringLiteral("evaluations"), QStringLiteral("Évaluations") },
        { QStringLiteral("grades"), QStringLiteral("Notes") },
        { QStringLiteral("attendance_sessions"), QStringLiteral("Séances de présence") },
        { QStringLiteral("equipment"), QStringLiteral("Équipement") },
        { QStringLiteral("evaluation_criteria"), QStringLiteral("Critères d'évaluation") },
        { QStringLiteral("attendance_records"), QStringLiteral("Présences") },
        { QStringLiteral("student_notes"), QStringLiteral("Remarques") },
        { QStringLiteral("alert_events"), QStringLiteral("Alertes") },
        { QStringLiteral("evaluation_groups"), QStringLiteral("Groupes d'évaluation") },
        { QStringLiteral("evaluation_group_members"), QStringLiteral("Membres de groupes d'évaluation") },
        { QStringLiteral("teaching_schedule_slots"), QStringLiteral("Créneaux d'horaire") },
        { QStringLiteral("teaching_schedule_exceptions"), QStringLiteral("Exceptions d'horaire") },
        { QStringLiteral("student_enrollments"), QStringLiteral("Inscriptions") },
        { QStringLiteral("student_path_courses"), QStringLiteral("Cours de PAE") },
        { QStringLiteral("jury_grades"), QStringLiteral("Notes de jury") },
        { QStringLiteral("criterion_grades"), QStringLiteral("Notes par critère") },
        { QStringLiteral("course_prerequisites"), QStringLiteral("Prérequis") },
        { QStringLiteral("groups"), QStringLiteral("Groupes de classe") },
        { QStringLiteral("student_group"), QStringLiteral("Membres de groupes de classe") },
        { QStringLiteral("course_teachers"), QStringLiteral("Enseignants des cours") },
        { QStringLiteral("course_branches"), QStringLiteral("Options des cours") },
        { QStringLiteral("student_attachments"), QStringLiteral("Documents des étudiants") },
    };
    // The second argument is the fallback, so an unlisted table is labelled with its own name.
    return labels.value(table, table);
}

} // namespace JoinTexts
