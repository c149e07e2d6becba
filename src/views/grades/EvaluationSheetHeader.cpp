#include "views/grades/EvaluationSheetHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "models/grades/ScoreText.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/TestId.h"

namespace {

QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QPixmap tilePixmap(const QColor& colour, const QString& symbol)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::withOpacity(colour, 0.8));
    painter.drawRoundedRect(QRectF(0, 0, 64, 64), 10, 10);
    Icons::drawn(symbol, Qt::white).paint(&painter, QRect(20, 20, 24, 24));
    return pixmap;
}

} // namespace

EvaluationSheetHeader::EvaluationSheetHeader(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 6, 20, 16);
    row->setSpacing(16);
    m_tile = new QLabel(this);
    m_tile->setFixedSize(64, 64);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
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
    auto* label = new QLabel(text, m_facts);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaled(font(), 0.85, QFont::Medium));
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
    m_tile->setPixmap(
        tilePixmap(typeColour, formal ? QStringLiteral("rosette") : QStringLiteral("pencil.and.list.clipboard")));
    m_title->setText(e.name);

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
        auto* label = new QLabel(text, m_facts);
        label->setTextFormat(Qt::PlainText);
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
        const QColor grey = Colours::named(Colours::Named::Grey, palette());
        m_factsLayout->addWidget(pill(QStringLiteral("Sur cet ordinateur uniquement"),
            grey,
            Colours::withOpacity(grey, 0.15),
            QStringLiteral("grades.eval.local-badge")));
    }
    caption(QStringLiteral("/ ") + ScoreText::display(e.maxScore) + QStringLiteral(" pts — coef ")
            + ScoreText::display(e.coefficient),
        QStringLiteral("grades.eval.max-coef"));

    while (QLayoutItem* item = m_actionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (e.mode == EvaluationMode::Multi) {
        const QColor blue = Colours::named(Colours::Named::Blue, palette());
        auto* multi = pill(QStringLiteral("Multi-critères"),
            blue,
            Colours::withOpacity(blue, 0.15),
            QStringLiteral("grades.eval.multi-badge"));
        multi->setParent(m_actions);
        m_actionsLayout->addWidget(multi, 0, Qt::AlignRight);
    } else if (inputs.mayGrade) {
        auto* groups
            = new HoverRevealButton(inputs.groupingMode ? QStringLiteral("Terminer") : QStringLiteral("Groupes"),
                QStringLiteral("person.2"),
                m_actions);
        groups->setToolTip(inputs.groupingMode ? QStringLiteral("Quitter le mode groupes")
                                               : QStringLiteral("Gérer les groupes d'étudiants"));
        QPalette p = groups->palette();
        p.setColor(QPalette::ButtonText,
            inputs.groupingMode ? palette().color(QPalette::Highlight) : Colours::secondary(palette()));
        groups->setPalette(p);
        TestId::set(groups, QStringLiteral("grades.eval.groups-toggle"));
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
        connect(remove, &HoverRevealButton::hoveringChanged, remove, [remove](bool hovering) {
            QPalette p = remove->palette();
            p.setColor(QPalette::ButtonText, hovering ? Colours::named(Colours::Named::Red, p) : Colours::secondary(p));
            remove->setPalette(p);
        });
        connect(remove, &QAbstractButton::clicked, this, &EvaluationSheetHeader::deleteRequested);
        m_actionsLayout->addWidget(remove, 0, Qt::AlignRight);
    }
}
