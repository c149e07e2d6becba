#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "views/classlists/ListImportReviewPage.h"
#include "views/classlists/ListImportServices.h"

class FailureAlert;
class ListImportDonePage;
class ListImportReadingPage;
class ListImportSourcePage;
class ListReading;
class QStackedWidget;

// The sheet that turns one class list from the secretariat (a scan, a photo, a PDF,
// a text file, or pasted text) into students and enrolments. It reads the document
// on this computer, showing the page being read and letting the user stop, shows
// what the import would do, lets the user settle the year, option and group, correct
// misread rows and decide the doubtful lines, and only then writes, through its
// opener's services. A failed import keeps the review as it was and says why.
class StudentListImportSheet : public QDialog
{
    Q_OBJECT

public:
    enum class Phase {
        Source,
        Reading,
        Review,
        Done,
    };

    explicit StudentListImportSheet(ListImportServices services, QWidget* parent = nullptr);
    ~StudentListImportSheet() override;

    // Opens the sheet over `host`'s window; it deletes itself when closed.
    static StudentListImportSheet* open(ListImportServices services, QWidget* host);

    Phase phase() const { return m_phase; }
    const std::optional<ListImportResult>& importResult() const { return m_result; }
    const std::optional<QString>& message() const;
    const SecretariatList& parsed() const { return m_review->parsed(); }
    const std::optional<QString>& yearId() const { return m_review->yearId(); }
    const std::optional<Branch>& branch() const { return m_review->branch(); }
    const std::optional<ClassGroup>& classGroup() const { return m_review->classGroup(); }
    const QList<ListImportLine>& lines() const { return m_review->lines(); }
    int missing() const { return m_review->missing(); }
    bool isImporting() const { return m_review->isImporting(); }
    // A matching for the settings shown is still running.
    bool isMatching() const { return m_review->isMatching(); }
    bool canImport() const { return m_review->canImport(); }
    bool isDropTargeted() const;
    const QImage& sourceImage() const { return m_review->sourceImage(); }
    FailureAlert* failure() const { return m_failure; }
    // "Page 2 sur 3" while a file is read, once the reading says so.
    QString readingProgress() const;

    // Reads a chosen or dropped file.
    void read(const QString& path);
    // Stops the reading of a file: back to the source, nothing read.
    void cancelReading();
    // Parses text lines and, when they hold rows, shows their review.
    void process(const QStringList& lines);
    // The text of the paste field split at its line breaks.
    static QStringList pastedLines(const QString& text);

public Q_SLOTS:
    // Escape and "Annuler": while a file is read, stops the reading; else closes.
    void reject() override;

private:
    void showList(const QStringList& lines, QImage sourceImage, SecretariatList::Source source);
    void setPhase(Phase phase);
    void showDone(const ListImportResult& result);
    void backToSource();

    static QCoro::Task<> readFile(QPointer<StudentListImportSheet> self,
        ListImportServices services,
        QString path,
        quint64 generation,
        std::shared_ptr<ListReading> reading);

    ListImportServices m_services;

    Phase m_phase = Phase::Source;
    std::optional<ListImportResult> m_result;
    quint64 m_readGeneration = 0;
    std::shared_ptr<ListReading> m_reading;

    FailureAlert* m_failure = nullptr;
    QStackedWidget* m_pages = nullptr;
    ListImportSourcePage* m_source = nullptr;
    ListImportReadingPage* m_readingPage = nullptr;
    ListImportReviewPage* m_review = nullptr;
    ListImportDonePage* m_done = nullptr;
};
