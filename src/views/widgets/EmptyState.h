#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;

// Fills a list or detail area that has nothing to show: a large symbol, a title,
// a wrapped subtitle and, when both a title and an action are given, a button
// ("nav.empty-state.action" unless the caller names it otherwise).
class EmptyState : public QWidget
{
    Q_OBJECT

public:
    EmptyState(const QString& icon,
        const QString& title,
        const QString& subtitle,
        const QString& actionTitle = {},
        std::function<void()> action = {},
        const QString& actionTestId = QStringLiteral("nav.empty-state.action"),
        QWidget* parent = nullptr);

    QPushButton* actionButton() const { return m_button; }

    // What a screen says when no academic year is on screen: years are made from the
    // toolbar's year menu.
    static QString noYearText();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTexts(int available);

    QPushButton* m_button = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    int m_titleWidth = 0;
    int m_subtitleWidth = 0;
};
