#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include "models/alerts/AlertSettings.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"

class Database;
class Settings;

// The signals read straight from the database for the alerts screen, over every
// enrolled, non-archived student of a year: low course averages, absenteeism,
// missing grades, students in both first lists, concerning notes.
struct AlertItem
{
    enum class Kind {
        LowGrade,
        Absenteeism,
        MissingGrades,
        AtRisk,
        ConcerningNotes,
    };

    QUuid id; // new at each load
    Kind kind = Kind::LowGrade;
    QString testKey;
    QString studentId; // every kind but missing grades
    QString studentName;
    QString evaluationId; // missing grades
    QString evaluationName;
    QString courseName; // low grade, missing grades
    double average = 0; // low grade, at risk
    double absenceRate = 0; // absenteeism, at risk (percent)
    int absenceCount = 0;
    int totalCount = 0;
    int count = 0; // missing grades, concerning notes

    // The row's second line ("Moy. 8.5 / 20 — Dessin", "2 notes manquantes — Dessin"…).
    QString subtitle() const;
    // The row's first line: the evaluation's name for missing grades, else the student's.
    QString title() const;
};

struct OtherSignals
{
    QList<AlertItem> lowGrade;
    QList<AlertItem> absenteeism;
    QList<AlertItem> missingGrades;
    QList<AlertItem> atRisk;
    QList<AlertItem> concerningNotes;

    int totalCount() const
    {
        return int(
            lowGrade.size() + absenteeism.size() + missingGrades.size() + atRisk.size() + concerningNotes.size());
    }

    // The class groups of the year's enrolments that read as a class group.
    static QSet<ClassGroup> presentGroups(Database& db, const QString& yearId);
    // The four queries in the caller's one read, then the items. `group` limits the
    // students to that exact class group (none: every group). Names stay raw
    // ("first\x1flast") until `name` composes them on the main thread.
    static OtherSignals read(Database& db,
        const QString& yearId,
        const OptionFilter& filter,
        const std::optional<QString>& group,
        const AlertSettings::OtherThresholds& thresholds);
    // Composes every raw name with the display settings.
    void composeNames(const Settings& settings);
    // The same with the two display choices read beforehand (for a worker thread).
    void composeNames(bool lastNameFirst, bool lastNameUppercase);
};
