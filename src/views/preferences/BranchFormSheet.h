#pragma once

#include <optional>

#include <QColor>
#include <QDialog>
#include <QList>

#include "models/programme/BranchInfo.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class FailureAlert;

// The sheet that creates an option or edits one: name, code, colour and place in
// the catalogue order, checked against the in-memory catalogue at each keystroke.
// It hands back a draft through `submitted`; the caller saves it and then calls
// `accept()` or `saveFailed`.
class BranchFormSheet : public QDialog
{
    Q_OBJECT

public:
    enum class Mode {
        create,
        edit,
    };

    // The six preset colours, those of the built-in options.
    static const QStringList& presets();
    // "#RRGGBB" in upper case: sRGB components clamped to 0…1, times 255, rounded
    // half away from zero; the first preset when the colour cannot be converted.
    static QString hex(const QColor& colour);

    // `option` is the option as opened in edit mode; ignored in create mode.
    BranchFormSheet(Mode mode, const BranchInfo& option, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    QString label() const;
    QString code() const;
    QColor colour() const { return m_colour; }
    int position() const { return m_position; }
    int placeCount() const;
    // The first rule the fields break, or none.
    std::optional<QString> error() const;
    bool isSaving() const { return m_saving; }

    void setColour(const QColor& colour);
    // Reads the catalogue again (after a reload) and redraws.
    void refresh();
    // "Enregistrer": emits `submitted`, or closes when nothing changed.
    void save();
    // The save failed: the alert shows "Option non enregistrée : " + message; the sheet stays open.
    void saveFailed(const QString& message);
    FailureAlert* failureAlert() const { return m_alert; }

Q_SIGNALS:
    // `position` is none when the option keeps its place (a new option: the last one).
    void submitted(const BranchInfo& draft, std::optional<int> position);

private:
    QList<BranchInfo> others() const;
    void fill();
    void showState();
    QWidget* pill(const QString& text, const QColor& colour);

    Mode m_mode;
    BranchInfo m_option;
    QColor m_colour;
    int m_position = 0;
    int m_originalPosition = 0;
    bool m_saving = false;

    QLineEdit* m_label = nullptr;
    QLineEdit* m_code = nullptr;
    QList<QPushButton*> m_swatches;
    QPushButton* m_well = nullptr;
    QLabel* m_place = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QHBoxLayout* m_preview = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_saveButton = nullptr;
    FailureAlert* m_alert = nullptr;
};
