/*
 * Fills a menu with the actions that fit a set of chosen students. `populate` resolves the ids to
 * listed students, checks the edit rights, then adds the sections that the requested part asks
 * for. Student lists, labels and skipped counts are computed while the menu is built and copied
 * into the handlers, so a triggered entry acts on the selection as it was then. The bulk actions
 * start a coroutine through `bulk->run`; most change the store directly, while deletion first
 * stores a confirmation and changes data only once that is accepted.
 */
#include "views/students/StudentBulkMenu.h"

#include <QMenu>

#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/StudentTexts.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/lists/BulkActionState.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace StudentBulkMenu {

namespace {

// Gives an empty label both for no year and for an id that is not among the known years.
QString yearLabel(const StudentsViewModel& store, const std::optional<QString>& yearId)
{
    if (!yearId) {
        return {};
    }
    for (const AcademicYear& y : store.years().years()) {
        if (y.id == *yearId) {
            return y.label;
        }
    }
    return {};
}

// Ids without a listed student drop out, so the result can be shorter than `ids`. The order is
// that of the store, not of the selection.
QList<Student> chosen(const StudentsViewModel& store, const QSet<QString>& ids)
{
    QList<Student> out;
    for (const Student& s : store.students()) {
        if (ids.contains(s.id)) {
            out.append(s);
        }
    }
    return out;
}

// An empty list passes, which is why `populate` tests for that first. `canEditStudents` has to be
// set: calling an empty `std::function` throws.
bool canEditAll(const QList<Student>& students, const Inputs& in)
{
    for (const Student& s : students) {
        if (!in.canEditStudents(s.id)) {
            return false;
        }
    }
    return true;
}

// Group and outcome belong to an enrolment in one year, so archived students and those not
// enrolled in that year are left out and later reported as skipped.
QList<Student> yearTargets(const StudentsViewModel& store, const QList<Student>& students, const QString& yearId)
{
    QList<Student> out;
    for (const Student& s : students) {
        if (!s.isArchived && store.isEnrolled(s.id, yearId)) {
            out.append(s);
        }
    }
    return out;
}

// The coroutines here take their data by value. The handlers' lambdas only call them and return
// the task, so nothing in a running task refers back to a lambda's captures that may be gone.
QCoro::Task<std::optional<QString>> runOutcome(StudentsViewModel* store,
    EnrollmentOutcome outcome,
    QStringList targets,
    QString yearId,
    QString label,
    int skipped)
{
    // With no target the store is not called, but the notice about the skipped students is still
    // returned.
    if (!targets.isEmpty()) {
        co_await store->recordStore().setOutcome(outcome, targets, std::nullopt, false, yearId);
    }
    co_return StudentTexts::skippedNotice(label, skipped);
}

// Needs no check for empty targets, because `addGroupMenu` offers groups only when there is at
// least one.
QCoro::Task<std::optional<QString>> runGroup(
    StudentsViewModel* store, ClassGroup group, QSet<QString> targets, QString yearId, QString label, int skipped)
{
    co_await store->bulkStore().setClassGroup(group, targets, yearId);
    co_return StudentTexts::skippedNotice(label, skipped);
}

// Works on all the chosen ids, archived or not, so there is no skipped count. The report is about
// the groups that the change of option cleared.
QCoro::Task<std::optional<QString>> runBranch(
    StudentsViewModel* store, std::optional<Branch> branch, QSet<QString> ids, std::optional<QString> yearId)
{
    const int cleared = co_await store->bulkStore().setBranch(branch, ids, yearId);
    co_return StudentTexts::groupsClearedReport(cleared);
}

QCoro::Task<std::optional<QString>> runArchive(StudentsViewModel* store, bool archived, QSet<QString> ids)
{
    co_await store->bulkStore().setArchived(archived, ids);
    co_return std::nullopt;
}

QCoro::Task<> runConfirmedDelete(
    StudentsViewModel* store, QSet<QString> ids, std::function<bool(const std::optional<QString>&)> canEdit)
{
    // The rights are checked again when the deletion is confirmed.
    for (const Student& s : store->students()) {
        // The check runs over the whole list before anything is deleted, so a single refusal
        // cancels the deletion for all instead of leaving it half done.
        if (ids.contains(s.id) && !canEdit(s.id)) {
            co_return;
        }
    }
    co_await store->bulkStore().deleteStudents(ids);
}

// Deletes nothing itself. It waits for the sentence describing the impact, then leaves a
// confirmation on `bulk` whose callback starts `runConfirmedDelete`. The callback copies the ids
// and the rights check because it can run long after this coroutine has ended.
QCoro::Task<std::optional<QString>> askDelete(StudentsViewModel* store,
    BulkActionState* bulk,
    QSet<QString> ids,
    QString title,
    std::function<bool(const std::optional<QString>&)> canEdit)
{
    const QString sentence = co_await store->bulkStore().deletionImpact(ids);
    bulk->setConfirmation(
        BulkActionState::makeConfirmation(title, sentence, QStringLiteral("Supprimer"), [store, ids, canEdit]() {
            return runConfirmedDelete(store, ids, canEdit);
        }));
    co_return std::nullopt;
}

// The menu owns the returned action. An empty symbol gives an entry with text only.
QAction* addEntry(QMenu& menu, const QString& text, const QString& symbol, const QString& testId)
{
    QAction* action = symbol.isEmpty() ? menu.addAction(text) : menu.addAction(Icons::icon(symbol), text);
    action->setObjectName(testId);
    return action;
}

void addGroupMenu(QMenu& menu, const Inputs& in, const QList<Student>& students, const std::optional<QString>& year)
{
    QMenu* groups = menu.addMenu(QStringLiteral("Groupe"));
    groups->setObjectName(QStringLiteral("students.bulk.group"));
    // The submenu and the action that opens it are separate objects, so each gets the name.
    groups->menuAction()->setObjectName(QStringLiteral("students.bulk.group"));
    groups->setEnabled(year.has_value());
    if (!year) {
        return;
    }
    const QList<Student> targets = yearTargets(*in.store, students, *year);
    const QString label = yearLabel(*in.store, year);
    if (targets.isEmpty()) {
        bool anyNotArchived = false;
        for (const Student& s : students) {
            anyNotArchived = anyNotArchived || !s.isArchived;
        }
        // The one student is passed on only when the selection has exactly one, so that the text
        // can speak of that person; otherwise it speaks of the selection.
        const std::optional<Student> single
            = students.size() == 1 ? std::optional<Student>(students.first()) : std::nullopt;
        groups->addAction(StudentTexts::noTargetText(single, anyNotArchived, label))->setEnabled(false);
        return;
    }
    QList<std::pair<LevelCounts, bool>> pairs;
    QSet<QString> targetIds;
    for (const Student& s : targets) {
        // One pair per target: the group counts of the year for the student's own option, or for
        // none, and whether the student has a PAE that year. Only groups open to all these pairs
        // are offered.
        pairs.append(
            { in.store->years().groupCounts(year, s.branch ? std::optional<int>(s.branch->number) : std::nullopt),
                in.store->hasPAE(s.id, year) });
        targetIds.insert(s.id);
    }
    const QList<ClassGroup> common = ClassGroupRules::commonGroups(pairs);
    // Students of different options may share no group. A disabled line says so instead of leaving
    // an empty submenu.
    if (common.isEmpty()) {
        groups->addAction(QStringLiteral("Aucun groupe commun à la sélection"))->setEnabled(false);
        return;
    }
    // Counted from the ids and not from the listed students. With 5 ids, 4 of them listed and 1 of
    // those archived, 3 targets remain and 2 are reported as skipped.
    const int skipped = int(in.ids.size()) - int(targets.size());
    for (const ClassGroup& g : common) {
        QAction* a
            = addEntry(*groups, g.shortName(), {}, TestId::id({ QStringLiteral("students.bulk.group"), g.rawValue() }));
        StudentsViewModel* store = in.store;
        const QString y = *year;
        // `bulk` is the context object, so the connection ends with it. All else is copied, since
        // `in` is a reference that may be gone when the entry is triggered.
        QObject::connect(a, &QAction::triggered, in.bulk, [bulk = in.bulk, store, g, targetIds, y, label, skipped]() {
            bulk->run([store, g, targetIds, y, label, skipped]() {
                return runGroup(store, g, targetIds, y, label, skipped);
            });
        });
    }
}

void addOutcomeMenu(QMenu& menu, const Inputs& in, const QList<Student>& students, const std::optional<QString>& year)
{
    QMenu* outcomes = menu.addMenu(QStringLiteral("Marquer comme"));
    outcomes->setObjectName(QStringLiteral("students.bulk.outcome"));
    outcomes->menuAction()->setObjectName(QStringLiteral("students.bulk.outcome"));
    outcomes->setEnabled(year.has_value());
    // Without a year the entries are still listed, but unconnected and under a disabled submenu.
    // With a year they stay enabled even when no student qualifies; `runOutcome` then only returns
    // the notice.
    for (const auto& [outcome, raw] : EnumTexts<EnrollmentOutcome>::all()) {
        QAction* a
            = addEntry(*outcomes, label(outcome), {}, TestId::id({ QStringLiteral("students.bulk.outcome"), raw }));
        if (!year) {
            continue;
        }
        QStringList targets;
        for (const Student& s : yearTargets(*in.store, students, *year)) {
            targets.append(s.id);
        }
        const int skipped = int(in.ids.size()) - int(targets.size());
        // From here to the end of the loop body this variable hides the `label` function, so the
        // call that words the entry has to stay above it.
        const QString label = yearLabel(*in.store, year);
        StudentsViewModel* store = in.store;
        const QString y = *year;
        const EnrollmentOutcome chosenOutcome = outcome;
        QObject::connect(
            a, &QAction::triggered, in.bulk, [bulk = in.bulk, store, chosenOutcome, targets, y, label, skipped]() {
                bulk->run([store, chosenOutcome, targets, y, label, skipped]() {
                    return runOutcome(store, chosenOutcome, targets, y, label, skipped);
                });
            });
    }
}

// Needs no year, unlike the group and outcome menus: the submenu stays enabled and the year is
// passed on as it is, possibly absent.
void addOptionMenu(QMenu& menu, const Inputs& in, const std::optional<QString>& year)
{
    QMenu* options = menu.addMenu(QStringLiteral("Option"));
    options->setObjectName(QStringLiteral("students.bulk.option"));
    options->menuAction()->setObjectName(QStringLiteral("students.bulk.option"));
    QList<std::pair<std::optional<Branch>, std::pair<QString, QString>>> entries;
    // The entry without a branch comes first and removes the option from the chosen students.
    entries.append({ std::nullopt, { QStringLiteral("Aucune"), QStringLiteral("students.bulk.option.none") } });
    for (const Branch& b : in.options->offered()) {
        entries.append({ b,
            { BranchCatalog::current().info(b.number).label,
                TestId::id({ QStringLiteral("students.bulk.option"), QString::number(b.number) }) } });
    }
    for (const auto& [branch, texts] : entries) {
        QAction* a = addEntry(*options, texts.first, {}, texts.second);
        StudentsViewModel* store = in.store;
        const QSet<QString> ids = in.ids;
        const std::optional<Branch> b = branch;
        QObject::connect(a, &QAction::triggered, in.bulk, [bulk = in.bulk, store, b, ids, year]() {
            bulk->run([store, b, ids, year]() { return runBranch(store, b, ids, year); });
        });
    }
}

} // namespace

