#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// What covers the middle of the import pane while an import runs: "Import en cours…"
// and a bar on a translucent rounded card. A CSV import also shows how many of the
// file's rows are written, of how many, as it goes; a preset's bar stays busy.
class ImportOverlay : public QWidget
{
public:
    explicit ImportOverlay(QWidget* parent);

    // A busy bar and no count: the start of every import.
    void restart();
    // `rows` of the file's `total` records written.
    void setRows(qint64 rows, qint64 total);
    QString countText() const;

    // "1 234 lignes écrites sur 1 650 000".
    static QString rowsText(qint64 rows, qint64 total);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
};
