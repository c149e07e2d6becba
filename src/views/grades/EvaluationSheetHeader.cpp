/*
 * Shows an evaluation's tile, title, facts and actions, and rearranges them to fit the width. Data
 * comes in through setInputs, which discards the facts and actions built before and makes new
 * ones; clicks go out as signals, and the header changes nothing by itself. followWidth chooses
 * between the wide and narrow layouts, on each resize and after new inputs, and placeParts carries
 * the choice out. The tile's colour and symbol are kept from setInputs because placeParts redraws
 * the tile at its other size.
 */
#include "views/grades/EvaluationSheetHeader.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "models/grades/ScoreText.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/TestId.h"

namespace {

// Needs a base font sized in points: Qt gives -1 as the point size of one sized in pixels. A base
// of 10 points and a factor of 1.4 give 14.
QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

constexpr int wideTile = 64;
constexpr int narrowTile = 40;

// The proportions follow the side: 64 gives a corner radius of 10 and a 24-pixel icon placed at
// 20; 40 gives 6.25 and a 15-pixel icon placed at 12, the half pixel being dropped. The
// transparent fill is needed because a new pixmap's content is undefined and the corners are not
// painted.
QPixmap tilePixmap(const QColor& colour, const QString& symbol, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::withOpacity(colour, 0.8));
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 10.0 / 64, side * 10.0 / 64);
    const int icon = side * 3 / 8;
    Icons::drawn(symbol, Qt::white).paint(&painter, QRect((side - icon) / 2, (side - icon) / 2, icon, icon));
    return pixmap;
}

// The width of the widest shown item of a column of actions, whatever its direction.
int columnWidth(const QLayout& layout)
{
    int widest = 0;
    for (int i = 0; i < layout.count(); ++i) {
        // Hidden items count as empty and are passed over. A result of 0 means no action to make
        // room for, and followWidth then leaves out the spacing as well.
        if (QLayoutItem* item = layout.itemAt(i); item && !item->isEmpty()) {
            widest = std::max(widest, item->sizeHint().width());
        }
    }
    return widest;
}

} // namespace

EvaluationSheetHeader::EvaluationSheetHeader(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 6, 20, 16);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row);
    m_row = row;
    // Stays empty in the wide layout; placeParts moves the actions here in the narrow one.
    m_below = new QHBoxLayout;
    m_below->setSpacing(8);
    outer->addLayout(m_below);
    m_tile = new QLabel(this);
    m_tile->setFixedSize(wideTile, wideTile);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new QLabel(this);
    // The name is shown as typed; by default a QLabel would render text that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(scaled(font(), 1.4, QFont::DemiBold));
    TestId::set(m_title, QStringLiteral("grades.eval.title"));
    column->addWidget(m_title);
    m_facts = new QWidget(this);
    m_factsLayout = new FlowLayout(8, 4, m_facts);
    m_factsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_facts);
    row->addLayout(column, 1);
    m_actions = new QWidget(this);
    m_actionsLayout = new QVBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(8);
    m_actionsLayout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
}

