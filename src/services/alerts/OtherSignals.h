#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include "models/alerts/AlertSettings.h"
#include "models/common/IdNumbers.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"

class Database;
class Settings;
struct RowChange;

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

// The raw names ("first\x1flast") of the listed students a basis may be asked about,
// by id: the students met among its grades, attendance and notes, listed or not, are
// numbered once (IdNumbers, shared with the missing grades' facts of the same
// students), and the names of those listed lie side by side in UTF-8. A year of a
// million and a half students just imported, none yet graded, keeps none of them; each
// one kept takes some tens of bytes instead of two strings and a hash entry. Copies
// share them.
class ListedNames
{
public:
    struct Data
    {
        std::shared_ptr<const IdNumbers> ids;
        QByteArray text;
        // By student number: where its name starts in `text`, and its length (0: not
        // listed).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    };

    ListedNames() = default;
    explicit ListedNames(std::shared_ptr<const Data> data)
        : d(std::move(data))
    {
    }

    bool contains(const QString& studentId) const { return !raw(studentId).isEmpty(); }
    QString value(const QString& studentId) const { return QString::fromUtf8(raw(studentId)); }

private:
    QByteArrayView raw(const QString& studentId) const;

    std::shared_ptr<const Data> d;
};

// What the other signals of a year are drawn from before any threshold applies:
// every course average and attendance count of the year and every count of
// concerning notes, by student; whether each of those students is one the screen lists
// (enrolled in the year, not archived, of the options and class group asked), with its
// raw name; and the missing grades, which no threshold limits.
struct OtherSignalsBasis
{
    struct Average
    {
        QString studentId;
        QString courseId;
        double average = 0; // on 20
    };
    struct Attendance
    {
        QString studentId;
        int absent = 0;
        int total = 0;
    };

    // Between the first and the last name of a raw name.
    static constexpr char16_t nameSeparator = 0x1f;

    ListedNames names; // the raw names ("first\x1flast") of the listed students above
    QHash<QString, QString> courseNames;
    QList<Average> averages; // every student's, listed or not
    QList<Attendance> attendance;
    QHash<QString, int> concerningNotes;
    QList<AlertItem> missingGrades;

    // What the parts above were made of, by course and by student, for reading some of
    // them again (OtherSignals::readChanged).
    struct Parts;
    std::shared_ptr<const Parts> parts;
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
    // The basis of the year in the caller's one read, its parts read at once where
    // the connection has helpers. `group` limits the students to that exact class
    // group (none: every group).
    static OtherSignalsBasis readBasis(
        Database& db, const QString& yearId, const OptionFilter& filter, const std::optional<QString>& group);
    // The basis after rows written since `kept` was read (WrittenRows::since), with only
    // what they change read again: the averages and graded counts of the courses of the
    // grades written, the attendance of the students whose records were written, the
    // counts of concerning notes. A student they bring that `kept` did not know (a first
    // grade, record or note) has its listing, name and class group read for itself, as
    // readBasis reads them. None when a row of another table was written.
    static std::optional<OtherSignalsBasis> readChanged(Database& db,
        const OtherSignalsBasis& kept,
        const QString& yearId,
        const OptionFilter& filter,
        const QList<RowChange>& written);
    // The items of a basis under the thresholds: averages below the grade threshold,
    // lowest first; absence rates above the absence threshold and note counts at least
    // the notes threshold, most first; ties by student, then course. Names stay raw
    // until `composeNames`.
    static OtherSignals select(const OtherSignalsBasis& basis, const AlertSettings::OtherThresholds& thresholds);
    // readBasis, then select.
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
