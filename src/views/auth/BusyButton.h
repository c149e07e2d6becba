#pragma once

#include <QPushButton>

class QVariantAnimation;

// A large prominent button (white text on the accent colour) whose label gives way
// to a small turning progress indicator while busy.
class BusyButton : public QPushButton
{
    Q_OBJECT

public:
    // `labelWidth` is the width of the label's frame, the button adds its padding.
    BusyButton(const QString& text, int labelWidth, QWidget* parent = nullptr);
    ~BusyButton() override;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_labelWidth;
    bool m_busy = false;
    qreal m_angle = 0;
    QVariantAnimation* m_spin;
};
