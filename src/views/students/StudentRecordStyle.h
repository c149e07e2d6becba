#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include "models/students/StudentEnrollment.h"
#include "models/students/StudentNote.h"

class QPalette;
class QWidget;

// The labels, symbols and colours shared by the parts of the student record.
namespace StudentRecordStyle {

struct Mark
{
    QString symbol;
    QColor colour;
};

// The French label and colour of a year outcome ("En cours" in the secondary colour, ...).
QColor outcomeColour(EnrollmentOutcome outcome, const QPalette& palette);

// The kind of a note: its symbol and colour ("note.text" in the secondary colour, ...).
Mark noteKind(NoteType type, const QPalette& palette);

// The symbol and colour of a document, by the extension after the name's last ".".
Mark fileIcon(const QString& name, const QPalette& palette);

// The symbol and colour of an attendance status word; none for any other text.
std::optional<Mark> statusMark(const QString& status, const QPalette& palette);

// A share from 0 to 1 as a whole percentage, "87 %" with a narrow no-break space.
QString percent(double share);

// Attendance rate: green from 0.8, orange from 0.6, red below.
QColor rateColour(double rate, const QPalette& palette);
// Grade average on 20: green from 10, orange from 8, red below.
QColor averageColour(double average, const QPalette& palette);
// A score by its share of the maximum: green from 0.5, orange from 0.4, red below; the
// secondary colour when the maximum is not above 0 (no share can be drawn).
QColor scoreColour(double score, double max, const QPalette& palette);

// "%.1f / %.0f" with a decimal point whatever the locale.
QString scoreText(double score, double max);

// A horizontal line between parts of a screen.
QWidget* divider(QWidget* parent = nullptr);
// A small capsule label: text in `colour` on `colour` at `fill` opacity.
QWidget* pill(const QString& text, const QColor& colour, double fill, QWidget* parent = nullptr);

} // namespace StudentRecordStyle
