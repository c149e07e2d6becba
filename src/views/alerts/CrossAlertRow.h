#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

#include "models/alerts/CrossAlertLookup.h"

class AlertCenter;
class QLabel;
class QPushButton;
class QTextLayout;

// One cross-course alert: a status dot, the student's name (opens the record), the
// action ("Résoudre…" for an active alert, "Rouvrir" for a resolved one) and the
// texts of the alert. Reopening is recorded through the alert centre; resolving is
// handed to the screen. The texts are drawn by the row itself, wrapped to its width:
// a screen holds hundreds of rows, and only the two buttons are widgets.
class CrossAlertRow : public QWidget
{
    Q_OBJECT

public:
    CrossAlertRow(const CrossAlert& alert,
        const CrossAlertLookup& lookup,
        const CrossAlertLookup::Colleagues& colleagues,
        AlertCenter& center,
        std::function<void(const QString&)> onOpenStudent,
        std::function<void(const CrossAlert&)> onResolve,
        QWidget* parent = nullptr);

    // The alert's id with every "|" replaced by ":".
    static QString rowKey(const CrossAlert& alert);
    // The main line with its first character upper-cased.
    static QString capitalised(const QString& text);

    // The drawn texts, in their order.
    QStringList texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line
    {
        QString text;
        bool caption = false;
        QColor colour; // invalid: the window's text colour
        // The text's layout in the line's font, and its width and height on one line:
        // at a width that holds it the line needs no wrapping, which is most of the
        // cost of a height, and the layouts ask a row for its height at several widths.
        std::shared_ptr<QTextLayout> shaped;
        qreal naturalWidth = -1; // on one line (the most when it holds a line break); below 0 until measured
        int oneLineHeight = 0;
    };

    QCoro::Task<> reopen();
    QFont lineFont(const Line& line) const;
    // The height of the line wrapped to `room`, as the painter's word wrap draws it.
    int wrappedHeight(Line& line, int room) const;
    // The height of each line at `width`, kept for the last width asked.
    const QList<int>& lineHeights(int width) const;
    int topHeight() const;
    void showError(const QString& text);
    void place();

    CrossAlert m_alert;
    AlertCenter& m_center;
    mutable QList<Line> m_lines;
    QPushButton* m_action = nullptr;
    QLabel* m_error = nullptr; // made when a reopening fails
    QPushButton* m_name = nullptr;
    QString m_key;
    // The lines' heights by the width they were wrapped to: a layout asks for a few
    // widths (the hint's, the least, the one given) on every pass.
    mutable QHash<int, QList<int>> m_heights;
};
