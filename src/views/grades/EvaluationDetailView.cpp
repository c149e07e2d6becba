/*
 * Runs the sheet that shows one evaluation, from its loading to its deletion, and joins the grid,
 * the footer and the sections for comments, groups and score entry. The store is read by
 * coroutines into m_state, which the grid model and the sections share; a load then rebuilds the
 * grid, while the reloads of scores or comments refresh what is already there. Store signals start
 * a new load, and changes of rights either rebuild the grid or refresh its bubbles and headers.
 * After a wait, a coroutine checks that the sheet still exists, and the loads also check that
 * their evaluation is still shown, before touching a member. Typed values are committed before the
 * evaluation changes.
 */
#include "views/grades/EvaluationDetailView.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QHideEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "models/grades/ScoreText.h"
#include "services/access/EditAccess.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/grades/EvaluationCommentsSection.h"
#include "views/grades/EvaluationGroupsSection.h"
#include "views/grades/EvaluationScoreEntry.h"
#include "views/grades/EvaluationSheetFacts.h"
#include "views/grades/EvaluationSheetHeader.h"
#include "views/grades/GradeCommentBubble.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/SheetStatisticsBar.h"
#include "views/grades/SheetTaskCounter.h"
#include "views/grades/SheetWrites.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

using namespace EvaluationSheetRules;
using ColumnKind = GradeGridModel::ColumnKind;
using RowKind = GradeGridModel::RowKind;

namespace {

const QString kEvaluations = QStringLiteral("evaluations");

} // namespace

EvaluationDetailView::EvaluationDetailView(
    GradesViewModel& store, const QString& evaluationId, Hooks hooks, ActiveOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_options(options)
    , m_hooks(std::move(hooks))
    , m_facts(store, evaluationId)
    , m_tasks(new SheetTaskCounter(this))
{
    connect(m_tasks, &SheetTaskCounter::allEnded, this, &EvaluationDetailView::writeFinished);
    // Comes before the connections and the first refresh, because the slots use the header, model
    // and sections without a null check.
    build();
    connect(&m_store, &GradesViewModel::evaluationsChanged, this, &EvaluationDetailView::refreshHeader);
    connect(&m_store, &GradesViewModel::coursesChanged, this, &EvaluationDetailView::refreshHeader);
    connect(&m_store, &GradesViewModel::evaluationsRevisionChanged, this, &EvaluationDetailView::startLoad);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &EvaluationDetailView::startLoad);
    connect(&m_store, &GradesViewModel::localOnlyEvaluationIdsChanged, this, &EvaluationDetailView::onRightsChanged);
    connect(&m_store.access(), &EditAccess::snapshotChanged, this, &EvaluationDetailView::onRightsChanged);
    connect(&m_store.access(), &EditAccess::contextChanged, this, &EvaluationDetailView::onRightsChanged);
    // The filter covers the whole application, so presses on widgets outside the grid are seen
    // too. It goes in after build() because eventFilter() reads m_grid->viewport() for other
    // events as well.
    qApp->installEventFilter(this);
    // Gives onRightsChanged() a real starting value to compare with.
    m_lastMayGrade = m_facts.mayGrade();
    refreshHeader();
    startLoad();
}

// The members, m_state and m_facts among them, are destroyed before QWidget's destructor deletes
// the child widgets. Closing the bubbles and committing the open field therefore have to happen in
// this body, while the state they work on still exists.
EvaluationDetailView::~EvaluationDetailView()
{
    qApp->removeEventFilter(this);
    m_comments->closePopovers();
    commitPending();
}

bool EvaluationDetailView::isGroupingMode() const
{
    return m_groups->isGroupingMode();
}

bool EvaluationDetailView::isIdle() const
{
    // Loads hold a scope on this counter just as the delete does, so a running load also keeps the
    // sheet from being idle.
    return m_tasks->isIdle();
}

