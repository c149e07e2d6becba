// The preset writer: this installation's catalogue and a few settings as a preset.
#include <QHash>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "models/transfer/PresetFormat.h"
#include "platform/Settings.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/transfer/ImportService.h"

namespace {

// Keeps SQL NULL apart from empty text: NULL gives no value, while a stored '' gives a present but
// empty string. Callers that need real text, such as the e-mail lookup below, must therefore test
// for emptiness too.
std::optional<QString> presetText(const Row& row, const char* column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// NULL gives no value and a stored 0 stays 0, so "not set" and "zero" remain distinct in the
// preset.
std::optional<qint64> presetNumber(const Row& row, const char* column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// Parsing alone is not enough: a text can parse into a group that still fails isWellFormed(), and
// both must hold.
bool presetWellFormedGroup(const QString& text)
{
    const std::optional<ClassGroup> group = ClassGroup::parse(text);
    return group && group->isWellFormed();
}

} // namespace

// Rows refer to each other by database id, but the preset uses codes, e-mails and year labels. The
// order of the queries follows from that: units and teachers fill their lookup maps before the
// courses use them, and the years are read before the enrolments, which are read before the
// students.
ImportPayload ImportService::presetData(Database& db, const std::optional<QString>& yearId)
{
    ImportPayload payload;
    // Unit id to code, for the exported units only. A course whose unit is archived finds no entry
    // here and is written without a unit code.
    QHash<QString, QString> unitCodes;
    for (const Row& row : db.fetchAll(
             QStringLiteral("SELECT id, code, name, study_level, branch FROM teaching_units WHERE is_archived = 0"))) {
        ImportTeachingUnit unit;
        unit.code = row.value(QStringLiteral("code")).toString();
        unit.name = row.value(QStringLiteral("name")).toString();
        // The stored level goes through the enumeration and back, so the preset gets the text
        // rawText() gives for it; a text fromRaw() does not know leaves the level unset.
        if (const auto level = presetText(row, "study_level"); level && StudyLevels::fromRaw(*level)) {
            unit.studyLevel = StudyLevels::rawText(*StudyLevels::fromRaw(*level));
        }
        unit.branch = presetNumber(row, "branch");
        unitCodes.insert(row.value(QStringLiteral("id")).toString(), unit.code);
        payload.teachingUnits.append(unit);
    }

    QHash<QString, QString> emails;
    for (const Row& row : db.fetchAll(
             QStringLiteral("SELECT id, first_name, last_name, email FROM teachers ORDER BY last_name, first_name"))) {
        ImportTeacher teacher;
        teacher.firstName = row.value(QStringLiteral("first_name")).toString();
        teacher.lastName = row.value(QStringLiteral("last_name")).toString();
        teacher.email = presetText(row, "email");
        // A teacher without an e-mail is still exported in the list of teachers, but gets no entry
        // in the map and so cannot appear in a course's team.
        if (teacher.email && !teacher.email->isEmpty()) {
            emails.insert(row.value(QStringLiteral("id")).toString(), *teacher.email);
        }
        payload.teachers.append(teacher);
    }

    for (const Row& row : db.fetchAll(QStringLiteral("SELECT * FROM courses ORDER BY code"))) {
        ImportCourse course;
        const QString id = row.value(QStringLiteral("id")).toString();
        course.code = row.value(QStringLiteral("code")).toString();
        course.name = row.value(QStringLiteral("name")).toString();
        course.type = row.value(QStringLiteral("type")).toString();
        course.color = row.value(QStringLiteral("color")).toString();
        if (const auto unit = presetText(row, "teaching_unit_id")) {
            if (const auto code = unitCodes.constFind(*unit); code != unitCodes.constEnd()) {
                course.teachingUnitCode = code.value();
            }
        }
        course.ects = presetNumber(row, "ects");
        course.totalHours = presetNumber(row, "total_hours");
        course.language = presetText(row, "language");
        course.description = presetText(row, "description");
        course.prerequisites = presetText(row, "prerequisites");
        course.sheetUrl = presetText(row, "sheet_url");
        for (const Row& branch : db.fetchAll(
                 QStringLiteral("SELECT branch_id, branch_code FROM course_branches WHERE course_id = ?"), { id })) {
            course.branches.append({ branch.value(QStringLiteral("branch_id")).toLongLong(),
                branch.value(QStringLiteral("branch_code")).toString() });
        }
        // Teams belong to a year, so without one every course is written with an empty team.
        if (yearId) {
            for (const QString& teacher : db.fetchStrings(
                     QStringLiteral("SELECT teacher_id FROM course_teachers WHERE course_id = ? AND year_id = ?"),
                     { id, *yearId })) {
                // A team member with no e-mail on record is left out of the team, since the preset
                // has no other way to name the teacher here.
                if (const auto email = emails.constFind(teacher); email != emails.constEnd()) {
                    course.teachers.append(email.value());
                }
            }
        }
        payload.courses.append(course);
    }

    QHash<QString, QString> yearLabels;
    QString activeYearId;
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, label, is_active FROM academic_years"))) {
        const QString id = row.value(QStringLiteral("id")).toString();
        yearLabels.insert(id, row.value(QStringLiteral("label")).toString());
        // The first row flagged 1 wins should several be flagged. With no active year the id stays
        // empty, matches no known year, and the choice below rests on the order of the year ids
        // alone.
        if (activeYearId.isEmpty() && row.value(QStringLiteral("is_active")).toLongLong() == 1) {
            activeYearId = id;
        }
    }
    // A student's enrolment: the active year's when it has a group, else the one of the
    // year whose id comes last.
    struct Chosen
    {
        QString group;
        QString yearId;
    };
    QHash<QString, Chosen> chosen;
    for (const Row& row : db.fetchAll(QStringLiteral("    SELECT e.student_id, e.year_id, e.class_group\n"
                                                     "    FROM student_enrollments e\n"
                                                     "    WHERE e.class_group IS NOT NULL\n"
                                                     "    ORDER BY e.year_id DESC"))) {
        const QVariant student = row.value(QStringLiteral("student_id"));
        const QString year = row.value(QStringLiteral("year_id")).toString();
        // The preset writes a year's label, so an enrolment whose year has no row in
        // academic_years could not be expressed.
        if (student.isNull() || !yearLabels.contains(year)) {
            continue;
        }
        const QString studentId = student.toString();
        const auto it = chosen.constFind(studentId);
        // Rows come with the greatest year id first, so the first one seen for a student is the
        // fallback, and only the active year may replace it. With years a, b and c and b active,
        // the rows arrive as c, b, a: c is stored, b overwrites it, a is ignored. If b had no
        // group, c would stand.
        if (it == chosen.constEnd() || year == activeYearId) {
            chosen.insert(studentId, { row.value(QStringLiteral("class_group")).toString(), year });
        }
    }

    // The gender values a preset may carry; a student with another stored text is exported without
    // a gender.
    static const QStringList genders = { QStringLiteral("male"),
        QStringLiteral("female"),
        QStringLiteral("non_binary"),
        QStringLiteral("other"),
        QStringLiteral("prefer_not_to_say") };
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, internal_code, last_name, first_name, "
                                                     "chosen_first_name, email, phone, gender, branch, street_address, "
                                                     "zip_code, city, country, notes FROM students WHERE is_archived = "
                                                     "0 ORDER BY last_name, first_name"))) {
        ImportStudent student;
        student.internalCode = row.value(QStringLiteral("internal_code")).toString();
        student.lastName = row.value(QStringLiteral("last_name")).toString();
        student.firstName = row.value(QStringLiteral("first_name")).toString();
        student.chosenFirstName = presetText(row, "chosen_first_name");
        student.email = presetText(row, "email");
        student.phone = presetText(row, "phone");
        if (const auto gender = presetText(row, "gender"); gender && genders.contains(*gender)) {
            student.gender = gender;
        }
        student.branch = presetNumber(row, "branch");
        student.streetAddress = presetText(row, "street_address");
        student.zipCode = presetText(row, "zip_code");
        student.city = presetText(row, "city");
        student.country = presetText(row, "country");
        student.notes = presetText(row, "notes");
        // Group and year label are set together or not at all, so a student with no usable
        // enrolment carries neither.
        if (const auto it = chosen.constFind(row.value(QStringLiteral("id")).toString()); it != chosen.constEnd()) {
            student.classGroup = it->group;
            student.academicYear = yearLabels.value(it->yearId);
        }
        payload.students.append(student);
    }
    return payload;
}

