/*
 * Reads students from the database, puts their names and genders into words for the screen, and
 * lays class groups out in rows. The schema ties each column of the students table to a member,
 * and fetchEnrolled() selects the same column names, so that a joined query still decodes into a
 * Student. Names go through one path: effectiveFirstName() picks the first name, and
 * formatDisplayName() reads two preferences and hands them to compose(), which alone decides order
 * and capitals. The overloads without a Settings argument use the shared one.
 */
#include "models/students/Student.h"

#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/common/ValueColumns.h"
#include "models/courses/Course.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/OptionFilter.h"
#include "models/students/RosterSQL.h"
#include "platform/Settings.h"

const QList<std::pair<Gender, QString>>& EnumTexts<Gender>::all()
{
    static const QList<std::pair<Gender, QString>> texts {
        { Gender::Male, QStringLiteral("male") },
        { Gender::Female, QStringLiteral("female") },
        { Gender::NonBinary, QStringLiteral("non_binary") },
        { Gender::Other, QStringLiteral("other") },
        { Gender::PreferNotToSay, QStringLiteral("prefer_not_to_say") },
    };
    return texts;
}

QString label(Gender gender)
{
    switch (gender) {
    case Gender::Male:
        return QStringLiteral("Masculin");
    case Gender::Female:
        return QStringLiteral("Féminin");
    case Gender::NonBinary:
        return QStringLiteral("Non-binaire");
    case Gender::Other:
        return QStringLiteral("Autre");
    case Gender::PreferNotToSay:
        return QStringLiteral("Préfère ne pas préciser");
    }
    // Reached only by a value outside the cases, which gets a null string. Without a default, a
    // compiler that checks enum switches can point out a new case left without a label.
    return {};
}

const RecordSchema<Student>& Student::schema()
{
    // fetchEnrolled() writes this column list out by hand: a column added here has to be added
    // there too. There, class_group comes from the enrolment of the year asked for, not from the
    // students table.
    static const RecordSchema<Student> s { QStringLiteral("students"),
        {
            column("id", &Student::id),
            column("internal_code", &Student::internalCode),
            column("last_name", &Student::lastName),
            column("first_name", &Student::firstName),
            column("chosen_first_name", &Student::chosenFirstName),
            column("email", &Student::email),
            column("phone", &Student::phone),
            column("street_address", &Student::streetAddress),
            column("zip_code", &Student::zipCode),
            column("city", &Student::city),
            column("country", &Student::country),
            ValueColumns::classGroup("class_group", &Student::classGroup).decodeOnly(),
            column("gender", &Student::gender),
            column("pronouns", &Student::pronouns),
            column("photo_path", &Student::photoPath),
            column("photo_hash", &Student::photoHash),
            column("photo_local_hash", &Student::photoLocalHash),
            column("notes", &Student::notes),
            column("created_at", &Student::createdAt),
            column("is_archived", &Student::isArchived),
            ValueColumns::branch("branch", &Student::branch),
            column("is_erasmus", &Student::isErasmus),
        } };
    return s;
}

QString Student::effectiveFirstName() const
{
    // A chosen name made only of spaces counts as none. The trimmed form is returned, while
    // firstName is given back as stored.
    if (chosenFirstName) {
        const QString trimmed = TextRules::trimHorizontal(*chosenFirstName);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return firstName;
}

QString Student::initials() const
{
    // Takes whole graphemes, so that a letter keeps its combining accent: "léa" and "Martin" give
    // "LM".
    return TextRules::upper(TextRules::firstGrapheme(effectiveFirstName()) + TextRules::firstGrapheme(lastName));
}

QString Student::displayName(const Settings& settings) const
{
    return formatDisplayName(effectiveFirstName(), lastName, settings);
}

QString Student::displayName() const
{
    return displayName(Settings::shared());
}

QString Student::formatDisplayName(const QString& firstName, const QString& lastName, const Settings& settings)
{
    // Both preferences default to false, which gives the first name, then the last name as stored.
    return DisplayNameSettings::compose(firstName,
        lastName,
        settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false),
        settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false));
}

QString Student::formatDisplayName(const QString& firstName, const QString& lastName)
{
    return formatDisplayName(firstName, lastName, Settings::shared());
}

