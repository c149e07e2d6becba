#pragma once

// The parts that the alerts' other signals are read from, shared by the read of a
// year's basis and the read again of the rows written since.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "db/Row.h"
#include "services/alerts/OtherSignals.h"

namespace OtherSignalsReadParts {

// The text at `index` of the current row as a hash key: a view on the row's bytes,
// valid while the row is.
inline QByteArray signalKeyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArray::fromRawData(static_cast<const char*>(text.data()), text.size_bytes());
}

// What the missing grades take from one student of the year.
struct SignalStudent
{
    int group = -1; // the number of its class group (a NULL one too)
    int path = 0; // 0: off a path, 1: on an individual path, else neither
    bool counted = false; // one of the year's students the missing grades count
};

// Students numbered once, with the raw names of those listed and the missing grades'
// facts of the year's students among them. The read of a year fills one with every
// student of the year; a kept basis holds one of the students it may be asked about.
struct SignalRoster
{
    IdNumbers ids;
    QByteArray text;
    // By student number: where its name starts in `text`, and its length (0: not
    // listed).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    std::vector<SignalStudent> students; // by student number

    int number(const RowValues& row, int index) { return ids.addUtf8(signalKeyAt(row, index)); }

    // The raw name of the row's student: its first name at 1, its last name at 2. A
    // student named again (one enrolment per student and year: not met) keeps the last.
    void name(const RowValues& row)
    {
        const auto at = std::size_t(number(row, 0));
        if (spans.size() <= at) {
            spans.resize(at + 1, { 0, 0 });
        }
        const auto start = std::uint32_t(text.size());
        text.append(signalKeyAt(row, 1));
        text.append(char(OtherSignalsBasis::nameSeparator));
        text.append(signalKeyAt(row, 2));
        spans[at] = { start, std::uint32_t(text.size()) - start };
    }
    // The facts of the row's student, one of the year's that the missing grades count.
    void count(const RowValues& row, const SignalStudent& student)
    {
        const auto at = std::size_t(number(row, 0));
        if (students.size() <= at) {
            students.resize(at + 1);
        }
        students[at] = student;
    }

    // The number of `id`, given now, neither listed nor counted, if it had none.
    int add(QAnyStringView id)
    {
        const int number = ids.add(id);
        const auto size = std::size_t(ids.size());
        if (spans.size() < size) {
            spans.resize(size, { 0, 0 });
        }
        if (students.size() < size) {
            students.resize(size);
        }
        return number;
    }
    // The same, a new number taking the name and facts that `from` has of the id.
    int take(QAnyStringView id, const SignalRoster& from)
    {
        const auto before = std::size_t(ids.size());
        const int number = add(id);
        const int at = std::size_t(number) == before ? ids.numberIn(number, from.ids) : -1;
        if (at < 0) {
            return number;
        }
        if (std::size_t(at) < from.spans.size() && from.spans[std::size_t(at)].second > 0) {
            const auto [start, length] = from.spans[std::size_t(at)];
            spans[std::size_t(number)] = { std::uint32_t(text.size()), length };
            text.append(from.text.constData() + start, qsizetype(length));
        }
        if (std::size_t(at) < from.students.size()) {
            students[std::size_t(number)] = from.students[std::size_t(at)];
        }
        return number;
    }
};

// Ids met on many rows, each numbered and made once.
class SignalIds
{
public:
    int operator()(const QByteArray& bytes)
    {
        const auto found = m_numbers.constFind(bytes);
        if (found != m_numbers.constEnd()) {
            return *found;
        }
        const QByteArray owned(bytes.constData(), bytes.size());
        const int number = int(m_ids.size());
        m_numbers.insert(owned, number);
        m_ids.append(QString::fromUtf8(owned));
        return number;
    }
    const QString& at(int number) const { return m_ids.at(number); }
    // Calls `visit` with each id met, in UTF-8, and its number.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it) {
            visit(QUtf8StringView(it.key()), *it);
        }
    }
    // The number of an id already met, or -1.
    int find(const QString& id) const { return m_numbers.value(id.toUtf8(), -1); }
    int size() const { return int(m_ids.size()); }

private:
    QHash<QByteArray, int> m_numbers;
    QStringList m_ids;
};

// Who graded what in the year's evaluations, numbered by the pass that reads the
// grades for the averages: each evaluation's course, and one (evaluation, student)
// pair per grade.
struct SignalGrades
{
    SignalIds students;
    SignalIds courses;
    SignalIds evaluations;
    std::vector<int> evaluationCourse; // by evaluation number
    std::vector<std::pair<int, int>> graded; // (evaluation, student) numbers
    QHash<QString, QList<OtherSignalsBasis::Average>> averages; // by course, as a basis keeps them
};

