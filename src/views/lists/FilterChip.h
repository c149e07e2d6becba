#pragma once

#include <QAbstractButton>
#include <QColor>

// A capsule that stands for one filter value. It changes nothing by itself:
// the screen's slot on `clicked` switches the value and calls setSelected.
// The label is never cut or wrapped; the chip grows to fit it.
class FilterChip : public QAbstractButton
{
    Q_OBJECT

public:
    FilterChip(
        bool selected, const QString& label, const QColor& colour, const QString& testId, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QFont labelFont() const;

    bool m_selected;
    QColor m_colour;
};
