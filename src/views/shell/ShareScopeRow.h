#pragma once

#include <QStringList>
#include <QToolButton>

// One scope of the share panel: a radio mark and the scope's label on at most two
// lines, wrapped at word boundaries; a label longer than that ends in "…" on the
// second line. The whole row is the button.
class ShareScopeRow : public QToolButton
{
    Q_OBJECT

public:
    ShareScopeRow(const QString& label, QWidget* parent = nullptr);

    // The lines the label is drawn on at the row's width.
    QStringList shownLines() const { return linesFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Up and Down choose the row above or below, as in a group of radio buttons.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList linesFor(int rowWidth) const;
    int textLeft() const;

    QString m_label;
};
