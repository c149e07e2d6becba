/*
 * Ties the evaluations and juries lists, their forms, their deletion and the detail column to one
 * mode held in the settings. User actions change a setting or the store; the resulting signals
 * lead to refresh(), which chooses the page, feeds the panel shown and decides which add button is
 * visible. Each mode has its own selected id, and select() is the common way in for a change of
 * selection made here. Rights are asked of the store's EditAccess when drawing and again when an
 * action runs, because they can change in between.
 */
#include "views/grades/GradesView.h"

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/EvaluationFormView.h"
#include "views/grades/EvaluationListPanel.h"
#include "views/grades/GradesFilterBar.h"
#include "views/grades/GroupBoardView.h"
#include "views/grades/JuryListPanel.h"
#include "views/grades/JurySessionDetailView.h"
#include "views/grades/JurySessionFormView.h"
#include "views/lists/CalendarRecordList.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Table names under which EditAccess is asked for rights; each must be used with the matching kind
// of record.
const QString evaluationsTable = QStringLiteral("evaluations");
const QString juryTable = QStringLiteral("jury_sessions");

// Indexes into the page stack. Their order must follow the addWidget() calls in the constructor,
// since refresh() switches pages by number.
enum Page {
    LoadingPage,
    EmptyPage,
    EvaluationsPage,
    JuriesPage,
};

// Runs on after the caller has returned, so the evaluation is taken by value and the view through
// a QPointer. `failure` is a child of the view and dies with it, which is why the view is tested
// before reporting. The store is a bare pointer and must outlive the deletion.
QCoro::Task<> deleteEvaluation(QPointer<GradesView> view, GradesViewModel* store, FailureAlert* failure, Evaluation e)
{
    try {
        co_await store->deleteEvaluation(e);
    } catch (const std::exception& error) {
        if (view) {
            failure->report(QStringLiteral("Évaluation non supprimée : ") + AppError::messageOf(error));
        }
    }
}

// Same lifetime rules as deleteEvaluation(): a copy of the session, and no report once the view is
// gone.
QCoro::Task<> deleteJury(QPointer<GradesView> view, GradesViewModel* store, FailureAlert* failure, JurySession s)
{
    try {
        co_await store->deleteJurySession(s);
    } catch (const std::exception& error) {
        if (view) {
            failure->report(QStringLiteral("Jury non supprimé : ") + AppError::messageOf(error));
        }
    }
}

// Names the confirmation's two buttons "<prefix>.confirm" and "<prefix>.cancel".
void nameButtons(QMessageBox* box, const QString& prefix)
{
    // Without a box there is nothing to name, and the caller need not test for it.
    if (!box) {
        return;
    }
    for (QAbstractButton* button : box->buttons()) {
        // The role decides, not the label: a button that is not destructive is named as the cancel
        // button.
        const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
        button->setObjectName(prefix + (confirm ? QStringLiteral(".confirm") : QStringLiteral(".cancel")));
    }
}

} // namespace

QString GradesView::modeKey()
{
    return QStringLiteral("filter.grades.mode");
}

// Forwards to the bar's key, so that the settings listener below reacts to exactly the key the bar
// writes.
QString GradesView::courseFilterKey()
{
    return GradesFilterBar::courseFilterKey();
}

QString GradesView::myCoursesOnlyKey()
{
    return GradesFilterBar::myCoursesOnlyKey();
}

