#include "views/courses/TeachingUnitsSection.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "views/courses/TeachingUnitDetailView.h"
#include "views/courses/TeachingUnitsView.h"

TeachingUnitsSection::TeachingUnitsSection(CoursesViewModel& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_list = new TeachingUnitsView(store, split);
    m_detailHolder = new QWidget(split);
    new QVBoxLayout(m_detailHolder);
    m_detailHolder->layout()->setContentsMargins(0, 0, 0, 0);
    split->addWidget(m_list);
    split->addWidget(m_detailHolder);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({ 400, 600 });
    split->setChildrenCollapsible(false);
    m_list->setMinimumWidth(300);
    m_detailHolder->setMinimumWidth(320);
    column->addWidget(split);
    connect(m_list, &TeachingUnitsView::selectedUnitIdChanged, this, &TeachingUnitsSection::onSelectionChanged);
}

void TeachingUnitsSection::onSelectionChanged()
{
    delete m_detail;
    m_detail = nullptr;
    const auto id = m_list->selectedUnitId();
    if (!id) {
        return;
    }
    m_detail = new TeachingUnitDetailView(
        m_store, *id, [this]() { m_list->setSelectedUnitId(std::nullopt); }, {}, m_detailHolder);
    m_detailHolder->layout()->addWidget(m_detail);
    m_detail->show();
}
