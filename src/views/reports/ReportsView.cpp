/*
 * Shows the saved reports as a selectable list, builds the detail for the selected one, and
 * handles creating, editing and deleting them. The store owns the data: loads, saves and deletions
 * go to it as coroutines, and its reportsChanged signal rebuilds the lines here and updates an
 * open detail. The selection is kept as a report id rather than a list item, because a rebuild
 * destroys the items. One builder sheet serves both creation and editing; it can outlive this
 * screen, so code that resumes after a wait checks that the sheet, the screen or both are still
 * there before touching them.
 */
#include "views/reports/ReportsView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/ClassGroupRules.h"
#include "models/students/Student.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/reports/ReportResultView.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Each line carries its report's id and no copy of the report, so menus, keys and double clicks
// look up the store's present value through it.
constexpr int IdRole = Qt::UserRole + 1;

QString metricSymbol(ReportMetricType metric)
{
    // There is no default case, so a compiler that checks enum switches can point out a metric
    // added without a symbol. The return after the switch covers a value outside the enumeration.
    switch (metric) {
    case ReportMetricType::StudentList:
        return QStringLiteral("list.bullet");
    case ReportMetricType::AverageScore:
        return QStringLiteral("chart.bar.fill");
    case ReportMetricType::Progression:
        return QStringLiteral("chart.line.uptrend.xyaxis");
    case ReportMetricType::MaxScore:
        return QStringLiteral("arrow.up.circle.fill");
    case ReportMetricType::MinScore:
        return QStringLiteral("arrow.down.circle.fill");
    case ReportMetricType::AttendanceRate:
        return QStringLiteral("calendar.badge.checkmark");
    }
    return QStringLiteral("doc.text.fill");
}

} // namespace

// Builds the list, the empty state laid over its viewport and the floating button, then connects
// the stores. The closing refresh draws what the store already holds; reading a year waits for
// showEvent. The viewport's event filter goes in after the empty state exists, since the filter
// resizes it.
ReportsView::ReportsView(const Dependencies& dependencies, QWidget* parent)
    : SectionColumns(parent)
    , m_deps(dependencies)
    , m_failure(new FailureAlert(this))
{
    TestId::set(this, QStringLiteral("reports.list"));
    setWindowTitle(QStringLiteral("Rapports"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = TestId::set(new RoomBelow<QListWidget>(this), QStringLiteral("reports.list.view"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Rapports"));
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_empty = new EmptyState(QStringLiteral("chart.bar.doc.horizontal"),
        QStringLiteral("Aucun rapport"),
        QStringLiteral("Créez un rapport personnalisé pour analyser vos données."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_list->viewport());
    m_empty->setObjectName(QStringLiteral("reports.list.empty"));
    m_empty->hide();
    // The list lays its viewport out after this screen's own resize: the empty state
    // follows the viewport itself.
    m_list->viewport()->installEventFilter(this);

    m_fab = new FloatingActionButton(QStringLiteral("reports.list.add"),
        Colours::named(Colours::Named::Yellow),
        QStringLiteral("Nouveau rapport"),
        QStringLiteral("plus"),
        16,
        *m_deps.settings,
        this);
    connect(m_fab, &QAbstractButton::clicked, this, [this]() { openBuilder(std::nullopt); });

    // Clearing and refilling the list also moves its current item. Without the m_updating test, a
    // rebuild would overwrite m_selected with nothing and announce a selection the user never
    // made.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (m_updating) {
            return;
        }
        const std::optional<QString> id
            = current ? std::optional<QString>(current->data(IdRole).toString()) : std::nullopt;
        // The signal goes out when the id really changes, so landing again on the line already
        // selected does not announce it twice.
        if (id != m_selected) {
            m_selected = id;
            Q_EMIT selectionChanged(selection());
        }
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, &ReportsView::showContextMenu);
    // A damaged report cannot be edited, so a double click on it does nothing. The keys, the
    // context menu and the line's button keep the same rule.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const std::optional<Report> report = reportAt(item);
        if (report && !report->isDamaged()) {
            openBuilder(report);
        }
    });
    connect(m_deps.store, &ReportsViewModel::reportsChanged, this, &ReportsView::refresh);
    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &ReportsView::onYearMaybeChanged);
    connect(m_deps.years, &YearService::activeYearChanged, this, &ReportsView::onYearMaybeChanged);
    // The symbols are drawn into pixmaps when a line is built, so a change to the monochrome
    // setting shows once the lines are built again.
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == Colours::monochromeIconsKey()) {
            refresh();
        }
    });
    // Focus given to this screen goes to the list, where the event filter catches the editing and
    // deleting keys.
    setFocusProxy(m_list);
    refresh();
}