// The pointers in `dependencies` are dereferenced at once and kept as references: those five must
// be non-null and outlive the view. `evaluationDetail` may be empty, in which case makeDetail()
// builds the standard sheet.
GradesView::GradesView(const Dependencies& dependencies, EvaluationDetailFactory evaluationDetail, QWidget* parent)
    : SectionColumns(parent)
    , m_store(*dependencies.grades)
    , m_courses(*dependencies.courses)
    , m_years(*dependencies.years)
    , m_options(*dependencies.options)
    , m_settings(*dependencies.settings)
    , m_evaluationDetail(std::move(evaluationDetail))
{
    setObjectName(QStringLiteral("grades.list"));
    setWindowTitle(QStringLiteral("Évaluations"));
    m_failure = new FailureAlert(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The control bar.
    m_bar = new GradesFilterBar(m_store, m_courses, m_years, m_settings, this);
    // The stored mode is shown before modePicked is connected, so setting the first segment cannot
    // come back as a user's choice.
    m_bar->showMode(mode());
    connect(m_bar, &GradesFilterBar::modePicked, this, &GradesView::setMode);
    column->addWidget(m_bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // The content.
    m_pages = new QStackedWidget(this);
    m_loading = new LoadingState(QStringLiteral("Chargement des évaluations…"), m_pages);
    // The four pages are added in the order of the Page enum: loading, empty, evaluations, juries.
    m_pages->addWidget(m_loading);
    m_emptyHolder = new QWidget(m_pages);
    auto* emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_emptyHolder);

    // The panel calls back into fillMenu() for a record's menu, so rights and actions stay in this
    // class.
    m_evaluations = new EvaluationListPanel(
        m_store, m_courses, [this](QMenu& menu, const QString& id) { fillMenu(menu, id); }, m_pages);
    // A shortcut to the list inside the panel, not a second list.
    m_evaluationList = m_evaluations->list();
    m_pages->addWidget(m_evaluations);
    m_juries = new JuryListPanel(
        m_store, m_courses, [this](QMenu& menu, const QString& id) { fillMenu(menu, id); }, m_pages);
    m_juryList = m_juries->list();
    m_pages->addWidget(m_juries);
    column->addWidget(m_pages, 1);

    const QColor purple = Colours::named(Colours::Named::Purple);
    // Both buttons are children of the view and stay outside its layouts; placeButtons() positions
    // them by hand.
    m_addEvaluation = new FloatingActionButton(QStringLiteral("grades.list.add"),
        purple,
        QStringLiteral("Nouvelle évaluation (Ctrl+N)"),
        QStringLiteral("plus"),
        16,
        m_settings,
        this);
    m_addJury = new FloatingActionButton(QStringLiteral("juries.list.add"),
        purple,
        QStringLiteral("Nouveau jury (Ctrl+N)"),
        QStringLiteral("plus"),
        16,
        m_settings,
        this);
    // The last row of either list can scroll above its button (placed 16 from the edge).
    m_evaluationList->setRoomBelow(m_addEvaluation->sizeHint().height() + 16);
    m_juryList->setRoomBelow(m_addJury->sizeHint().height() + 16);
    connect(m_addEvaluation, &QAbstractButton::clicked, this, &GradesView::openCreateEvaluation);
    connect(m_addJury, &QAbstractButton::clicked, this, &GradesView::openCreateJury);

    for (CalendarRecordList* list : { m_evaluationList, m_juryList }) {
        connect(list, &CalendarRecordList::selectedIdChanged, this, [this](const QString& id) {
            // An empty id from the list means that nothing is selected.
            select(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
        connect(list, &CalendarRecordList::editRequested, this, &GradesView::editRecord);
    }
    // One handler serves these signals, because refresh() recomputes the whole display from the
    // stores. Rights and year are included: they decide the add buttons, the empty state's texts
    // and the loading page.
    const auto refreshing = [this]() { refresh(); };
    connect(&m_store, &GradesViewModel::evaluationsChanged, this, refreshing);
    connect(&m_store, &GradesViewModel::jurySessionsChanged, this, refreshing);
    connect(&m_store, &GradesViewModel::coursesChanged, this, refreshing);
    connect(&m_store, &GradesViewModel::periodsChanged, this, refreshing);
    connect(&m_store, &GradesViewModel::localOnlyEvaluationIdsChanged, this, refreshing);
    connect(&m_store, &StoreBase::loadingChanged, this, refreshing);
    connect(&m_years, &YearService::viewingYearIdChanged, this, refreshing);
    connect(&m_years, &YearService::activeYearChanged, this, refreshing);
    connect(&m_store.access(), &EditAccess::contextChanged, this, refreshing);
    connect(&m_store.access(), &EditAccess::snapshotChanged, this, refreshing);
    connect(&m_courses, &CoursesViewModel::teamsChanged, this, refreshing);
    connect(&m_courses, &CoursesViewModel::teachingUnitsChanged, this, refreshing);
    // The mode is followed through its setting, so a change written from elsewhere has the same
    // effect as the picker. Filter keys need only a redraw, while the mode also resets filter and
    // selection.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == modeKey()) {
            onModeChanged();
        } else if (key == courseFilterKey() || key == myCoursesOnlyKey()
            || key == QString::fromLatin1(PreferenceKeys::coursesPersonalOnly)) {
            refresh();
        }
    });
    // The first drawing, once the widgets and connections exist; until then no panel has been
    // given its filters.
    refresh();
}

// --- the section's selection

QStringList GradesView::selection() const
{
    // Only the visible mode's id is reported, as a list of one or no element.
    const std::optional<QString>& id = mode() == Mode::JurySessions ? m_selectedJury : m_selectedEvaluation;
    return id ? QStringList { *id } : QStringList();
}

// Called from outside with the selection to show, so it emits no selectionChanged, unlike
// select(). Of several ids only the first is used. The member is set before the list: if the list
// then signals the same id, select() finds it equal and stops.
void GradesView::setSelection(const QStringList& ids)
{
    const std::optional<QString> id = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    if (mode() == Mode::JurySessions) {
        m_selectedJury = id;
        m_juryList->setSelectedId(id);
    } else {
        m_selectedEvaluation = id;
        m_evaluationList->setSelectedId(id);
    }
}

// Records the id for the current mode, shows it in that mode's list and announces it.
void GradesView::select(const std::optional<QString>& id)
{
    std::optional<QString>& selected = mode() == Mode::JurySessions ? m_selectedJury : m_selectedEvaluation;
    // Ends the round trip between view and list: the list's own signal for an id already recorded
    // does nothing more.
    if (selected == id) {
        return;
    }
    // Must precede the call on the list, or the signal coming back would still find the old id.
    selected = id;
    (mode() == Mode::JurySessions ? m_juryList : m_evaluationList)->setSelectedId(id);
    Q_EMIT selectionChanged(selection());
}

// Switches the mode even when the right to create is missing, so the user at least lands on the
// right list; an unknown `kind` does nothing. The mode has to change before the form opens, as a
// new evaluation is selected only in evaluations mode.
void GradesView::createRequested(const QString& kind)
{
    if (kind == QStringLiteral("jury")) {
        setMode(Mode::JurySessions);
        if (canEditJuries()) {
            openCreateJury();
        }
    } else if (kind == QStringLiteral("evaluation")) {
        setMode(Mode::Evaluations);
        if (canCreateEvaluation()) {
            openCreateEvaluation();
        }
    }
}

// Finds the record by id, not by mode: evaluations are searched first, then juries. Returns null
// when `ids` is empty or the id is in neither panel. Only the first id counts.
QWidget* GradesView::makeDetail(const QStringList& ids, QWidget* parent)
{
    if (ids.isEmpty()) {
        return nullptr;
    }
    const QString id = ids.first();
    if (m_evaluations->evaluation(id)) {
        // A factory given at construction replaces the standard sheet entirely, hooks included.
        if (m_evaluationDetail) {
            return m_evaluationDetail(id, parent);
        }
        return makeEvaluationSheet(id, parent);
    }
    if (m_juries->jurySession(id)) {
        // The detail page may outlive this view, so its callbacks hold a QPointer and do nothing
        // once the view is gone.
        QPointer<GradesView> self(this);
        auto* page = new JurySessionDetailView(
            m_store,
            m_options,
            m_years,
            id,
            [self]() {
                if (self) {
                    self->select(std::nullopt);
                }
            },
            [self](const QString& studentId) {
                if (self) {
                    Q_EMIT self->openRequested(Record::student, studentId);
                }
            });
        page->setParent(parent);
        return page;
    }
    return nullptr;
}

// The evaluation sheet of the detail column, with the evaluation form and the group board.
QWidget* GradesView::makeEvaluationSheet(const QString& evaluationId, QWidget* parent)
{
    // The hooks below check this pointer before touching the view, for the same reason as in
    // makeDetail().
    QPointer<GradesView> self(this);
    EvaluationDetailView::Hooks hooks;
    hooks.onDeleted = [self]() {
        if (self) {
            self->select(std::nullopt);
        }
    };
    hooks.navigateToStudent = [self](const QString& studentId) {
        if (self) {
            Q_EMIT self->openRequested(Record::student, studentId);
        }
    };
    // The form is opened over the sheet it was asked from and does not pass through showSheet(),
    // so it leaves a form opened from the list in place.
    hooks.openEditForm = [self](const Evaluation& evaluation, QWidget* sheet) {
        if (self) {
            EvaluationFormView::open(self->m_store, self->m_courses, self->m_settings, evaluation, sheet);
        }
    };
    // The board needs only the store, so its hook captures that pointer and works without the
    // view; the store must outlive the sheet.
    GradesViewModel* store = &m_store;
    hooks.groupBoard
        = [store](const QString& id, const QList<Student>& students, std::function<QCoro::Task<>()> onChanged) {
              return new GroupBoardView(*store, id, students, std::move(onChanged));
          };
    return new EvaluationDetailView(m_store, evaluationId, std::move(hooks), m_options, parent);
}

// --- mode and filters

GradesView::Mode GradesView::mode() const
{
    // Read from the settings at each call and never cached, so there is no second copy to keep in
    // step.
    return GradesBrowserRules::modeFromRaw(m_settings.stringValue(modeKey(), QString()));
}

void GradesView::setMode(Mode mode)
{
    // Writing the setting is enough for a real change: the settings signal leads to
    // onModeChanged(). When the mode is already right no change follows, so the picker is put in
    // step directly.
    if (this->mode() != mode) {
        m_settings.setString(modeKey(), GradesBrowserRules::rawText(mode));
    } else {
        m_bar->showMode(mode);
    }
}

// Runs once the setting already holds the new mode. Clearing the course filter may itself trigger
// a refresh(), which then draws the new mode. The signal comes last, when the other mode's id is
// dropped and the list is up to date, so that the listener reads the final selection.
void GradesView::onModeChanged()
{
    m_bar->clearCourseFilter();
    const Mode now = mode();
    m_bar->showMode(now);
    // Only the selection of the list shown survives; the detail follows the mode.
    if (now == Mode::JurySessions) {
        m_selectedEvaluation.reset();
    } else {
        m_selectedJury.reset();
    }
    refresh();
    Q_EMIT selectionChanged(selection());
}

// --- rights

bool GradesView::canCreateEvaluation() const
{
    // The right depends on the courses, so the ids of all those in the store are passed; with no
    // course loaded the list is empty.
    QList<QString> ids;
    for (const Course& course : m_store.courses()) {
        ids.append(course.id);
    }
    return m_store.access().canCreateActivity(evaluationsTable, ids);
}

bool GradesView::canEditJuries() const
{
    return m_store.access().canEditShared(juryTable);
}

bool GradesView::canEditEvaluation(const Evaluation& e) const
{
    // Tells EditAccess whether the evaluation exists only locally, besides its table and course.
    return m_store.access().canEditActivity(
        evaluationsTable, e.courseId, m_store.localOnlyEvaluationIds().contains(e.id));
}

// --- actions

void GradesView::showSheet(QDialog* sheet)
{
    // The sheet passed in is already open, since callers open it in the argument. Comparing the
    // two keeps it from being closed if it is the one already recorded.
    if (m_sheet && m_sheet != sheet) {
        m_sheet->close(); // a new sheet replaces the one shown
    }
    m_sheet = sheet;
}

void GradesView::openCreateEvaluation()
{
    // The new evaluation is selected and shown, whatever day it has.
    showSheet(EvaluationFormView::open(
        m_store, m_courses, m_settings, std::nullopt, this, [self = QPointer<GradesView>(this)](const Evaluation& e) {
            // The form stays open while the user works on, so the mode may have changed by the
            // time it saves. In juries mode select() would store an evaluation's id as the
            // selected jury.
            if (self && self->mode() == Mode::Evaluations) {
                self->select(e.id);
            }
        }));
}

void GradesView::openCreateJury()
{
    showSheet(JurySessionFormView::open(m_store, m_years, std::nullopt, this));
}

// Reached from the menu and straight from the lists, so the right is checked here and not only
// when the menu is built. A record that is no longer found, or may not be edited, is ignored
// silently.
void GradesView::editRecord(const QString& id)
{
    if (mode() == Mode::JurySessions) {
        const std::optional<JurySession> session = m_juries->jurySession(id);
        if (session && m_store.access().canEditShared(juryTable, session->id)) {
            showSheet(JurySessionFormView::open(m_store, m_years, session, this));
        }
        return;
    }
    const std::optional<Evaluation> e = m_evaluations->evaluation(id);
    if (e && canEditEvaluation(*e)) {
        showSheet(EvaluationFormView::open(m_store, m_courses, m_settings, e, this));
    }
}

// Adds entries only for a record that exists and may be edited; otherwise the menu is left as it
// came.
void GradesView::fillMenu(QMenu& menu, const QString& id)
{
    const bool jury = mode() == Mode::JurySessions;
    const QString prefix = jury ? QStringLiteral("juries.list") : QStringLiteral("grades.list");
    if (jury) {
        const std::optional<JurySession> session = m_juries->jurySession(id);
        if (!session || !m_store.access().canEditShared(juryTable, session->id)) {
            return;
        }
    } else {
        const std::optional<Evaluation> e = m_evaluations->evaluation(id);
        if (!e || !canEditEvaluation(*e)) {
            return;
        }
    }
    QAction* edit = menu.addAction(Icons::icon(QStringLiteral("pencil")), QStringLiteral("Modifier"));
    // The name joins the mode's prefix and the record's id, so that the entries of two records
    // differ.
    edit->setObjectName(TestId::id({ prefix + QStringLiteral(".edit"), id }));
    connect(edit, &QAction::triggered, this, [this, id]() { editRecord(id); });
    menu.addSeparator();
    QAction* remove = menu.addAction(Icons::icon(QStringLiteral("trash")), QStringLiteral("Supprimer"));
    remove->setObjectName(TestId::id({ prefix + QStringLiteral(".delete"), id }));
    // The kind is fixed when the menu is built, while the record is looked up again on the click.
    // The confirmation thus shows current data, and a record removed meanwhile opens no question.
    connect(remove, &QAction::triggered, this, [this, id, jury]() {
        if (jury) {
            if (const std::optional<JurySession> session = m_juries->jurySession(id)) {
                confirmDeleteJury(*session);
            }
        } else if (const std::optional<Evaluation> e = m_evaluations->evaluation(id)) {
            confirmDeleteEvaluation(*e);
        }
    });
}

void GradesView::confirmDeleteEvaluation(const Evaluation& e)
{
    // The request is put together first; the deletion itself happens only in the callback, after
    // the answer.
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « ") + e.name + QStringLiteral(" » ?");
    request.message = QStringLiteral("Toutes les notes de cette évaluation seront supprimées.");
    request.buttons = {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole },
    };
    nameButtons(MessageBoxes::open(this,
                    request,
                    [this, e](QMessageBox::ButtonRole role) {
                        // The right is tested again on the answer, as it may have been withdrawn
                        // while the question was open. The callback works on its own copy of the
                        // evaluation.
                        if (role != QMessageBox::DestructiveRole || !canEditEvaluation(e)) {
                            return;
                        }
                        // The selection is dropped before the deletion starts, so the detail
                        // column is told to let go of the sheet while the record still exists.
                        // Another selected evaluation is left alone.
                        if (m_selectedEvaluation == e.id) {
                            m_selectedEvaluation.reset();
                            m_evaluationList->setSelectedId(std::nullopt);
                            Q_EMIT selectionChanged(selection());
                        }
                        deleteEvaluation(this, &m_store, m_failure, e);
                    }),
        QStringLiteral("grades.list.delete-confirm"));
}

