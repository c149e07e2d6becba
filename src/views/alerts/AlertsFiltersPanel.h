#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QScrollArea>

class AlertsScreenStore;
class QLabel;
class QToolButton;
class Settings;
class YearService;

// The content of the "Filtres & Seuils" popover: the three thresholds of the other
// signals, the six of the cross-course rules, and the class-group chips. Each step
// writes its setting at once; the screen follows the settings. The content scrolls
// when the window is too short for it, so that no row is squeezed and every chip can
// be reached.
class AlertsFiltersPanel : public QScrollArea
{
    Q_OBJECT

public:
    struct Dependencies
    {
        Settings* settings = nullptr;
        YearService* years = nullptr;
        AlertsScreenStore* store = nullptr;
        std::function<std::optional<QString>()> viewedYearId;
        int width = 330; // the popover's
    };

    explicit AlertsFiltersPanel(Dependencies dependencies, QWidget* parent = nullptr);

    // Shows every threshold's value and which steps it allows.
    void refreshSteps();
    // The chips again, from the year's counts, its present groups and the filter.
    void rebuildChips();

    // One step of a threshold, kept within its range.
    static void step(Settings& settings, const QString& key, int direction);

    QSize sizeHint() const override;

private:
    struct StepRow
    {
        QString settingKey;
        QString suffix;
        QLabel* value = nullptr;
        QToolButton* minus = nullptr;
        QToolButton* plus = nullptr;
    };

    struct RowText
    {
        const char* settingKey;
        const char* rowKey;
        const char* label;
        const char* subtitle;
        const char* suffix;
    };

    QWidget* section(const QString& title, const RowText* begin, const RowText* end, QWidget* parent);
    QToolButton* stepButton(const QString& symbol, const QString& id, const QString& name, QWidget* parent);

    Dependencies m_deps;
    QWidget* m_content = nullptr;
    QWidget* m_chips = nullptr;
    QList<StepRow> m_rows;
};