// Collects the settings part of the preset. A section with nothing in it stays unset rather than
// empty, which lets buildPresetJSON recognise a result with nothing to write by comparing it with
// a default-constructed one.
ImportPreferences ImportService::presetPreferences(const std::optional<QString>& yearId) const
{
    const Settings& settings = *m_c.settings;
    QList<qint64> active;
    const QList<int> numbers = optionNumbers();
    for (int number : numbers) {
        // The default is false, so an option whose setting was never stored counts as not shown.
        if (settings.boolValue(ActiveOptions::activeKey(number), false)) {
            active.append(number);
        }
    }
    QMap<QString, QMap<QString, qint64>> groups;
    if (yearId) {
        for (int number : numbers) {
            // Options numbered zero or below get no group counts, though they can still be listed
            // among the active ones above.
            if (number <= 0) {
                continue;
            }
            QMap<QString, qint64> levels;
            // Each level gets an entry, whatever its count. Option 3 thus becomes the key "3" with
            // one count per level.
            for (StudyLevel level : StudyLevels::all()) {
                levels.insert(StudyLevels::rawText(level), m_c.years->groupCount(yearId, number, level));
            }
            groups.insert(QString::number(number), levels);
        }
    }
    QMap<QString, QString> colors;
    const QString prefix = ImportService::colourKeyPrefix();
    // Colours have no list of their own, so they are found by scanning the setting keys. The group
    // is what follows the 18 characters of the prefix: "preferences.color.X" yields "X", kept only
    // if it is a well-formed group with a non-empty colour.
    for (const QString& key : settings.keys()) {
        if (!key.startsWith(prefix)) {
            continue;
        }
        const QString group = key.mid(prefix.size());
        const std::optional<QString> value = settings.stringValue(key);
        if (presetWellFormedGroup(group) && value && !value->isEmpty()) {
            colors.insert(group, *value);
        }
    }
    std::optional<QString> startup = settings.stringValue(ImportService::startupViewKey());
    // A stored "dashboard" is written like no stored choice at all. An unset optional simply
    // compares unequal here, so no separate check is needed.
    if (startup == QStringLiteral("dashboard")) {
        startup.reset();
    }
    ImportPreferences prefs;
    if (!active.isEmpty()) {
        prefs.activeBranches = active;
    }
    if (!groups.isEmpty()) {
        prefs.levelGroups = groups;
    }
    if (!colors.isEmpty()) {
        prefs.colors = colors;
    }
    prefs.startupView = startup;
    return prefs;
}

// The catalogue is read in one go on the database queue; the settings are read after that, once
// the coroutine has resumed, and are not part of the same snapshot. The lambda captures the year
// by value because it runs while this coroutine is suspended.
QCoro::Task<QByteArray> ImportService::buildPresetJSON(std::optional<QString> yearId)
{
    ImportPayload payload
        = co_await m_c.queue().read([yearId](Database& db) { return ImportService::presetData(db, yearId); });
    const ImportPreferences prefs = presetPreferences(yearId);
    // The preferences section is attached only when at least one setting differs from the
    // defaults, so a preset without settings has no such section.
    if (prefs != ImportPreferences {}) {
        payload.preferences = prefs;
    }
    co_return PresetFormat::encode(payload);
}