// The most shares the grades are cut into. More would read little faster once the
// connections' pages are in memory, and the first read of each connection (its pages
// and memory taken for the first time) costs more than it saves: on the 1x bench
// school, seven parts opened the screen the first time in 0.8 to 1.1 s against 0.6 s
// with four, and the next times in 90 ms against 100 ms.
constexpr int kMostGradeShares = 2;

// What the missing grades are counted from besides the grades: who each course
// expects, each evaluation's expected count (summed over every student of the year as
// the read meets them), and what the graded students are to the year.
struct SignalExpected
{
    struct Evaluation
    {
        QString id;
        QString name;
        QString courseName;
        qint64 expected = 0;
    };
    // The students the basis knows, numbered as for its listed names, with the facts of
    // those the missing grades count: the graded ones are looked up here.
    std::shared_ptr<const IdNumbers> ids;
    std::vector<SignalStudent> students; // by number
    int groups = 0; // class groups numbered
    QHash<QString, int> groupNumbers; // by class group, a NULL one apart
    int nullGroup = -1;
    QHash<QString, QList<int>> courseGroups; // the class groups each course's level takes
    QSet<std::pair<QString, QString>> pathCourses; // (student, course) of the year
    QList<Evaluation> evaluations; // by id

    // The number of the class group at `index` of the row, given now if it had none.
    int groupNumber(const RowValues& row, int index)
    {
        if (row.kindAt(index) == ValueKind::Null) {
            if (nullGroup < 0) {
                nullGroup = groups++;
            }
            return nullGroup;
        }
        const QString text = row.textAt(index);
        const auto found = groupNumbers.constFind(text);
        if (found != groupNumbers.constEnd()) {
            return *found;
        }
        groupNumbers.insert(text, groups);
        return groups++;
    }
};

// The graded students that count against their evaluations' expected counts, by
// course, then evaluation id.
using SignalGradedCounts = QHash<QString, QHash<QString, qint64>>;
// " AND column IN (?, …)" with `ids` appended to `args`; nothing without ids.
QString signalOnly(const QString& column, const QStringList& ids, QVariantList& args);

// Every course average on 20 of the evaluations of the year's span that have a
// maximum above 0, over the courses of one share (`share`: this one and the number of
// shares) or of `onlyCourses`; the same pass keeps who was graded in every evaluation
// of the span, whatever its maximum, for the missing grades.
void signalAverages(Database& db,
    const QString& start,
    const QString& end,
    const OptionFilter& filter,
    std::pair<int, int> share,
    SignalGrades& grades,
    const QStringList& onlyCourses = {});
// Every student's absences and records of the sessions of the year's span, or only
// those of `onlyStudents`.
void signalAttendance(Database& db,
    const QString& start,
    const QString& end,
    const OptionFilter& filter,
    QList<OtherSignalsBasis::Attendance>& out,
    const QStringList& onlyStudents = {});
// Every student's count of concerning notes.
void signalNotes(Database& db, QHash<QString, int>& out);
// The students listed with their raw names, every student's count of concerning
// notes, and the courses' names.
void signalStudents(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    SignalRoster& year,
    OtherSignalsBasis& out);
// Who the evaluations of the year's span expect.
void signalExpected(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const QString& start,
    const QString& end,
    SignalRoster& year,
    SignalExpected& out);
// Students met after their basis was read, numbered in `known` and read as the year's
// read reads every student.
void signalMet(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const QStringList& ids,
    SignalRoster& known,
    SignalExpected& expected);
// `known`: the number in `expected` of each student met among the grades (-1: none).
void signalGraded(
    const SignalGrades& grades, const SignalExpected& expected, const std::vector<int>& known, SignalGradedCounts& out);
// The missing grades of each evaluation: the students its course expects minus those
// of them graded, most first, then by evaluation id.
QList<AlertItem> signalMissingGrades(const SignalGradedCounts& byCourse, const SignalExpected& expected);

// The names and the missing grades' facts of the students in `known`, for a basis.
void signalKeep(SignalRoster&& known, OtherSignalsBasis& basis, OtherSignalsBasis::Parts& parts);

} // namespace OtherSignalsReadParts

// The parts of a basis kept for reading some of them again.
struct OtherSignalsBasis::Parts
{
    QString start; // the year's span
    QString end;
    std::optional<QString> group;
    std::shared_ptr<const ListedNames::Data> names; // the basis' names
    OtherSignalsReadParts::SignalExpected expected;
    QHash<QString, QList<OtherSignalsBasis::Average>> averages; // by course
    OtherSignalsReadParts::SignalGradedCounts graded;
};