// The year being viewed wins over the active one; with neither, the result is empty and the load
// is asked without a year.
std::optional<QString> ReportsView::viewedYearId() const
{
    if (m_deps.years->viewingYearId()) {
        return m_deps.years->viewingYearId();
    }
    if (m_deps.years->activeYear()) {
        return m_deps.years->activeYear()->id;
    }
    return std::nullopt;
}

// Reads the reports again at each show, even for the same year. This also catches up with a year
// change that onYearMaybeChanged recorded while the screen was hidden.
void ReportsView::showEvent(QShowEvent* event)
{
    SectionColumns::showEvent(event);
    m_loadedYear = viewedYearId();
    m_hasLoaded = true;
    load(m_loadedYear);
}

// Two signals lead here, and either may fire without changing the year in view. While year A is
// being viewed, a switch of the active year from B to C still gives A, so nothing is read. Before
// the first show there is nothing to replace, and a hidden screen just records the year and leaves
// the reading to showEvent.
void ReportsView::onYearMaybeChanged()
{
    const std::optional<QString> year = viewedYearId();
    if (!m_hasLoaded || year == m_loadedYear) {
        return;
    }
    m_loadedYear = year;
    if (isVisible()) {
        load(year);
    }
}

// Leaves the list alone: the lines follow the store's reportsChanged signal. Callers do not wait
// for the task. The year is taken by value so that it stays valid while the coroutine is
// suspended.
QCoro::Task<> ReportsView::load(std::optional<QString> yearId)
{
    // The store never throws here: a failed read leaves the list empty.
    co_await m_deps.store->loadReports(yearId);
}

QStringList ReportsView::selection() const
{
    return m_selected ? QStringList { *m_selected } : QStringList();
}

// Keeps the first id and ignores the others; an empty list clears the selection. selectionChanged
// is not emitted, because refresh moves the current line with m_updating set, so a caller that
// mirrors the selection does not get its own change back.
void ReportsView::setSelection(const QStringList& ids)
{
    const std::optional<QString> id = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    if (id == m_selected) {
        return;
    }
    m_selected = id;
    refresh();
}

// Whatever kind is asked for, the sheet opens blank.
void ReportsView::createRequested(const QString& kind)
{
    Q_UNUSED(kind);
    openBuilder(std::nullopt);
}

// Returns null unless exactly one id is given and the store knows it. A damaged report gets a page
// with its damage message instead of a result view, so it is never run.
QWidget* ReportsView::makeDetail(const QStringList& ids, QWidget* parent)
{
    if (ids.size() != 1) {
        return nullptr;
    }
    const std::optional<Report> report = m_deps.store->report(ids.first());
    if (!report) {
        return nullptr;
    }
    if (const std::optional<QString> damage = report->damage()) {
        auto* state = new EmptyState(QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("Rapport illisible"),
            *damage + QStringLiteral(" Supprimez ce rapport puis créez-le à nouveau."),
            {},
            {},
            QStringLiteral("nav.empty-state.action"),
            parent);
        state->setObjectName(QStringLiteral("reports.result.damaged"));
        return state;
    }
    ReportResultView::Dependencies deps;
    deps.store = m_deps.store;
    deps.years = m_deps.years;
    deps.options = m_deps.options;
    auto* result = new ReportResultView(deps, *report, parent);
    m_result = result;
    connect(result, &ReportResultView::openStudentRequested, this, [this](const QString& id) {
        Q_EMIT openRequested(Record::student, id);
    });
    // A report saved with changes runs again on screen.
    QPointer<ReportResultView> guard(result);
    // The result view is the connection's context, so the connection ends with it. A report that
    // has disappeared or become damaged leaves the shown result as it is; setReport itself
    // compares the values and runs again when they differ.
    connect(m_deps.store, &ReportsViewModel::reportsChanged, result, [this, guard]() {
        if (!guard) {
            return;
        }
        if (const std::optional<Report> updated = m_deps.store->report(guard->report().id);
            updated && !updated->isDamaged()) {
            guard->setReport(*updated);
        }
    });
    return result;
}

