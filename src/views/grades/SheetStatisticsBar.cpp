/*
 * Turns the graded scores of an evaluation into short French texts and shows them in a row of
 * small items. The static texts() does the computing without touching a widget, and show() puts
 * its result into the labels. An absent text means there is nothing to show, and show() then hides
 * the item together with its icon.
 */
#include "views/grades/SheetStatisticsBar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>

#include "models/common/NumberTexts.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"

SheetStatisticsBar::Texts SheetStatisticsBar::texts(const QList<double>& graded, int studentCount, double maxScore)
{
    Texts texts;
    if (const auto average = EvaluationSheetRules::classAverage(graded)) {
        texts.average = QString::asprintf("Moy. : %.1f / %.0f", *average, maxScore);
    }
    // On an empty list min_element and max_element return end(), which must not be dereferenced.
    if (!graded.isEmpty()) {
        texts.lowest = QString::asprintf("Min : %.1f", *std::min_element(graded.begin(), graded.end()));
        texts.highest = QString::asprintf("Max : %.1f", *std::max_element(graded.begin(), graded.end()));
    }
    texts.graded = QStringLiteral("%1 / %2 noté(s)")
                       .arg(NumberTexts::integer(graded.size()), NumberTexts::integer(studentCount));
    return texts;
}

SheetStatisticsBar::SheetStatisticsBar(QWidget* parent)
    : QWidget(parent)
{
    // The figures go on as many lines as the sheet's width asks.
    auto* row = new FlowLayout(16, 4, this);
    row->setContentsMargins(20, 6, 20, 6);
    QPalette muted = palette();
    muted.setColor(QPalette::WindowText, Colours::secondary(muted));
    // Returns the box, so that icon and text can be hidden as one, and hands the label back
    // through the pointer for later updates.
    auto item = [&](const QString& symbol, const QString& id, QLabel** text) {
        auto* box = new QWidget(this);
        TestId::set(box, id);
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(4);
        auto* icon = new QLabel(box);
        icon->setPixmap(Icons::drawn(symbol, Colours::secondary(muted)).pixmap(QSize(12, 12)));
        inner->addWidget(icon);
        *text = new QLabel(box);
        (*text)->setTextFormat(Qt::PlainText);
        (*text)->setPalette(muted);
        inner->addWidget(*text);
        row->addWidget(box);
        return box;
    };
    m_average
        = item(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("grades.eval.stat-average"), &m_averageText);
    m_lowest = item(QStringLiteral("arrow.down"), QStringLiteral("grades.eval.stat-min"), &m_lowestText);
    m_highest = item(QStringLiteral("arrow.up"), QStringLiteral("grades.eval.stat-max"), &m_highestText);
    m_graded = new QLabel(this);
    m_graded->setTextFormat(Qt::PlainText);
    m_graded->setPalette(muted);
    TestId::set(m_graded, QStringLiteral("grades.eval.stat-graded"));
    row->addWidget(m_graded);
}

// The name hides QWidget::show() for calls through this class; setVisible(true) still shows the
// bar itself.
void SheetStatisticsBar::show(const Texts& texts)
{
    m_average->setVisible(texts.average.has_value());
    m_averageText->setText(texts.average.value_or(QString()));
    m_lowest->setVisible(texts.lowest.has_value());
    m_lowestText->setText(texts.lowest.value_or(QString()));
    m_highest->setVisible(texts.highest.has_value());
    m_highestText->setText(texts.highest.value_or(QString()));
    m_graded->setText(texts.graded);
}