// The order of creation matters: sheetParts() dereferences the model and the grid, so both come
// before the sections, and the groups section comes last because it also needs the comments
// section, the failure alert and the board page.
void EvaluationDetailView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Starts without a course; refreshHeader() hands it the evaluation's course once that is
    // known.
    m_strip = new CourseAccessStrip(kEvaluations, QString(), false, m_store.access(), this);
    column->addWidget(m_strip);
    m_header = new EvaluationSheetHeader(this);
    connect(m_header, &EvaluationSheetHeader::editRequested, this, [this]() {
        if (const auto evaluation = m_facts.current(); evaluation && m_hooks.openEditForm) {
            // What is being typed is committed while the sheet is still in front, before the form
            // opens over it.
            commitPending();
            m_hooks.openEditForm(*evaluation, this);
        }
    });
    connect(m_header, &EvaluationSheetHeader::deleteRequested, this, &EvaluationDetailView::onDeleteRequested);
    connect(m_header, &EvaluationSheetHeader::groupsToggled, this, &EvaluationDetailView::onGroupsToggled);
    column->addWidget(m_header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    m_gridPage = new QWidget(m_body);
    auto* gridColumn = new QVBoxLayout(m_gridPage);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    m_model = new GradeGridModel(m_state, this);
    m_grid = new GradeGridView(*m_model, m_gridPage);
    TestId::set(m_grid, QStringLiteral("grades.eval.grid"));
    m_comments = new EvaluationCommentsSection(sheetParts(), this);
    m_scoreEntry = new EvaluationScoreEntry(sheetParts(), *m_comments, *this);
    m_grid->setNextCell([this](const QModelIndex& left) { return nextCell(left); });
    m_grid->setRowWidgets([this](int row) { makeRowWidgets(row); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &GradeGridView::cellLeft, m_scoreEntry, &EvaluationScoreEntry::onCellLeft);
    connect(m_grid, &GradeGridView::cellCancelled, m_scoreEntry, &EvaluationScoreEntry::onCellCancelled);
    connect(m_grid, &GradeGridView::cellEntered, m_scoreEntry, &EvaluationScoreEntry::onCellEntered);
    connect(m_grid, &GradeGridView::hoveredRowChanged, m_comments, &EvaluationCommentsSection::onHoveredRowChanged);
    connect(m_grid, &GradeGridView::focusLeftGrid, this, [this]() { setFocus(Qt::OtherFocusReason); });
    connect(m_grid, &QWidget::customContextMenuRequested, m_scoreEntry, &EvaluationScoreEntry::onContextMenu);
    // The statistics follow the typing itself and do not wait for the cell to be left.
    connect(m_model, &GradeGridModel::cellTyped, this, &EvaluationDetailView::refreshFooter);
    connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The name opens the student's record, when the sheet was given a way to.
        if (m_hooks.navigateToStudent && index.isValid() && m_model->columnKind(index.column()) == ColumnKind::Name
            && m_model->rowKind(index.row()) == RowKind::Student) {
            m_hooks.navigateToStudent(m_model->rowId(index.row()));
        }
    });
    gridColumn->addWidget(m_grid, 1);
    auto* footerDivider = new QFrame(m_gridPage);
    footerDivider->setFrameShape(QFrame::HLine);
    footerDivider->setFrameShadow(QFrame::Plain);
    gridColumn->addWidget(footerDivider);
    m_footer = new SheetStatisticsBar(m_gridPage);
    gridColumn->addWidget(m_footer);
    m_body->addWidget(m_gridPage);

    // This page holds just an empty layout at first; the groups section receives it together with
    // the groupBoard hook.
    m_boardPage = new QWidget(m_body);
    auto* boardColumn = new QVBoxLayout(m_boardPage);
    boardColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_boardPage);

    m_notFound = new EmptyState(QStringLiteral("chart.bar.fill"),
        QStringLiteral("Évaluation introuvable"),
        QStringLiteral("Cette évaluation n'existe plus."),
        QString(),
        {},
        QString(),
        m_body);
    TestId::set(m_notFound, QStringLiteral("grades.eval.not-found"));
    m_body->addWidget(m_notFound);

    setFocusPolicy(Qt::ClickFocus); // Return past the last cell leaves the focus here
    m_failure = new FailureAlert(this);
    m_groups
        = new EvaluationGroupsSection(sheetParts(), *m_comments, *m_failure, m_hooks.groupBoard, *m_boardPage, *this);
    connect(m_groups, &EvaluationGroupsSection::groupingModeChanged, this, &EvaluationDetailView::refreshHeader);
}