// Empty for a null item, and also when the store no longer has the id, so callers need one test
// for both.
std::optional<Report> ReportsView::reportAt(QListWidgetItem* item) const
{
    if (!item) {
        return std::nullopt;
    }
    return m_deps.store->report(item->data(IdRole).toString());
}

std::optional<Report> ReportsView::currentReport() const
{
    return reportAt(m_list->currentItem());
}

// Builds the widget for one line, without a parent: refresh hands it to the list through
// setItemWidget. Damage changes the whole line: an orange triangle, the damage message in red and
// wrapped, and no edit button.
QWidget* ReportsView::makeRow(const Report& report)
{
    auto* row = TestId::set(new QWidget, { QStringLiteral("reports.list.row"), report.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    line->setSpacing(10);
    const std::optional<QString> damage = report.damage();
    auto* symbol = new QLabel(row);
    // The column is wider than the 16 pixel symbol, so the names start at the same place whatever
    // the symbol's shape.
    symbol->setFixedWidth(22);
    symbol->setAlignment(Qt::AlignCenter);
    const QColor colour = damage
        ? Colours::named(Colours::Named::Orange)
        : Colours::iconColor(Colours::named(Colours::Named::Cyan), *m_deps.settings, palette());
    const QString icon = damage ? QStringLiteral("exclamationmark.triangle.fill") : metricSymbol(report.metricType);
    symbol->setPixmap(Icons::drawn(icon, colour).pixmap(16, 16));
    symbol->setObjectName(QStringLiteral("reports.list.symbol"));
    symbol->setProperty("symbolColour", colour);
    line->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(report.name.isEmpty() ? QStringLiteral("Sans nom") : report.name, row);
    // The name is the user's text. A label left to detect the format could render a name
    // containing markup as rich text.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(13);
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    texts->addWidget(name);
    QString captionText;
    if (damage) {
        captionText = *damage;
    } else {
        captionText = ReportMetrics::label(report.metricType);
        // The limit is optional and follows the metric's label: a topN of 10 adds \" · Top 10\",
        // and none adds nothing.
        if (report.topN) {
            captionText += QStringLiteral(" · Top ") + QString::number(*report.topN);
        }
    }
    auto* caption = TestId::set(new QLabel(captionText, row), { QStringLiteral("reports.list.caption"), report.id });
    caption->setTextFormat(Qt::PlainText);
    QFont captionFont = caption->font();
    // Sized from the label's own font, so it follows the application's: 10 points become 8.5.
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    caption->setFont(captionFont);
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText,
        damage ? Colours::named(Colours::Named::Red, captionPalette) : Colours::secondary(captionPalette));
    caption->setPalette(captionPalette);
    caption->setWordWrap(damage.has_value());
    texts->addWidget(caption);
    line->addLayout(texts, 1);
    if (!damage) {
        auto* edit = TestId::set(new QToolButton(row), { QStringLiteral("reports.list.edit-button"), report.id });
        edit->setIcon(Icons::drawn(QStringLiteral("pencil"), Colours::secondary(palette())));
        edit->setAutoRaise(true);
        edit->setToolTip(QStringLiteral("Modifier"));
        edit->setAccessibleName(QStringLiteral("Modifier"));
        edit->setFocusPolicy(Qt::NoFocus); // the list's Return and F2 edit from the keyboard
        ClickableCursor::plainClickable(edit);
        auto* opacity = new QGraphicsOpacityEffect(edit);
        opacity->setOpacity(0.6);
        edit->setGraphicsEffect(opacity);
        // The button keeps the id and asks the store at the click, so the sheet opens on the
        // report's latest value, or not at all if it is gone.
        const QString id = report.id;
        connect(edit, &QToolButton::clicked, this, [this, id]() {
            if (const std::optional<Report> found = m_deps.store->report(id)) {
                openBuilder(found);
            }
        });
        line->addWidget(edit);
    }
    return row;
}

// Rebuilds every line from the store. clear destroys the items and their row widgets, so no item
// pointer may be kept across this call. m_updating stays set throughout, which keeps the moves of
// the current item from changing m_selected.
void ReportsView::refresh()
{
    m_updating = true;
    const QList<Report>& reports = m_deps.store->reports();
    m_list->clear();
    for (const Report& report : reports) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(IdRole, report.id);
        // The item has no text of its own, since the row widget draws it; this gives screen
        // readers the name.
        item->setData(Qt::AccessibleTextRole, report.name);
        QWidget* row = makeRow(report);
        // The list does not take a line's height from its widget, so the item must carry the row's
        // size.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // A selected id that is not in the store matches no line but stays in m_selected. A
        // selection set before its reports have loaded is therefore marked by the rebuild that
        // follows their arrival.
        if (m_selected && *m_selected == report.id) {
            m_list->setCurrentItem(item);
        }
    }
    m_updating = false;
    m_empty->setVisible(reports.isEmpty());
    m_empty->resize(m_list->viewport()->size());
}

