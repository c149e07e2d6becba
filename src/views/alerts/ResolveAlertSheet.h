#pragma once

#include <optional>

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet in which the teacher marks an alert resolved, with an optional comment
// seen by every teacher of the student. It hands the trimmed comment (none when
// empty) to its opener, which records it and closes the sheet or shows the failure.
class ResolveAlertSheet : public QDialog
{
    Q_OBJECT

public:
    ResolveAlertSheet(const QString& title, QWidget* parent = nullptr);

    // The comment with white space trimmed at both ends; none when nothing is left.
    static std::optional<QString> trimmedComment(const QString& text);

    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    // Shown in red under the help line; the typed comment stays.
    void showError(const QString& message);

Q_SIGNALS:
    void submitted(const std::optional<QString>& comment);

private:
    void save();

    QPlainTextEdit* m_comment = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_saving = false;
};
