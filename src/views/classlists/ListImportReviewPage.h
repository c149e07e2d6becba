#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "views/classlists/ListImportServices.h"

class ListImportReviewList;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

// The review of a read class list: the picture it was read from, the year, option
// and group it goes into, every line with what the import would do with it, and the
// footer that applies it. The user's corrections of a row (code, names) and choices
// (inclusion, namesake decision) are kept across the matchings that settings start.
class ListImportReviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit ListImportReviewPage(ListImportServices services, QWidget* parent = nullptr);

    // Shows `parsed` with the year, option and group it proposes, and matches it.
    void start(SecretariatList parsed, QImage sourceImage);
    // Forgets the list (back to another one); a matching still running is ignored.
    void clear();

    const SecretariatList& parsed() const { return m_parsed; }
    const std::optional<QString>& yearId() const { return m_yearId; }
    const std::optional<Branch>& branch() const { return m_branch; }
    const std::optional<ClassGroup>& classGroup() const { return m_classGroup; }
    const QList<ListImportLine>& lines() const { return m_lines; }
    int missing() const { return m_missing; }
    bool isImporting() const { return m_importing; }
    bool isMatching() const { return m_matching; }
    bool canImport() const;
    const QImage& sourceImage() const { return m_sourceImage; }
    QPushButton* runButton() const { return m_run; }
    QWidget* firstControl() const;

Q_SIGNALS:
    void backRequested();
    void cancelRequested();
    void imported(const ListImportResult& result);
    void importFailed(const QString& message);

private:
    QWidget* buildSettings(QWidget* parent);
    QWidget* buildFooter();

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
    void onRowCorrected(int lineId, const QString& code, const QString& lastName, const QString& firstName);
    void startRematch();
    void startImport();

    static QCoro::Task<> rematch(QPointer<ListImportReviewPage> self,
        ListImportServices services,
        quint64 generation,
        QList<SecretariatList::Row> rows,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);
    static QCoro::Task<> runImport(QPointer<ListImportReviewPage> self,
        ListImportServices services,
        QList<ListImportLine> lines,
        QString yearId,
        std::optional<ClassGroup> classGroup,
        std::optional<Branch> branch);

    ListImportServices m_services;
    bool m_active = false;
    QImage m_sourceImage;
    SecretariatList m_parsed;
    std::optional<QString> m_yearId;
    std::optional<Branch> m_branch;
    std::optional<ClassGroup> m_classGroup;
    QList<ListImportLine> m_lines;
    int m_missing = 0;
    bool m_importing = false;
    bool m_matching = false;
    quint64 m_matchGeneration = 0;

    QScrollArea* m_preview = nullptr;
    QWidget* m_previewPanel = nullptr;
    QLabel* m_previewImage = nullptr;
    QWidget* m_reviewColumn = nullptr;
    QLabel* m_headline = nullptr;
    QComboBox* m_yearPicker = nullptr;
    QComboBox* m_branchPicker = nullptr;
    QComboBox* m_groupPicker = nullptr;
    QLabel* m_warning = nullptr;
    // The printed row numbers that the reading skipped.
    QLabel* m_missingRows = nullptr;
    QLabel* m_leftOut = nullptr;
    QScrollArea* m_leftOutArea = nullptr;
    ListImportReviewList* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_undecided = nullptr;
    QLabel* m_missingLabel = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_run = nullptr;
};
