#pragma once

#include <QColor>
#include <QWidget>

struct AcademicYear;
class QAbstractButton;

// The orange strip across the top of the main window while the year on screen
// is not the active year: it names both years and offers to return to the
// active one ("nav.historical-banner.return").
class HistoricalYearBanner : public QWidget
{
    Q_OBJECT

public:
    HistoricalYearBanner(const QString& viewingLabel, const QString& activeLabel, QWidget* parent = nullptr);
    HistoricalYearBanner(const AcademicYear& viewing, const AcademicYear& active, QWidget* parent = nullptr);

    // "Vue historique" when the viewed year's label sorts before the active
    // one's (an older year), else "Autre année".
    static QString headingWord(const QString& viewingLabel, const QString& activeLabel);
    // The sentence after the heading: " — l'année active est 2024-2025. Tout ce
    // qui est affiché concerne 2023-2024."
    static QString detail(const QString& viewingLabel, const QString& activeLabel);
    // System orange at 0.12 opacity; also tints the main window's toolbar.
    static QColor tint();

    QAbstractButton* returnButton() const { return m_return; }

Q_SIGNALS:
    void returnRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_return;
};
