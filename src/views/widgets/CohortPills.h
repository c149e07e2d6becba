#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// The capsules beside a course's name that say for whom it is: one pill per option
// of the course (option code + level digit, + group letter for a class group), in
// the option's colour; or, for a course offered to no option, one neutral pill
// with the level ("BAC2"); or nothing. Hovering a pill shows its long meaning.
class CohortPills : public QWidget
{
    Q_OBJECT

public:
    // What the options catalogue says about one option.
    struct OptionInfo
    {
        QString code;
        QString label;
        QString color; // hex text
    };
    // Looks an option number up in the catalogue; nothing for an unknown number.
    using OptionLookup = std::function<std::optional<OptionInfo>(int number)>;

    struct Cohort
    {
        std::optional<int> level; // 1..3: the study level of the course's teaching unit
        QList<int> optionNumbers; // the course's options, in stored order
        std::optional<QString> subgroupRaw; // the class group of a slot, if any
    };

    struct Pill
    {
        QString text;
        QColor foreground;
        QColor background;
        QString toolTip;
        bool neutral = false; // the level pill
    };

    // The pills of a cohort: options first (numbers of 0 or less ignored, unknown
    // ones shown as "?n" in grey), else the level pill, else none.
    static QList<Pill> pillsFor(const Cohort& cohort, const OptionLookup& lookup, const QPalette& palette);

    explicit CohortPills(QWidget* parent = nullptr);

    void setCohort(const Cohort& cohort, const OptionLookup& lookup);
    const QList<Pill>& pills() const { return m_pills; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    Cohort m_cohort;
    OptionLookup m_lookup;
    QList<Pill> m_pills;
};
