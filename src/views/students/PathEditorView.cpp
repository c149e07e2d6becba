/*
 * Shows the courses of a student's annual path by level and sends each edit to the record store as
 * a coroutine. The path itself is never kept here: path() asks the students view model each time,
 * and showPath() copies the answer into the checkboxes and the count. rebuild() recreates the rows
 * when courses or editing rights change, while refreshPath() keeps editable rows and only updates
 * their state. Rights are asked for again before edits started from the sheet, as they can change
 * while it is open. The coroutines that touch the sheet after waiting first check that it still
 * exists.
 */
#include "views/students/PathEditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "models/students/AnnualPathRules.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// Secondary text at 0.85 of the default size. The colour is derived from the parent's palette at
// the time of the call.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(parent->palette()));
    label->setPalette(p);
    return label;
}

} // namespace

PathEditorView::PathEditorView(const StudentRecordContext& context, Inputs inputs, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_inputs(std::move(inputs))
    , m_failure(new FailureAlert(this))
{
    TestId::set(this, QStringLiteral("students.path"));
    setWindowTitle(QStringLiteral("Parcours annuel"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(460, 420);
    resize(520, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Parcours annuel — ") + m_inputs.studentName, this);
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    title->setContentsMargins(16, 16, 16, 0);
    column->addWidget(title);

    // This row and m_adminNote occupy the same place in the layout; rebuild() shows one or the
    // other according to the editing rights.
    m_prefillRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_prefillRow);
    row->setContentsMargins(16, 10, 16, 10);
    row->addWidget(new QLabel(QStringLiteral("Préremplir depuis"), m_prefillRow));
    m_prefillLevel = TestId::set(new QComboBox(m_prefillRow), QStringLiteral("students.path.prefill-level"));
    m_prefillLevel->setAccessibleName(QStringLiteral("Préremplir depuis"));
    for (const StudyLevel level : StudyLevels::all()) {
        m_prefillLevel->addItem(StudyLevels::sectionTitle(level), int(level));
    }
    // Here the enum value is used as a row number, which requires StudyLevels::all() to list the
    // levels in enum order starting at 0. Reading the choice back goes through the item data
    // instead.
    m_prefillLevel->setCurrentIndex(int(StudyLevel::Bac2));
    m_prefillLevel->setFixedWidth(110);
    row->addWidget(m_prefillLevel);
    m_prefill = TestId::set(
        new QPushButton(QStringLiteral("Appliquer"), m_prefillRow), QStringLiteral("students.path.prefill-apply"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would press this
    // one. Turning that off leaves Enter to the default button, m_done.
    m_prefill->setAutoDefault(false);
    row->addWidget(m_prefill);
    row->addStretch(1);
    column->addWidget(m_prefillRow);
    m_adminNote = new QWidget(this);
    auto* noteRow = new QHBoxLayout(m_adminNote);
    noteRow->setContentsMargins(16, 10, 16, 10);
    noteRow->addWidget(new AdminOnlyNote(m_adminNote));
    noteRow->addStretch(1);
    column->addWidget(m_adminNote);
    column->addWidget(StudentRecordStyle::divider(this));

    auto* scroll = new PageScrollArea(this, PageScrollArea::TabStop::contentOnly);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // This container lives as long as the sheet; rebuild() replaces only the rows in its layout.
    m_list = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(16, 12, 16, 12);
    m_listColumn->setSpacing(8);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    column->addWidget(StudentRecordStyle::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_deactivate = TestId::set(
        new QPushButton(QStringLiteral("Désactiver le PAE"), this), QStringLiteral("students.path.deactivate"));
    m_deactivate->setAutoDefault(false);
    m_deactivate->setToolTip(QStringLiteral("Retirer le parcours annuel pour cette année — demande une confirmation"));
    QPalette red = m_deactivate->palette();
    red.setColor(QPalette::ButtonText, Colours::named(Colours::Named::Red, palette()));
    m_deactivate->setPalette(red);
    footer->addWidget(m_deactivate);
    m_count = caption(QString(), this);
    m_count->setObjectName(QStringLiteral("students.path.selected-count"));
    m_count->setContentsMargins(8, 0, 0, 0);
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_done = TestId::set(new QPushButton(QStringLiteral("Terminé"), this), QStringLiteral("students.path.done"));
    m_done->setDefault(true);
    footer->addWidget(m_done);
    column->addLayout(footer);

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_deactivate, &QPushButton::clicked, this, &PathEditorView::requestDeactivation);
    // The task returned by prefill() is not kept: the coroutine runs on by itself after the
    // handler returns.
    connect(m_prefill, &QPushButton::clicked, this, [this]() {
        if (canEdit()) {
            prefill(StudyLevel(m_prefillLevel->currentData().toInt()));
        }
    });
    // Changes to students leave the set of courses alone, so the lighter refresh is enough.
    // Changes to courses or teaching units alter the rows themselves and need rebuild().
    connect(m_context.students, &StudentsViewModel::enrolmentFactsChanged, this, &PathEditorView::refreshPath);
    connect(m_context.students, &StudentsViewModel::studentsChanged, this, &PathEditorView::refreshPath);
    if (m_context.courses) {
        connect(m_context.courses, &CoursesViewModel::coursesChanged, this, &PathEditorView::rebuild);
        connect(m_context.courses, &CoursesViewModel::teachingUnitsChanged, this, &PathEditorView::rebuild);
    }
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &PathEditorView::rebuild);
    rebuild();
}

// Asked anew on each call and not cached, so an answer given before a wait or a confirmation is
// not reused after it.
bool PathEditorView::canEdit() const
{
    return m_context.access->canEditShared(QStringLiteral("students"), m_inputs.studentId);
}

QSet<QString> PathEditorView::path() const
{
    return m_context.students->pathCourseIds(m_inputs.studentId, m_inputs.yearId);
}

// Empties the list and makes it again for the present rights and courses. Editable, each course
// gets a checkbox; read only, just the courses held by the path appear, as plain labels. The ticks
// are set at the end by showPath().
void PathEditorView::rebuild()
{
    const bool editable = canEdit();
    // Remembers how the rows were built, which may differ from what canEdit() answers later.
    // refreshPath() needs the former to know whether there are checkboxes to update.
    m_builtEditable = editable;
    m_prefillRow->setVisible(editable);
    m_adminNote->setVisible(!editable);
    m_deactivate->setVisible(editable);
    // Taking an item out of the layout does not delete its widget, so both are deleted here. For
    // the closing stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The checkboxes were deleted with their rows, so their pointers must go before anything looks
    // them up. m_empty was deleted too and is replaced just below.
    m_toggles.clear();
    const QSet<QString> held = path();
    m_empty = caption(QStringLiteral("Aucun cours dans ce parcours"), m_list);
    m_listColumn->addWidget(m_empty);
    // Without a courses view model the list is built from empty lists; the path and its count
    // still come from the students view model.
    const QList<Course> courses = m_context.courses ? m_context.courses->courses() : QList<Course>();
    const QList<TeachingUnit> units = m_context.courses ? m_context.courses->teachingUnits() : QList<TeachingUnit>();
    for (const AnnualPathRules::LevelCourses& section : AnnualPathRules::coursesByLevel(courses, units)) {
        QLabel* heading = caption(StudyLevels::sectionTitle(section.level), m_list);
        heading->setContentsMargins(0, 4, 0, 0);
        m_listColumn->addWidget(heading);
        // Worked out once per section, since it depends on the student's group and the level, and
        // then repeated on each course row of that section.
        const std::optional<AnnualPathRules::Marker> marker
            = AnnualPathRules::marker(m_inputs.studentGroup, section.level);
        for (const Course& course : section.courses) {
            if (!editable && !held.contains(course.id)) {
                continue;
            }
            auto* line = new QWidget(m_list);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            if (editable) {
                // A checkbox reads a single & as a shortcut mark, so it is doubled: "Droit &
                // éthique" is passed as "Droit && éthique" and appears with one &. The plain label
                // of the read-only branch takes the name as it is.
                auto* box = TestId::set(
                    new QCheckBox(QString(course.name).replace(QLatin1Char('&'), QStringLiteral("&&")), line),
                    { QStringLiteral("students.path.course"), course.id });
                m_toggles.insert(course.id, box);
                // The handler captures its own copy of the id, as the course belongs to a list
                // that is gone once rebuild() returns.
                const QString id = course.id;
                connect(box, &QCheckBox::toggled, this, [this, id](bool on) { toggle(id, on); });
                row->addWidget(box);
            } else {
                auto* name = new QLabel(course.name, line);
                name->setTextFormat(Qt::PlainText);
                row->addWidget(name);
            }
            if (marker) {
                auto* icon = new QLabel(line);
                icon->setPixmap(Icons::drawn(marker->symbol, Colours::secondary(palette())).pixmap(11, 11));
                row->addWidget(icon);
                row->addWidget(caption(marker->word, line));
            }
            row->addStretch(1);
            m_listColumn->addWidget(line);
        }
    }
    m_listColumn->addStretch(1);
    // New checkboxes start unticked, so the path has to be applied to them before the list is
    // right.
    showPath();
}

void PathEditorView::refreshPath()
{
    // Read only, the list holds the path's courses alone: it is made again.
    if (!m_builtEditable) {
        rebuild();
        return;
    }
    // Keeps the checkboxes alive. toggle() can get here while a checkbox is still emitting its
    // signal, for instance when editing has just been refused, and deleting the sender at that
    // moment would be unsafe.
    showPath();
}

// Brings ticks, empty notice and count into line with the store. The count is taken from the path
// and not from the ticks, so a path of 3 ids with one missing from the list shows 2 ticks but
// passes 3.
void PathEditorView::showPath()
{
    const QSet<QString> held = path();
    for (auto it = m_toggles.constBegin(); it != m_toggles.constEnd(); ++it) {
        // Without this, setChecked() would emit toggled and each refresh would start a write to
        // the store through toggle().
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(held.contains(it.key()));
    }
    m_empty->setVisible(held.isEmpty());
    m_count->setText(AnnualPathRules::selectedCountText(int(held.size())));
}

// The id is taken by value so that it lives in the coroutine: the handler's copy goes away with
// its checkbox, which a rebuild during the wait may delete.
QCoro::Task<> PathEditorView::toggle(QString courseId, bool included)
{
    // Taken before the wait, while the sheet surely exists. The sheet may be destroyed before the
    // write finishes, and no member may be touched then.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    if (canEdit()) {
        co_await m_context.students->recordStore().setPathCourse(
            courseId, included, m_inputs.studentId, m_inputs.yearId);
    }
    // A refused or failed write leaves the path as it was: show it as the store holds it.
    if (alive.ownerAlive()) {
        refreshPath();
    }
}

// Needs no ticket because nothing of the sheet is used after the wait. The new ticks arrive
// through the signals of the students view model, which run refreshPath().
QCoro::Task<> PathEditorView::prefill(StudyLevel level)
{
    if (!canEdit()) {
        co_return;
    }
    co_await m_context.students->recordStore().prefillPath(level, m_inputs.studentId, m_inputs.yearId);
}

void PathEditorView::requestDeactivation()
{
    if (!canEdit()) {
        return;
    }
    MessageBoxes::open(this,
        { QStringLiteral("Désactiver le parcours annuel ?"),
            AnnualPathRules::deactivationMessage(int(path().size()), m_inputs.emptyPathMessage),
            { { QStringLiteral("Désactiver"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("students.path.deactivate-confirm.confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("students.path.deactivate-confirm.cancel") } },
            QMessageBox::Warning },
        [this](QMessageBox::ButtonRole role) {
            // Rights may have been withdrawn while the question was open, so they are checked
            // again. A role other than the destructive one leaves the path as it is.
            if (role == QMessageBox::DestructiveRole && canEdit()) {
                deactivate();
            }
        });
}

// Does not check canEdit() itself: a caller must do so first, as requestDeactivation() does.
// Success closes the sheet, while an exception leaves it open with a message.
QCoro::Task<> PathEditorView::deactivate()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // The error is carried out of the catch block as text, so that one check of the ticket covers
    // both success and failure before the sheet is used.
    std::optional<QString> failure;
    try {
        co_await m_context.students->recordStore().deactivatePAE(
            m_inputs.studentId, m_inputs.yearId, m_inputs.groupBeforeActivation);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_failure->setMessage(QStringLiteral("Parcours non désactivé : ") + *failure);
        co_return;
    }
    accept();
}
