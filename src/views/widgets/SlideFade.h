#pragma once

#include <chrono>

#include <QPixmap>
#include <QRect>
#include <QWidget>

class QVariantAnimation;

// A short slide-and-fade over part of a widget: what the area showed before a change
// moves out and fades while what it shows now moves in, with an ease-in-out curve.
// The widgets beneath change at once and keep the keyboard; the overlay lets the
// mouse through and deletes itself at the end. A new transition over the same host
// replaces one still running.
class SlideFade : public QWidget
{
    Q_OBJECT

public:
    // What `area` of `host` (in host coordinates) shows now, taken before a change.
    static QPixmap grabBefore(QWidget* host, const QRect& area);
    // Plays the move from `before` to what the area shows now. `forward`: the new
    // content comes from the trailing edge and the old one leaves by the leading edge;
    // else the other way round. Does nothing while the host is hidden.
    static void play(QWidget* host,
        const QRect& area,
        const QPixmap& before,
        bool forward,
        std::chrono::milliseconds duration = std::chrono::milliseconds(300));
    // The transition running over `host`, if any (tests).
    static SlideFade* running(QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlideFade(QWidget* host, const QRect& area, const QPixmap& before, const QPixmap& after, bool forward);

    QPixmap m_before;
    QPixmap m_after;
    bool m_forward = true;
    double m_progress = 0.0;
    QVariantAnimation* m_animation = nullptr;
};
