#pragma once

#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QPropertyAnimation>
#include <QString>

#include "views/style/Colours.h"

class QLabel;

// A compact header button that shows only its icon at rest; while the pointer is
// over it, its title slides in to the left of the icon (0.12 s, ease in and out)
// and the button grows by the title's width. Pointing-hand cursor.
class HoverRevealButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)

public:
    HoverRevealButton(const QString& title, const QString& symbolName, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    qreal reveal() const { return m_reveal; }
    void setReveal(qreal reveal);

    // The colour of the title and icon while hovered (a destructive action's red, ...);
    // none: the window text colour.
    void setHoverTint(std::optional<Colours::Named> tint);
    // The colours of the title and icon at rest and while hovered; invalid colours keep
    // the usual ones (secondary at rest, the hover tint or the window text while hovered).
    void setColours(const QColor& rest, const QColor& hovered);
    QColor shownColour() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    std::optional<Colours::Named> m_hoverTint;
    QColor m_rest;
    QColor m_hovered;
    bool m_hovering = false;
    qreal m_reveal = 0.0; // 0: icon only, 1: title fully shown
    QPropertyAnimation m_animation;
};
