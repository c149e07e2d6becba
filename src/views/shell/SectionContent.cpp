/*
 * Fills the content column for the section on screen and keeps it in step with NavigationModel.
 * rebuild() replaces the stack's page with the dashboard, a full-width screen, or a split of list
 * and detail; rebuildDetail() then swaps the detail alone when its key changes. Choices in the
 * list are written to the model, and followModel() brings the model's selection and search text
 * back. The pointers set by rebuild() tell the other methods which kind of page is showing.
 */
#include "views/shell/SectionContent.h"

#include <algorithm>

#include <QPointer>
#include <QVBoxLayout>

#include "services/alerts/AlertCenter.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "views/lists/ListDetailSplit.h"
#include "views/lists/SectionColumns.h"
#include "views/lists/SelectionSummary.h"
#include "views/shell/DashboardView.h"
#include "views/shell/DetailTexts.h"
#include "views/shell/NavigationModel.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/TestId.h"

namespace {

const QString kListWidthKey = QStringLiteral("list.columnWidth");

// The ids a section's list keeps in the window's selections.
QStringList selectionOf(const NavSelections& selections, SidebarItem section)
{
    // A QSet has no fixed iteration order. Sorting gives the same list for the same ids, which
    // keeps the detail key stable: {b, a} and {a, b} both give a, b.
    const auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.begin(), set.end());
        list.sort();
        return list;
    };
    const auto one = [](const std::optional<QString>& id) { return id ? QStringList { *id } : QStringList(); };
    switch (section) {
    case SidebarItem::students:
        return sorted(selections.students);
    case SidebarItem::courses:
        return sorted(selections.courses);
    case SidebarItem::teachers:
        return sorted(selections.teachers);
    case SidebarItem::teachingUnits:
        return one(selections.unitId);
    case SidebarItem::attendance:
        return one(selections.sessionId);
    case SidebarItem::grades:
        return selections.evaluationId ? one(selections.evaluationId) : one(selections.jurySessionId);
    case SidebarItem::reminders:
        return one(selections.reportId);
    case SidebarItem::rooms:
        return selections.rooms ? QStringList { selections.rooms->id } : QStringList();
    default:
        return {};
    }
}

// The reverse of selectionOf(): fills the slot of the section and leaves those of other sections
// as they were. Sections that hold one record take the first id, so the ids x, y select two
// courses but only x as a session; an empty list clears the slot.
void assignSelection(NavSelections& selections, SidebarItem section, const QStringList& ids)
{
    const QSet<QString> set(ids.begin(), ids.end());
    const std::optional<QString> first = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    switch (section) {
    case SidebarItem::students:
        selections.students = set;
        break;
    case SidebarItem::courses:
        selections.courses = set;
        break;
    case SidebarItem::teachers:
        selections.teachers = set;
        break;
    case SidebarItem::teachingUnits:
        selections.unitId = first;
        break;
    case SidebarItem::attendance:
        selections.sessionId = first;
        break;
    case SidebarItem::grades:
        selections.evaluationId = first;
        selections.jurySessionId.reset();
        break;
    case SidebarItem::reminders:
        selections.reportId = first;
        break;
    case SidebarItem::rooms:
        selections.rooms
            = first ? std::optional<NavSelections::Rooms>(NavSelections::Rooms { false, *first }) : std::nullopt;
        break;
    default:
        break;
    }
}

} // namespace

