#pragma once

#include <QWidget>

#include "models/classlists/ListImportLine.h"

class QLabel;
class QPushButton;

// The last page of the class-list import: "Liste importée" and the counts of what was
// written, read by assistive technologies as one element, and "Fermer".
class ListImportDonePage : public QWidget
{
    Q_OBJECT

public:
    explicit ListImportDonePage(QWidget* parent = nullptr);

    void showResult(const ListImportResult& result);
    QPushButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

private:
    QLabel* m_resultLines = nullptr;
    QPushButton* m_close = nullptr;
};