QLabel* EvaluationSheetHeader::pill(const QString& text, const QColor& colour, const QColor& fill, const QString& id)
{
    // A long course name wraps inside its pill rather than leaving the column.
    auto* label = new FlowLabel(m_facts);
    label->setText(text);
    label->setFont(scaled(font(), 0.85, QFont::Medium));
    // HexArgb keeps the alpha: the plain colour name drops it, and a fill at 0.15 opacity would
    // turn solid.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px; }")
                             .arg(colour.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
    TestId::set(label, id);
    return label;
}

void EvaluationSheetHeader::setInputs(const Inputs& inputs)
{
    const Evaluation& e = inputs.evaluation;
    const bool formal = e.evalType == EvalType::Formal;
    const QColor typeColour = Colours::named(formal ? Colours::Named::Orange : Colours::Named::Purple, palette());
    m_tileColour = typeColour;
    m_tileSymbol = formal ? QStringLiteral("rosette") : QStringLiteral("pencil.and.list.clipboard");
    m_tile->setPixmap(tilePixmap(m_tileColour, m_tileSymbol, m_tile->width()));
    m_title->setText(e.name);

    // takeAt() hands over the layout item but does not delete its widget, so both are deleted, the
    // widget first since it is reached through the item.
    while (QLayoutItem* item = m_factsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor secondary = Colours::secondary(palette());
    m_factsLayout->addWidget(pill(inputs.courseName,
        palette().color(QPalette::WindowText),
        palette().color(QPalette::Base),
        QStringLiteral("grades.eval.course")));
    auto caption = [&](const QString& text, const QString& id) {
        auto* label = new FlowLabel(m_facts);
        label->setText(text);
        label->setFont(scaled(font(), 0.85));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        label->setPalette(p);
        TestId::set(label, id);
        m_factsLayout->addWidget(label);
    };
    if (e.date) {
        caption(Dates::formattedDate(*e.date, Dates::Style::Long), QStringLiteral("grades.eval.date"));
    }
    m_factsLayout->addWidget(pill(formal ? QStringLiteral("Finale") : QStringLiteral("Intermédiaire"),
        typeColour,
        Colours::withOpacity(typeColour, 0.15),
        QStringLiteral("grades.eval.type")));
    if (inputs.localOnly) {
        m_factsLayout->addWidget(
            TestId::set(new LocalOnlyBadge(PillSize::Regular, m_facts), QStringLiteral("grades.eval.local-badge")));
    }
    caption(QStringLiteral("/ ") + ScoreText::display(e.maxScore) + QStringLiteral(" pts — coef ")
            + ScoreText::display(e.coefficient),
        QStringLiteral("grades.eval.max-coef"));

    while (QLayoutItem* item = m_actionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A multi evaluation gets a badge in the place of the groups button, whatever the right to
    // grade.
    if (e.mode == EvaluationMode::Multi) {
        const QColor blue = Colours::named(Colours::Named::Blue, palette());
        auto* multi = pill(QStringLiteral("Multi-critères"),
            blue,
            Colours::withOpacity(blue, 0.15),
            QStringLiteral("grades.eval.multi-badge"));
        // pill() makes its label a child of m_facts, so it is moved to the widget whose layout
        // will hold it.
        multi->setParent(m_actions);
        m_actionsLayout->addWidget(multi, 0, Qt::AlignRight);
    } else if (inputs.mayGrade) {
        auto* groups
            = new HoverRevealButton(inputs.groupingMode ? QStringLiteral("Terminer") : QStringLiteral("Groupes"),
                QStringLiteral("person.2"),
                m_actions);
        groups->setToolTip(inputs.groupingMode ? QStringLiteral("Quitter le mode groupes")
                                               : QStringLiteral("Gérer les groupes d'étudiants"));
        if (inputs.groupingMode) {
            const QColor accent = palette().color(QPalette::Highlight); // the mode is on
            groups->setColours(accent, accent);
        }
        TestId::set(groups, QStringLiteral("grades.eval.groups-toggle"));
        // The click only emits the signal; the button's text and colours change when setInputs is
        // called with the new groupingMode.
        connect(groups, &QAbstractButton::clicked, this, &EvaluationSheetHeader::groupsToggled);
        m_actionsLayout->addWidget(groups, 0, Qt::AlignRight);
    }
    if (inputs.mayEditEvaluation) {
        auto* edit = new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), m_actions);
        edit->setToolTip(QStringLiteral("Modifier l'évaluation"));
        TestId::set(edit, QStringLiteral("grades.eval.edit"));
        connect(edit, &QAbstractButton::clicked, this, &EvaluationSheetHeader::editRequested);
        m_actionsLayout->addWidget(edit, 0, Qt::AlignRight);
        auto* remove = new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), m_actions);
        remove->setToolTip(QStringLiteral("Supprimer l'évaluation"));
        TestId::set(remove, QStringLiteral("grades.eval.delete"));
        remove->setHoverTint(Colours::Named::Red);
        connect(remove, &QAbstractButton::clicked, this, &EvaluationSheetHeader::deleteRequested);
        m_actionsLayout->addWidget(remove, 0, Qt::AlignRight);
    }
    // followWidth calls placeParts only when the layout flips, so it is called here as well for
    // inputs that leave the layout as it was.
    followWidth();
    placeParts();
}

void EvaluationSheetHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

// Beside the texts, the actions leave them room for a name of a usual length; below
// it, they go under the texts in a row and the tile shrinks.
void EvaluationSheetHeader::followWidth()
{
    constexpr int textRoom = 200;
    const QMargins margins = layout()->contentsMargins();
    const int actions = columnWidth(*m_actionsLayout);
    // With a spacing of 16 and actions 120 wide, the sum is 20 + 64 + 16 + 200 + 16 + 120 + 20 =
    // 456, so a width of 455 is narrow. The full tile size is used even while the small one shows,
    // because the question is whether the wide layout would fit.
    const int wide = margins.left() + wideTile + m_row->spacing() + textRoom
        + (actions > 0 ? m_row->spacing() + actions : 0) + margins.right();
    const bool narrow = width() < wide;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        placeParts();
    }
}

// Can be called again with nothing changed: the tile is redrawn only if its side differs, and the
// actions move only if they are in the other row.
void EvaluationSheetHeader::placeParts()
{
    const int side = m_narrow ? narrowTile : wideTile;
    if (m_tile->width() != side) {
        m_tile->setFixedSize(side, side);
        // The colour is invalid until the first setInputs, when there is nothing to draw yet.
        if (m_tileColour.isValid()) {
            m_tile->setPixmap(tilePixmap(m_tileColour, m_tileSymbol, side));
        }
    }
    m_row->setSpacing(m_narrow ? 10 : 16);
    m_actionsLayout->setDirection(m_narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool below = m_below->indexOf(m_actions) >= 0;
    if (m_narrow && !below) {
        m_row->removeWidget(m_actions);
        m_below->addWidget(m_actions);
        m_below->addStretch(1);
    } else if (!m_narrow && below) {
        // Deletes the layout items only, not m_actions, which is placed again below. The stretch
        // goes with them; left behind, one more would pile up each time the header turned narrow.
        while (QLayoutItem* item = m_below->takeAt(0)) {
            delete item;
        }
        m_row->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
}
