#pragma once

#include <limits>

#include <QLabel>
#include <QLayout>
#include <QList>
#include <QSize>

// Places its items side by side in reading order and starts a new line when the
// next item would not fit, like words in a paragraph. Every item keeps its ideal
// size (sizeHint); lines are left-aligned and each item is centred vertically in
// its line. An item wider than the available width gets a line of its own; one whose
// height follows its width (a wrapped label) is then narrowed to the line and given
// the height it asks for at that width, down to its minimum size.
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    struct Line
    {
        QList<int> indices; // positions of the line's items, increasing
        int width = 0; // their widths plus spacing between each pair
        int height = 0; // height of the tallest item

        bool operator==(const Line&) const = default;
    };

    static constexpr int unlimited = std::numeric_limits<int>::max();

    // Line breaking for items of the given ideal sizes and a maximum width.
    static QList<Line> lines(const QList<QSize>& sizes, int spacing, int maxWidth);
    // Size of the content: widest line, sum of heights plus line spacing between lines.
    static QSize contentSize(const QList<Line>& lines, int lineSpacing);

    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    int horizontalSpacing() const { return m_spacing; }
    int lineSpacing() const { return m_lineSpacing; }

    // Takes ownership of `item`.
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The sizes the items take in lines of `width` (unlimited: their ideal sizes).
    QList<QSize> itemSizes(int width) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
};

// A plain-text label for a flow: on one line while its line has room, wrapped at word
// boundaries when the flow is narrower than the text (a long course name in a pill).
// Its ideal size is its one-line size; its height follows its width.
class FlowLabel : public QLabel
{
public:
    explicit FlowLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
