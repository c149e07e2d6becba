#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>

// Who the user of this computer is for the edit rules of synchronised mode.
struct EditContext
{
    bool synchronised = true; // false: nothing is locked
    bool callerKnown = false; // the server said whether the caller is an administrator, nothing pending
    bool isAdmin = false;
    std::optional<QString> me; // the teacher id that decides rights
    std::optional<qint64> permissions; // absent: every permission (when known) or nothing known
    bool permissionsKnown = false; // the server sent the permissions ("all" or a number)
    std::optional<QString> labelMe; // the teacher id that decides labels

    friend bool operator==(const EditContext&, const EditContext&) = default;
};

// How a row of an activity table is tied to its course: through its own
// `course_id`, or through `column`, which holds the id of a row of `table`, whose
// own reach continues the chain.
class CourseReach
{
public:
    enum class Kind {
        Course,
        Parent,
    };

    static CourseReach course() { return CourseReach(Kind::Course, {}, {}); }
    static CourseReach parent(const QString& column, const QString& table) { return { Kind::Parent, column, table }; }

    Kind kind() const { return m_kind; }
    const QString& column() const { return m_column; }
    const QString& table() const { return m_table; }

    friend bool operator==(const CourseReach&, const CourseReach&) = default;

private:
    CourseReach(Kind kind, QString column, QString table)
        : m_kind(kind)
        , m_column(std::move(column))
        , m_table(std::move(table))
    {
    }

    Kind m_kind;
    QString m_column;
    QString m_table;
};

// An activity table a teacher may write: its reach and the permission bit it needs
// (2 attendance, 4 evaluations and grades, 0 none).
struct WritableTable
{
    CourseReach reach;
    int bit = 0;

    friend bool operator==(const WritableTable&, const WritableTable&) = default;
};

// The vocabulary of the edit rules: the activity tables, the lock strip over a
// course's activity and its French texts.
namespace EditRights {

// The activity tables with their reach and bit. Every other table is shared data.
const QHash<QString, WritableTable>& teacherWritable();

// The permission bit of an activity table; none for a shared table.
std::optional<int> bit(const QString& table);

// The state of the lock strip over a course's activity.
struct Strip
{
    enum class Kind {
        ReadOnlyCourse, // `names`: the course's current writers (may be empty)
        MissingPermission, // `bit`: the bit the table needs
        AdminOverride, // `names`: the course's current writers
        CourseWithoutTeacher,
    };

    Kind kind = Kind::ReadOnlyCourse;
    QStringList names;
    int bit = 0;

    static Strip readOnlyCourse(const QStringList& names) { return { Kind::ReadOnlyCourse, names, 0 }; }
    static Strip missingPermission(int bit) { return { Kind::MissingPermission, {}, bit }; }
    static Strip adminOverride(const QStringList& names) { return { Kind::AdminOverride, names, 0 }; }
    static Strip courseWithoutTeacher() { return { Kind::CourseWithoutTeacher, {}, 0 }; }

    friend bool operator==(const Strip&, const Strip&) = default;
};

QString stripText(const Strip& strip);

// "A", "A et B", "A, B et C"; the empty text for no name.
QString names(const QStringList& displayNames);

} // namespace EditRights