void EvaluationDetailView::refreshHeader()
{
    const auto evaluation = m_facts.current();
    setWindowTitle(evaluation ? evaluation->name : QStringLiteral("Évaluation"));
    m_strip->setVisible(evaluation.has_value());
    m_header->setVisible(evaluation.has_value());
    // With no evaluation, the strip and the header are hidden and the rest of the method is
    // skipped, as all of it needs the evaluation's values.
    if (!evaluation) {
        m_body->setCurrentWidget(m_notFound);
        return;
    }
    m_strip->setInputs(kEvaluations, evaluation->courseId, m_facts.isLocalOnly());
    EvaluationSheetHeader::Inputs inputs;
    inputs.evaluation = *evaluation;
    inputs.courseName = m_facts.courseName(*evaluation);
    inputs.localOnly = m_facts.isLocalOnly();
    inputs.mayGrade = m_facts.mayGrade();
    inputs.mayEditEvaluation = m_facts.mayEditEvaluation();
    inputs.groupingMode = m_groups->isGroupingMode();
    m_header->setInputs(inputs);
    // The board needs both grouping mode and the right to grade. If either is missing, the grid
    // page is shown.
    m_body->setCurrentWidget(m_groups->isGroupingMode() && inputs.mayGrade ? m_boardPage : m_gridPage);
}

void EvaluationDetailView::refreshFooter()
{
    const auto evaluation = m_facts.current();
    // The student count is that of the whole sheet, not just of those graded. The maximum is the
    // evaluation's own, for instance 10 for one marked out of 10, and 20 stands in when there is
    // no evaluation.
    m_footer->show(SheetStatisticsBar::texts(
        gradedScores(m_state), static_cast<int>(m_state.students.size()), evaluation ? evaluation->maxScore : 20.0));
}

void EvaluationDetailView::onRightsChanged()
{
    const bool grade = m_facts.mayGrade();
    // Losing the right ends grouping mode before the header is refreshed, so the refresh already
    // sees the mode switched off.
    if (m_lastMayGrade && !grade && m_groups->isGroupingMode()) {
        m_groups->setGroupingMode(false);
    }
    const bool changed = grade != m_lastMayGrade;
    m_lastMayGrade = grade;
    refreshHeader();
    // The model's context holds the right as it was at the last resetGrid(), which can differ from
    // m_lastMayGrade, for example between the constructor and the end of the first load. Comparing
    // both means that a grid built under another right is rebuilt even when the right itself has
    // not just changed.
    if (changed || m_model->context().mayGrade != grade) {
        resetGrid();
    } else {
        m_comments->refreshBubbles();
        m_groups->refreshHeaders();
    }
}

// --- the grid

void EvaluationDetailView::resetGrid()
{
    m_grid->commitEditor(); // a rebuilt grid loses its open field: save it first
    // The cell the cursor is on, found again in the rebuilt grid of the same evaluation
    // (a reload after a failed write keeps the cursor where it was).
    const QModelIndex current = m_grid->currentIndex();
    // Read from the model and not from m_facts: in showEvaluation() the facts already name the new
    // evaluation while the model still holds the old one. The ids then differ below, and the
    // cursor is not carried over.
    const QString keptEvaluation = m_model->context().evaluation.id;
    // The row is remembered by kind and id, not by number, since a reload can add, remove or
    // reorder rows.
    std::optional<QPair<RowKind, QString>> keptRow;
    std::optional<QString> keptCriterion;
    if (current.isValid()) {
        keptRow = qMakePair(m_model->rowKind(current.row()), m_model->rowId(current.row()));
        keptCriterion = m_model->criterionAt(current.column());
    }
    // Without an evaluation the context keeps its default values, and the model is reset with
    // those.
    GradeGridModel::Context context;
    if (const auto evaluation = m_facts.current()) {
        context.evaluation = *evaluation;
        context.mayGrade = m_facts.mayGrade();
        // A final evaluation keeps its jury column, empty for students without a jury grade.
        context.jury = evaluation->evalType == EvalType::Formal;
        context.namesOpenRecords = static_cast<bool>(m_hooks.navigateToStudent);
    }
    // The sections let go of the old bubbles and headers before the model is reset;
    // makeRowWidgets() then provides new ones for the rebuilt rows.
    m_comments->forgetBubbles();
    m_groups->forgetHeaders();
    m_model->reset(context);
    m_grid->layoutRows(m_state.criteria);
    refreshFooter();
    m_grid->ensureRowWidgets();
    // The cursor returns only within the same evaluation. The test for an empty id keeps two
    // contexts without an evaluation from counting as the same one.
    if (keptRow && !keptEvaluation.isEmpty() && keptEvaluation == context.evaluation.id) {
        const QModelIndex again = keptRow->first == RowKind::GroupHeader
            ? m_model->groupCell(keptRow->second, keptCriterion)
            : m_model->studentCell(keptRow->second, keptCriterion);
        // The row or the criterion may be gone after the reload; the cursor is then left as the
        // rebuilt grid has it.
        if (again.isValid()) {
            // The cursor only: opening the field would save it at the next rebuild, and a
            // write that keeps failing would then never let the sheet rest.
            const QAbstractItemView::EditTriggers triggers = m_grid->editTriggers();
            m_grid->setEditTriggers(triggers & ~QAbstractItemView::CurrentChanged);
            m_grid->setCurrentIndex(again);
            m_grid->setEditTriggers(triggers);
        }
    }
}

