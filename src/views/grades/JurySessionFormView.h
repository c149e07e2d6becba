#pragma once

#include <functional>
#include <optional>

#include <QDate>
#include <QDialog>
#include <QList>

#include "models/grades/JurySession.h"
#include "models/grades/JurySessionDraft.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/AcademicYear.h"

class GradesViewModel;
class QComboBox;
class DateField;
class QLabel;
class QLineEdit;
class QPushButton;
class YearService;

// The form of a jury session, to create one (no session) or change one. It edits
// its values and hands them back through `submitted`; it never saves.
class JurySessionFormView : public QDialog
{
    Q_OBJECT

public:
    using Values = JurySessionDraft; // the name as typed
    struct Years
    {
        QList<AcademicYear> years; // labels descending
        std::optional<QString> activeYearId;
        std::optional<QString> viewingYearId;
    };
    using PeriodsOfYear = std::function<QList<AcademicPeriod>(const QString& yearId)>;

    JurySessionFormView(const std::optional<JurySession>& session,
        const Years& years,
        PeriodsOfYear periodsOfYear,
        QWidget* parent = nullptr);

    const std::optional<JurySession>& session() const { return m_session; }
    Values values() const;
    bool canSave() const;
    void setRefused(bool refused);
    void setSaving(bool saving);

    // Opens the form over `parent` and saves through the store: the rights are asked
    // at each save; a failure is shown and the form stays open with its values.
    static JurySessionFormView* open(
        GradesViewModel& store, const YearService& years, const std::optional<JurySession>& session, QWidget* parent);

Q_SIGNALS:
    void submitted();

private:
    void fillPeriods();
    void onYearChanged();
    void refresh();

    std::optional<JurySession> m_session;
    PeriodsOfYear m_periodsOfYear;
    bool m_saving = false;
    QComboBox* m_year;
    QComboBox* m_period;
    QLineEdit* m_name;
    QComboBox* m_type;
    DateField* m_date;
    QLabel* m_refused;
    QPushButton* m_save;
};
