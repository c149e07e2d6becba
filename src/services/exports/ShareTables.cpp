/*
 * Turns prepared course and teacher records into the header and row texts of export tables, and
 * holds the rules that format single cells. teacherFlat and teacherSheets walk the same tree of
 * teachers, courses and slots: the first joins it into wide rows, the second spreads it over three
 * sheets. Both reach the slots through slotsOf, so a slot whose courseId matches none of its
 * teacher's courses appears in neither result. The functions share no state and can be called in
 * any order.
 */
#include "services/exports/ShareTables.h"

#include "models/common/TextRules.h"
#include "services/exports/StudentAttendanceSheet.h"

namespace ShareTables {

QString yearTitled(const QString& title, const QString& yearLabel)
{
    // The space is added only with a label, so a title without a year has no trailing blank.
    return yearLabel.isEmpty() ? title : title + u' ' + yearLabel;
}

QStringList courseHeaders(const QString& yearLabel)
{
    // The order must match the cells built in courseRows, since nothing but the position ties a
    // cell to its header.
    return { QStringLiteral("Code"),
        QStringLiteral("Cours"),
        QStringLiteral("Public"),
        QStringLiteral("Type"),
        yearTitled(QStringLiteral("Équipe"), yearLabel),
        QStringLiteral("ECTS"),
        QStringLiteral("Heures"),
        QStringLiteral("UE") };
}

QList<QStringList> courseRows(const QList<CourseLine>& lines)
{
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const CourseLine& line : lines) {
        rows.append({ line.code, line.name, line.audience, line.type, line.team, line.ects, line.hours, line.unit });
    }
    return rows;
}

QStringList teacherFlatHeaders(const QString& yearLabel)
{
    // The first seven headers belong to the teacher and the course, the last six to the slot;
    // teacherFlat builds its rows in these two blocks.
    return { QStringLiteral("Enseignant"),
        QStringLiteral("E-mail"),
        QStringLiteral("Code"),
        yearTitled(QStringLiteral("Cours"), yearLabel),
        QStringLiteral("Public"),
        QStringLiteral("ECTS"),
        QStringLiteral("Rôle"),
        QStringLiteral("Période"),
        QStringLiteral("Jour"),
        QStringLiteral("Début"),
        QStringLiteral("Fin"),
        QStringLiteral("Groupe"),
        QStringLiteral("Local") };
}

namespace {

// Scans the teacher's slots for one course and keeps their order. If a teacher lists the same
// courseId twice, the same slots come back for both.
QList<TeacherSlotLine> slotsOf(const TeacherSheet& teacher, const QString& courseId)
{
    QList<TeacherSlotLine> slots;
    for (const TeacherSlotLine& slot : teacher.slots) {
        if (slot.courseId == courseId) {
            slots.append(slot);
        }
    }
    return slots;
}

} // namespace

// A course gives one row per slot, or one row when it has none. A teacher with two courses, one
// with three slots and one with none, gives 3 + 1 = 4 rows.
ShareTable teacherFlat(const QList<TeacherSheet>& teachers, const QString& yearLabel)
{
    ShareTable table { teacherFlatHeaders(yearLabel), {} };
    for (const TeacherSheet& teacher : teachers) {
        // A teacher without courses still gets a row, so that the name and e-mail are not lost
        // from the table.
        if (teacher.courses.isEmpty()) {
            QStringList row { teacher.name, teacher.email };
            // Two filled cells and 11 blanks make the 13 cells of the header.
            for (int i = 0; i < 11; ++i) {
                row.append(QString());
            }
            table.rows.append(row);
            continue;
        }
        for (const TeacherCourseLine& course : teacher.courses) {
            const QStringList head {
                teacher.name, teacher.email, course.code, course.name, course.audience, course.ects, course.role
            };
            const QList<TeacherSlotLine> slots = slotsOf(teacher, course.courseId);
            if (slots.isEmpty()) {
                QStringList row = head;
                // Seven head cells and six blanks again make 13, so the course stays visible
                // before it has any slot.
                for (int i = 0; i < 6; ++i) {
                    row.append(QString());
                }
                table.rows.append(row);
                continue;
            }
            for (const TeacherSlotLine& slot : slots) {
                table.rows.append(
                    head + QStringList { slot.period, slot.day, slot.start, slot.end, slot.group, slot.room });
            }
        }
    }
    return table;
}

// Here nothing is padded: a teacher without courses is only in the contacts, and a course without
// slots adds no timetable row. Two courses, one with three slots and one with none, give 1, 2 and
// 3 rows in the three sheets.
QList<SpreadsheetML::Sheet> teacherSheets(const QList<TeacherSheet>& teachers, const QString& yearLabel)
{
    SpreadsheetML::Sheet contacts { QStringLiteral("Contacts"),
        { QStringLiteral("Enseignant"), QStringLiteral("E-mail"), QStringLiteral("Inactif depuis") },
        {} };
    SpreadsheetML::Sheet courses { QStringLiteral("Cours"),
        { QStringLiteral("Enseignant"),
            QStringLiteral("Code"),
            yearTitled(QStringLiteral("Cours"), yearLabel),
            QStringLiteral("Public"),
            QStringLiteral("ECTS"),
            QStringLiteral("Rôle") },
        {} };
    SpreadsheetML::Sheet timetable { QStringLiteral("Horaire"),
        { QStringLiteral("Enseignant"),
            QStringLiteral("Code"),
            QStringLiteral("Période"),
            QStringLiteral("Jour"),
            QStringLiteral("Début"),
            QStringLiteral("Fin"),
            QStringLiteral("Groupe"),
            QStringLiteral("Local") },
        {} };
    for (const TeacherSheet& teacher : teachers) {
        contacts.rows.append({ teacher.name, teacher.email, teacher.inactive });
        for (const TeacherCourseLine& course : teacher.courses) {
            courses.rows.append({ teacher.name, course.code, course.name, course.audience, course.ects, course.role });
            for (const TeacherSlotLine& slot : slotsOf(teacher, course.courseId)) {
                // The code comes from the slot itself, unlike teacherFlat, which shows the
                // course's own code.
                timetable.rows.append({ teacher.name,
                    slot.courseCode,
                    slot.period,
                    slot.day,
                    slot.start,
                    slot.end,
                    slot.group,
                    slot.room });
            }
        }
    }
    return { contacts, courses, timetable };
}

