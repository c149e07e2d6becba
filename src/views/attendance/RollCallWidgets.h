#pragma once

#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"

// The portrait of the roll-call window's student: the avatar inside a ring that
// turns through the colours while the student waits for a status, and takes the
// chosen status's plain colour while it is being written.
class RollCallPortrait : public QWidget
{
    Q_OBJECT

public:
    explicit RollCallPortrait(QWidget* parent = nullptr);

    void setStudent(const QString& initials, const std::optional<QString>& storedPhotoPath);
    void setFlash(std::optional<AttendanceStatus> flash);
    // The avatar's diameter (110 at scale 1); the widget adds the padding and the ring.
    void setScale(double scale);

    const std::optional<AttendanceStatus>& flash() const { return m_flash; }
    bool isTurning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTimer();

    QString m_initials;
    std::optional<QImage> m_portrait;
    std::optional<AttendanceStatus> m_flash;
    double m_scale = 1.0;
    QTimer m_timer;
};

// One status button of the roll-call window: the key letter on a disc of the
// status colour (with a halo for the current status) above the status label.
class StatusKeyButton : public QAbstractButton
{
    Q_OBJECT

public:
    StatusKeyButton(AttendanceStatus status, QWidget* parent = nullptr);

    AttendanceStatus status() const { return m_status; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setScale(double scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttendanceStatus m_status;
    bool m_current = false;
    double m_scale = 1.0;
};
