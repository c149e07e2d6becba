#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QIcon;
class QLabel;

// The row shared by the backup banners: a symbol, a message that takes the free
// width and wraps, the banner's buttons, and a close button at the end; filled
// with the banner's tint, with a divider along the bottom edge.
class BackupBannerFrame : public QWidget
{
    Q_OBJECT

public:
    BackupBannerFrame(const QIcon& symbol,
        const QString& message,
        const QColor& tint,
        const QString& closeIdentifier,
        QWidget* parent = nullptr);

    QString message() const;
    QAbstractButton* closeButton() const { return m_close; }

protected:
    // Places `item` (a button, an indicator) after the message, before the close button.
    void addButton(QWidget* item);
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    QLabel* m_message;
    QAbstractButton* m_close;
    QColor m_tint;
};
