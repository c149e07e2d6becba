/*
 * Pairs the teachers list with a detail page that can outlive the column it sits in. makeDetail
 * returns a new holder for a single id and either moves the current page into it or has makePage
 * build one. A page is tied to the data identity recorded when it was made; makeDetail and
 * dataChanged compare that with the current identity and drop a page that no longer matches. The
 * page is held by a QPointer, which becomes null by itself when a holder is deleted with the page
 * inside.
 */
#include "views/teachers/TeachersScreen.h"

#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/teachers/TeacherFormView.h"
#include "views/teachers/TeachersView.h"

TeachersScreen::TeachersScreen(TeachersViewModel& store,
    EditAccess& access,
    YearService& years,
    ActiveOptions& options,
    Settings& settings,
    QWidget* parent)
    : SectionColumns(parent)
    , m_store(store)
    , m_access(access)
    , m_years(years)
    , m_options(options)
    , m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new TeachersView(store, access, settings, this);
    column->addWidget(m_list);
    connect(m_list, &TeachersView::selectionChanged, this, [this]() { Q_EMIT selectionChanged(selection()); });
    connect(m_list, &TeachersView::searchCleared, this, &SectionColumns::searchCleared);
}

QStringList TeachersScreen::selection() const
{
    QStringList ids = m_list->selection();
    // Sorting makes two selections of the same ids equal as lists, whatever order they were picked
    // in; setSelection relies on this.
    ids.sort();
    return ids;
}

void TeachersScreen::setSelection(const QStringList& ids)
{
    QStringList wanted = ids;
    wanted.sort();
    // An unchanged selection is not set again, so a listener that answers selectionChanged by
    // setting the same ids starts no loop.
    if (wanted != selection()) {
        m_list->setSelection(ids);
    }
}

void TeachersScreen::setSearchText(const QString& text)
{
    m_list->setSearchText(text);
}

void TeachersScreen::createRequested(const QString& kind)
{
    Q_UNUSED(kind);
    // One creation form at a time.
    if (!m_list->findChild<TeacherFormView*>()) {
        m_list->requestCreate();
    }
}

QWidget* TeachersScreen::makeDetail(const QStringList& ids, QWidget* parent)
{
    // A page exists for exactly one id. With none or several the pointer is only forgotten, not
    // deleted through, and the next single id gets a new page.
    if (ids.size() != 1) {
        // The page goes with the column that holds it.
        m_page.clear();
        return nullptr;
    }
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // A page made for other data is dropped before it can be moved, and the code below then builds
    // a new one. With no identity function both sides are empty strings, so the page is kept.
    if (m_page && m_pageIdentity != (m_dataIdentity ? m_dataIdentity() : QString())) {
        m_page->deleteLater();
        m_page.clear();
    }
    if (m_page) {
        // The window replaces its detail column at every change of selection: the
        // page moves into the new column and keeps its tab.
        m_page->setParent(holder);
        layout->addWidget(m_page);
        m_page->setTeacherId(ids.first());
        // setParent hides a widget, so the page has to be shown again in its new holder.
        m_page->show();
        return holder;
    }
    m_page = makePage(ids.first(), holder);
    layout->addWidget(m_page);
    return holder;
}

void TeachersScreen::followRevisions(std::function<int()> teamRevision, std::function<QString()> dataIdentity)
{
    m_teamRevision = std::move(teamRevision);
    m_dataIdentity = std::move(dataIdentity);
    // A page that already exists is counted as belonging to the identity of this moment, so
    // handing over the functions does not by itself cause a replacement.
    m_pageIdentity = m_dataIdentity ? m_dataIdentity() : QString();
    if (m_page) {
        m_page->setTeamRevision(m_teamRevision);
    }
}

void TeachersScreen::teamsChanged()
{
    if (m_page) {
        m_page->teamsChanged();
    }
}

void TeachersScreen::dataChanged()
{
    const QString identity = m_dataIdentity ? m_dataIdentity() : QString();
    if (!m_page || identity == m_pageIdentity) {
        return;
    }
    // Every state of the page starts again: a new page takes the old one's place.
    QWidget* holder = m_page->parentWidget();
    const QString teacherId = m_page->teacherId();
    TeacherDetailView* old = m_page;
    old->hide();
    // makePage also records the new identity, so a further call with the same identity returns
    // early above.
    TeacherDetailView* page = makePage(teacherId, holder);
    if (holder && holder->layout()) {
        holder->layout()->replaceWidget(old, page);
    }
    // The old page leaves the holder at once, while its deletion waits for the event loop.
    old->setParent(nullptr);
    old->deleteLater();
    m_page = page;
    // A child added to a parent that is already visible stays hidden until it is shown.
    page->show();
}

TeacherDetailView* TeachersScreen::makePage(const QString& teacherId, QWidget* holder)
{
    m_pageIdentity = m_dataIdentity ? m_dataIdentity() : QString();
    // The callbacks handed to the page hold this guarded pointer and do nothing once the screen is
    // gone.
    QPointer<TeachersScreen> self(this);
    TeacherDetailView::Navigation navigation;
    navigation.toCourse = [self](const QString& id) {
        if (self) {
            Q_EMIT self->openRequested(Record::course, id);
        }
    };
    navigation.toStudent = [self](const QString& id) {
        if (self) {
            Q_EMIT self->openRequested(Record::student, id);
        }
    };
    navigation.toEvaluation = [self](const QString& id) {
        if (self) {
            Q_EMIT self->openRequested(Record::evaluation, id);
        }
    };
    navigation.toEvaluationInYear = [self](const QString& id, const QString& yearId) {
        if (self) {
            Q_EMIT self->openRequested(Record::evaluation, id, yearId);
        }
    };
    auto* page = new TeacherDetailView(
        teacherId,
        [self]() {
            // Emptying the list's selection leaves no id, and for that makeDetail gives no page.
            if (self) {
                self->m_list->setSelection({});
            }
        },
        m_store,
        m_access,
        m_years,
        m_options,
        m_settings,
        navigation,
        holder);
    // A page built after followRevisions gets the function here; one that existed before got it
    // there.
    if (m_teamRevision) {
        page->setTeamRevision(m_teamRevision);
    }
    return page;
}

QList<SelectionSummaryModel::Row> TeachersScreen::summaryRows(const QStringList& ids) const
{
    const QSet<QString> chosen(ids.begin(), ids.end());
    QList<SelectionSummaryModel::Row> rows;
    // Going through the store and not through `ids` gives the rows the store's order, and an id
    // the store does not hold yields no row.
    for (const Teacher& teacher : m_store.teachers()) {
        if (chosen.contains(teacher.id)) {
            rows.append({ std::nullopt,
                Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, m_settings) });
        }
    }
    return rows;
}
