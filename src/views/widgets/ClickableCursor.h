#pragma once

#include <QObject>

class QAbstractButton;
class QWidget;

// The pointing-hand cursor over what reacts to a click. The cursor follows the
// widget's enabled state: a disabled widget keeps the arrow. Belongs to the widget.
class ClickableCursor : public QObject
{
    Q_OBJECT

public:
    ClickableCursor(QWidget* widget, bool active);

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // The pointing cursor over `widget` (active), or never (inactive). Returns the helper.
    static ClickableCursor* apply(QWidget* widget, bool active = true);
    // A flat, borderless button with the pointing cursor (clickable rows, cards, chips),
    // which shows the focus ring when the keyboard reaches it.
    static void plainClickable(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* m_widget;
    bool m_active;
};
