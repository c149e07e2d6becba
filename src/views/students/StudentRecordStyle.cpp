/*
 * Turns the record's values (outcomes, note types, file names, attendance words, rates and scores)
 * into colours, symbols and short texts, and builds two small widgets. The functions keep no state
 * between calls; colours are looked up in the palette passed in, so a caller asks again after a
 * palette change. Thresholds are tested from the highest down, and a value equal to a threshold
 * gets the better colour.
 */
#include "views/students/StudentRecordStyle.h"

#include <cmath>

#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "views/style/Colours.h"

namespace StudentRecordStyle {

using Colours::Named;

QColor outcomeColour(EnrollmentOutcome outcome, const QPalette& palette)
{
    switch (outcome) {
    case EnrollmentOutcome::Passed:
        return Colours::named(Named::Green, palette);
    case EnrollmentOutcome::Deferred:
        return Colours::named(Named::Orange, palette);
    case EnrollmentOutcome::Failed:
        return Colours::named(Named::Red, palette);
    case EnrollmentOutcome::Dropped:
        return Colours::named(Named::Grey, palette);
    case EnrollmentOutcome::Pending:
        // Pending shares the secondary colour with any value outside the enum. With no default
        // case, a compiler can warn when a new outcome is left out.
        break;
    }
    return Colours::secondary(palette);
}

Mark noteKind(NoteType type, const QPalette& palette)
{
    switch (type) {
    case NoteType::Positive:
        return { QStringLiteral("star.fill"), Colours::named(Named::Green, palette) };
    case NoteType::Concerning:
        return { QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Named::Orange, palette) };
    case NoteType::Administrative:
        return { QStringLiteral("doc.text.fill"), Colours::named(Named::Blue, palette) };
    case NoteType::Neutral:
        break;
    }
    return { QStringLiteral("note.text"), Colours::secondary(palette) };
}

Mark fileIcon(const QString& name, const QPalette& palette)
{
    // The last dot decides and case is ignored: "Photo.JPG" gives "jpg", while "notes.tar.gz"
    // gives "gz", which is in no row and ends with the plain document symbol.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    struct Row
    {
        QStringList extensions;
        const char* symbol;
        Named colour;
    };
    // Built once, on the first call. Extensions must be written in lower case, since they are
    // compared with a lowered one.
    static const QList<Row> rows = {
        { { QStringLiteral("pdf") }, "doc.richtext.fill", Named::Red },
        { { QStringLiteral("png"),
              QStringLiteral("jpg"),
              QStringLiteral("jpeg"),
              QStringLiteral("heic"),
              QStringLiteral("gif"),
              QStringLiteral("webp"),
              QStringLiteral("tiff") },
            "photo.fill",
            Named::Blue },
        { { QStringLiteral("doc"), QStringLiteral("docx") }, "doc.text.fill", Named::Indigo },
        { { QStringLiteral("xls"), QStringLiteral("xlsx") }, "tablecells.fill", Named::Green },
        { { QStringLiteral("ppt"), QStringLiteral("pptx") }, "chart.bar.doc.horizontal.fill", Named::Orange },
        { { QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z") }, "archivebox.fill", Named::Grey },
    };
    if (dot >= 0) {
        for (const Row& row : rows) {
            if (row.extensions.contains(ext)) {
                return { QString::fromLatin1(row.symbol), Colours::named(row.colour, palette) };
            }
        }
    }
    return { QStringLiteral("doc.fill"), Colours::named(Named::Grey, palette) };
}

std::optional<Mark> statusMark(const QString& status, const QPalette& palette)
{
    if (status == QLatin1String("present")) {
        return Mark { QStringLiteral("checkmark.circle.fill"), Colours::named(Named::Green, palette) };
    }
    if (status == QLatin1String("absent")) {
        return Mark { QStringLiteral("xmark.circle.fill"), Colours::named(Named::Red, palette) };
    }
    if (status == QLatin1String("late")) {
        return Mark { QStringLiteral("clock.fill"), Colours::named(Named::Orange, palette) };
    }
    if (status == QLatin1String("excused")) {
        return Mark { QStringLiteral("exclamationmark.circle.fill"), Colours::named(Named::Blue, palette) };
    }
    // The words are compared exactly, so "Present" with a capital also ends here.
    return std::nullopt;
}

QString percent(double share)
{
    // Rounds to the nearest whole, halves away from zero: 0.874 gives 87 and 0.875 gives 88.
    // Nothing is clamped, so 1.2 shows as 120.
    return QString::number(qint64(std::round(share * 100.0))) + QStringLiteral("\u202F%");
}

QColor rateColour(double rate, const QPalette& palette)
{
    // The unrounded rate is compared: 0.796 is orange although percent() writes it as 80.
    if (rate >= 0.8) {
        return Colours::named(Named::Green, palette);
    }
    return Colours::named(rate >= 0.6 ? Named::Orange : Named::Red, palette);
}

QColor averageColour(double average, const QPalette& palette)
{
    if (average >= 10) {
        return Colours::named(Named::Green, palette);
    }
    return Colours::named(average >= 8 ? Named::Orange : Named::Red, palette);
}

QColor scoreColour(double score, double max, const QPalette& palette)
{
    // Written as a negation so that a NaN maximum is caught too; "max <= 0" would let it through
    // to the division.
    if (!(max > 0) || !std::isfinite(score)) {
        return Colours::secondary(palette);
    }
    const double share = score / max;
    // Out of 20, a 12 (0.6) is green, a 9 (0.45) orange and a 7 (0.35) red.
    if (share >= 0.5) {
        return Colours::named(Named::Green, palette);
    }
    return Colours::named(share >= 0.4 ? Named::Orange : Named::Red, palette);
}

QString scoreText(double score, double max)
{
    // 14.26 out of 20 reads "14.3 / 20"; the maximum loses its decimals.
    return QString::asprintf("%.1f / %.0f", score, max);
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame draws its line in the foreground role, so the line follows the palette's Mid
    // colour.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QWidget* pill(const QString& text, const QColor& colour, double fill, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps text that looks like markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    const QColor back = Colours::withOpacity(colour, fill);
    // The colours are written into the style sheet as fixed values, so an existing pill keeps them
    // when the palette changes. name() carries no alpha: the text stays opaque and the fill alone
    // is translucent.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 8px; "
                                        "padding: 2px 6px; }")
                             .arg(colour.name())
                             .arg(back.red())
                             .arg(back.green())
                             .arg(back.blue())
                             .arg(back.alphaF()));
    // Stops a layout from stretching the capsule beyond its text.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace StudentRecordStyle
