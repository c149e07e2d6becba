#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "models/rooms/RoomImportPlan.h"
#include "views/widgets/FileDialogs.h"

class QLabel;
class QPushButton;
class RoomImporter;

// The "Locaux" section of the settings window's import pane: choose a rooms file, see
// in one sentence what importing it would create or complete, import it, and read
// what was written or why it failed.
class RoomsFileSection : public QWidget
{
    Q_OBJECT

public:
    // A modal file panel set up as `options` say; none when cancelled.
    using ChooseFile = std::function<std::optional<QString>(QWidget* parent, const FileDialogs::Options& options)>;

    RoomsFileSection(RoomImporter& importer, ChooseFile chooseFile, QWidget* parent = nullptr);

    const std::optional<QList<RoomImportPlan::FileBuilding>>& roomFile() const { return m_file; }
    const QList<RoomImportPlan::Step>& roomSteps() const { return m_steps; }
    const std::optional<RoomImportPlan::StepCounts>& roomSummary() const { return m_summary; }
    const std::optional<QString>& roomError() const { return m_error; }

    void pickRoomFile();
    // Reads `path` as the chosen file (the panel's answer).
    void previewFile(const QString& path);
    void applyRoomImport();
    void cancel();

Q_SIGNALS:
    // A preview or an import ended (tests wait on it).
    void settled();

private:
    void refresh();
    static QCoro::Task<> runPreview(QPointer<RoomsFileSection> section, RoomImporter* importer, QString path);
    static QCoro::Task<> runApply(
        QPointer<RoomsFileSection> section, RoomImporter* importer, QList<RoomImportPlan::FileBuilding> buildings);

    RoomImporter& m_importer;
    ChooseFile m_chooseFile;
    std::optional<QList<RoomImportPlan::FileBuilding>> m_file;
    QList<RoomImportPlan::Step> m_steps;
    std::optional<RoomImportPlan::StepCounts> m_summary;
    std::optional<QString> m_error;
    QLabel* m_locked = nullptr;
    QPushButton* m_choose = nullptr;
    QWidget* m_plan = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_run = nullptr;
    QLabel* m_summaryLine = nullptr;
    QLabel* m_errorLine = nullptr;
};
