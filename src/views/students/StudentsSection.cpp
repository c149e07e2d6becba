/*
 * Puts the student list in a column and translates between it and the host: list signals are
 * passed on as section signals, while selection and search text are handed down to the list. The
 * selection is not copied here but read from the list each time. makeDetail builds or reuses the
 * record of one student, and the record's callbacks act back on the list. The state kept here is
 * that record, the revision it was built at and the pane it last reported.
 */
#include "views/students/StudentsSection.h"

#include <QVBoxLayout>

#include "models/common/FrenchCollation.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "views/students/StudentsListView.h"

StudentsSection::StudentsSection(StudentsViewModel& students,
    Settings& settings,
    ActiveOptions& options,
    const StudentRecordContext& context,
    QWidget* parent)
    : SectionColumns(parent)
    , m_students(students)
    , m_settings(settings)
    , m_context(context)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    StudentsListView::Access access;
    access.canEditStudents = [edit = context.access](const std::optional<QString>& id) {
        return edit->canEditShared(QStringLiteral("students"), id);
    };
    // Without a sync service the answer is false, and the teacher id below is likewise absent.
    access.synchronised = [sync = context.sync]() { return sync && sync->mode() == SyncMode::Synchronised; };
    // The settings are captured by reference, so they must outlive the list that keeps this
    // function.
    access.currentTeacherId
        = [sync = context.sync, &settings]() { return sync ? CurrentTeacher::id(*sync, settings) : std::nullopt; };
    m_list = new StudentsListView(students, settings, options, std::move(access), this);
    m_list->setLinkSheet(context.linkSheet);
    column->addWidget(m_list);
    // With no sync service the revision stays 0, so a data change never forces a new record.
    m_revision = [sync = context.sync]() { return sync ? sync->dataRevision() : 0; };
    // The set sent by the list is ignored; selection() reads it again as a sorted list.
    connect(m_list, &StudentsListView::selectionChanged, this, [this]() { Q_EMIT selectionChanged(selection()); });
    connect(m_list, &StudentsListView::searchCleared, this, &SectionColumns::searchCleared);
    connect(m_list,
        &StudentsListView::openStudentRequested,
        this,
        [this](const QString& id, const std::optional<QString>& yearId) {
            // An absent year is passed on as a null string, since this signal carries a plain
            // QString.
            Q_EMIT openRequested(Record::student, id, yearId.value_or(QString()));
        });
    // What the bulk actions read: the students, the shown options and the edit rights.
    const auto actionsChanged = [this]() { Q_EMIT summaryActionsChanged(); };
    connect(&students, &StudentsViewModel::studentsChanged, this, actionsChanged);
    connect(&students, &StudentsViewModel::localOnlyStudentIdsChanged, this, actionsChanged);
    connect(&options, &ActiveOptions::branchesChanged, this, actionsChanged);
    if (context.access) {
        connect(context.access, &EditAccess::contextChanged, this, actionsChanged);
        connect(context.access, &EditAccess::snapshotChanged, this, actionsChanged);
    }
}

void StudentsSection::setListImport(std::function<void(QWidget* host)> open)
{
    m_list->setListImport(std::move(open));
}

SelectionSummary::Actions StudentsSection::summaryActions(const QStringList& ids)
{
    // The returned function may be called after the list is gone, so it holds a guarded pointer
    // and then gives no buttons. The ids are fixed at this call; a later selection needs a new
    // function.
    QPointer<StudentsListView> list(m_list);
    const QSet<QString> chosen(ids.begin(), ids.end());
    return [list, chosen](BulkMenuPart part, QWidget* parent) {
        return list ? list->bulkButtons(chosen, part, parent) : QList<QWidget*>();
    };
}

QStringList StudentsSection::selection() const
{
    QStringList ids(m_list->selection().begin(), m_list->selection().end());
    // A QSet has no defined order; sorting makes equal selections give equal lists.
    ids.sort();
    return ids;
}

void StudentsSection::setSelection(const QStringList& ids)
{
    m_list->setSelection(QSet<QString>(ids.begin(), ids.end()));
}

void StudentsSection::setSearchText(const QString& text)
{
    m_list->setSearchText(text);
}

// The kind is not looked at: any create command opens the student form, provided the shared right
// on "students" is granted.
void StudentsSection::createRequested(const QString&)
{
    // The list may already have opened the form for the same command.
    if (!m_list->form() && m_context.access->canEditShared(QStringLiteral("students"))) {
        m_list->openCreateForm();
    }
}

QWidget* StudentsSection::makeDetail(const QStringList& ids, QWidget* parent)
{
    if (ids.size() != 1) {
        // The record goes with the column that holds it.
        m_detail.clear();
        if (m_pane) {
            // Emptied before the signal, so that a listener calling pane() already sees that no
            // record is shown. The signal is left out when no pane had been reported.
            m_pane.reset();
            Q_EMIT paneReported();
        }
        return nullptr;
    }
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    const qint64 revision = m_revision();
    // The guarded pointer is null if the earlier column was destroyed together with its record; a
    // new one is then built even at an unchanged revision.
    if (m_detail && m_detailRevision == revision) {
        // The window replaces its detail column at every change of selection: the
        // record moves into the new column and keeps its state.
        m_detail->setParent(holder);
        layout->addWidget(m_detail);
        m_detail->setStudentId(ids.first());
        // Qt hides a widget when its parent changes, so the moved record has to be shown again.
        m_detail->show();
        return holder;
    }
    StudentDetailView::Callbacks callbacks;
    callbacks.onDeleted = [list = QPointer<StudentsListView>(m_list)]() {
        if (list) {
            list->setSelection({});
        }
    };
    callbacks.onPaneChange = [this](const StudentDetailView::Pane& pane) {
        // An empty m_pane differs from every pane, so the first report always gets through;
        // repeats of the same pane are dropped.
        if (m_pane != pane) {
            m_pane = pane;
            Q_EMIT paneReported();
        }
    };
    callbacks.onEdit = [list = QPointer<StudentsListView>(m_list)](const Student& student) {
        if (list) {
            list->openEditForm(student);
        }
    };
    // The holder owns the record and m_detail only watches it. A record of an older revision is
    // not deleted here; it stays with its former parent.
    m_detail = new StudentDetailView(m_context, ids.first(), callbacks, holder);
    m_detailRevision = revision;
    layout->addWidget(m_detail);
    return holder;
}

// Walks the loaded students rather than the ids, so an id with no loaded student yields no row and
// the order of the ids has no effect.
QList<SelectionSummaryModel::Row> StudentsSection::summaryRows(const QStringList& ids) const
{
    const QSet<QString> chosen(ids.begin(), ids.end());
    QList<SelectionSummaryModel::Row> rows;
    for (const Student& student : m_students.students()) {
        if (chosen.contains(student.id)) {
            rows.append({ std::nullopt,
                Student::formatDisplayName(student.effectiveFirstName(), student.lastName, m_settings) });
        }
    }
    // By the name text, in the French order of names.
    FrenchCollation::sortBy(rows, [](const SelectionSummaryModel::Row& row) { return QStringList { row.name }; });
    return rows;
}
