#pragma once

#include <QCheckBox>

// A check box drawn as a switch: its text on the left, a rounded track on the right
// with a knob that sits at the end of its state (accent track when on). It stays a
// QCheckBox for its owners, the keyboard and assistive tools.
class SwitchToggle : public QCheckBox
{
    Q_OBJECT

public:
    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