// The light counterpart of resetGrid(): it does not commit the open field, forget widgets or reset
// the model. It suits changed values, while changed students, criteria, groups or rights need
// resetGrid().
void EvaluationDetailView::refreshGridValues()
{
    m_model->refreshValues();
    refreshFooter();
    m_comments->refreshBubbles();
    m_groups->refreshHeaders();
}

void EvaluationDetailView::makeRowWidgets(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QString id = m_model->rowId(row);
    if (m_model->rowKind(row) == RowKind::GroupHeader) {
        m_groups->makeHeader(row, id);
        return;
    }
    if (m_groups->isGroupingMode() && m_facts.mayGrade()) {
        return; // no student bubble while the groups are being built
    }
    // The comments section makes and remembers the bubble, and the grid shows it in the comment
    // column. This split is why resetGrid() has to tell the section to forget its bubbles.
    GradeCommentBubble* bubble = m_comments->makeStudentBubble(id);
    m_grid->setIndexWidget(m_model->index(row, m_model->columnOf(ColumnKind::Comment)), bubble);
}

// Tells the grid where to go from the cell just left. The cell is translated into a student or
// group and an optional criterion, focusNext() picks the next stop in the model's sorted order,
// and the answer is translated back into an index. An invalid index means there is no further
// cell.
QModelIndex EvaluationDetailView::nextCell(const QModelIndex& left)
{
    if (!left.isValid()) {
        return {};
    }
    const auto evaluation = m_facts.current();
    const EvaluationMode mode = evaluation ? evaluation->mode : EvaluationMode::Single;
    const std::optional<QString> field = m_model->criterionAt(left.column());
    const EntryTarget target { m_model->rowKind(left.row()) == RowKind::GroupHeader ? EntryTarget::Kind::Group
                                                                                    : EntryTarget::Kind::Member,
        m_model->rowId(left.row()) };
    const FocusMove move = focusNext(entryStops(m_state, m_model->sorted(), mode, m_facts.mayGrade()), target, field);
    if (move.studentId) {
        return m_model->studentCell(*move.studentId, move.criterionId);
    }
    // A group stop is one string, split at its first '|', so a group id must not contain that
    // character. "g1|score" gives bar = 2, group "g1" and no criterion, hence the score cell;
    // "g1|c3" gives the cell of criterion "c3".
    if (move.groupFieldKey) {
        const QString key = *move.groupFieldKey;
        const int bar = static_cast<int>(key.indexOf(QLatin1Char('|')));
        const QString part = key.mid(bar + 1);
        return m_model->groupCell(
            key.left(bar), part == QStringLiteral("score") ? std::nullopt : std::optional<QString>(part));
    }
    return {};
}

// Needed wherever the sheet changes or disappears without the cell being left by the keyboard or a
// click: switching evaluation, hiding, closing, opening the form, entering grouping mode.
void EvaluationDetailView::commitPending()
{
    if (m_grid) {
        m_grid->commitEditor();
    }
    m_groups->commitPendingRename();
}

void EvaluationDetailView::hideEvent(QHideEvent* event)
{
    commitPending(); // closing the sheet or its window, the lock curtain covering it
    QWidget::hideEvent(event);
}

