/*
 * Gathers row-level changes into one entry per section, table and record, then orders and words
 * those entries in French for display. Both add() and merge() find an entry through index, which
 * maps its key to its position in entries, so the two containers must grow together and entries
 * must not be reordered in place. lines() sorts a copy, and detail() turns an entry's counts and
 * link sets into a short phrase. The SyncReportRules functions supply the roll-up rules, the label
 * queries with their formatting, and the table order used in sorting.
 */
#include "services/sync/SyncReport.h"

#include <algorithm>

#include <QDate>
#include <QLocale>

#include "services/sync/SyncTables.h"

namespace {

// Code-point order of the canonically composed forms.
bool textLess(const QString& a, const QString& b)
{
    // Normalising first makes "é" compare the same whether stored as one character or as "e" plus
    // a combining accent. No language collation is applied, so "É" comes after "Z".
    return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
}

// Replaces a placeholder label with the first real one and never overwrites a real label. The sort
// key moves with the label, so an entry can't keep a key that belongs to another text.
void takeLabel(SyncReport::Entry& entry, const QString& label, const std::optional<QString>& sortKey)
{
    if (entry.label == SyncReport::placeholderLabel() && label != SyncReport::placeholderLabel()) {
        entry.label = label;
        entry.sortKey = sortKey;
    }
}

} // namespace

// Also serves as a marker: takeLabel() compares against this exact text to decide whether a label
// is still missing.
QString SyncReport::placeholderLabel()
{
    return QStringLiteral("Enregistrement inconnu");
}

// The section is part of the key, so one record can have an entry in several sections. A student
// with id 42 gives "0|students|42" when received and "1|students|42" when deleted.
QString SyncReport::entryKey(Section section, const QString& table, const QString& id)
{
    return QString::number(int(section)) + QLatin1Char('|') + table + QLatin1Char('|') + id;
}

QString SyncReport::Entry::key() const
{
    return entryKey(section, table, recordId);
}

// Folds one change into the entry for its record, creating the entry on first sight. Adding the
// same change twice counts a child twice, but leaves a link set or a removal as it was.
void SyncReport::add(Section section,
    const QString& table,
    const QString& id,
    const QString& label,
    const std::optional<QString>& sortKey,
    const Change& change)
{
    const QString key = entryKey(section, table, id);
    auto found = index.constFind(key);
    if (found == index.constEnd()) {
        Entry entry;
        entry.section = section;
        entry.table = table;
        entry.recordId = id;
        entry.label = label;
        entry.sortKey = sortKey;
        // The size is read before the append, so it is the position the new entry is about to
        // take. Swapping these two steps would make the index point one past the entry.
        found = index.insert(key, int(entries.size()));
        entries.append(std::move(entry));
    }
    // The reference stays valid because nothing is appended to entries after this point.
    Entry& entry = entries[found.value()];
    takeLabel(entry, label, sortKey);
    switch (change.kind) {
    case Change::Kind::itself:
        // A record that changed without being removed adds nothing further: the presence of its
        // entry is the whole message. Once set, the flag is not cleared by later changes.
        if (change.removed) {
            entry.parentRemoved = true;
        }
        break;
    case Change::Kind::child:
        // A missing table starts at 0, so two changed grades of one evaluation leave grades at 2.
        entry.children[change.table] += 1;
        break;
    case Change::Kind::linkSet:
        // A set, so several changes to the same link table are mentioned once, without a number.
        entry.linkSets.insert(change.table);
        break;
    }
}

