#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "services/dashboard/DashboardStats.h"
#include "views/shell/DashboardTexts.h"

class HoverScale;
class QLabel;
class Settings;

// A proportional bar of coloured capsules, 6 pixels high, its tooltip the labels.
class SegmentBar : public QWidget
{
    Q_OBJECT

public:
    SegmentBar(const QList<DashboardTexts::Segment>& segments, Settings& settings, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<DashboardTexts::Segment> m_segments;
    Settings& m_settings;
};

// A statistic: symbol, figure (or its placeholder), title and an optional breakdown
// bar. With an action it is a flat button with the pointing hand, a chevron and a
// hover highlight; without one it is inert.
class StatCard : public QAbstractButton
{
    Q_OBJECT

public:
    struct Content
    {
        QString icon;
        Colours::Named colour = Colours::Named::Blue;
        std::optional<QString> value;
        QString placeholder;
        QString title;
        QList<DashboardTexts::Segment> segments;
        QString testId;
    };

    StatCard(const Content& content, std::function<void()> action, Settings& settings, QWidget* parent = nullptr);

    bool hasAction() const { return bool(m_action); }
    bool isHovering() const { return m_hovering; }
    QString figureText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayoutSegments();
    void rewrapTitle();
    QColor accent() const;

    Content m_content;
    std::function<void()> m_action;
    Settings& m_settings;
    bool m_hovering = false;
    HoverScale* m_lift = nullptr; // cards with an action grow while hovered
    QLabel* m_symbol = nullptr;
    QLabel* m_figure = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_chevron = nullptr;
    SegmentBar* m_bar = nullptr;
    QLabel* m_counts = nullptr;
    QStringList m_countPieces;
    QWidget* m_segmentsRow = nullptr;
};

// One of the latest evaluations: its name over its course.
class EvalRow : public QAbstractButton
{
    Q_OBJECT

public:
    EvalRow(const RecentEval& evaluation, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RecentEval m_evaluation;
    std::function<void()> m_action;
    bool m_hovering = false;
};

// The horizontal bars of the course averages on a scale from 0 to the scale top,
// each annotated with its value (red above 20).
class CourseAveragesChart : public QWidget
{
    Q_OBJECT

public:
    CourseAveragesChart(const QList<CourseAvg>& averages, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<CourseAvg> m_averages;
    // The width of the longest course name in the current font; measured at the first
    // paint after a change of font (-1 until then).
    int m_longestName = -1;
};
