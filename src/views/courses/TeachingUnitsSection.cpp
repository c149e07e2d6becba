/*
 * Adapts the teaching-unit list to the window's columns. The list view holds the selected id:
 * selection() reads it, setSelection() writes it, and the list's change signal is passed on as
 * selectionChanged. makeDetail() builds the page for one selected unit, whose callbacks come back
 * here to clear the selection or to ask for a course to be opened.
 */
#include "views/courses/TeachingUnitsSection.h"

#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "views/courses/TeachingUnitDetailView.h"
#include "views/courses/TeachingUnitsView.h"

namespace {
const QString unitsTable = QStringLiteral("teaching_units");
}

TeachingUnitsSection::TeachingUnitsSection(CoursesViewModel& store, QWidget* parent)
    : SectionColumns(parent)
    , m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new TeachingUnitsView(store, this);
    column->addWidget(m_list);
    // The window hands this section its create commands and its search text.
    m_list->placeInWindow();
    connect(
        m_list, &TeachingUnitsView::selectedUnitIdChanged, this, [this]() { Q_EMIT selectionChanged(selection()); });
}

QStringList TeachingUnitsSection::selection() const
{
    const std::optional<QString>& id = m_list->selectedUnitId();
    return id ? QStringList { *id } : QStringList();
}

void TeachingUnitsSection::setSelection(const QStringList& ids)
{
    // The list holds one selected unit, so of several ids the first counts; an empty list clears
    // the selection.
    const std::optional<QString> id = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
    if (id != m_list->selectedUnitId()) {
        m_list->setSelectedUnitId(id);
    }
}

void TeachingUnitsSection::setSearchText(const QString& text)
{
    // The remembered text starts empty, so a first empty text is dropped like a repeated one.
    if (text == m_forwardedSearch) {
        return;
    }
    m_forwardedSearch = text;
    m_list->setSearchText(text);
}

void TeachingUnitsSection::createRequested(const QString& kind)
{
    Q_UNUSED(kind);
    if (m_store.access().canEditShared(unitsTable)) {
        m_list->openCreateSheet();
    }
}

QWidget* TeachingUnitsSection::makeDetail(const QStringList& ids, QWidget* parent)
{
    if (ids.size() != 1) {
        return nullptr;
    }
    // The page gets the caller's parent and may outlive this section, so its callbacks hold a
    // QPointer, which turns null when the section is destroyed.
    QPointer<TeachingUnitsSection> self(this);
    m_detail = new TeachingUnitDetailView(
        m_store,
        ids.first(),
        [self]() {
            if (self) {
                self->setSelection({});
            }
        },
        [self](const QString& courseId) {
            if (self) {
                Q_EMIT self->openRequested(Record::course, courseId);
            }
        },
        parent);
    return m_detail;
}