bool EvaluationDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also receives events for objects that are not widgets, such as native
    // windows, so the type is checked before the cast.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // A click anywhere else in this window, also on what takes no focus, leaves the cell.
        auto* target = static_cast<QWidget*>(watched);
        QWidget* open = m_grid ? m_grid->editor() : nullptr;
        // A press in another window, on the open field or on one of its children leaves the field
        // open. The event is not consumed, so the clicked widget still gets its press after the
        // commit.
        if (open && target->window() == window() && target != open && !open->isAncestorOf(target)) {
            m_grid->commitEditor();
        }
    } else if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        // The filter runs before the viewport has handled its resize, so the layout waits for the
        // next turn of the event loop. Using the sheet as context drops the call if the sheet is
        // destroyed first.
        QTimer::singleShot(0, this, [this]() { m_grid->layoutRows(m_state.criteria); });
    }
    return QWidget::eventFilter(watched, event);
}

// --- loads

void EvaluationDetailView::showEvaluation(const QString& evaluationId)
{
    if (evaluationId == m_facts.evaluationId()) {
        return;
    }
    commitPending(); // saved for the evaluation it was typed in
    // A load still waiting for the previous evaluation finds its ticket invalid when it resumes,
    // and leaves the new state alone.
    m_loads.invalidate();
    m_facts.setEvaluationId(evaluationId);
    // Emptied in place, because the model and the sections work on this same object. The grid is
    // then rebuilt empty and stays so until the load lands.
    m_state = EvaluationSheetState();
    m_comments->reset();
    m_groups->reset();
    // Taken afresh, so that a difference in rights between two evaluations is not later mistaken
    // for a change of rights.
    m_lastMayGrade = m_facts.mayGrade();
    refreshHeader();
    resetGrid();
    startLoad();
}

void EvaluationDetailView::startLoad()
{
    // The task is dropped: a QCoro::Task starts at once and runs on without its handle. loadData()
    // returns the same task to callers that want to await it.
    runLoad();
}

QCoro::Task<> EvaluationDetailView::loadData()
{
    return runLoad();
}

QCoro::Task<> EvaluationDetailView::runLoad()
{
    // Beginning a load makes earlier tickets stale, so when two loads overlap, only the later one
    // fills the state.
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    SheetTaskCounter::Scope scope(m_tasks);
    const auto found = m_facts.current();
    // Done before the early return, so that a vanished evaluation brings up the not-found page. In
    // that case loaded() is not emitted.
    refreshHeader();
    if (!found) {
        co_return;
    }
    // The evaluation, the store pointer and the filter are copied into the coroutine's frame,
    // where they stay valid while it is suspended, whatever happens to the sheet.
    const Evaluation evaluation = *found;
    GradesViewModel* store = &m_store;
    const OptionFilter filter = m_options.filter();

    // Every part in one read of the store.
    GradingStore::Sheet sheet = co_await store->grading().sheet(evaluation, filter);
    // The sheet may be gone or show something else by now, so no member is touched before this
    // test. From here to the end there is no further wait, and the parts are applied in one go.
    if (!ticket) {
        co_return;
    }
    m_state.students = std::move(sheet.students);
    m_state.scores = scoreTexts(sheet.grades);
    // The stored texts are the reference for what the store holds; the others are what the sheet
    // shows. They are equal after a full load and can part once something is typed.
    m_state.storedScores = m_state.scores;
    m_state.savedGradeIds = gradedStudentIds(sheet.grades);
    m_state.criteria = std::move(sheet.criteria);
    m_state.criterionScores = criterionTexts(sheet.criterionGrades);
    m_state.storedCriterionScores = m_state.criterionScores;
    m_state.gradeAuthors = std::move(sheet.authors);
    // Cleared first, so that a student whose jury grade is gone does not keep the old one. If a
    // student had two, the later one in the list would stand.
    m_state.juryScores.clear();
    for (const JuryGrade& grade : sheet.juryGrades) {
        m_state.juryScores.insert(grade.studentId, grade.score);
    }
    m_state.studentGroupId = sheet.groupMapping;
    // The same grouping seen from the other side, so both maps must be replaced together: s1 and
    // s2 mapped to g1 become group g1 with members s1 and s2.
    m_state.groupMembers = invertMapping(sheet.groupMapping);
    resetGrid();
    // A part that is absent leaves the previous values in place, whereas one that is present but
    // empty replaces them.
    if (sheet.gradeComments) {
        m_state.gradeComments = std::move(*sheet.gradeComments);
    }
    if (sheet.groupComments) {
        m_state.groupComments = std::move(*sheet.groupComments);
    }
    if (sheet.groupNames) {
        m_state.groupNames = std::move(*sheet.groupNames);
    }
    // The bubbles and headers were made by resetGrid() before the comments and names were put in
    // the state, so they are filled again here.
    m_comments->refreshBubbles();
    m_groups->refreshHeaders();
    Q_EMIT loaded();
}

