#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// The statistics under the evaluation sheet's grid: the class average, the lowest
// and the highest graded score and how many of the students are graded. Scores are
// written with a decimal point, whatever the locale; counts are grouped the French
// way ("1 254 / 1 254 noté(s)").
class SheetStatisticsBar : public QWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        std::optional<QString> average; // "Moy. : 13.8 / 20"
        std::optional<QString> lowest; // "Min : 12.0"
        std::optional<QString> highest; // "Max : 15.5"
        QString graded; // "2 / 25 noté(s)"
    };

    static Texts texts(const QList<double>& graded, int studentCount, double maxScore);

    explicit SheetStatisticsBar(QWidget* parent = nullptr);
    void show(const Texts& texts);

private:
    QWidget* m_average = nullptr;
    QWidget* m_lowest = nullptr;
    QWidget* m_highest = nullptr;
    QLabel* m_averageText = nullptr;
    QLabel* m_lowestText = nullptr;
    QLabel* m_highestText = nullptr;
    QLabel* m_graded = nullptr;
};
