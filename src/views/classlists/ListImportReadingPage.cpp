/*
 * Lays out a centred waiting view, with an endless progress bar, a caption, a small page counter
 * and a cancel button held between two stretches. It neither reads nor stops anything itself:
 * setProgress only shows the numbers it is given, and a click on the button leaves as
 * cancelRequested. The counter keeps its last text until reset, so the page needs a reset before
 * it is shown for another file.
 */
#include "views/classlists/ListImportReadingPage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/classlists/ListImportWidgets.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace ListImportWidgets;

ListImportReadingPage::ListImportReadingPage(QWidget* parent)
    : QWidget(parent)
{
    TestId::set(this, QStringLiteral("students.import.reading"));
    setAccessibleName(QStringLiteral("Lecture de la liste…"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    outer->addWidget(busy, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* label = plainLabel(QStringLiteral("Lecture de la liste…"), this);
    label->setAlignment(Qt::AlignCenter);
    paint(label, Colours::secondary(palette()));
    outer->addWidget(label, 0, Qt::AlignHCenter);
    m_progress = plainLabel(QString(), this);
    TestId::set(m_progress, QStringLiteral("students.import.progress"));
    m_progress->setAlignment(Qt::AlignCenter);
    paint(m_progress, Colours::secondary(palette()));
    shrink(m_progress, 0.85);
    outer->addWidget(m_progress, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    m_cancel = button(QStringLiteral("Annuler"), QStringLiteral("students.import.cancel-reading"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ListImportReadingPage::cancelRequested);
    outer->addWidget(m_cancel, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // reset writes to m_progress without a check, so the label has to be built by now.
    reset();
}

void ListImportReadingPage::reset()
{
    m_progress->clear();
}

void ListImportReadingPage::setProgress(int page, int pages)
{
    m_progress->setText(pageText(page, pages));
}

QString ListImportReadingPage::progressText() const
{
    return m_progress->text();
}

QString ListImportReadingPage::pageText(int page, int pages)
{
    // Each arg fills the lowest numbered place left, so the page goes first: swapped, 2 and 3
    // would read "Page 3 sur 2".
    return QStringLiteral("Page %1 sur %2").arg(page).arg(pages);
}