QCoro::Task<> EvaluationDetailView::reloadGrades(QHash<QString, QString> beforeScores,
    QHash<QString, QHash<QString, QString>> beforeCriteria,
    QSet<QString> excluding)
{
    // Watching, unlike begin(), does not make a running load stale. It just tells whether the
    // sheet still exists, hence the separate comparison of evaluation ids after each wait.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(m_tasks);
    const auto found = m_facts.current();
    if (!found) {
        co_return;
    }
    const Evaluation evaluation = *found;
    GradesViewModel* store = &m_store;
    const QList<Grade> grades = co_await store->grading().gradesForEvaluation(evaluation.id);
    // The order of the two tests matters: m_facts is a member and may be read only if the sheet is
    // still alive.
    if (!alive.ownerAlive() || m_facts.evaluationId() != evaluation.id) {
        co_return;
    }
    QList<CriterionGrade> criterionGrades;
    if (evaluation.mode == EvaluationMode::Multi) {
        criterionGrades = co_await store->grading().criterionGradesForEvaluation(evaluation.id);
        if (!alive.ownerAlive() || m_facts.evaluationId() != evaluation.id) {
            co_return;
        }
    }
    QHash<QString, GradingStore::GradeAuthor> authors = co_await store->grading().gradeAuthors(evaluation.id);
    if (!alive.ownerAlive() || m_facts.evaluationId() != evaluation.id) {
        co_return;
    }
    std::optional<QString> focusedStudent;
    std::optional<QPair<QString, QString>> focusedCell;
    // Looked up after the last read, since the user may have moved to another cell while the reads
    // were running. Only a student's field counts here; an open field in a group header sets
    // neither variable.
    const QModelIndex editing = m_grid->editingIndex();
    if (editing.isValid() && m_model->rowKind(editing.row()) == RowKind::Student) {
        const QString student = m_model->rowId(editing.row());
        if (const auto criterion = m_model->criterionAt(editing.column())) {
            // The pair is criterion first, then student: editing criterion c2 of student s1 gives
            // (c2, s1). A field without a criterion sets focusedStudent instead.
            focusedCell = QPair<QString, QString>(*criterion, student);
        } else {
            focusedStudent = student;
        }
    }
    // The stored texts take the read values as they are, while the shown texts go through a merge
    // that knows the open field, the texts before the write and the excluded ids. The stored ones
    // must be set first, as they are an input of that merge.
    m_state.storedScores = scoreTexts(grades);
    m_state.scores = protectFocusedScore(m_state.storedScores, m_state.scores, beforeScores, focusedStudent, excluding);
    if (evaluation.mode == EvaluationMode::Multi) {
        m_state.storedCriterionScores = criterionTexts(criterionGrades);
        m_state.criterionScores = protectFocusedCriterion(
            m_state.storedCriterionScores, m_state.criterionScores, beforeCriteria, focusedCell, excluding);
    }
    m_state.savedGradeIds = gradedStudentIds(grades);
    m_state.gradeAuthors = authors;
    refreshGridValues();
    co_await reloadComments();
}

// Takes over the stored scores without the protection of the open field that reloadGrades() gives.
// Shown and stored texts get the same formatting, so formatting alone cannot make them differ.
// Criterion scores and grade authors are left as they were.
QCoro::Task<> EvaluationDetailView::refreshScores(Evaluation evaluation)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(m_tasks);
    GradesViewModel* store = &m_store;
    const QList<Grade> grades = co_await store->grading().gradesForEvaluation(evaluation.id);
    if (!alive.ownerAlive() || m_facts.evaluationId() != evaluation.id) {
        co_return;
    }
    m_state.scores = scoreTextsAtMostTwoDecimals(grades);
    m_state.storedScores = m_state.scores;
    m_state.savedGradeIds = gradedStudentIds(grades);
    refreshGridValues();
    co_await reloadComments();
}