namespace {

bool isTrimmedSpace(QChar c)
{
    // The category covers Unicode spaces such as the no-break space. Line feeds are control
    // characters and do not count as space here.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A sum of 64-bit values held in 128 bits never overflows for any list a table holds.
QString sumText(__int128 value)
{
    const bool negative = value < 0;
    // The sign is dropped in unsigned arithmetic, where negating even the lowest 128-bit value is
    // well defined.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
    QString digits;
    // Digits come out lowest first, hence the prepend. The test stands at the end so that zero
    // still yields "0".
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? u'-' + digits : digits;
}

} // namespace

// Texts that do not read as whole numbers are skipped, not treated as errors: "5", " 3 ", "2.5"
// and "" give "8".
QString ectsTotal(const QStringList& values)
{
    __int128 total = 0;
    bool any = false;
    for (const QString& value : values) {
        qsizetype start = 0;
        qsizetype end = value.size();
        while (start < end && isTrimmedSpace(value.at(start))) {
            ++start;
        }
        while (end > start && isTrimmedSpace(value.at(end - 1))) {
            --end;
        }
        const QString text = value.mid(start, end - start);
        if (text.isEmpty()) {
            continue;
        }
        qsizetype i = (text.at(0) == u'+' || text.at(0) == u'-') ? 1 : 0;
        // A sign with no digit after it is not a number.
        if (i == text.size()) {
            continue;
        }
        // Only the digits 0 to 9 may follow the sign, so a decimal, a unit or an inner space rules
        // the whole text out.
        bool digits = true;
        for (qsizetype j = i; j < text.size(); ++j) {
            if (text.at(j) < u'0' || text.at(j) > u'9') {
                digits = false;
                break;
            }
        }
        bool ok = false;
        // When the digit check failed, ok keeps its false value and the text is skipped. A number
        // beyond 64 bits also leaves ok false and adds nothing.
        const qint64 number = digits ? text.toLongLong(&ok) : 0;
        if (!ok) {
            continue;
        }
        total += number;
        any = true;
    }
    // The flag tells a real sum of zero from no number at all: "5" and "-5" give "0", while "abc"
    // alone gives "".
    return any ? sumText(total) : QString();
}

QString sheetName(const std::optional<QString>& yearLabel)
{
    // A missing label and an empty one are treated alike.
    QString name = yearLabel && !yearLabel->isEmpty() ? *yearLabel : QStringLiteral("Toutes les années");
    for (QChar& c : name) {
        // Each character is replaced by exactly one other, so "2024/2025" becomes "2024-2025" and
        // the length is unchanged before the cut below.
        if (QStringLiteral(":\\/?*[]").contains(c)) {
            c = u'-';
        }
    }
    return TextRules::leadingGraphemes(name, 31);
}

QString audience(const QStringList& options, const std::optional<QString>& level)
{
    if (options.isEmpty()) {
        return level.value_or(QString());
    }
    QStringList parts;
    for (const QString& option : options) {
        // The level is repeated after each option; without a level the options stand alone, as in
        // "A, B".
        parts.append(level ? option + u' ' + *level : option);
    }
    return parts.join(QStringLiteral(", "));
}

QString roleText(const QString& role, const std::optional<QString>& start, const std::optional<QString>& end)
{
    // Both dates must be tested first, because the test on the start alone would also match and
    // drop the end.
    if (start && end) {
        return role + QStringLiteral(", du ") + StudentAttendanceSheet::frenchDate(*start) + QStringLiteral(" au ")
            + StudentAttendanceSheet::frenchDate(*end);
    }
    if (start) {
        return role + QStringLiteral(", depuis le ") + StudentAttendanceSheet::frenchDate(*start);
    }
    if (end) {
        return role + QStringLiteral(", jusqu'au ") + StudentAttendanceSheet::frenchDate(*end);
    }
    return role;
}

QString teamCell(const QList<TeamMemberCell>& members)
{
    QStringList holders;
    QStringList others;
    for (const TeamMemberCell& member : members) {
        // Only the exact role "titulaire" puts a member among the holders. The conditional below
        // picks the list itself, not a copy, so the append reaches it. Within each group the given
        // order is kept.
        const QString text
            = member.name + QStringLiteral(" (") + roleText(member.role, member.start, member.end) + u')';
        (member.role == QStringLiteral("titulaire") ? holders : others).append(text);
    }
    return (holders + others).join(QStringLiteral(", "));
}

} // namespace ShareTables