// Adds another report's entries, full-pull count and error to this one. Its warnings and
// finishedAt are not carried over.
void SyncReport::merge(const SyncReport& other)
{
    for (const Entry& theirs : other.entries) {
        const QString key = theirs.key();
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // Only identity and label are copied here. The counts, link sets and removal flag are
            // joined below for new and existing entries alike, so copying the whole entry would
            // double its child counts.
            Entry entry;
            entry.section = theirs.section;
            entry.table = theirs.table;
            entry.recordId = theirs.recordId;
            entry.label = theirs.label;
            entry.sortKey = theirs.sortKey;
            found = index.insert(key, int(entries.size()));
            entries.append(std::move(entry));
        }
        Entry& mine = entries[found.value()];
        // A record that was unknown in this report gets its name here if the other report could
        // read it.
        takeLabel(mine, theirs.label, theirs.sortKey);
        mine.parentRemoved = mine.parentRemoved || theirs.parentRemoved;
        for (auto it = theirs.children.begin(); it != theirs.children.end(); ++it) {
            mine.children[it.key()] += it.value();
        }
        mine.linkSets.unite(theirs.linkSets);
    }
    // The count stays unset when neither report has one, which isEmpty() distinguishes from 0. An
    // unset count here and 12 in the other report give 12.
    if (other.fullPull) {
        fullPull = fullPull.value_or(0) + *other.fullPull;
    }
    // The other report's error replaces the present one; without one, the present error stays.
    if (other.error) {
        error = other.error;
    }
}

// Sorts a copy, since the positions in index refer to the unsorted list. The sort is stable, so
// entries that tie on every criterion keep the order in which they were first added.
QList<SyncReport::Entry> SyncReport::lines() const
{
    QList<Entry> out = entries;
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        // The numeric values of Section set the display order, so renumbering them reorders the
        // report.
        if (a.section != b.section) {
            return int(a.section) < int(b.section);
        }
        const int ra = SyncReportRules::tableRank(a.table);
        const int rb = SyncReportRules::tableRank(b.table);
        if (ra != rb) {
            return ra < rb;
        }
        // Sessions carry their stored date as sort key, because their label would sort wrongly:
        // "2025-02-03" precedes "2025-10-01", whereas "3 févr. 2025" would follow "1 oct. 2025".
        // Entries without a key compare by label.
        const QString ka = a.sortKey.value_or(a.label);
        const QString kb = b.sortKey.value_or(b.label);
        if (ka != kb) {
            return textLess(ka, kb);
        }
        // Reached when the keys are identical, for example two sessions held on the same day.
        return textLess(a.label, b.label);
    });
    return out;
}

