/*
 * Turns a JSON preset into an ImportPayload and a payload into JSON. decode parses the bytes,
 * wraps the top object in a PresetObject and passes each list through presetList, which calls the
 * reader of that record and then holds the record to ImportLimits. PresetObject does the key and
 * type checks and carries the words that say where in the document a fault lies. A fault throws
 * PresetFormatError through presetFail, so decode returns a complete payload or none. encode
 * builds the document key by key, leaving out optional texts and numbers that are absent.
 */
#include "models/transfer/PresetFormat.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "models/transfer/ImportLimits.h"

namespace PresetFormat {

namespace {

// The line and column (both from 1) of a byte offset of the document.
std::pair<int, int> presetPlaceOf(const QByteArray& bytes, qsizetype offset)
{
    int line = 1;
    qsizetype lineStart = 0;
    // An offset past the end is held to the size, which gives the place just after the last byte
    // instead of reading outside the array.
    const qsizetype end = std::min(offset, bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (bytes.at(i) == '\n') {
            ++line;
            // The line feed belongs to the line it ends, so the next line starts one byte later.
            lineStart = i + 1;
        }
    }
    // Columns count characters, not bytes: continuation bytes of UTF-8 are passed over.
    int column = 1;
    for (qsizetype i = lineStart; i < end; ++i) {
        if ((static_cast<unsigned char>(bytes.at(i)) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return { line, column };
}

// Ends the reading by throwing. The checks below rely on it not returning: they convert the value
// right after the test, without an else branch.
[[noreturn]] void presetFail(const QString& detail)
{
    throw PresetFormatError(QStringLiteral("Préréglage invalide : ") + detail);
}

// One object being read, named in the messages as "where" (already quoted).
class PresetObject
{
public:
    // The object is held by value, so a PresetObject may be built from a temporary. The prefix is
    // put as it is before each message and therefore brings its own " : "; it is empty for the top
    // object.
    PresetObject(const QJsonObject& object, QString where)
        : m_object(object)
        , m_where(std::move(where))
    {
    }

    // An explicit null counts as a missing key: "email": null reads as no e-mail, and "code": null
    // is refused as missing.
    bool has(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }

    QJsonValue required(const char* key) const
    {
        if (!has(key)) {
            presetFail(m_where + QStringLiteral("la clé « ") + QLatin1String(key) + QStringLiteral(" » manque."));
        }
        return m_object.value(QLatin1String(key));
    }

    // Only presence and type are required here: an empty string passes as a value.
    QString text(const char* key) const { return asText(required(key), key); }
    // Optional means the key may be missing, not that its value may be of another type: "email": 5
    // is refused rather than read as absent. The other optional readers keep the same rule.
    std::optional<QString> optionalText(const char* key) const
    {
        return has(key) ? std::optional<QString>(asText(m_object.value(QLatin1String(key)), key)) : std::nullopt;
    }
    std::optional<qint64> optionalInteger(const char* key) const
    {
        return has(key) ? std::optional<qint64>(asInteger(m_object.value(QLatin1String(key)), key)) : std::nullopt;
    }
    // The list must be there but may be empty.
    QJsonArray array(const char* key) const { return asArray(required(key), key); }
    std::optional<QJsonArray> optionalArray(const char* key) const
    {
        return has(key) ? std::optional<QJsonArray>(asArray(m_object.value(QLatin1String(key)), key)) : std::nullopt;
    }
    std::optional<QJsonObject> optionalObject(const char* key) const
    {
        if (!has(key)) {
            return std::nullopt;
        }
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isObject()) {
            wrongType(key, QStringLiteral("un objet"));
        }
        return value.toObject();
    }

    // Takes the value apart from the key, so that elements of a list and entries of a map, which
    // have no key of their own in m_object, go through the same check under a name the caller
    // composes.
    QString asText(const QJsonValue& value, const QString& key) const
    {
        if (!value.isString()) {
            wrongType(key, QStringLiteral("un texte"));
        }
        return value.toString();
    }

    // Reads a number as an exact 64-bit integer: 3 and 3.0 give 3, while 2.5 and 1e19 are refused.
    qint64 asInteger(const QJsonValue& value, const QString& key) const
    {
        if (!value.isDouble()) {
            wrongType(key, QStringLiteral("un nombre entier"));
        }
        // Whole numbers that Qt holds as 64-bit integers are taken directly. Through a double,
        // 9007199254740993 (2^53 + 1) would come out as 9007199254740992.
        const QVariant number = value.toVariant();
        if (number.metaType().id() == QMetaType::LongLong) {
            return number.toLongLong();
        }
        const double d = value.toDouble();
        // 2^63 is the first double above every qint64.
        constexpr double limit = 9223372036854775808.0;
        // The range is tested before the cast, since converting an out-of-range double to an
        // integer is undefined behaviour. The lower bound is inclusive, because -2^63 is itself a
        // qint64.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= limit || d < -limit) {
            wrongType(key, QStringLiteral("un nombre entier"));
        }
        return static_cast<qint64>(d);
    }

    bool asBool(const QJsonValue& value, const QString& key) const
    {
        if (!value.isBool()) {
            wrongType(key, QStringLiteral("vrai ou faux"));
        }
        return value.toBool();
    }

    QJsonArray asArray(const QJsonValue& value, const QString& key) const
    {
        if (!value.isArray()) {
            wrongType(key, QStringLiteral("une liste"));
        }
        return value.toArray();
    }

    // Gives, for instance, "l'élément 2 de « teachers » : la valeur de « email » devrait être un
    // texte."
    [[noreturn]] void wrongType(const QString& key, const QString& expected) const
    {
        presetFail(m_where + QStringLiteral("la valeur de « ") + key + QStringLiteral(" » devrait être ") + expected
            + QLatin1Char('.'));
    }

private:
    QJsonObject m_object;
    QString m_where;
};

// The objects of a list, each named for the messages.
template <typename Read>
auto presetList(const PresetObject& top, const char* key, Read read) -> QList<decltype(read(top))>
{
    // The record type follows from what the reader returns. A missing or null key gives an empty
    // list, so a preset may hold just some kinds of records.
    QList<decltype(read(top))> out;
    const std::optional<QJsonArray> array = top.optionalArray(key);
    if (!array) {
        return out;
    }
    out.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        // Elements are counted from 1 in the messages, while the index starts at 0.
        const QString where = QStringLiteral("l'élément ") + QString::number(i + 1) + QStringLiteral(" de « ")
            + QLatin1String(key) + QStringLiteral(" » : ");
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            presetFail(where + QStringLiteral("ce n'est pas un objet."));
        }
        auto record = read(PresetObject(element.toObject(), where));
        // The type of the record selects the overload of refusal. One text above its limit fails
        // the whole preset, unlike a CSV row, which is refused alone. The stop removed by
        // ImportLimits is put back here.
        if (const std::optional<QString> refused = ImportLimits::refusal(record)) {
            presetFail(where + *refused + QLatin1Char('.'));
        }
        out.append(std::move(record));
    }
    return out;
}

// The values fill the members in their declared order, so reordering ImportTeachingUnit could swap
// code and name without a compile error. They are read from left to right: when both are missing,
// "code" is the one reported.
ImportTeachingUnit readUnit(const PresetObject& o)
{
    return { o.text("code"), o.text("name"), o.optionalText("study_level"), o.optionalInteger("branch") };
}

ImportTeacher readTeacher(const PresetObject& o)
{
    return { o.text("first_name"), o.text("last_name"), o.optionalText("email") };
}

// Beside its four texts, a course must carry the lists "teachers" and "branches", even when they
// are empty; leaving either key out fails the preset.
ImportCourse readCourse(const PresetObject& o)
{
    ImportCourse course;
    course.code = o.text("code");
    course.name = o.text("name");
    course.type = o.text("type");
    course.color = o.text("color");
    course.teachingUnitCode = o.optionalText("teaching_unit_code");
    course.ects = o.optionalInteger("ects");
    course.totalHours = o.optionalInteger("total_hours");
    course.language = o.optionalText("language");
    course.description = o.optionalText("description");
    course.prerequisites = o.optionalText("prerequisites");
    course.sheetUrl = o.optionalText("sheet_url");
    for (const QJsonValue& teacher : o.array("teachers")) {
        course.teachers.append(o.asText(teacher, QStringLiteral("teachers")));
    }
    const QJsonArray branches = o.array("branches");
    for (qsizetype i = 0; i < branches.size(); ++i) {
        const QJsonValue element = branches.at(i);
        if (!element.isObject()) {
            o.wrongType(QStringLiteral("branches"), QStringLiteral("une liste d'objets"));
        }
        // The prefix starts afresh from the course code, as in "l'option 1 du cours « X » : ",
        // instead of extending the element's own. The code must therefore be read before the
        // branches.
        const PresetObject branch(element.toObject(),
            QStringLiteral("l'option ") + QString::number(i + 1) + QStringLiteral(" du cours « ") + course.code
                + QStringLiteral(" » : "));
        // Both keys are required; whether the number and the code name the same option is not
        // compared here.
        course.branches.append({ branch.asInteger(branch.required("branch_id"), QStringLiteral("branch_id")),
            branch.text("branch_code") });
    }
    return course;
}

// The code and the two names are required; the other keys may be missing and then leave their
// member absent.
ImportStudent readStudent(const PresetObject& o)
{
    ImportStudent student;
    student.internalCode = o.text("internal_code");
    student.lastName = o.text("last_name");
    student.firstName = o.text("first_name");
    student.chosenFirstName = o.optionalText("chosen_first_name");
    student.email = o.optionalText("email");
    student.phone = o.optionalText("phone");
    student.gender = o.optionalText("gender");
    student.classGroup = o.optionalText("class_group");
    student.branch = o.optionalInteger("branch");
    student.academicYear = o.optionalText("academic_year");
    student.streetAddress = o.optionalText("street_address");
    student.zipCode = o.optionalText("zip_code");
    student.city = o.optionalText("city");
    student.country = o.optionalText("country");
    student.notes = o.optionalText("notes");
    return student;
}

// Each setting stays absent when its key is missing, which differs from an empty one:
// "active_branches": [] gives a present list with no numbers.
ImportPreferences readPreferences(const PresetObject& o)
{
    ImportPreferences prefs;
    if (const auto list = o.optionalArray("active_branches")) {
        QList<qint64> numbers;
        for (const QJsonValue& n : *list) {
            numbers.append(o.asInteger(n, QStringLiteral("active_branches")));
        }
        prefs.activeBranches = numbers;
    }
    if (const auto split = o.optionalObject("bac1_split")) {
        QMap<QString, bool> map;
        for (auto it = split->begin(); it != split->end(); ++it) {
            // The dotted name leads to the entry at fault: a text under key "2" is reported as «
            // bac1_split.2 ».
            map.insert(it.key(), o.asBool(it.value(), QStringLiteral("bac1_split.") + it.key()));
        }
        prefs.bac1Split = map;
    }
    if (const auto groups = o.optionalObject("level_groups")) {
        QMap<QString, QMap<QString, qint64>> map;
        for (auto it = groups->begin(); it != groups->end(); ++it) {
            const QString key = QStringLiteral("level_groups.") + it.key();
            // The inner level is checked by hand, since optionalObject looks up keys of the object
            // itself. Its numbers are then named with three parts, such as "level_groups.1.2".
            if (!it.value().isObject()) {
                o.wrongType(key, QStringLiteral("un objet"));
            }
            const QJsonObject inner = it.value().toObject();
            QMap<QString, qint64> counts;
            for (auto level = inner.begin(); level != inner.end(); ++level) {
                counts.insert(level.key(), o.asInteger(level.value(), key + QLatin1Char('.') + level.key()));
            }
            map.insert(it.key(), counts);
        }
        prefs.levelGroups = map;
    }
    if (const auto colors = o.optionalObject("colors")) {
        QMap<QString, QString> map;
        for (auto it = colors->begin(); it != colors->end(); ++it) {
            map.insert(it.key(), o.asText(it.value(), QStringLiteral("colors.") + it.key()));
        }
        prefs.colors = map;
    }
    prefs.startupView = o.optionalText("startup_view");
    return prefs;
}

// An absent value writes no key, which PresetObject::has reads back as absent. A present but empty
// text is written as "".
void putText(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

void putInteger(QJsonObject& object, const char* key, const std::optional<qint64>& value)
{
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

} // namespace

// Faults are met in a fixed order: syntax, top-level type, the four lists, then the preferences,
// and the first one ends the reading. Keys that no reader asks for are passed over, and "{}" gives
// an empty payload.
ImportPayload decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The parser gives a byte offset, turned here into a place that can be found in a text
        // editor.
        const auto [line, column] = presetPlaceOf(bytes, error.offset);
        presetFail(QStringLiteral("le JSON est mal formé à la ligne ") + QString::number(line)
            + QStringLiteral(", colonne ") + QString::number(column) + QStringLiteral(" (") + error.errorString()
            + QStringLiteral(")."));
    }
    if (!document.isObject()) {
        presetFail(QStringLiteral("le document n'est pas un objet JSON."));
    }
    const PresetObject top(document.object(), QString());
    ImportPayload payload;
    payload.teachingUnits = presetList(top, "teaching_units", readUnit);
    payload.teachers = presetList(top, "teachers", readTeacher);
    payload.courses = presetList(top, "courses", readCourse);
    payload.students = presetList(top, "students", readStudent);
    // Without this key the payload's preferences stay absent, rather than present with nothing
    // set.
    if (const auto prefs = top.optionalObject("preferences")) {
        payload.preferences = readPreferences(PresetObject(*prefs, QStringLiteral("les préférences : ")));
    }
    return payload;
}