void GradesView::confirmDeleteJury(const JurySession& session)
{
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « ") + session.name + QStringLiteral(" » ?");
    request.message = QStringLiteral("Toutes les notes de jury de cette séance seront supprimées.");
    request.buttons = {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole },
    };
    nameButtons(
        MessageBoxes::open(this,
            request,
            [this, session](QMessageBox::ButtonRole role) {
                // Here the right is asked for this very session, whereas canEditJuries() asks for
                // the table as a whole.
                if (role != QMessageBox::DestructiveRole || !m_store.access().canEditShared(juryTable, session.id)) {
                    return;
                }
                // As for evaluations: deselect and announce first, then delete.
                if (m_selectedJury == session.id) {
                    m_selectedJury.reset();
                    m_juryList->setSelectedId(std::nullopt);
                    Q_EMIT selectionChanged(selection());
                }
                deleteJury(this, &m_store, m_failure, session);
            }),
        QStringLiteral("juries.list.delete-confirm"));
}

// --- drawing

void GradesView::refresh()
{
    // The mode is read once, so that the page, the texts and the buttons of one drawing agree.
    const Mode shown = mode();
    const bool jury = shown == Mode::JurySessions;
    // A change of year shows the loading state until the shown list of the new year is in.
    const bool loading = (m_store.isLoading() && m_store.evaluations().isEmpty() && m_store.jurySessions().isEmpty())
        || (jury ? m_store.jurySessionsOfAnotherYear() : m_store.evaluationsOfAnotherYear());
    // Both rights are worked out once and used twice: for the empty state's action and for the add
    // buttons.
    const bool canCreate = canCreateEvaluation();
    const bool juryAllowed = canEditJuries();

    // The empty state of the mode, rebuilt for its texts and action.
    QLayout* emptyLayout = m_emptyHolder->layout();
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden at once and deleted later, because this refresh may have been started
    // from its own button.
    while (QLayoutItem* item = emptyLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (jury) {
        // Without the right, both the label and the action are passed empty.
        emptyLayout->addWidget(new EmptyState(QStringLiteral("rosette"),
            QStringLiteral("Aucun jury"),
            QStringLiteral("Ajoutez votre première séance de jury pour commencer."),
            juryAllowed ? QStringLiteral("Nouveau jury") : QString(),
            juryAllowed ? std::function<void()>([this]() { openCreateJury(); }) : std::function<void()>()));
    } else {
        emptyLayout->addWidget(new EmptyState(QStringLiteral("chart.bar.fill"),
            QStringLiteral("Aucune évaluation"),
            canCreate ? QStringLiteral("Ajoutez votre première évaluation pour commencer.")
                      : QStringLiteral("Aucune évaluation pour l'année affichée."),
            canCreate ? QStringLiteral("Nouvelle évaluation") : QString(),
            canCreate ? std::function<void()>([this]() { openCreateEvaluation(); }) : std::function<void()>()));
    }

    // Loading wins over the other pages. A reload of the same year with 12 evaluations present
    // does not count as loading, since the store is not empty, so the list stays on screen; after
    // a change of year the loading page shows until the new list arrives.
    if (loading) {
        m_loading->setMessage(
            jury ? QStringLiteral("Chargement des jurys…") : QStringLiteral("Chargement des évaluations…"));
        m_pages->setCurrentIndex(LoadingPage);
    } else if (jury) {
        // Emptiness is judged on the store, not on the filtered result: filters that hide every
        // record still lead to the panel, not to the invitation to create a first one.
        if (m_store.jurySessions().isEmpty()) {
            m_pages->setCurrentIndex(EmptyPage);
        } else {
            // The panel is brought up to date before its page is shown. Juries take no course
            // filter, only the personal one.
            m_juries->refresh(m_bar->myCoursesOnly(), m_selectedJury);
            m_pages->setCurrentIndex(JuriesPage);
        }
    } else {
        if (m_store.evaluations().isEmpty()) {
            m_pages->setCurrentIndex(EmptyPage);
        } else {
            m_evaluations->refresh(m_bar->courseFilter(), m_bar->myCoursesOnly(), m_selectedEvaluation);
            m_pages->setCurrentIndex(EvaluationsPage);
        }
    }
    // At most one button shows, the one of the current mode. Both are hidden during any load, even
    // when the list itself stays visible.
    m_addEvaluation->setVisible(!m_store.isLoading() && !jury && canCreate);
    m_addJury->setVisible(!m_store.isLoading() && jury && juryAllowed);
    m_bar->refresh();
    // Done on each refresh as well as on resizing, so that a button just made visible sits in its
    // place.
    placeButtons();
}

void GradesView::resizeEvent(QResizeEvent* event)
{
    // The base class handles the new size first; the buttons are then placed from the view's
    // updated width and height.
    SectionColumns::resizeEvent(event);
    placeButtons();
}

void GradesView::placeButtons()
{
    for (FloatingActionButton* button : { m_addEvaluation, m_addJury }) {
        const QSize size = button->sizeHint();
        // Keeps 16 pixels from the right and bottom edges: in a view 800 wide, a button 48 wide
        // starts at 800 - 48 - 16 = 736. The constructor reserves the same 16 below the lists, so
        // the two must change together.
        button->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
        // The buttons overlap the page stack, a sibling widget, and must be above it to be seen
        // and clicked.
        button->raise();
    }
}
