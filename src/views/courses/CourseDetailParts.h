#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLayout>
#include <QPainter>
#include <QString>

#include "views/style/FocusRing.h"

class QFrame;
class QGroupBox;
class QLabel;

// The small pieces the course page and its sections are drawn with.
namespace CourseDetailParts {

// A row that is one button over its whole rectangle; its children only draw.
class RowButton : public QAbstractButton
{
public:
    explicit RowButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

    // Lets the clicks through the children to the row.
    void seal()
    {
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (hasFocus()) {
            QPainter painter(this);
            FocusRing::paint(&painter, rect(), palette());
        }
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
QString colourStyle(const QColor& colour);
QLabel* pill(const QString& text, const QColor& foreground, const QColor& background, int pointSize = 0);
QColor withAlpha(QColor colour, qreal alpha);
QLabel* localBadge(const QString& toolTip, const QString& testId);
QGroupBox* groupBox(const QString& title, QWidget* content);
QLabel* chevron();
QFrame* divider();

} // namespace CourseDetailParts
