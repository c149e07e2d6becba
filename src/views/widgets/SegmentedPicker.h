#pragma once

#include <optional>

#include <QList>
#include <QStringList>
#include <QWidget>

class QToolButton;

// A segmented choice that stretches to the width it is given, with equal
// segments. Its selection is an optional index: none, or an index past the
// last label, shows no segment chosen and is kept as it is until the user picks.
class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    SegmentedPicker(const QString& testId, const QStringList& labels, QWidget* parent = nullptr);

    std::optional<int> selection() const { return m_selection; }
    void setSelection(std::optional<int> selection);
    QToolButton* segment(int index) const { return m_segments.value(index); }
    qsizetype count() const { return m_segments.size(); }

    // Every segment as wide as the widest label; the picker may still shrink below it.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    // The user picked a segment.
    void selectionChanged(int index);

private:
    void refresh();
    void onSegmentClicked(int index);

    QList<QToolButton*> m_segments;
    std::optional<int> m_selection;
};
