#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The last page of the roll-call window: "Contrôle terminé", the counts, and the
// buttons to review the students or to finish.
class RollCallSummaryPage : public QWidget
{
    Q_OBJECT

public:
    explicit RollCallSummaryPage(QWidget* parent);

    void setSummaryLine(const QString& line);
    void setScale(double scale);

Q_SIGNALS:
    void reviewRequested();
    void finishRequested();

private:
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QPushButton* m_review = nullptr;
    QPushButton* m_finish = nullptr;
};
