#pragma once

#include <functional>

#include <optional>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

// The round picture of a student or a teacher: the portrait when one can be read,
// else the initials on a coloured disc. The caller gives everything; the view
// decides nothing about the person. Exactly `size` by `size` pixels.
class QMimeData;

class PersonAvatarView : public QWidget
{
    Q_OBJECT

public:
    explicit PersonAvatarView(QWidget* parent = nullptr);

    void setInitials(const QString& initials);
    void setColors(const QColor& fill, const QColor& text);
    void setAvatarSize(int size);
    // The stored portrait path ("photos/<file name>"); any other form counts as none.
    void setStoredPhotoPath(const std::optional<QString>& storedPath);
    // An image in memory (chosen or dropped, not saved yet); it wins over the stored path.
    void setPhoto(const std::optional<QImage>& photo);

    // What the avatar says it would do with the pointer: take a dragged image, or let
    // the user choose a portrait (the pointer over an editable avatar).
    enum class Overlay {
        None,
        Drop, // the accent at 0.35 with "arrow.down.circle.fill"
        Choose, // black at 0.45 with "photo.fill"
    };
    void setOverlay(Overlay overlay);
    Overlay overlay() const { return m_overlay; }

    // What an avatar whose portrait may be changed does with the user's gestures.
    struct PortraitGestures
    {
        std::function<void()> choose; // a left click
        std::function<void(const QPoint& globalPos)> menu; // the context menu
        std::function<bool(const QMimeData* data)> receive; // a drop; true when it is taken
    };
    // Handles one of the avatar's events for an owner that lets the portrait change: the
    // overlay follows the pointer and the image dragged over it. True when the event is
    // taken.
    bool handlePortraitEvent(QEvent* event, const PortraitGestures& gestures);

    QString initials() const { return m_initials; }
    int avatarSize() const { return m_size; }
    // The portrait that is shown right now, if any.
    std::optional<QImage> portrait() const;

    QSize sizeHint() const override { return { m_size, m_size }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws an avatar into `rect` (list delegates share this).
    static void paint(QPainter* painter,
        const QRectF& rect,
        const QString& initials,
        const QColor& fill,
        const QColor& text,
        const std::optional<QImage>& portrait,
        const QColor& separator);
    // The point size of the initials: 0.35 of the avatar's size.
    static qreal initialsFontSize(qreal size) { return size * 0.35; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
    QColor m_fill;
    QColor m_text;
    int m_size = 36;
    Overlay m_overlay = Overlay::None;
    std::optional<QString> m_photoFile;
    std::optional<QImage> m_photo;
    // The last file read, kept while the file is unchanged.
    mutable QString m_cachedFile;
    mutable QDateTime m_cachedModified;
    mutable qint64 m_cachedBytes = -1;
    mutable QImage m_cachedImage;
};
