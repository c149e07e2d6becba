#pragma once

#include <functional>

#include <QList>
#include <QWidget>

class QTimer;
class QVBoxLayout;

// A column of a long list built a slice at a time: each step adds its widgets (or
// its spacing) to the column (to the block of rows of its slice, given as layout and
// parent), and the steps run in order in turns of the event loop of at most a few
// milliseconds and steps each, so that a list of thousands of rows never holds the
// window up. The first slice runs at once.
class SlicedColumn : public QWidget
{
    Q_OBJECT

public:
    using Step = std::function<void(QVBoxLayout& column, QWidget& parent)>;

    explicit SlicedColumn(QList<Step> steps, QWidget* parent = nullptr);

    // Whether every step has run.
    bool isComplete() const { return m_next >= m_steps.size(); }

Q_SIGNALS:
    void completed();

private:
    void runSlice();

    QList<Step> m_steps;
    qsizetype m_next = 0;
    QVBoxLayout* m_column = nullptr;
    QTimer* m_timer = nullptr;
};
