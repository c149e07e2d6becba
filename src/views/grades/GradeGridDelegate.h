#pragma once

#include <optional>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

#include "views/widgets/PortraitCache.h"

// Draws the cells of the evaluation sheet's grid from the model's roles and gives
// the one text field of the cell being typed in. Every text typed is handed to the
// model at once (the live total, blend and colours follow); Return is reported to
// the view, which moves on in the Return order.
class GradeGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit GradeGridDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The width of a value field: 56 for a score, 44 for a criterion score.
    static int fieldWidth(const QModelIndex& index);

Q_SIGNALS:
    void returnPressed(QWidget* editor);
    void escapePressed(QWidget* editor);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintValue(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintTail(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintTotal(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintJury(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    PortraitCache m_portraits;
};
