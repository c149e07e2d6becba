#pragma once

#include <optional>

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

#include "views/widgets/PortraitCache.h"

// Draws the rows of the students list from the model's roles: a class-group header,
// or a student with its avatar, name, marks and badges.
class StudentRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The colours of a student row's name and avatar over the row's ground: the list's
    // base, tinted on a selected row by the selection's colour (`selection`).
    struct Ink
    {
        QColor ground;
        QColor name;
        QColor avatarFill;
        QColor initials;
    };
    static Ink ink(const QPalette& palette, const std::optional<QColor>& selection, bool atRisk);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The help of what stands at `at` in the row: a header's "Afficher …"/"Replier …", or
    // the help of the student's mark there (none elsewhere on the row).
    static QString helpAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at);

private:
    struct Layout;
    static Layout layoutOf(const QStyleOptionViewItem& option, const QModelIndex& index);
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintStudent(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    PortraitCache m_portraits;
};