// Lists child counts first, then link sets, each group in table order. An entry that only records
// a change to the record itself, including its removal, yields no text.
std::optional<QString> SyncReport::detail(const Entry& entry)
{
    // Takes the list by value and returns it sorted. This matters most for linkSets, as a QSet
    // iterates in no defined order and the phrase could otherwise vary between runs.
    auto byRank = [](QStringList tables) {
        std::stable_sort(tables.begin(), tables.end(), [](const QString& a, const QString& b) {
            return SyncReportRules::tableRank(a) < SyncReportRules::tableRank(b);
        });
        return tables;
    };
    QStringList parts;
    for (const QString& table : byRank(entry.children.keys())) {
        parts.append(SyncReportRules::childText(table, entry.children.value(table)));
    }
    for (const QString& table : byRank(QStringList(entry.linkSets.begin(), entry.linkSets.end()))) {
        if (table == QLatin1String("course_teachers")) {
            parts.append(QStringLiteral("enseignants modifiés"));
        } else if (table == QLatin1String("course_branches")) {
            parts.append(QStringLiteral("options modifiées"));
        } else if (table == QLatin1String("student_group")) {
            parts.append(QStringLiteral("membres de groupe modifiés"));
        } else if (table == QLatin1String("evaluation_group_members")) {
            parts.append(QStringLiteral("membres modifiés"));
        } else {
            // Fallback for a link table without wording of its own.
            parts.append(QStringLiteral("liens modifiés"));
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(", "));
}

namespace SyncReportRules {

// Maps each table to the record under which its changes are reported. column names the field of
// the changed row that leads to the parent; without it the row's own id, or the id given by the
// caller, is used. hop is a query that turns this value into the parent's id when it isn't that id
// already. The table is built once, on the first call.
const QHash<QString, Rule>& rules()
{
    static const QHash<QString, Rule> table = [] {
        // A table that is its own parent: the collector recognises this equality and reports the
        // change as one to the record itself instead of a child.
        auto own = [](const char* t) { return Rule { QString::fromLatin1(t), std::nullopt, std::nullopt }; };
        auto under = [](const char* parent, const char* column) {
            return Rule { QString::fromLatin1(parent), QString::fromLatin1(column), std::nullopt };
        };
        QHash<QString, Rule> r;
        for (const char* t : { "branches",
                 "academic_years",
                 "academic_periods",
                 "teaching_units",
                 "teachers",
                 "buildings",
                 "rooms",
                 "equipment",
                 "courses",
                 "students",
                 "attendance_sessions",
                 "jury_sessions",
                 "evaluations" }) {
            r.insert(QString::fromLatin1(t), own(t));
        }
        r.insert(QStringLiteral("year_level_groups"), under("academic_years", "year_id"));
        // No column is needed for these two, since the link-set path passes the course id
        // directly.
        r.insert(QStringLiteral("course_teachers"), Rule { QStringLiteral("courses"), std::nullopt, std::nullopt });
        r.insert(QStringLiteral("course_branches"), Rule { QStringLiteral("courses"), std::nullopt, std::nullopt });
        r.insert(QStringLiteral("course_prerequisites"), under("courses", "course_id"));
        r.insert(QStringLiteral("teaching_schedule_slots"), under("courses", "course_id"));
        // Needs two steps: the exception's slot_id names a slot, and the hop reads the course of
        // that slot. If the slot can't be read, the change goes to an unknown record.
        r.insert(QStringLiteral("teaching_schedule_exceptions"),
            Rule { QStringLiteral("courses"),
                QStringLiteral("slot_id"),
                QStringLiteral("SELECT course_id FROM teaching_schedule_slots WHERE id = ?") });
        r.insert(QStringLiteral("groups"), under("courses", "course_id"));
        r.insert(QStringLiteral("student_enrollments"), under("students", "student_id"));
        r.insert(QStringLiteral("student_path_courses"), under("students", "student_id"));
        // The incoming value is a group id, not a course id, so the hop goes through groups to
        // reach the course.
        r.insert(QStringLiteral("student_group"),
            Rule {
                QStringLiteral("courses"), std::nullopt, QStringLiteral("SELECT course_id FROM groups WHERE id = ?") });
        r.insert(QStringLiteral("student_notes"), under("students", "student_id"));
        r.insert(QStringLiteral("alert_events"), under("students", "student_id"));
        r.insert(QStringLiteral("attendance_records"), under("attendance_sessions", "session_id"));
        r.insert(QStringLiteral("grades"), under("evaluations", "evaluation_id"));
        r.insert(QStringLiteral("jury_grades"), under("jury_sessions", "jury_session_id"));
        r.insert(QStringLiteral("evaluation_groups"), under("evaluations", "evaluation_id"));
        // Same pattern as student_group: the value identifies an evaluation group, and the hop
        // finds its evaluation.
        r.insert(QStringLiteral("evaluation_group_members"),
            Rule { QStringLiteral("evaluations"),
                std::nullopt,
                QStringLiteral("SELECT evaluation_id FROM evaluation_groups WHERE id = ?") });
        return r;
    }();
    return table;
}

// Builds the query that reads a stored row's parent value, or nothing when the row's own id
// already serves. SQL identifiers can't be bound as parameters, so they are inserted into the
// text; only tables found in rules() get that far. For grades the result is SELECT "evaluation_id"
// FROM "grades" WHERE id = ?.
std::optional<QString> parentColumnSQL(const QString& table)
{
    const auto found = rules().constFind(table);
    if (found == rules().constEnd() || !found->column) {
        return std::nullopt;
    }
    return QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = ?").arg(*found->column, table);
}

// The column order of each query is a contract with label(), which reads the values by position.
// For attendance_sessions and jury_sessions the second column must stay the date, because the
// collector takes it as sort key.
std::optional<QString> labelSQL(const QString& table)
{
    // A blank chosen first name counts as absent and falls back to first_name. The queries with a
    // JOIN return no row when the joined course or year is missing, and the record then gets the
    // placeholder label.
    static const QHash<QString, QString> queries = {
        { QStringLiteral("students"),
            QStringLiteral("SELECT COALESCE(NULLIF(TRIM(chosen_first_name), ''), first_name), last_name FROM "
                           "students WHERE id = ?") },
        { QStringLiteral("teachers"), QStringLiteral("SELECT first_name, last_name FROM teachers WHERE id = ?") },
        { QStringLiteral("courses"), QStringLiteral("SELECT code, name FROM courses WHERE id = ?") },
        { QStringLiteral("teaching_units"), QStringLiteral("SELECT code, name FROM teaching_units WHERE id = ?") },
        { QStringLiteral("attendance_sessions"),
            QStringLiteral("SELECT c.code, s.date, s.is_exam FROM attendance_sessions s JOIN courses c ON c.id = "
                           "s.course_id WHERE s.id = ?") },
        { QStringLiteral("evaluations"),
            QStringLiteral("SELECT e.name, c.code FROM evaluations e JOIN courses c ON c.id = e.course_id WHERE e.id "
                           "= ?") },
        { QStringLiteral("jury_sessions"), QStringLiteral("SELECT name, date FROM jury_sessions WHERE id = ?") },
        { QStringLiteral("academic_years"), QStringLiteral("SELECT label FROM academic_years WHERE id = ?") },
        { QStringLiteral("academic_periods"),
            QStringLiteral("SELECT p.type, y.label FROM academic_periods p JOIN academic_years y ON y.id = p.year_id "
                           "WHERE p.id = ?") },
        { QStringLiteral("branches"), QStringLiteral("SELECT label FROM branches WHERE id = ?") },
        { QStringLiteral("buildings"), QStringLiteral("SELECT name FROM buildings WHERE id = ?") },
        { QStringLiteral("rooms"), QStringLiteral("SELECT code FROM rooms WHERE id = ?") },
        { QStringLiteral("equipment"), QStringLiteral("SELECT name FROM equipment WHERE id = ?") },
    };
    const auto found = queries.constFind(table);
    if (found == queries.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

// Formats the columns fetched by labelSQL() for the same table. Name formatting is passed in, so
// these rules don't depend on a model class.
QString label(const QString& table,
    const QList<std::optional<QString>>& values,
    const std::function<QString(const QString&, const QString&)>& formatName)
{
    if (values.isEmpty()) {
        return SyncReport::placeholderLabel();
    }
    // A null column or one beyond the end reads as empty text, so an incomplete row still gets a
    // label, with a gap in it.
    auto v = [&values](int i) { return i < values.size() ? values.at(i).value_or(QString()) : QString(); };
    const QString dot = QStringLiteral(" · ");
    if (table == QLatin1String("students") || table == QLatin1String("teachers")) {
        return formatName(v(0), v(1));
    }
    if (table == QLatin1String("courses")) {
        return QStringLiteral("Cours ") + v(0) + dot + v(1);
    }
    if (table == QLatin1String("teaching_units")) {
        return v(0) + QStringLiteral(" — ") + v(1);
    }
    if (table == QLatin1String("attendance_sessions")) {
        // is_exam arrives as text, hence the comparison with "1". The values "MAT1", "2025-02-03"
        // and "1" give "Séance MAT1 · 3 févr. 2025 (examen)".
        return QStringLiteral("Séance ") + v(0) + dot + shortDate(v(1))
            + (v(2) == QLatin1String("1") ? QStringLiteral(" (examen)") : QString());
    }
    if (table == QLatin1String("evaluations")) {
        return QStringLiteral("Évaluation « ") + v(0) + QStringLiteral(" » · ") + v(1);
    }
    if (table == QLatin1String("jury_sessions")) {
        return QStringLiteral("Jury « ") + v(0) + QStringLiteral(" » · ") + shortDate(v(1));
    }
    if (table == QLatin1String("academic_years")) {
        return QStringLiteral("Année ") + v(0);
    }
    if (table == QLatin1String("academic_periods")) {
        return v(0) + QLatin1Char(' ') + v(1);
    }
    if (table == QLatin1String("branches")) {
        return QStringLiteral("Option « ") + v(0) + QStringLiteral(" »");
    }
    if (table == QLatin1String("buildings")) {
        return v(0);
    }
    if (table == QLatin1String("rooms")) {
        return QStringLiteral("Local ") + v(0);
    }
    if (table == QLatin1String("equipment")) {
        return QStringLiteral("Équipement « ") + v(0) + QStringLiteral(" »");
    }
    return SyncReport::placeholderLabel();
}

// Uses the singular below 2, so 0 takes it too, as French does: "1 note", "2 notes".
QString childText(const QString& table, int count)
{
    // Worded as a heading with the number behind it, so 1 gives "Groupes par niveau" and 3 gives
    // "Groupes par niveau (3)".
    if (table == QLatin1String("year_level_groups")) {
        return count < 2 ? QStringLiteral("Groupes par niveau") : QStringLiteral("Groupes par niveau (%1)").arg(count);
    }
    static const QHash<QString, std::pair<QString, QString>> nouns = {
        { QStringLiteral("branches"), { QStringLiteral("option"), QStringLiteral("options") } },
        { QStringLiteral("attendance_records"), { QStringLiteral("présence"), QStringLiteral("présences") } },
        { QStringLiteral("grades"), { QStringLiteral("note"), QStringLiteral("notes") } },
        { QStringLiteral("jury_grades"), { QStringLiteral("note de jury"), QStringLiteral("notes de jury") } },
        { QStringLiteral("student_enrollments"), { QStringLiteral("inscription"), QStringLiteral("inscriptions") } },
        { QStringLiteral("student_path_courses"), { QStringLiteral("cours du PAE"), QStringLiteral("cours du PAE") } },
        { QStringLiteral("student_notes"), { QStringLiteral("remarque"), QStringLiteral("remarques") } },
        { QStringLiteral("alert_events"), { QStringLiteral("suivi d'alerte"), QStringLiteral("suivis d'alerte") } },
        { QStringLiteral("teaching_schedule_slots"), { QStringLiteral("créneau"), QStringLiteral("créneaux") } },
        { QStringLiteral("teaching_schedule_exceptions"),
            { QStringLiteral("exception d'horaire"), QStringLiteral("exceptions d'horaire") } },
        { QStringLiteral("groups"), { QStringLiteral("groupe"), QStringLiteral("groupes") } },
        { QStringLiteral("course_prerequisites"), { QStringLiteral("prérequis"), QStringLiteral("prérequis") } },
        { QStringLiteral("evaluation_groups"),
            { QStringLiteral("groupe d'évaluation"), QStringLiteral("groupes d'évaluation") } },
    };
    const auto found = nouns.constFind(table);
    // Also reached by main tables such as students, when a row whose record couldn't be determined
    // is counted as a child of the unknown entry.
    const auto noun = found == nouns.constEnd()
        ? std::pair<QString, QString>(QStringLiteral("modification"), QStringLiteral("modifications"))
        : found.value();
    return QString::number(count) + QLatin1Char(' ') + (count < 2 ? noun.first : noun.second);
}

// Both locales are fixed, so the result doesn't depend on the computer's regional settings. Text
// of another length, such as a date with a time, and impossible dates such as "2025-02-30" come
// back as they are.
QString shortDate(const QString& text)
{
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    static const QLocale french(QLocale::French, QLocale::France);
    if (text.size() != 10) {
        return text;
    }
    const QDate date = posix.toDate(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return text;
    }
    return french.toString(date, QStringLiteral("d MMM yyyy"));
}

// The order of SyncTables::all() is thus also the display order, both between entries and within a
// detail phrase.
int tableRank(const QString& table)
{
    const QList<SyncTable>& tables = SyncTables::all();
    for (int i = 0; i < tables.size(); ++i) {
        if (tables.at(i).name == table) {
            return i;
        }
    }
    return int(tables.size());
}

} // namespace SyncReportRules
