#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The page shown while a file is read: "Lecture de la liste…", the page being read
// ("Page 2 sur 3") once the reading says it, and "Annuler", which stops the reading.
class ListImportReadingPage : public QWidget
{
    Q_OBJECT

public:
    explicit ListImportReadingPage(QWidget* parent = nullptr);

    // Before the reading reports a page: no page text.
    void reset();
    void setProgress(int page, int pages);
    QString progressText() const;
    QPushButton* cancelButton() const { return m_cancel; }

    // "Page 2 sur 3".
    static QString pageText(int page, int pages);

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};
