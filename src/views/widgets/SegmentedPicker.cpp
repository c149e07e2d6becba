#include "views/widgets/SegmentedPicker.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QToolButton>

#include "views/widgets/TestId.h"

SegmentedPicker::SegmentedPicker(const QString& testId, const QStringList& labels, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(testId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(labels.at(i));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        TestId::set(segment, { testId, QString::number(i) });
        connect(segment, &QToolButton::clicked, this, [this, i]() { onSegmentClicked(i); });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    refresh();
}

void SegmentedPicker::setSelection(std::optional<int> selection)
{
    m_selection = selection;
    refresh();
}

void SegmentedPicker::refresh()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments.at(i)->setChecked(m_selection == i);
    }
}

void SegmentedPicker::onSegmentClicked(int index)
{
    m_selection = index;
    refresh();
    Q_EMIT selectionChanged(index);
}

QSize SegmentedPicker::sizeHint() const
{
    int widest = 0;
    int height = 0;
    for (const QToolButton* segment : m_segments) {
        const QSize hint = segment->sizeHint();
        widest = std::max(widest, hint.width());
        height = std::max(height, hint.height());
    }
    return { widest * int(m_segments.size()), height };
}