QCoro::Task<> EvaluationDetailView::reloadComments()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(m_tasks);
    const QString evaluationId = m_facts.evaluationId();
    GradesViewModel* store = &m_store;
    // The lambda reads locals of the coroutine's frame by reference, which is valid as long as
    // this body runs. It tests for the sheet's existence before reading m_facts.
    auto current = [&]() { return alive.ownerAlive() && m_facts.evaluationId() == evaluationId; };
    // The optional tells a failed read from an empty one: after a failure it has no value and the
    // shown comments stay, while an empty result clears them. The three reads fail independently
    // of one another.
    std::optional<QHash<QString, GradeCommentsStore::GradeComments>> grades;
    try {
        grades = co_await store->comments().gradeComments(evaluationId);
    } catch (...) {
        // a failed read keeps what was shown
    }
    // Needed after a failed read too, because the sheet may have closed or moved on during the
    // wait.
    if (!current()) {
        co_return;
    }
    if (grades) {
        m_state.gradeComments = *grades;
    }
    std::optional<QHash<QString, GradeCommentsStore::GradeComments>> groups;
    try {
        groups = co_await store->comments().groupComments(evaluationId);
    } catch (...) {
    }
    if (!current()) {
        co_return;
    }
    if (groups) {
        m_state.groupComments = *groups;
    }
    std::optional<QHash<QString, QString>> names;
    try {
        names = co_await store->groups().groupNames(evaluationId);
    } catch (...) {
    }
    if (!current()) {
        co_return;
    }
    if (names) {
        m_state.groupNames = *names;
    }
    m_comments->refreshBubbles();
    m_groups->refreshHeaders();
}

QCoro::Task<> EvaluationDetailView::reloadGroupMapping()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(m_tasks);
    const QString evaluationId = m_facts.evaluationId();
    GradesViewModel* store = &m_store;
    QHash<QString, QString> mapping = co_await store->groups().groupMappingForEvaluation(evaluationId);
    if (!alive.ownerAlive() || m_facts.evaluationId() != evaluationId) {
        co_return;
    }
    m_state.studentGroupId = mapping;
    m_state.groupMembers = invertMapping(mapping);
    // A new grouping can change which rows exist, so refreshing values would not be enough. The
    // comments and group names are read again afterwards for the rebuilt rows.
    resetGrid();
    co_await reloadComments();
}

// Shows the failure, then runs a full load, so that the sheet goes back to what the store holds.
// Awaiting it means awaiting that load as well.
QCoro::Task<> EvaluationDetailView::report(std::exception_ptr error, QString title)
{
    m_failure->setMessage(SheetWrites::failureText(title, error));
    co_await runLoad();
}

// --- grouping mode, names and removal

void EvaluationDetailView::onGroupsToggled()
{
    if (!m_groups->isGroupingMode()) {
        // The score being typed is committed before the board replaces the grid.
        commitPending();
        m_groups->setGroupingMode(true);
        return;
    }
    m_groups->finishGrouping();
}

// --- the evaluation itself

void EvaluationDetailView::onDeleteRequested()
{
    const auto evaluation = m_facts.current();
    if (!evaluation) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « ") + evaluation->name + QStringLiteral(" » ?");
    request.message = QStringLiteral("Toutes les notes de cette évaluation seront supprimées.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    QMessageBox* box = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole role) {
        const auto current = m_facts.current();
        if (role == QMessageBox::DestructiveRole && current && m_facts.mayEditEvaluation()) {
            deleteEvaluation(*current);
        }
    });
    if (box) {
        box->buttons().at(0)->setObjectName(QStringLiteral("grades.eval.delete-confirm.confirm"));
        box->buttons().at(1)->setObjectName(QStringLiteral("grades.eval.delete-confirm.cancel"));
    }
}

QCoro::Task<> EvaluationDetailView::deleteEvaluation(Evaluation evaluation)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(m_tasks);
    GradesViewModel* store = &m_store;
    // The failure comes back as a value instead of an exception, so the sheet's existence can be
    // checked before the error is reported.
    const std::exception_ptr error = (co_await SheetWrites::failureOf(store->deleteEvaluation(evaluation))).error;
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (error) {
        co_await report(error, QStringLiteral("Évaluation non supprimée"));
        co_return;
    }
    if (m_hooks.onDeleted) {
        m_hooks.onDeleted();
    }
}

// Callable only once the model and the grid exist, as both are dereferenced. The last item is the
// sheet in its role as EvaluationSheetReloads; that base is private, so the conversion has to be
// made inside the class.
EvaluationSheetParts EvaluationDetailView::sheetParts()
{
    return { m_store, m_facts, m_state, *m_model, *m_grid, *m_tasks, *this };
}
