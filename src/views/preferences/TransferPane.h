#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "models/transfer/CsvImportFile.h"
#include "models/transfer/ImportPayload.h"
#include "models/transfer/ImportResult.h"
#include "views/preferences/PreferencesServices.h"

class ImportOverlay;
class ImportService;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The "Import / Export" pane: which statuses the attendance exports hold and the
// fixed export folder, writing a preset, and importing a preset or a CSV file with
// its preview and its result. Other areas add their own sections below.
class TransferPane : public QWidget
{
    Q_OBJECT

public:
    TransferPane(const PreferencesServices& services, ImportService& imports, QWidget* parent = nullptr);

    // Adds a section of another area at the foot of the pane; the pane takes it.
    void addSection(QWidget* section);

    const std::optional<QString>& exportFolderPath() const { return m_exportFolderPath; }
    const std::optional<QString>& importFile() const { return m_importFile; }
    const std::optional<ImportPayload>& importPayload() const { return m_payload; }
    const std::optional<QString>& importParseError() const { return m_parseError; }
    const std::optional<ImportResult>& importResult() const { return m_result; }
    bool isImporting() const { return m_importing; }

    // The export folder's path from the stored folder (left as it is when none resolves).
    void refreshPath();
    void chooseExportFolder();
    void exportPreset();
    void pickImportFile();
    // Reads `path` as the chosen file (the panel's answer).
    void loadImportFile(const QString& path);
    void runImport();
    void resetImport();

Q_SIGNALS:
    // A failed action, said in French for the window's failure alert.
    void actionFailed(const QString& message);
    // An import or a preset export ended (tests wait on it).
    void importFinished();
    void presetExported();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeProgress();
    static QCoro::Task<> exportPresetTask(QPointer<TransferPane> pane, ImportService* imports);
    static QCoro::Task<> importTask(QPointer<TransferPane> pane, ImportService* imports, ImportPayload payload);
    static QCoro::Task<> importCsvTask(QPointer<TransferPane> pane, ImportService* imports, CsvImportFile file);
    void importEnded(const ImportResult& result);
    QGroupBox* buildExportSettings();
    QGroupBox* buildPresetSection();
    QGroupBox* buildImportSection();
    QGroupBox* buildPreviewSection();
    QGroupBox* buildResultSection();
    void showStoredSettings();
    void showImportState();
    void showParseError();
    void onSettingChanged(const QString& key);

    PreferencesServices m_services;
    ImportService& m_imports;
    std::optional<QString> m_exportFolderPath;
    std::optional<QString> m_importFile;
    // What the chosen file holds: a preset's records, or a CSV file's bytes and counts
    // (its rows are read from those bytes by the import).
    std::optional<ImportPayload> m_payload;
    std::optional<CsvImportFile> m_csv;
    QList<qsizetype> m_skippedLines;
    QStringList m_refusedLines;
    std::optional<QString> m_parseError;
    std::optional<ImportResult> m_result;
    bool m_importing = false;
    bool m_applying = false;

    QVBoxLayout* m_page = nullptr;
    QCheckBox* m_fullExport = nullptr;
    QWidget* m_statuses = nullptr;
    QList<QCheckBox*> m_statusBoxes;
    QCheckBox* m_fixedLocation = nullptr;
    QWidget* m_folderRow = nullptr;
    QLabel* m_folderPath = nullptr;
    QLabel* m_fileName = nullptr;
    QWidget* m_locked = nullptr;
    QPushButton* m_choose = nullptr;
    QGroupBox* m_preview = nullptr;
    QLabel* m_counts[4] = {};
    QWidget* m_prefsIncluded = nullptr;
    QLabel* m_skipped = nullptr;
    ImportOverlay* m_progress = nullptr; // over the pane while an import runs
    QPushButton* m_run = nullptr;
    QGroupBox* m_resultBox = nullptr;
    QLabel* m_failure = nullptr;
    QFormLayout* m_resultRows = nullptr;
    QLabel* m_resultSkipped = nullptr;
    QToolButton* m_errorsToggle = nullptr;
    QLabel* m_errorsList = nullptr;
};