// Puts the button in the bottom right corner at its hinted size: in a 300 by 500 screen, a 60 by
// 60 button goes to 240, 440. It is raised to stay above the list, which reserves the same height
// below its last line, or none when the button is hidden.
void ReportsView::resizeEvent(QResizeEvent* event)
{
    SectionColumns::resizeEvent(event);
    m_empty->resize(m_list->viewport()->size());
    const QSize hint = m_fab->sizeHint();
    m_fab->resize(hint);
    m_fab->move(width() - hint.width(), height() - hint.height());
    m_fab->raise();
    // The last rows (their edit buttons) can scroll above the button.
    m_list->setRoomBelow(m_fab->isHidden() ? 0 : hint.height());
}

// Sees the keys before the list does. Returning true keeps a handled key from the list; the rest,
// including the editing keys on a damaged report, goes on to the base class. Delete and Backspace
// also work on a damaged report, since removing it is the way out its message proposes.
bool ReportsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        m_empty->resize(m_list->viewport()->size());
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<Report> report = currentReport();
        if (report && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            confirmDelete(*report);
            return true;
        }
        if (report && !report->isDamaged()
            && (key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openBuilder(report);
            return true;
        }
    }
    return SectionColumns::eventFilter(watched, event);
}

// A position on no line falls back to the current line, and nothing opens if there is none either.
// The position is in the viewport's coordinates, hence the mapping through the viewport at the
// end.
void ReportsView::showContextMenu(const QPoint& position)
{
    QListWidgetItem* item = m_list->itemAt(position);
    if (!item) {
        item = m_list->currentItem();
    }
    const std::optional<Report> report = reportAt(item);
    if (!report) {
        return;
    }
    auto* menu = new QMenu(this);
    // A new menu is made for each request, with the screen as parent; without this they would pile
    // up until the screen is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once and the store may change while the menu is open, so both actions keep
    // the id and look the report up again when triggered.
    const QString id = report->id;
    if (!report->isDamaged()) {
        QAction* edit = menu->addAction(QStringLiteral("Modifier"));
        edit->setObjectName(TestId::id({ QStringLiteral("reports.list.edit"), id }));
        connect(edit, &QAction::triggered, this, [this, id]() {
            if (const std::optional<Report> found = m_deps.store->report(id)) {
                openBuilder(found);
            }
        });
        menu->addSeparator();
    }
    QAction* remove = menu->addAction(QStringLiteral("Supprimer"));
    remove->setObjectName(TestId::id({ QStringLiteral("reports.list.delete"), id }));
    connect(remove, &QAction::triggered, this, [this, id]() {
        if (const std::optional<Report> found = m_deps.store->report(id)) {
            confirmDelete(*found);
        }
    });
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

// Asks before deleting. The answer arrives through a callback, which holds its own copy of the
// report because the reference may be gone by then. Any role other than the destructive one leaves
// the report alone.
void ReportsView::confirmDelete(const Report& report)
{
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer \"") + report.name + QStringLiteral("\" ?");
    request.buttons = {
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("reports.list.delete-confirm.cancel") },
        { QStringLiteral("Supprimer"),
            QMessageBox::DestructiveRole,
            QStringLiteral("reports.list.delete-confirm.confirm") },
    };
    request.icon = QMessageBox::Warning;
    MessageBoxes::open(this, request, [this, report](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            remove(report);
        }
    });
}