// Values are written as they stand in the payload: the limits that decode applies are not checked
// here.
QByteArray encode(const ImportPayload& payload)
{
    QJsonArray units;
    for (const ImportTeachingUnit& unit : payload.teachingUnits) {
        QJsonObject o { { QStringLiteral("code"), unit.code }, { QStringLiteral("name"), unit.name } };
        putText(o, "study_level", unit.studyLevel);
        putInteger(o, "branch", unit.branch);
        units.append(o);
    }
    QJsonArray teachers;
    for (const ImportTeacher& teacher : payload.teachers) {
        QJsonObject o { { QStringLiteral("first_name"), teacher.firstName },
            { QStringLiteral("last_name"), teacher.lastName } };
        putText(o, "email", teacher.email);
        teachers.append(o);
    }
    QJsonArray courses;
    for (const ImportCourse& course : payload.courses) {
        // "teachers", like "branches" below, is written even when empty, because readCourse
        // refuses a course without it.
        QJsonObject o { { QStringLiteral("code"), course.code },
            { QStringLiteral("name"), course.name },
            { QStringLiteral("type"), course.type },
            { QStringLiteral("color"), course.color },
            { QStringLiteral("teachers"), QJsonArray::fromStringList(course.teachers) } };
        putText(o, "teaching_unit_code", course.teachingUnitCode);
        putInteger(o, "ects", course.ects);
        putInteger(o, "total_hours", course.totalHours);
        putText(o, "language", course.language);
        putText(o, "description", course.description);
        putText(o, "prerequisites", course.prerequisites);
        putText(o, "sheet_url", course.sheetUrl);
        QJsonArray branches;
        for (const ImportCourseBranch& branch : course.branches) {
            branches.append(QJsonObject { { QStringLiteral("branch_id"), branch.branchId },
                { QStringLiteral("branch_code"), branch.branchCode } });
        }
        o.insert(QStringLiteral("branches"), branches);
        courses.append(o);
    }
    QJsonArray students;
    for (const ImportStudent& student : payload.students) {
        QJsonObject o { { QStringLiteral("internal_code"), student.internalCode },
            { QStringLiteral("last_name"), student.lastName },
            { QStringLiteral("first_name"), student.firstName } };
        putText(o, "chosen_first_name", student.chosenFirstName);
        putText(o, "email", student.email);
        putText(o, "phone", student.phone);
        putText(o, "gender", student.gender);
        putText(o, "class_group", student.classGroup);
        putInteger(o, "branch", student.branch);
        putText(o, "academic_year", student.academicYear);
        putText(o, "street_address", student.streetAddress);
        putText(o, "zip_code", student.zipCode);
        putText(o, "city", student.city);
        putText(o, "country", student.country);
        putText(o, "notes", student.notes);
        students.append(o);
    }
    // The four lists are written in any case, as [] when the payload has none.
    QJsonObject top { { QStringLiteral("teaching_units"), units },
        { QStringLiteral("teachers"), teachers },
        { QStringLiteral("courses"), courses },
        { QStringLiteral("students"), students } };
    // Here too absent differs from empty: a present but empty list or map is written as [] or {},
    // an absent one gets no key.
    if (const auto& prefs = payload.preferences) {
        QJsonObject p;
        if (prefs->activeBranches) {
            QJsonArray numbers;
            for (qint64 n : *prefs->activeBranches) {
                numbers.append(n);
            }
            p.insert(QStringLiteral("active_branches"), numbers);
        }
        if (prefs->levelGroups) {
            QJsonObject groups;
            for (auto it = prefs->levelGroups->begin(); it != prefs->levelGroups->end(); ++it) {
                QJsonObject counts;
                // The outer iterator stands for the inner map, so this walks the numbers of one
                // group.
                for (auto level = it->begin(); level != it->end(); ++level) {
                    counts.insert(level.key(), level.value());
                }
                groups.insert(it.key(), counts);
            }
            p.insert(QStringLiteral("level_groups"), groups);
        }
        if (prefs->colors) {
            QJsonObject colors;
            for (auto it = prefs->colors->begin(); it != prefs->colors->end(); ++it) {
                colors.insert(it.key(), it.value());
            }
            p.insert(QStringLiteral("colors"), colors);
        }
        if (prefs->startupView) {
            p.insert(QStringLiteral("startup_view"), *prefs->startupView);
        }
        top.insert(QStringLiteral("preferences"), p);
    }
    // QJsonObject keeps its keys sorted, so the text follows their alphabetical order and not the
    // order of the insertions above. The bytes are UTF-8.
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace PresetFormat
