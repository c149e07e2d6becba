/*
 * Builds a centred page with an icon, a title, the result lines and a close button, then waits for
 * showResult to supply the counts. ListImportReview words the lines; the page only joins them for
 * display and for assistive technologies. Closing is left to the receiver of closeRequested.
 */
#include "views/classlists/ListImportDonePage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/classlists/ListImportReview.h"
#include "views/classlists/ListImportWidgets.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

using namespace ListImportWidgets;

ListImportDonePage::ListImportDonePage(QWidget* parent)
    : QWidget(parent)
{
    TestId::set(this, QStringLiteral("students.import.done"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);
    auto* icon = new QLabel(this);
    QFont iconFont = icon->font();
    iconFont.setPointSize(40);
    // The pixmap is sized from the line height of a 40-point font, so the icon follows the
    // screen's font scaling instead of a fixed pixel count.
    const int size = QFontMetrics(iconFont).height();
    icon->setPixmap(
        Icons::drawn(QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green, palette()))
            .pixmap(size, size));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = titleLabel(QStringLiteral("Liste importée"), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_resultLines = plainLabel(QString(), this);
    TestId::set(m_resultLines, QStringLiteral("students.import.result"));
    m_resultLines->setAlignment(Qt::AlignCenter);
    paint(m_resultLines, Colours::secondary(palette()));
    column->addWidget(m_resultLines);
    m_close = button(QStringLiteral("Fermer"), QStringLiteral("students.import.close"), this);
    connect(m_close, &QPushButton::clicked, this, &ListImportDonePage::closeRequested);
    column->addWidget(m_close, 0, Qt::AlignCenter);
    column->addStretch(1);
}

void ListImportDonePage::showResult(const ListImportResult& result)
{
    // The counts are one text, read as one element.
    const QStringList lines = ListImportReview::resultLines(result);
    m_resultLines->setText(lines.join(QLatin1Char('\n')));
    m_resultLines->setAccessibleName(lines.join(QStringLiteral(", ")));
    // With no lines the label is hidden and leaves no gap above the button. Each call replaces the
    // previous text, name and visibility.
    m_resultLines->setVisible(!lines.isEmpty());
}