// The report is taken by value, since the caller's may be gone while the deletion is awaited. The
// ticket tells afterwards whether this screen may still be touched.
QCoro::Task<> ReportsView::remove(Report report)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_deps.store->deleteReport(report);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        m_failure->report(*failure);
        co_return;
    }
    // The user may have selected another report during the wait, and that selection is kept.
    // Otherwise m_selected is emptied before the rebuild, and the signal is emitted by hand
    // because refresh silences the list's own.
    if (m_selected && *m_selected == report.id) {
        m_selected.reset();
        refresh();
        Q_EMIT selectionChanged({});
    }
}

// Gathers what the builder's pickers offer for a year. openBuilder calls it for the first values,
// followStores after a store changes and fillBuilder once the enrolled groups are known. Courses
// and teachers stay empty when their view model was not supplied.
CriterionChoices ReportsView::choices(const std::optional<QString>& year) const
{
    CriterionChoices out;
    Settings* settings = m_deps.settings;
    if (m_deps.courses) {
        // The personal courses setting needs a known teacher to mean anything. With the setting on
        // but no teacher id, or an empty one, personalOnly is false and every course is offered.
        const std::optional<QString> teacher = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
        const bool personalOnly = settings->boolValue(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), false)
            && teacher && !teacher->isEmpty();
        const QSet<QString> mine = personalOnly ? m_deps.courses->personalTeacherCourseIds() : QSet<QString>();
        for (const Course& course : m_deps.courses->courses()) {
            if (!personalOnly || mine.contains(course.id)) {
                out.courses.append(course);
            }
        }
        out.teachingUnits = m_deps.courses->teachingUnits();
    }
    if (m_deps.teachers) {
        out.teachers = m_deps.teachers->teachers();
    }
    out.years = m_deps.years->years();
    ActiveOptions* options = m_deps.options;
    // These closures run later, from the sheet, so they capture the pointers and not this screen,
    // which may be gone. The options and settings objects must therefore outlive the sheet.
    // Without an options object, all branches are offered and the default is branch 1.
    out.optionChoices = [options](const std::optional<Branch>& including) {
        return options ? options->filterChoices(including) : Branch::allCases();
    };
    out.defaultOption = [options]() { return options ? options->defaultOffered() : Branch { 1 }; };
    out.teacherName = [settings](const Teacher& teacher) {
        return Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, *settings);
    };
    // The groups of the year's counts, and of the enrolments once they have been read.
    QList<LevelCounts> counts;
    for (const Branch& branch : Branch::allCases()) {
        counts.append(m_deps.years->groupCounts(year, branch.number));
    }
    out.groups = ClassGroupRules::offeredGroups(counts, m_builderGroups);
    return out;
}