QList<Student> Student::fetchEnrolled(
    const QString& courseId, const QString& yearId, const OptionFilter& options, bool filterArchived, Database& db)
{
    const auto course = Records::find<Course>(db, courseId);
    if (!course) {
        return {};
    }
    // Stays empty when the course has no teaching unit or the unit is not found; the query then
    // does not narrow by level.
    std::optional<StudyLevel> level;
    if (course->teachingUnitId) {
        if (const auto unit = Records::find<TeachingUnit>(db, *course->teachingUnitId)) {
            level = unit->studyLevel;
        }
    }

    QString levelTerm;
    if (level) {
        // An enrolment without has_pae follows the course through its level: its class group must
        // start with the level's text.
        levelTerm = QStringLiteral("(se.has_pae = 0 AND ")
            + RosterSQL::groupClause(quoteLiteral(enumText(*level)), QStringLiteral("se.class_group"))
            + QStringLiteral(")");
    } else {
        // With no level to compare, every enrolment of the year without has_pae matches.
        levelTerm = QStringLiteral("se.has_pae = 0");
    }

    QString sql = QStringLiteral(
        "SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, se.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus "
        "FROM students s "
        "INNER JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
        "WHERE (");
    sql += levelTerm;
    // An enrolment with has_pae counts only if the student's path for that year lists the course.
    // The last bracket closes the one opened after WHERE, so the filters added below apply to both
    // sides of the OR.
    sql += QStringLiteral(" OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p "
                          "WHERE p.student_id = s.id AND p.year_id = se.year_id AND p.course_id = ?)))");
    if (filterArchived) {
        sql += QStringLiteral(" AND s.is_archived = 0");
    }
    sql += QStringLiteral(" AND ") + options.studentClause(QStringLiteral("s"));
    // Values are bound in the order of the question marks: the year in the join, then the course
    // in the EXISTS. A placeholder added to the query needs its value at the same place.
    QList<Student> students = Records::fetchAll<Student>(db, sql, { yearId, courseId });
    // Sorted here rather than in SQL, because the order follows French collation and the effective
    // first name.
    FrenchCollation::sortBy(students, [](const Student& s) {
        return QStringList { s.lastName, s.effectiveFirstName() };
    });
    return students;
}

namespace DisplayNameSettings {

QString lastNameFirstKey()
{
    // The saved choice is found by this text: under another key, formatDisplayName() would fall
    // back to false.
    return QStringLiteral("preferences.display.lastNameFirst");
}

QString lastNameUppercaseKey()
{
    return QStringLiteral("preferences.display.lastNameUppercase");
}

QString compose(const QString& firstName, const QString& lastName, bool lastNameFirst, bool lastNameUppercase)
{
    // Only the last name is put in capitals: "Léa" and "Martin" with both flags set give "MARTIN
    // Léa".
    const QString last = lastNameUppercase ? TextRules::upper(lastName) : lastName;
    return lastNameFirst ? last + QLatin1Char(' ') + firstName : firstName + QLatin1Char(' ') + last;
}

} // namespace DisplayNameSettings

QList<QList<ClassGroup>> rowsByLevel(const QList<ClassGroup>& groups)
{
    // Rows follow the order of StudyLevels::all(), and groups keep their given order within a
    // level. Neighbouring levels that each have one group without a letter share a row: levels
    // holding {1A, 1B}, {2} and {3} give the rows {1A, 1B} and {2, 3}.
    QList<QList<ClassGroup>> out;
    bool previousWasSingle = false;
    for (StudyLevel level : StudyLevels::all()) {
        QList<ClassGroup> row;
        for (const ClassGroup& group : groups) {
            if (group.level() == level) {
                row.append(group);
            }
        }
        // A level without groups leaves previousWasSingle as it was, so single groups on either
        // side of it still share a row.
        if (row.isEmpty()) {
            continue;
        }
        const bool single = row.size() == 1 && !row.first().letter();
        if (single && previousWasSingle) {
            // out has a last row here, since previousWasSingle becomes true only after a row was
            // added or extended.
            out.last().append(row.first());
        } else {
            out.append(row);
        }
        previousWasSingle = single;
    }
    return out;
}
