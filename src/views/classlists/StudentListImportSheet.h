#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "views/classlists/ListImportServices.h"

class FailureAlert;
class ListImportReviewList;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// The sheet that turns one class list from the secretariat (a scan, a photo, a PDF,
// a text file, or pasted text) into students and enrolments. It reads the document
// on this computer, shows what the import would do, lets the user settle the year,
// option and group and decide the doubtful lines, and only then writes, through its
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
    const std::optional<QString>& message() const { return m_message; }
    const SecretariatList& parsed() const { return m_parsed; }
    const std::optional<QString>& yearId() const { return m_yearId; }
    const std::optional<Branch>& branch() const { return m_branch; }
    const std::optional<ClassGroup>& classGroup() const { return m_classGroup; }
    const QList<ListImportLine>& lines() const { return m_lines; }
    int missing() const { return m_missing; }
    bool isImporting() const { return m_importing; }
    // A matching for the settings shown is still running.
    bool isMatching() const { return m_matching; }
    bool canImport() const;
    bool isDropTargeted() const { return m_dropTargeted; }
    const QImage& sourceImage() const { return m_sourceImage; }
    FailureAlert* failure() const { return m_failure; }

    // Reads a chosen or dropped file.
    void read(const QString& path);
    // Parses text lines and, when they hold rows, shows their review.
    void process(const QStringList& lines);
    // The text of the paste field split at its line breaks.
    static QStringList pastedLines(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSource();
    QWidget* buildReading();
    QWidget* buildReview();
    QWidget* buildSettings();
    QWidget* buildFooter();
    QWidget* buildDone();

    void setPhase(Phase phase);
    void setMessage(const std::optional<QString>& message);
    void setDropTargeted(bool targeted);
    void chooseFile();
    void showDone(const ListImportResult& result);
    void backToSource();

    QList<ClassGroup> offeredGroups() const;
    std::optional<ClassGroup> suggestedGroup() const;
    void fillYears();
    void fillBranches();
    void fillGroups();
    void refreshSettings();
    void refreshFooter();
    void refreshPreview();
    void onYearPicked(int index);
    void onBranchPicked(int index);
    void onGroupPicked(int index);
    void onLineEdited(const ListImportLine& line);
    void startRematch();
    void startImport();

    static QCoro::Task<> readFile(QPointer<StudentListImportSheet> self, ListImportServices services, QString path);
    static QCoro::Task<> rematch(QPointer<StudentListImportSheet> self,
        ListImportServices services,
        quint64 generation,
        QList<SecretariatList::Row> rows,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);
    static QCoro::Task<> runImport(QPointer<StudentListImportSheet> self,
        ListImportServices services,
        QList<ListImportLine> lines,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);

    ListImportServices m_services;

    Phase m_phase = Phase::Source;
    std::optional<QString> m_message;
    QImage m_sourceImage;
    SecretariatList m_parsed;
    std::optional<QString> m_yearId;
    std::optional<Branch> m_branch;
    std::optional<ClassGroup> m_classGroup;
    QList<ListImportLine> m_lines;
    int m_missing = 0;
    bool m_importing = false;
    bool m_matching = false;
    bool m_dropTargeted = false;
    quint64 m_matchGeneration = 0;
    std::optional<ListImportResult> m_result;

    FailureAlert* m_failure = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_sourcePage = nullptr;
    QPlainTextEdit* m_paste = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_readButton = nullptr;
    QScrollArea* m_preview = nullptr;
    QWidget* m_previewPanel = nullptr;
    QLabel* m_previewImage = nullptr;
    QWidget* m_reviewColumn = nullptr;
    QLabel* m_headline = nullptr;
    QComboBox* m_yearPicker = nullptr;
    QComboBox* m_branchPicker = nullptr;
    QComboBox* m_groupPicker = nullptr;
    QLabel* m_warning = nullptr;
    ListImportReviewList* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_undecided = nullptr;
    QLabel* m_missingLabel = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_resultLines = nullptr;
};