SectionContent::SectionContent(
    NavigationModel& model, const NavigationDependencies& dependencies, Open open, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_deps(dependencies)
    , m_open(std::move(open))
{
    TestId::set(this, QStringLiteral("nav.content"));
}

void SectionContent::rebuild()
{
    const std::optional<SidebarItem> item = m_model.selectedItem();
    const SidebarItem section = item.value_or(SidebarItem::dashboard);
    QWidget* screen = nullptr;
    // Cleared before the new screen is made, because they belong to the old one, which is deleted
    // further down. The dashboard leaves m_detailHolder null, and rebuildDetail() then returns at
    // once.
    m_section = nullptr;
    m_columns = nullptr;
    m_detailHolder = nullptr;
    m_dashboard = nullptr;
    if (section == SidebarItem::dashboard) {
        DashboardView::Dependencies deps;
        deps.loader = m_deps.dashboardLoader;
        deps.years = m_deps.years;
        deps.options = m_deps.options;
        deps.access = m_deps.access;
        deps.notifications = m_deps.notifications;
        deps.settings = m_deps.settings;
        deps.courses = m_deps.courses;
        deps.createYear = [this]() {
            if (m_createYear) {
                m_createYear();
            }
        };
        if (AlertCenter* alerts = m_deps.alerts) {
            deps.alertCount = [alerts]() { return alerts->badgeCount(); };
            deps.alertsCounted = [alerts]() { return alerts->hasLoadedBadge(); };
        }
        auto* dashboard = new DashboardView(
            deps,
            [this](SidebarItem target) { m_model.show(target); },
            [this](const QString& id) { m_model.openEvaluationFromDashboard(id); },
            this);
        // The dashboard is the receiver, so Qt drops these connections when it is deleted and
        // rebuilding does not pile them up.
        if (m_deps.alerts) {
            connect(m_deps.alerts, &AlertCenter::badgeCountChanged, dashboard, &DashboardView::refreshBanner);
            connect(m_deps.alerts, &AlertCenter::badgeLoaded, dashboard, &DashboardView::refreshBanner);
            // A new computation of the alerts follows a change of the data: the figures
            // are read again, answered by the kept ones while the file is unchanged.
            connect(m_deps.alerts, &AlertCenter::revisionChanged, dashboard, &DashboardView::followData);
        }
        m_dashboard = dashboard;
        screen = dashboard;
    } else {
        m_searchTarget.clear();
        QWidget* own = m_deps.makeSection ? m_deps.makeSection(section, this) : nullptr;
        m_section = own;
        // The cast gives null for a null screen too, hence the separate test of own. The timetable
        // takes the whole width even when it is a SectionColumns, and m_columns stays null for it,
        // so followModel() and deliverPendingCreate() do not treat it as a list.
        auto* columns = qobject_cast<SectionColumns*>(own);
        if (own && (!columns || section == SidebarItem::mySchedule)) {
            // A screen of its own fills the content column; the toolbar's search
            // reaches it when it takes one (a "setSearchText(QString)" slot).
            screen = own;
            if (columns) {
                // The timetable opens the record of a slot's course.
                connect(columns,
                    &SectionColumns::openRequested,
                    this,
                    [this](RecordKind record, const QString& id, const QString& yearId) {
                        m_open(NavEntry { record, id }, yearId);
                    });
            }
            // Asking the meta-object lets a screen take the search without a common base class;
            // indexOfMethod() gives -1 when the slot is absent. The text is passed at once so that
            // the screen starts with the current search.
            if (own->metaObject()->indexOfMethod("setSearchText(QString)") >= 0) {
                m_searchTarget = own;
                QMetaObject::invokeMethod(own, "setSearchText", Q_ARG(QString, m_model.searchText()));
            }
        } else if (section == SidebarItem::mySchedule) {
            screen = new EmptyState(SidebarItems::icon(section),
                SidebarItems::title(section),
                QString(),
                {},
                {},
                QStringLiteral("nav.empty-state.action"),
                this);
        } else {
            QWidget* list = own;
            if (!list) {
                list = new EmptyState(SidebarItems::icon(section),
                    SidebarItems::title(section),
                    QString(),
                    {},
                    {},
                    QStringLiteral("nav.empty-state.action"));
            }
            auto* holder = TestId::set(new QWidget, QStringLiteral("nav.detail"));
            holder->setAutoFillBackground(true);
            holder->setBackgroundRole(QPalette::Window);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            m_detailHolder = holder;
            m_columns = columns;
            if (columns) {
                // Selection and search are set before the signals are connected, so that what the
                // list emits while being filled is not written back to the model.
                columns->setSelection(selectionOf(m_model.selections(), section));
                columns->setSearchText(m_model.searchText());
                // The section is captured by value: a list that still emits after the model has
                // moved on writes to its own section's slot.
                connect(columns, &SectionColumns::selectionChanged, this, [this, section](const QStringList& ids) {
                    NavSelections selections = m_model.selections();
                    assignSelection(selections, section, ids);
                    m_model.setSelections(selections);
                });
                connect(columns,
                    &SectionColumns::openRequested,
                    this,
                    [this](RecordKind record, const QString& id, const QString& yearId) {
                        m_open(NavEntry { record, id }, yearId);
                    });
                connect(columns, &SectionColumns::searchCleared, this, [this]() { m_model.setSearchText(QString()); });
            }
            screen = new ListDetailSplit(
                kListWidthKey, 380, ListDetailWidth::Bounds {}, list, holder, *m_deps.settings, this);
        }
    }
    TestId::set(screen, { QStringLiteral("nav.section"), SidebarItems::rawValue(section) });
    // removeWidget() takes the page out without deleting it. Deletion is deferred because a
    // rebuild may run inside a signal of the old page, whose code must finish first.
    while (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    addWidget(screen);
    setCurrentWidget(screen);
    m_detailKey.clear();
    rebuildDetail();
}

void SectionContent::rebuildDetail()
{
    if (!m_detailHolder) {
        return;
    }
    // Built from the section and its selection only: a search typed in the toolbar
    // leaves the record on screen as it is.
    const SidebarItem section = m_model.selectedItem().value_or(SidebarItem::dashboard);
    const NavSelections& selections = m_model.selections();
    // The key lists what the detail depends on. Courses c1 and c2 in year y1 at data revision 7
    // give the section, c1, c2, y1, 7; when the revision becomes 8 the key differs, and the detail
    // is built again although the selection is the same.
    QStringList key { SidebarItems::rawValue(section) };
    key << selectionOf(selections, section);
    if (section == SidebarItem::grades) {
        key << (selections.evaluationId ? QStringLiteral("evaluation") : QStringLiteral("jury"));
    }
    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    key << (year ? year->id : QString()) << QString::number(m_deps.sync->dataRevision());
    const QString detailKey = key.join(QChar(0x1f));
    if (detailKey == m_detailKey && m_detailHolder->layout()->count() > 0) {
        return;
    }
    m_detailKey = detailKey;
    QLayout* layout = m_detailHolder->layout();
    // takeAt() hands over the layout item, and deleting that item does not delete its widget. The
    // widget is hidden at once because deleteLater() leaves it in the holder until the event loop
    // runs, where it could show together with the new detail.
    while (QLayoutItem* child = layout->takeAt(0)) {
        if (QWidget* widget = child->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete child;
    }
    layout->addWidget(makeDetail(m_detailHolder));
}

QWidget* SectionContent::makeDetail(QWidget* parent)
{
    const SidebarItem section = m_model.selectedItem().value_or(SidebarItem::dashboard);
    const QStringList ids = selectionOf(m_model.selections(), section);
    if (m_columns) {
        if (QWidget* own = m_columns->makeDetail(ids, parent)) {
            return own;
        }
    }
    // In these three sections the selection is a set; the others give at most one id and cannot
    // reach the summary.
    const bool summarised
        = section == SidebarItem::students || section == SidebarItem::courses || section == SidebarItem::teachers;
    if (summarised && ids.size() >= 2) {
        QList<SelectionSummary::Row> rows = m_columns ? m_columns->summaryRows(ids) : QList<SelectionSummary::Row>();
        // Fallback when the list offers no rows. An id the course store does not hold gives no
        // row, while the title is still made from the full count: with three ids and two found,
        // there are two rows and a title for 3.
        if (rows.isEmpty() && section == SidebarItem::courses && m_deps.courses) {
            for (const Course& course : m_deps.courses->courses()) {
                if (ids.contains(course.id)) {
                    rows.append({ course.code, course.name });
                }
            }
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                return a.code != b.code ? a.code < b.code : a.name < b.name;
            });
        }
        auto* summary = new SelectionSummary(DetailTexts::summaryModule(section),
            DetailTexts::summaryTitle(section, int(ids.size())),
            rows,
            m_columns ? m_columns->summaryActions(ids) : SelectionSummary::Actions(),
            parent);
        if (m_columns) {
            // The actions follow what they read while the summary is on screen.
            QPointer<SectionColumns> columns(m_columns);
            // The summary is the context object, so the connection ends with it. The ids are a
            // copy: the actions are asked again for the ids this summary was made for, and another
            // selection gets a new summary through the detail key.
            connect(m_columns, &SectionColumns::summaryActionsChanged, summary, [columns, summary, ids]() {
                if (columns) {
                    summary->setActions(columns->summaryActions(ids));
                }
            });
        }
        return summary;
    }
    const DetailTexts::EmptyText text = DetailTexts::empty(section);
    return new EmptyState(
        text.icon, text.title, text.subtitle, {}, {}, QStringLiteral("nav.empty-state.action"), parent);
}

bool SectionContent::takesSearch() const
{
    return m_columns || m_searchTarget;
}

void SectionContent::followModel()
{
    if (m_searchTarget) {
        QMetaObject::invokeMethod(m_searchTarget, "setSearchText", Q_ARG(QString, m_model.searchText()));
    }
    if (m_columns) {
        m_columns->setSearchText(m_model.searchText());
        const QStringList ids
            = selectionOf(m_model.selections(), m_model.selectedItem().value_or(SidebarItem::dashboard));
        // Skipped when the list already has these ids, so that a choice made in the list does not
        // come back to it as a new selection.
        if (m_columns->selection() != ids) {
            m_columns->setSelection(ids);
        }
    }
}

// A list screen that is on screen receives the create commands of its section.
void SectionContent::deliverPendingCreate()
{
    // The flags stay raised here, so a command can wait until a list is on screen.
    if (!m_columns) {
        return;
    }
    const SidebarItem section = m_model.selectedItem().value_or(SidebarItem::dashboard);
    const std::pair<CreateKind, const char*> kinds[] = {
        { CreateKind::student, "" },
        { CreateKind::teacher, "" },
        { CreateKind::course, "" },
        { CreateKind::teachingUnit, "" },
        { CreateKind::evaluation, "evaluation" },
        { CreateKind::jury, "jury" },
        { CreateKind::attendance, "" },
        { CreateKind::report, "" },
    };
    for (const auto& [kind, word] : kinds) {
        // The section is tested first, so flags of other sections are not lowered. Grades has two
        // commands, told apart by the word: with both flags raised, createRequested() is called
        // twice, evaluation first. A flag is down before its call, so a nested delivery does not
        // repeat it.
        if (NavigationModel::section(kind) == section && m_model.takePendingCreate(kind)) {
            m_columns->createRequested(QString::fromLatin1(word));
        }
    }
}
