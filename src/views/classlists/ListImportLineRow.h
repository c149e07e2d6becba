#pragma once

#include <utility>

#include <QWidget>

#include "models/classlists/ListImportLine.h"
#include "views/style/Colours.h"

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class SegmentedPicker;

// One line of the class-list review: what the import would do with it (status badge,
// the group the student is in, the last enrolment and its outcome, the matching's
// notes), the check box that includes it, its code and the names of a student about
// to be created, both correctable, and the choice for a namesake, whose stored code
// stands before the list's ("GR2605 → GR2699"). A choice or typed
// name is handed back through `edited`, a correction through `rowCorrected`.
class ListImportLineRow : public QWidget
{
    Q_OBJECT

public:
    struct Label
    {
        QString text;
        Colours::Named colour;
        bool secondary = false; // the secondary label colour instead of `colour`
    };

    explicit ListImportLineRow(const ListImportLine& line, QWidget* parent = nullptr);

    const ListImportLine& line() const { return m_line; }
    // Drawn dimmed: neither included nor already enrolled.
    bool isDimmed() const;

    // The badge of a status.
    static Label statusLabel(const ListImportLine::Status& status);
    // The badge of an outcome; none for a pending one.
    static std::optional<Label> outcomeLabel(EnrollmentOutcome outcome);
    // "inscrit·e en BAC 1B", "inscrit·e en sans promotion".
    static QString otherGroupText(const std::optional<ClassGroup>& group);
    // "GR2605 →": a namesake's stored code, shown before the list's code it is to take.
    static QString storedCodeText(const ListImportLine& line);
    // The names shown as text: the last name in capitals, a space, the first name.
    static QString namesText(const ListImportLine& line);

Q_SIGNALS:
    void edited(const ListImportLine& line);
    // The code (any line) or the names (a line the list could not import) corrected:
    // the row is to be read and matched again.
    void rowCorrected(int lineId, const QString& code, const QString& lastName, const QString& firstName);

private:
    QWidget* buildNames(QWidget* parent);
    QWidget* buildStatusRow(QWidget* parent);
    void refresh();
    void onIncludedToggled(bool on);
    void onDecisionPicked(int index);
    void onCorrectionFinished();

    ListImportLine m_line;
    QCheckBox* m_include = nullptr;
    QWidget* m_fields = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLabel* m_namesText = nullptr;
    SegmentedPicker* m_decision = nullptr;
    QGraphicsOpacityEffect* m_dim = nullptr;
    // The names last handed back as a correction.
    std::pair<QString, QString> m_corrected;
};
