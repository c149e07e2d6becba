#pragma once

#include <QEvent>
#include <QLabel>
#include <QString>

// A label that shows a name fitted to its width (cut, wrapped...): what it shows is made
// again by `fit` whenever its width or its font changes. The whole name is its
// accessible name.
class FittedNameLabel : public QLabel
{
public:
    explicit FittedNameLabel(QWidget* parent = nullptr)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
    }

    void setName(const QString& name)
    {
        m_name = name;
        setAccessibleName(name);
        updateGeometry();
        fit();
    }
    const QString& name() const { return m_name; }

protected:
    // Sets the text shown for `name()` at the label's width.
    virtual void fit() = 0;

    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
            fit();
        }
    }

private:
    QString m_name;
};
