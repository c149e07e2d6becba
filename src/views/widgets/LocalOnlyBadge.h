#pragma once

#include <QLabel>

class QPainter;

#include "views/style/PillSize.h"

// The "local" capsule of a record kept on this computer only: the word in the
// secondary colour, medium weight, on that colour at 0.15, at its ideal size; its
// tooltip and accessible name say what it means.
class LocalOnlyBadge : public QLabel
{
    Q_OBJECT

public:
    explicit LocalOnlyBadge(PillSize size = PillSize::Small, QWidget* parent = nullptr);

    PillSize pillSize() const { return m_size; }

    static QString toolTipText(); // "Sur cet ordinateur uniquement — inconnu du serveur"

    // The same capsule in a painted row: its left edge at `x`, centred on `centreY`,
    // its font taken from the row's `base`, in the selection's colours on a selected
    // row. `paint` returns the width it took.
    static qreal paintedWidth(PillSize size, const QFont& base);
    static qreal paint(QPainter* painter,
        qreal x,
        qreal centreY,
        PillSize size,
        const QFont& base,
        const QPalette& palette,
        bool onSelection);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PillSize m_size;
};
