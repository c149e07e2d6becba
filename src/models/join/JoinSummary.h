#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A link that a join clears: set to NULL, or in a link table (pivot) the row deleted.
struct JoinLink
{
    QString table;
    QString id; // the row's id; for a pivot table the parent's id
    QString column;
    QString target; // the id it points at now, which the server will never know

    friend bool operator==(const JoinLink&, const JoinLink&) = default;
    // By table, then id, then column; the target takes no part.
    static bool before(const JoinLink& a, const JoinLink& b);
};

// What a join will do, as the teacher reads it before confirming. Every map is keyed
// by table name.
struct JoinSummary
{
    int matchedStudents = 0;
    int matchedCourses = 0;
    QMap<QString, int> moved; // records that will be sent
    QStringList localStudents; // labels, sorted
    QStringList localCourses;
    QStringList notMineCourses;
    QMap<QString, QStringList> ambiguous;
    QList<JoinLink> clearedLinks;
    QMap<QString, int> localByReference;
    QMap<QString, int> keptForRights;
    QMap<QString, int> dropped;
    QStringList sameDaySessions;
    // Levels whose group count stays this computer's, one text each, sorted:
    // "2025-2026 · Sciences · BAC 1 : 8 groupes (1 sur le serveur)".
    QStringList keptGroupCounts;

    friend bool operator==(const JoinSummary&, const JoinSummary&) = default;
};

// The French texts of a summary: counted nouns take the singular for 0 and 1 and the
// plural from 2; "cours" does not change.
namespace JoinTexts {

// "{n} {singular}" or "{n} {plural}".
QString counted(int n, const QString& singular, const QString& plural);
// "0 étudiant et 4 cours reconnus.".
QString headline(const JoinSummary& summary);
// "… inconnus du serveur restent sur cet ordinateur."; empty when both lists are.
QString localSentence(const JoinSummary& summary);
// "1 note de jury", "2 notes de jury": the records of `table` counted, singular for 0
// and 1; a table without a French name counts under its own name.
QString countedRecords(const QString& table, int n);
// "2 évaluations, 1 note et 2 remarques seront rattachées et envoyées."; empty
// without moved records.
QString movedLine(const QMap<QString, int>& moved);
// The French label of a table ("Étudiants", "Notes"...); any other name unchanged.
QString tableLabel(const QString& table);
// The text of one kept group count; `option` is the option's label (or its number).
QString keptGroupCount(const QString& year, const QString& option, const QString& level, int count, int serverCount);
// Parts joined with ", " and a final " et ".
QString joinedList(const QStringList& parts);

} // namespace JoinTexts
