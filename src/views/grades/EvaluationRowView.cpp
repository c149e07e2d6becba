/*
 * Builds the list rows for evaluations and jury sessions from shared pieces: a coloured symbol
 * tile, a name of at most two lines, small secondary texts and a pill. The constructors do all the
 * work, and a row keeps no reference to its record, so a changed record needs a new row. The name
 * label measures and draws through the same line breaking, which keeps the height it asks for in
 * step with the lines it shows. Tile symbols come from a cache shared by the rows.
 */
#include "views/grades/EvaluationRowView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FittedNameLabel.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/TextLines.h"

namespace {

// The white symbol of a tile, drawn once per symbol, size and screen scale: a list
// makes dozens of rows at once.
QPixmap tileSymbol(const QString& symbol, int iconSize)
{
    // Entries stay for the life of the program. The few symbols and sizes used here keep the cache
    // small.
    static QHash<QString, QPixmap> drawnSymbols;
    const qreal scale = qApp->devicePixelRatio();
    // The scale is part of the key, so moving to another scale draws a new pixmap instead of
    // stretching the old one. A key reads like "rosette/11/2".
    const QString key = QStringLiteral("%1/%2/%3").arg(symbol).arg(iconSize).arg(scale);
    auto found = drawnSymbols.constFind(key);
    if (found == drawnSymbols.cend()) {
        found = drawnSymbols.insert(key, Icons::drawn(symbol, Qt::white).pixmap(iconSize, iconSize));
    }
    // Returned as a copy that shares the pixels, so a later insertion into the hash cannot affect
    // it.
    return *found;
}

QLabel* tile(const QString& symbol, const QColor& colour, int size, int radius, int iconSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(tileSymbol(symbol, iconSize));
    // The colour is written with its alpha channel; the plain name of a QColor would lose the
    // opacity.
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(Colours::withOpacity(colour, 0.8).name(QColor::HexArgb))
                             .arg(radius));
    return label;
}

QLabel* pill(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // The size is relative to the label's own font: 10 points become 8.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
                             .arg(colour.name(), Colours::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return label;
}

// A name of any length inside its column: on one line while it fits, else wrapped on
// two lines (inside a word longer than the column too), the second ending in "…" when
// the name goes on (the sheet shows it whole). It asks for its one-line width but
// takes any width it is given, so that a long name never widens the list.
class NameLines : public FittedNameLabel
{
public:
    NameLines(const QString& name, QWidget* parent)
        : FittedNameLabel(parent)
    {
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth only if the size policy announces it; without this the
        // second line would get no room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setName(name);
    }

    QSize sizeHint() const override
    {
        // The width holds the whole name on one line, with one spare pixel. A name 120 pixels wide
        // with no margin asks for 121.
        const int width = fontMetrics().horizontalAdvance(name()) + 2 * margin() + 1;
        return { width, heightForWidth(width) };
    }

    // A minimum width of 0 lets the layout squeeze the name as far as it must; the height still
    // keeps one line.
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() + 2 * margin() }; }

    int heightForWidth(int width) const override
    {
        // Uses the same text, font, room and line limit as fit, so the height matches what is
        // drawn: two lines at a spacing of 17 ask for 34 pixels plus the margins.
        const int lines = TextLines::upTo(name(), font(), width - 2 * margin(), maxLines).size();
        return lines * fontMetrics().lineSpacing() + 2 * margin();
    }

protected:
    void fit() override
    {
        const int room = width() - 2 * margin();
        const QStringList lines = TextLines::upTo(name(), font(), room, maxLines);
        const QString shown = lines.join(QLatin1Char('\n'));
        // Setting the text makes QLabel ask for a new layout, so unchanged lines are not set
        // again; otherwise a resize could keep causing another.
        if (shown != text()) {
            setText(shown);
        }
    }

private:
    static constexpr int maxLines = 2;
};

// Scales the font and mutes the colour of an existing label, so that a NameLines can be styled
// like the labels made by secondaryText.
void makeSecondary(QLabel* label, double scale)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(label->palette()).name()));
}

QLabel* secondaryText(const QString& text, double scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so that characters which look like markup are shown as they are.
    label->setTextFormat(Qt::PlainText);
    makeSecondary(label, scale);
    return label;
}

} // namespace

// The title may be null, in which case the facts stand alone in the column. A given title becomes
// a child of the row and is destroyed with it.
EvaluationRowView::EvaluationRowView(const Evaluation& evaluation, bool isLocalOnly, QWidget* title, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const bool formal = evaluation.evalType == EvalType::Formal;
    const QColor colour = Colours::named(formal ? Colours::Named::Orange : Colours::Named::Purple);
    row->addWidget(tile(
        formal ? QStringLiteral("rosette") : QStringLiteral("pencil.and.list.clipboard"), colour, 24, 5, 11, this));
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    if (title) {
        title->setParent(this);
        column->addWidget(title);
    }
    // In a narrow row the kind and the coefficient go under the name.
    auto* facts = new FlowLayout(6, 2);
    auto* name = new NameLines(evaluation.name, this);
    name->setObjectName(QStringLiteral("grades.list.name"));
    makeSecondary(name, 0.9);
    facts->addWidget(name);
    facts->addWidget(pill(label(evaluation.evalType), colour, this));
    // The default locale writes the number, so under a French one 1.5 reads 1,5.
    facts->addWidget(secondaryText(QStringLiteral("coef ") + QLocale().toString(evaluation.coefficient), 0.8, this));
    column->addLayout(facts);
    // The column takes the spare width, which pushes the badge, if there is one, to the far edge.
    row->addLayout(column, 1);
    if (isLocalOnly) {
        auto* local = new LocalOnlyBadge(PillSize::Small, this);
        local->setObjectName(QStringLiteral("grades.list.local-only"));
        row->addWidget(local);
    }
    ClickableCursor::apply(this);
}

// Unlike the evaluation row, the pill sits beside the column rather than flowing under the name,
// and the name keeps the normal text colour at a medium weight.
JurySessionRowView::JurySessionRowView(const JurySession& session, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    const QColor orange = Colours::named(Colours::Named::Orange);
    row->addWidget(tile(QStringLiteral("rosette"), orange, 32, 6, 14, this));
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* name = new NameLines(session.name, this);
    name->setObjectName(QStringLiteral("juries.list.name"));
    // The label's font is copied, changed and set back, which keeps its family and size.
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    column->addWidget(name);
    column->addWidget(secondaryText(Dates::formattedDate(session.date, Dates::Style::Short), 0.9, this));
    row->addLayout(column, 1);
    row->addWidget(pill(label(session.type), orange, this));
    ClickableCursor::apply(this);
}
