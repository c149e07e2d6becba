/*
 * Relates each row of a parsed class list to a stored student, then counts the enrolled students
 * of the import's group whom no row designates. match() first indexes the snapshot by exact code,
 * folded code and last-name key, then tries those three on each row, in that order. The indexes
 * hold positions in the snapshot's student list, not copies of the students. The ids found along
 * the way feed the final count, so that pass has to come after the rows.
 */
#include "models/classlists/ClassListMatching.h"

#include <QSet>

#include "models/students/StudentTextOrder.h"

namespace ClassListMatching {

namespace {

using Kind = ListImportLine::Kind;

// Rows, stored students, option labels and headings all go through this one key, so both sides of
// a comparison are folded alike.
QString key(const QString& text)
{
    return StudentTextOrder::nameKey(text);
}

// The name keys of a stored student, computed once per matching.
struct StudentKeys
{
    QString last;
    QString first;
    std::optional<QString> chosen;

    // Either first name is enough: a student stored as Marie with the chosen name Lou matches a
    // row that carries one or the other.
    bool firstMatches(const QString& rowFirst) const { return first == rowFirst || (chosen && *chosen == rowFirst); }
};

// Two missing groups count as the same group, a missing and a present one as different. Presence
// is compared first, so `b` is dereferenced only when it holds a value.
bool sameGroup(const std::optional<ClassGroup>& a, const std::optional<ClassGroup>& b)
{
    return a.has_value() == b.has_value() && (!a || a->rawValue() == b->rawValue());
}

// A missing text and a text that parse() gives no group for both end as "no group", and so compare
// equal in sameGroup().
std::optional<ClassGroup> groupOf(const std::optional<QString>& text)
{
    return text ? ClassGroup::parse(*text) : std::nullopt;
}

QString displayNameOf(const Target& target, const Student& s)
{
    // Calling an empty std::function throws, so a target without a formatter gets the plain "first
    // last" form.
    return target.displayName ? target.displayName(s.effectiveFirstName(), s.lastName)
                              : s.effectiveFirstName() + QLatin1Char(' ') + s.lastName;
}

} // namespace

QString codeNote(const QString& storedCode)
{
    return QStringLiteral("Code dans Quillbrook : ") + storedCode;
}

QString nameNote(const QString& displayName)
{
    return QStringLiteral("Nom dans Quillbrook : ") + displayName;
}

QString enrolledThisYearNote()
{
    return QStringLiteral("Déjà inscrit·e cette année");
}

QString archivedNote(const std::optional<Gender>& gender)
{
    // An empty optional equals neither value, so a student without a recorded gender falls through
    // to the inclusive form.
    if (gender == Gender::Female) {
        return QStringLiteral("Archivée");
    }
    if (gender == Gender::Male) {
        return QStringLiteral("Archivé");
    }
    return QStringLiteral("Archivé·e");
}

QString codeToCheckNote()
{
    return QStringLiteral("Code à vérifier : il n'a pas la forme des autres codes de la liste");
}

QString codeReadToShapeNote(const QString& asRead)
{
    return QStringLiteral("Code à vérifier : lu « ") + asRead
        + QStringLiteral(" », lu comme les autres codes de la liste");
}

QString hiddenOptionNote()
{
    return QStringLiteral("Option masquée (Options actives) : n'apparaîtra pas dans la liste");
}

QString lastEnrolmentText(const LatestEnrolment& enrolment)
{
    // The group is parsed again to show its short name; a text that does not parse therefore reads
    // as "sans promotion".
    const std::optional<ClassGroup> group = groupOf(enrolment.group);
    return (group ? group->shortName() : QStringLiteral("sans promotion")) + QStringLiteral(" — ")
        + enrolment.yearLabel;
}

ListImportMatch match(const QList<SecretariatList::Row>& rows, const Snapshot& snapshot, const Target& target)
{
    const QList<Student>& students = snapshot.students;
    // Exact codes first; the folded key (O, I, L, S, B read as digits) only when no
    // stored code equals the row's.
    QHash<QString, qsizetype> byCode;
    byCode.reserve(students.size());
    QHash<QString, QList<qsizetype>> byFoldedCode;
    byFoldedCode.reserve(students.size());
    QList<StudentKeys> keys;
    keys.reserve(students.size());
    // The students of each last-name key, in snapshot order.
    QHash<QString, QList<qsizetype>> byLastName;
    for (qsizetype i = 0; i < students.size(); ++i) {
        const Student& s = students.at(i);
        // When several students hold the same code, the first one read keeps it: with positions 2
        // and 5, the index gives 2.
        if (!byCode.contains(s.internalCode)) {
            byCode.insert(s.internalCode, i);
        }
        // Every holder of a folded code is kept here, because their number decides below between a
        // match and a doubt.
        byFoldedCode[SecretariatList::foldedCode(s.internalCode)].append(i);
        StudentKeys k { key(s.lastName), key(s.firstName), std::nullopt };
        if (s.chosenFirstName) {
            k.chosen = key(*s.chosenFirstName);
        }
        byLastName[k.last].append(i);
        // keys.at(i) must describe students.at(i), so exactly one entry is added per student, in
        // order. The move comes after the last-name index has read `k`.
        keys.append(std::move(k));
    }

    ListImportMatch out;
    out.lines.reserve(rows.size());
    // Ids of the students some line points to, namesakes included; the closing count skips them.
    QSet<QString> designated;
    for (qsizetype position = 0; position < rows.size(); ++position) {
        const SecretariatList::Row& row = rows.at(position);
        ListImportLine line;
        line.id = int(position);
        line.number = row.index;
        line.code = row.code;
        line.lastName = row.lastName;
        line.firstName = row.firstName;
        // An unreadable row keeps its texts but is not matched, so it designates nobody. A student
        // it stands for can still count as missing.
        if (row.error) {
            line.status = ListImportLine::Status::error(*row.error);
            line.included = false;
            out.lines.append(std::move(line));
            continue;
        }
        const QString lastKey = key(row.lastName);
        const QString firstKey = key(row.firstName);
        std::optional<qsizetype> codeMatch;
        QList<qsizetype> foldedOnly;
        if (const auto exact = byCode.constFind(row.code); exact != byCode.constEnd()) {
            codeMatch = *exact;
        } else if (const auto folded = byFoldedCode.constFind(SecretariatList::foldedCode(row.code));
                   folded != byFoldedCode.constEnd()) {
            // A lone, active holder of the folded code is taken as a code match: a row "GR26O2"
            // finds the stored "GR2602". An archived holder, or two holders, goes to the doubtful
            // case instead.
            if (folded->size() == 1 && !students.at(folded->first()).isArchived) {
                codeMatch = folded->first();
            } else {
                foldedOnly = *folded;
            }
        }
        if (codeMatch) {
            const Student& s = students.at(*codeMatch);
            const StudentKeys& k = keys.at(*codeMatch);
            line.existing = s;
            // Differs only after a folded match, since an exact one was looked up by this very
            // text.
            if (s.internalCode != row.code) {
                line.notes.append(codeNote(s.internalCode));
            }
            // The code outweighs the names: a difference adds a note but does not undo the match.
            if (k.last != lastKey || !k.firstMatches(firstKey)) {
                line.notes.append(nameNote(displayNameOf(target, s)));
            }
            const auto enrolled = snapshot.groupsThisYear.constFind(s.id);
            // The entry's presence is what tells an enrolment this year. Its value may still be
            // empty, which means enrolled without a group and equals a target that has none.
            if (enrolled == snapshot.groupsThisYear.constEnd()) {
                line.status = ListImportLine::Status::make(Kind::Returning);
            } else {
                const std::optional<ClassGroup> current = groupOf(*enrolled);
                if (sameGroup(current, target.classGroup)) {
                    line.status = ListImportLine::Status::make(Kind::AlreadyEnrolled);
                    line.included = false;
                } else {
                    line.status = ListImportLine::Status::otherGroup(current);
                }
            }
        } else if (!foldedOnly.isEmpty()) {
            // A code that designates an archived student, or several, only once folded
            // is a doubt for the user: the namesake of the same names, else the first.
            qsizetype chosen = foldedOnly.first();
            for (const qsizetype i : foldedOnly) {
                if (keys.at(i).last == lastKey && keys.at(i).firstMatches(firstKey)) {
                    chosen = i;
                    break;
                }
            }
            const Student& s = students.at(chosen);
            const StudentKeys& k = keys.at(chosen);
            line.existing = s;
            // This status also covers a doubtful code whose holder has other names; the name note
            // added below then shows the difference.
            line.status = ListImportLine::Status::make(Kind::SameName);
            line.notes.append(codeNote(s.internalCode));
            if (k.last != lastKey || !k.firstMatches(firstKey)) {
                line.notes.append(nameNote(displayNameOf(target, s)));
            }
            if (snapshot.groupsThisYear.contains(s.id)) {
                line.notes.append(enrolledThisYearNote());
            }
        } else if (!lastKey.isEmpty() && !firstKey.isEmpty()) {
            // Reached only when no stored code fits, exact or folded. Both keys must be non-empty,
            // or a row without a first name could match a student stored without one.
            const auto namesakes = byLastName.constFind(lastKey);
            if (namesakes != byLastName.constEnd()) {
                for (const qsizetype i : *namesakes) {
                    if (!keys.at(i).firstMatches(firstKey)) {
                        continue;
                    }
                    const Student& s = students.at(i);
                    line.existing = s;
                    line.status = ListImportLine::Status::make(Kind::SameName);
                    line.notes.append(codeNote(s.internalCode));
                    if (snapshot.groupsThisYear.contains(s.id)) {
                        line.notes.append(enrolledThisYearNote());
                    }
                    // The first namesake in snapshot order is the one proposed; later ones are not
                    // looked at.
                    break;
                }
            }
        }
        // A row that found nobody skips this block and keeps the status a new line starts with.
        if (line.existing) {
            const Student& s = *line.existing;
            // A namesake counts as designated too, before the user has decided, so it is not
            // reported as missing.
            designated.insert(s.id);
            if (const auto enrolled = snapshot.groupsThisYear.constFind(s.id);
                enrolled != snapshot.groupsThisYear.constEnd()) {
                line.enrolledThisYear = true;
                line.inImportGroup = sameGroup(groupOf(*enrolled), target.classGroup);
            }
            const auto latest = snapshot.latest.constFind(s.id);
            if (latest != snapshot.latest.constEnd()) {
                line.lastEnrolment = lastEnrolmentText(*latest);
                // An outcome text that names no known outcome is shown as Pending.
                line.lastOutcome
                    = enumFromText<EnrollmentOutcome>(latest->outcome).value_or(EnrollmentOutcome::Pending);
            }
            if (s.isArchived) {
                line.notes.append(archivedNote(s.gender));
            }
        }
        if (row.codeOffShape) {
            line.notes.append(codeToCheckNote());
        } else if (row.codeAsRead) {
            line.notes.append(codeReadToShapeNote(*row.codeAsRead));
        }
        // The import's own option decides first, then that of the student found; with neither, the
        // filter is asked about "no option".
        const std::optional<Branch> option = target.branch ? target.branch
            : line.existing                                ? line.existing->branch
                                                           : std::nullopt;
        if (!target.shown.isVisible(option ? std::optional<int>(option->number) : std::nullopt)) {
            line.notes.append(hiddenOptionNote());
        }
        out.lines.append(std::move(line));
    }

    // Second pass, for the students the list leaves out: with 28 enrolled in the group and option
    // and 26 of them designated, `missing` ends at 2. Designated students from other groups do not
    // lower it.
    for (const Student& s : students) {
        if (designated.contains(s.id)) {
            continue;
        }
        const auto enrolled = snapshot.groupsThisYear.constFind(s.id);
        if (enrolled == snapshot.groupsThisYear.constEnd()) {
            continue;
        }
        const std::optional<ClassGroup> group = groupOf(*enrolled);
        // Same rule as sameGroup(): a target without a group takes the enrolments whose group is
        // absent or does not parse.
        const bool inGroup = group ? (target.classGroup && target.classGroup->rawValue() == group->rawValue())
                                   : !target.classGroup.has_value();
        if (!inGroup) {
            continue;
        }
        // With an option set, students of another option, or of none, are not expected on the
        // list.
        if (target.branch && s.branch != target.branch) {
            continue;
        }
        ++out.missing;
    }
    return out;
}

std::optional<Branch> branchMatchingHeading(const std::optional<QString>& headingName, const QList<BranchInfo>& offered)
{
    if (!headingName) {
        return std::nullopt;
    }
    const QString headingKey = key(*headingName);
    std::optional<Branch> best;
    qsizetype bestLength = 0;
    for (const BranchInfo& info : offered) {
        const QString labelKey = key(info.label);
        // An empty key begins every heading, so a label without one has to be skipped.
        if (labelKey.isEmpty() || !headingKey.startsWith(labelKey)) {
            continue;
        }
        // The strict comparison keeps the earlier option on a tie: with matching keys of 4, 9 and
        // 9 characters, the second one stays.
        if (!best || labelKey.size() > bestLength) {
            best = Branch { info.number };
            bestLength = labelKey.size();
        }
    }
    return best;
}

} // namespace ClassListMatching