void ReportsView::followStores(ReportBuilderView* builder)
{
    // The pickers offer what the stores hold while the sheet is open: a course, teacher,
    // option or year created, renamed or archived meanwhile shows in them.
    // The sheet belongs to the window and may outlive this screen.
    const QPointer<ReportsView> self(this);
    // The builder is the context of each connection below, so they end when it is destroyed and
    // its plain pointer is not used after that. The year comes from the sheet, which may differ
    // from the one this screen views.
    const auto follow = [self, builder]() {
        if (self) {
            builder->setChoices(self->choices(builder->yearId()));
        }
    };
    if (m_deps.courses) {
        connect(m_deps.courses, &CoursesViewModel::coursesChanged, builder, follow);
        connect(m_deps.courses, &CoursesViewModel::teachingUnitsChanged, builder, follow);
        connect(m_deps.courses, &CoursesViewModel::teamsChanged, builder, follow);
    }
    if (m_deps.teachers) {
        connect(m_deps.teachers, &TeachersViewModel::teachersChanged, builder, follow);
    }
    connect(m_deps.years, &YearService::yearsChanged, builder, follow);
    connect(m_deps.years, &YearService::groupCountsChanged, builder, follow);
    if (m_deps.options) {
        connect(m_deps.options, &ActiveOptions::branchesChanged, builder, follow);
    }
    // The personal courses setting and how names are written.
    connect(m_deps.settings, &Settings::changed, builder, [follow](const QString& key) {
        if (key == QLatin1String(PreferenceKeys::coursesPersonalOnly) || key == DisplayNameSettings::lastNameFirstKey()
            || key == DisplayNameSettings::lastNameUppercaseKey()) {
            follow();
        }
    });
}

// Opens the sheet, blank without a report and filled in with one. While a sheet is already open,
// that one is brought forward and returned, and the report passed here is not used.
ReportBuilderView* ReportsView::openBuilder(const std::optional<Report>& report)
{
    if (m_builder) {
        m_builder->raise();
        m_builder->activateWindow();
        return m_builder;
    }
    // Must come before choices, which reads these groups: those read for an earlier sheet would
    // otherwise be offered in this one.
    m_builderGroups.clear();
    ReportBuilderView::Inputs inputs;
    inputs.yearId = viewedYearId();
    inputs.editTarget = report;
    inputs.choices = choices(inputs.yearId);
    inputs.settings = m_deps.settings;
    auto* builder = new ReportBuilderView(inputs, window());
    builder->setAttribute(Qt::WA_DeleteOnClose);
    m_builder = builder;
    QPointer<ReportBuilderView> guard(builder);
    connect(builder, &ReportBuilderView::submitted, this, [this, guard](const Report& saved) { save(guard, saved); });
    followStores(builder);
    builder->open();
    // The sheet is already open with what the stores hold; the periods and enrolled groups are
    // added when their reads finish.
    fillBuilder(guard);
    return builder;
}

// Runs the two reads in turn and hands the periods over before starting the second, so they do not
// wait for the groups. The sheet can be closed during either read, hence a test after each.
QCoro::Task<> ReportsView::fillBuilder(QPointer<ReportBuilderView> builder)
{
    const QList<AcademicPeriod> periods = co_await m_deps.store->loadAllPeriods();
    if (!builder) {
        co_return;
    }
    builder->setPeriods(periods);
    QSet<ClassGroup> enrolled = co_await m_deps.store->loadEnrolledGroups();
    // m_builderGroups belongs to the sheet now open. If this one was closed and another opened
    // during the read, storing its result would alter the newer sheet's choices.
    if (!builder || builder != m_builder) {
        co_return;
    }
    m_builderGroups = std::move(enrolled);
    builder->setGroups(choices(builder->yearId()).groups);
}

// Saves what the sheet submitted, then closes it. The sheet stays open during the write, so a
// failure can be shown in it with the user's entries still there.
QCoro::Task<> ReportsView::save(QPointer<ReportBuilderView> builder, Report report)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_deps.store->saveReport(report);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure) {
        // The sheet shows the failure if it is still open; if not, this screen's alert does,
        // provided the screen still exists.
        if (builder) {
            builder->showFailure(*failure);
        } else if (ticket.isCurrent()) {
            m_failure->report(*failure);
        }
        co_return;
    }
    if (builder) {
        builder->accept();
    }
    // Reads the year in view now, which may have changed since the sheet was opened.
    if (ticket.isCurrent()) {
        load(viewedYearId());
    }
}