bool populate(QMenu& menu, const Inputs& in)
{
    const QList<Student> students = chosen(*in.store, in.ids);
    // All or nothing: one student who may not be edited withholds the whole menu, so the entries
    // below need no check of their own for each student.
    if (students.isEmpty() || !canEditAll(students, in)) {
        return false;
    }
    const std::optional<QString> year = in.store->viewedYearId();
    // `Edits` gives this block alone, `Record` gives only the archive and delete entries further
    // down, and `All` gives both with a separator between them.
    if (in.part != BulkMenuPart::Record) {
        if (students.size() == 1 && in.onEdit) {
            const Student one = students.first();
            QAction* edit = addEntry(
                menu, QStringLiteral("Modifier\u2026"), QStringLiteral("pencil"), QStringLiteral("students.bulk.edit"));
            // An archived student keeps the entry, but disabled.
            edit->setEnabled(!one.isArchived);
            QObject::connect(edit, &QAction::triggered, &menu, [onEdit = in.onEdit, one]() { onEdit(one); });
            // Duplicating creates a record, so the check is asked with no id. Having the right to
            // edit this student is not enough.
            if (in.onDuplicate && in.canEditStudents(std::nullopt)) {
                QAction* dup = addEntry(menu,
                    QStringLiteral("Dupliquer"),
                    QStringLiteral("doc.on.doc"),
                    QStringLiteral("students.bulk.duplicate"));
                QObject::connect(
                    dup, &QAction::triggered, &menu, [onDuplicate = in.onDuplicate, one]() { onDuplicate(one); });
            }
            menu.addSeparator();
        }
        addGroupMenu(menu, in, students, year);
        addOutcomeMenu(menu, in, students, year);
        addOptionMenu(menu, in, year);
        bool allLocal = true;
        for (const Student& s : students) {
            // A single student who is not local-only removes the link entry for the whole
            // selection.
            allLocal = allLocal && in.store->localOnlyStudentIds().contains(s.id);
        }
        if (in.synchronised && allLocal) {
            if (in.part == BulkMenuPart::All) {
                menu.addSeparator();
            }
            QAction* link = addEntry(menu,
                QStringLiteral("Rattacher au serveur\u2026"),
                QStringLiteral("link"),
                QStringLiteral("sync.link.bulk.students"));
            QObject::connect(link, &QAction::triggered, in.bulk, [bulk = in.bulk, ids = in.ids]() {
                QSet<QString> selection;
                for (const QString& id : ids) {
                    // The link request names records by table and id, so the student "a1" becomes
                    // "students:a1".
                    selection.insert(QStringLiteral("students:") + id);
                }
                bulk->setLinkRequest(BulkActionState::makeLinkRequest(selection));
            });
        }
    }
    if (in.part == BulkMenuPart::All) {
        menu.addSeparator();
    }
    if (in.part != BulkMenuPart::Edits) {
        // A mixed selection gets both entries, and each applies to all the ids. With 3 active and
        // 2 archived students, "Archiver" leaves all 5 archived and "Réactiver" leaves all 5
        // active.
        bool anyActive = false;
        bool anyArchived = false;
        for (const Student& s : students) {
            anyActive = anyActive || !s.isArchived;
            anyArchived = anyArchived || s.isArchived;
        }
        StudentsViewModel* store = in.store;
        if (anyActive) {
            QAction* a = addEntry(menu,
                QStringLiteral("Archiver"),
                QStringLiteral("archivebox"),
                QStringLiteral("students.bulk.archive"));
            QObject::connect(a, &QAction::triggered, in.bulk, [bulk = in.bulk, store, ids = in.ids]() {
                bulk->run([store, ids]() { return runArchive(store, true, ids); });
            });
        }
        if (anyArchived) {
            QAction* a = addEntry(menu,
                QStringLiteral("Réactiver"),
                QStringLiteral("arrow.uturn.left"),
                QStringLiteral("students.bulk.unarchive"));
            QObject::connect(a, &QAction::triggered, in.bulk, [bulk = in.bulk, store, ids = in.ids]() {
                bulk->run([store, ids]() { return runArchive(store, false, ids); });
            });
        }
        if (in.part == BulkMenuPart::All) {
            menu.addSeparator();
        }
        // The title can name the student only when there is exactly one; for more it relies on the
        // count.
        const std::optional<QString> single = students.size() == 1 ? std::optional<QString>(Student::formatDisplayName(
                                                  students.first().effectiveFirstName(), students.first().lastName))
                                                                   : std::nullopt;
        const QString title = StudentTexts::deleteTitle(single, int(in.ids.size()));
        QAction* del = addEntry(
            menu, QStringLiteral("Supprimer\u2026"), QStringLiteral("trash"), QStringLiteral("students.bulk.delete"));
        QObject::connect(del,
            &QAction::triggered,
            in.bulk,
            [bulk = in.bulk, store, ids = in.ids, title, canEdit = in.canEditStudents]() {
                bulk->run([store, bulk, ids, title, canEdit]() { return askDelete(store, bulk, ids, title, canEdit); });
            });
    }
    return true;
}

} // namespace StudentBulkMenu
