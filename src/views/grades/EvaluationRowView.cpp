#include "views/grades/EvaluationRowView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/LocalOnlyBadge.h"

namespace {

// The white symbol of a tile, drawn once per symbol, size and screen scale: a list
// makes dozens of rows at once.
QPixmap tileSymbol(const QString& symbol, int iconSize)
{
    static QHash<QString, QPixmap> drawnSymbols;
    const qreal scale = qApp->devicePixelRatio();
    const QString key = QStringLiteral("%1/%2/%3").arg(symbol).arg(iconSize).arg(scale);
    auto found = drawnSymbols.constFind(key);
    if (found == drawnSymbols.cend()) {
        found = drawnSymbols.insert(key, Icons::drawn(symbol, Qt::white).pixmap(iconSize, iconSize));
    }
    return *found;
}

QLabel* tile(const QString& symbol, const QColor& colour, int size, int radius, int iconSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(tileSymbol(symbol, iconSize));
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(Colours::withOpacity(colour, 0.8).name(QColor::HexArgb))
                             .arg(radius));
    return label;
}

QLabel* pill(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 2px 6px; }")
                             .arg(colour.name(), Colours::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return label;
}

QLabel* secondaryText(const QString& text, double scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(label->palette()).name()));
    return label;
}

} // namespace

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
    facts->addWidget(secondaryText(evaluation.name, 0.9, this));
    facts->addWidget(pill(label(evaluation.evalType), colour, this));
    facts->addWidget(secondaryText(QStringLiteral("coef ") + QLocale().toString(evaluation.coefficient), 0.8, this));
    column->addLayout(facts);
    row->addLayout(column, 1);
    if (isLocalOnly) {
        auto* local = new LocalOnlyBadge(PillSize::Small, this);
        local->setObjectName(QStringLiteral("grades.list.local-only"));
        row->addWidget(local);
    }
    ClickableCursor::apply(this);
}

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
    auto* name = new QLabel(session.name, this);
    name->setTextFormat(Qt::PlainText);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    column->addWidget(name);
    column->addWidget(secondaryText(Dates::formattedDate(session.date, Dates::Style::Short), 0.9, this));
    row->addLayout(column, 1);
    row->addWidget(pill(label(session.type), orange, this));
    ClickableCursor::apply(this);
}
