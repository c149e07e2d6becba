/*
 * Lays out one checkable button per label and keeps the selection in `m_selection`, from which
 * `refresh` derives the checked state and colours of the whole row. Clicks, `setSelection` and
 * palette changes all end in `refresh`; only clicks emit `selectionChanged`.
 */
#include "views/widgets/SegmentedPicker.h"

#include <algorithm>

#include <QEvent>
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
        // Ignoring the text's width, together with the equal stretch below, is what gives the
        // segments equal widths.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        TestId::set(segment, { testId, QString::number(i) });
        // `clicked` isn't emitted by `setChecked`, so `refresh` can't come back here.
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
        QToolButton* segment = m_segments.at(i);
        // An empty selection equals no index, and neither does 5 among three segments, so then
        // nothing is checked.
        const bool chosen = m_selection == i;
        segment->setChecked(chosen);
        // The chosen segment in the accent colour, so that it stands out at a glance in
        // both themes (the style alone only shades it a little).
        QPalette colours = palette();
        if (chosen) {
            colours.setColor(QPalette::Button, colours.color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
            segment->setPalette(colours);
        } else {
            // An empty palette drops the earlier override, and the segment inherits its colours
            // again.
            segment->setPalette(QPalette());
        }
    }
}

void SegmentedPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The chosen segment holds a copy of the old colours, so it must be coloured again.
        refresh();
    }
}

void SegmentedPicker::onSegmentClicked(int index)
{
    m_selection = index;
    // Clicking the chosen segment has just unchecked it; this checks it again. The signal is
    // emitted in that case too.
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
    // Labels 40, 80 and 60 wide give 3 x 80 = 240.
    return { widest * int(m_segments.size()), height };
}
