#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QStyledItemDelegate>

#include "views/widgets/PortraitCache.h"

class Settings;

// Draws a course row (coloured square, name with its marks, code line with the period
// and type pills, and the team line with faces when the setting asks for it) and the
// level headers of the courses list.
class CourseRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CourseRowDelegate(Settings& settings, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "AT", "TC", "TH", or the first two characters of the code.
    static QString squareText(int type, const QString& code, bool iconShowsType);

    // Each teacher face says whose it is, and the "local" badge what it means.
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    struct Face
    {
        QRectF rect;
        QString name;
    };

    Settings& m_settings;
    PortraitCache m_portraits;
    // The faces as last painted, by course id, for their help texts.
    mutable QHash<QString, QList<Face>> m_faces;
    // The "local" badges as last painted, by course id.
    mutable QHash<QString, QRectF> m_localBadges;
};
