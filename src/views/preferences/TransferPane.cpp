/*
 * Builds the preferences page that sets the export options and folder, saves a preset as JSON, and
 * imports a CSV or JSON file. An import moves through a few optionals: loadImportFile fills
 * m_payload or m_csv, runImport hands a copy to a coroutine, and importEnded stores m_result.
 * After each of these steps showImportState redraws the file row, the preview and the result from
 * those members. Export options travel in a loop instead: a check box writes to Settings, and the
 * changed signal leads back to showStoredSettings. The coroutines hold the pane as a QPointer and
 * test it after waiting, since the pane may be destroyed meanwhile.
 */
#include "views/preferences/TransferPane.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "models/transfer/CsvImportFile.h"
#include "models/transfer/PresetFormat.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/backup/BackupService.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/transfer/ImportService.h"
#include "views/preferences/ImportOverlay.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// One attendance status that an export may include, shown as a check box. The title holds accented
// UTF-8 text, whereas key and id are read with fromLatin1 and must stay within Latin-1.
struct StatusToggle
{
    const char* title; // UTF-8
    const char* key;
    const char* id;
};

// The order of this list matters: buildExportSettings appends one box per entry to m_statusBoxes,
// and showStoredSettings pairs box i with entry i again.
const QList<StatusToggle>& transferStatusToggles()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<StatusToggle> toggles = {
        { "Présents", PreferenceKeys::attendanceIncludePresent, "prefs.transfer.attendance-present" },
        { "Absents", PreferenceKeys::attendanceIncludeAbsent, "prefs.transfer.attendance-absent" },
        { "En retard", PreferenceKeys::attendanceIncludeLate, "prefs.transfer.attendance-late" },
        { "Excusés", PreferenceKeys::attendanceIncludeExcused, "prefs.transfer.attendance-excused" },
    };
    return toggles;
}

// Joins at most 20 line numbers and marks a longer list with an ellipsis. Exactly 20 numbers give
// no ellipsis; 21 give the first 20 followed directly by "…".
QString transferLines(const QList<qsizetype>& lines)
{
    QStringList numbers;
    // mid stops at the end of a shorter list, so no length test is needed here.
    for (qsizetype line : lines.mid(0, 20)) {
        numbers.append(QString::number(line));
    }
    QString text = numbers.join(QStringLiteral(", "));
    if (lines.size() > 20) {
        text += QStringLiteral("…");
    }
    return text;
}

// The lines left out for a missing value, as the preview and the result both say it.
QString transferSkippedSentence(const QList<qsizetype>& lines)
{
    // An empty list gives an empty text, which lets showImportState set the result's caption
    // without testing the list first.
    if (lines.isEmpty()) {
        return {};
    }
    // The singular is used for one line only: {4} ends in "Ligne ignorée (valeur obligatoire
    // manquante) : 4.", while {4, 9} takes the plural and ends in "4, 9.".
    return (lines.size() == 1 ? QStringLiteral("Ligne ignorée (valeur obligatoire manquante) : ")
                              : QStringLiteral("Lignes ignorées (valeur obligatoire manquante) : "))
        + transferLines(lines) + QLatin1Char('.');
}

// A spreadsheet's own file (an Office or OpenDocument workbook, a zip archive inside),
// which the import does not read.
bool transferIsSpreadsheet(const QString& suffix, const QByteArray& start)
{
    // Written in lower case, and contains compares case, so the caller must lower the suffix
    // first, as loadImportFile does.
    static const QStringList suffixes
        = { QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("ods"), QStringLiteral("xlsm") };
    // Either test is enough, so a workbook renamed with another suffix is still recognised by its
    // first bytes. The start is compared whole: the caller has to pass exactly four bytes, and a
    // shorter file cannot match.
    return suffixes.contains(suffix) || start == QByteArrayLiteral("PK\x03\x04")
        || start == QByteArrayLiteral("\xD0\xCF\x11\xE0");
}

// The rows refused for what they hold, one a line, the first 20.
QString transferRefusals(const QStringList& lines)
{
    // Each entry arrives as ready text and gets its own prefix and full stop. With 21 entries the
    // result has 21 lines, the last one being the ellipsis alone.
    QStringList shown;
    for (const QString& line : lines.mid(0, 20)) {
        shown.append(QStringLiteral("Ligne refusée : ") + line + QLatin1Char('.'));
    }
    if (lines.size() > 20) {
        shown.append(QStringLiteral("…"));
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace

TransferPane::TransferPane(const PreferencesServices& services, ImportService& imports, QWidget* parent)
    : QWidget(parent)
    , m_services(services.completed())
    , m_imports(imports)
{
    TestId::set(this, QStringLiteral("prefs.pane.3"));
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(12);
    m_page->addWidget(buildExportSettings());
    m_page->addWidget(buildPresetSection());
    m_page->addWidget(buildImportSection());
    m_page->addWidget(buildPreviewSection());
    m_page->addWidget(buildResultSection());
    // The stretch must stay the last item of the page: it pushes the sections to the top, and
    // addSection counts back from it.
    m_page->addStretch(1);
    connect(m_services.settings, &Settings::changed, this, &TransferPane::onSettingChanged);
    // The right to import can change while the page is open. showImportState asks isLocked afresh
    // at each run, so running it again is enough to swap the lock note and the buttons.
    EditAccessFollowing::refreshOnPublication(m_imports.access(), this, &TransferPane::showImportState);
    // These calls dereference the widgets made by the builders above, so they have to come after
    // all of them.
    showStoredSettings();
    refreshPath();
    showImportState();
}

// Adds a section made elsewhere below the built-in ones. The pane becomes its parent and therefore
// deletes it.
void TransferPane::addSection(QWidget* section)
{
    section->setParent(this);
    // Inserting at count() - 1 places the section just before the final stretch. After
    // construction the layout holds five sections and the stretch, so count() is 6 and the first
    // added section goes in at index 5; the next one goes in at 6, below it.
    m_page->insertWidget(m_page->count() - 1, section);
}

// The handlers connected here only store values. Showing or hiding the status boxes and the folder
// row is left to showStoredSettings, reached through Settings::changed, so a change made elsewhere
// is drawn the same way.
QGroupBox* TransferPane::buildExportSettings()
{
    QGroupBox* box = PreferencesForm::section(QStringLiteral("Réglages d'exportation"), this);
    QVBoxLayout* column = PreferencesForm::column(box);
    m_fullExport = TestId::set(new QCheckBox(QStringLiteral("Exporter toutes les présences"), box),
        QStringLiteral("prefs.transfer.attendance-full"));
    connect(m_fullExport, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked emits toggled as a click does. Without this test, showStoredSettings would
        // write back the values it is just reading.
        if (!m_applying) {
            m_services.settings->setBool(QString::fromLatin1(PreferenceKeys::attendanceFullExport), on);
        }
    });
    column->addWidget(m_fullExport);
    m_statuses = new QWidget(box);
    auto* row = new QHBoxLayout(m_statuses);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const StatusToggle& toggle : transferStatusToggles()) {
        auto* check
            = TestId::set(new QCheckBox(QString::fromUtf8(toggle.title), m_statuses), QString::fromLatin1(toggle.id));
        const QString key = QString::fromLatin1(toggle.key);
        // The key is captured by value because the handler runs long after the loop's local
        // variable is gone.
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
            if (m_applying) {
                return;
            }
            m_services.settings->setBool(key, on);
            // Choosing a single status means the export is no longer of everything, so full export
            // is switched off. Unticking a status leaves that setting alone.
            if (on) {
                m_services.settings->setBool(QString::fromLatin1(PreferenceKeys::attendanceFullExport), false);
            }
        });
        m_statusBoxes.append(check);
        row->addWidget(check);
    }
    row->addStretch(1);
    column->addWidget(m_statuses);
    m_fixedLocation = TestId::set(new QCheckBox(QStringLiteral("Utiliser un emplacement prédéfini"), box),
        QStringLiteral("prefs.transfer.fixed-location"));
    connect(m_fixedLocation, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_applying) {
            m_services.settings->setBool(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), on);
        }
    });
    column->addWidget(m_fixedLocation);
    m_folderRow = new QWidget(box);
    auto* folder = new QHBoxLayout(m_folderRow);
    folder->setContentsMargins(0, 0, 0, 0);
    m_folderPath = TestId::set(
        PreferencesForm::secondary(QString(), m_folderRow), QStringLiteral("prefs.transfer.export-folder"));
    // With the Ignored policy the length of the path has no say in the width of the page, so a
    // deep folder cannot widen the window. The minimum keeps some of the text visible.
    m_folderPath->setMinimumWidth(80);
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folder->addWidget(m_folderPath, 1);
    auto* choose = TestId::set(new QPushButton(QStringLiteral("Choisir…"), m_folderRow),
        QStringLiteral("prefs.transfer.choose-export-folder"));
    choose->setToolTip(QStringLiteral("Choisir le dossier des exportations"));
    connect(choose, &QPushButton::clicked, this, &TransferPane::chooseExportFolder);
    folder->addWidget(choose);
    column->addWidget(m_folderRow);
    return box;
}

QGroupBox* TransferPane::buildPresetSection()
{
    QGroupBox* box = PreferencesForm::section(QStringLiteral("Créer un préréglage"), this);
    QVBoxLayout* column = PreferencesForm::column(box);
    column->addWidget(PreferencesForm::caption(
        QStringLiteral("Exportez les données de cette installation (unités, cours, enseignants, étudiants), avec les "
                       "options actives, la subdivision BAC 1 de l'année affichée, les couleurs des groupes et la vue "
                       "au démarrage, pour les partager avec d'autres utilisateurs de Quillbrook."),
        box));
    auto* button = TestId::set(new QPushButton(QStringLiteral("Exporter le préréglage…"), box),
        QStringLiteral("prefs.transfer.export-preset"));
    button->setToolTip(
        QStringLiteral("Enregistrer un préréglage JSON avec les données et les réglages listés ci-dessus"));
    // Keeps the button at its own size instead of letting the column stretch it to the full width.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, &TransferPane::exportPreset);
    column->addWidget(button);
    return box;
}

// The lock note and the choose button share the row; showImportState shows exactly one of them,
// depending on isLocked.
QGroupBox* TransferPane::buildImportSection()
{
    QGroupBox* box = PreferencesForm::section(QStringLiteral("Importer un fichier"), this);
    auto* row = new QHBoxLayout;
    m_fileName = TestId::set(PreferencesForm::secondary(QString(), box), QStringLiteral("prefs.transfer.import-file"));
    row->addWidget(m_fileName, 1);
    m_locked = TestId::set(PreferencesForm::symbolRow(
                               QStringLiteral("lock.fill"), QStringLiteral("Import réservé à l'administration"), box),
        QStringLiteral("prefs.transfer.import-locked"));
    row->addWidget(m_locked);
    m_choose
        = TestId::set(new QPushButton(QStringLiteral("Choisir…"), box), QStringLiteral("prefs.transfer.import-choose"));
    m_choose->setToolTip(QStringLiteral("Choisir un fichier CSV ou JSON à importer"));
    connect(m_choose, &QPushButton::clicked, this, &TransferPane::pickImportFile);
    row->addWidget(m_choose);
    PreferencesForm::column(box)->addLayout(row);
    return box;
}

// Creates the preview's widgets empty. showImportState fills them and decides whether the box is
// seen at all.
QGroupBox* TransferPane::buildPreviewSection()
{
    m_preview = TestId::set(
        PreferencesForm::section(QStringLiteral("Aperçu"), this), QStringLiteral("prefs.transfer.preview"));
    QVBoxLayout* column = PreferencesForm::column(m_preview);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    // Labels, ids and m_counts share one index, and the counts array in showImportState must list
    // its values in the same order: units, teachers, courses, students. A change to one needs the
    // same change in the others.
    static const char* const labels[] = { "UE", "enseignants", "cours", "étudiants" };
    static const char* const ids[] = { "units", "teachers", "courses", "students" };
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QWidget(m_preview);
        auto* cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(0, 0, 0, 0);
        cellRow->setSpacing(4);
        m_counts[i]
            = TestId::set(new QLabel(cell), { QStringLiteral("prefs.transfer.count"), QString::fromLatin1(ids[i]) });
        QFont bold = m_counts[i]->font();
        bold.setWeight(QFont::DemiBold);
        m_counts[i]->setFont(bold);
        cellRow->addWidget(m_counts[i]);
        cellRow->addWidget(PreferencesForm::secondary(QString::fromUtf8(labels[i]), cell));
        cellRow->addStretch(1);
        // Fills two columns row by row: indices 0 to 3 go to (0,0), (0,1), (1,0) and (1,1), so
        // units and teachers stand above courses and students.
        grid->addWidget(cell, i / 2, i % 2);
    }
    // The empty third column takes the spare width, which keeps the four counts together on the
    // left.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    m_prefsIncluded = TestId::set(PreferencesForm::symbolRow(QStringLiteral("checkmark.circle.fill"),
                                      QStringLiteral("Préférences incluses"),
                                      m_preview,
                                      4,
                                      Colours::named(Colours::Named::Green, palette())),
        QStringLiteral("prefs.transfer.preferences-included"));
    column->addWidget(m_prefsIncluded);
    m_skipped
        = TestId::set(PreferencesForm::caption(QString(), m_preview), QStringLiteral("prefs.transfer.skipped-lines"));
    column->addWidget(m_skipped);
    // The overlay is a child of the pane, not of the preview box, and belongs to no layout:
    // placeProgress positions it by hand.
    m_progress = TestId::set(new ImportOverlay(this), QStringLiteral("prefs.transfer.importing"));
    auto* buttons = new QHBoxLayout;
    auto* cancel = TestId::set(
        new QPushButton(QStringLiteral("Annuler"), m_preview), QStringLiteral("prefs.transfer.import-cancel"));
    connect(cancel, &QPushButton::clicked, this, &TransferPane::resetImport);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_run = TestId::set(
        new QPushButton(QStringLiteral("Importer"), m_preview), QStringLiteral("prefs.transfer.import-run"));
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, &TransferPane::runImport);
    buttons->addWidget(m_run);
    column->addLayout(buttons);
    return m_preview;
}

// Creates the result's widgets once. The form rows are the exception: showImportState removes and
// rebuilds them at each redraw.
QGroupBox* TransferPane::buildResultSection()
{
    m_resultBox = TestId::set(
        PreferencesForm::section(QStringLiteral("Résultat"), this), QStringLiteral("prefs.transfer.result"));
    QVBoxLayout* column = PreferencesForm::column(m_resultBox);
    m_failure = TestId::set(new QLabel(m_resultBox), QStringLiteral("prefs.transfer.failure"));
    // Failure texts may quote a file's contents or a path; as plain text, any markup in them is
    // shown as typed instead of being rendered.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    PreferencesForm::setTextColour(m_failure, Colours::named(Colours::Named::Red, m_failure->palette()));
    column->addWidget(m_failure);
    m_resultRows = new QFormLayout;
    column->addLayout(m_resultRows);
    // The lines the preview said were left out stay said once the rows are written.
    m_resultSkipped = TestId::set(
        PreferencesForm::caption(QString(), m_resultBox), QStringLiteral("prefs.transfer.result-skipped-lines"));
    column->addWidget(m_resultSkipped);
    m_errorsToggle = TestId::set(new QToolButton(m_resultBox), QStringLiteral("prefs.transfer.errors"));
    m_errorsToggle->setCheckable(true);
    m_errorsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_errorsToggle->setArrowType(Qt::RightArrow);
    m_errorsToggle->setAutoRaise(true);
    column->addWidget(m_errorsToggle);
    m_errorsList = TestId::set(new QLabel(m_resultBox), QStringLiteral("prefs.transfer.error-lines"));
    m_errorsList->setTextFormat(Qt::PlainText);
    m_errorsList->setWordWrap(true);
    // Lets the user select the error lines with the mouse and copy them.
    m_errorsList->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_errorsList->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_errorsList->setFont(small);
    PreferencesForm::setTextColour(m_errorsList, Colours::named(Colours::Named::Red, m_errorsList->palette()));
    column->addWidget(m_errorsList);
    connect(m_errorsToggle, &QToolButton::toggled, this, [this](bool open) {
        m_errorsToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_errorsList->setVisible(open);
    });
    auto* again = TestId::set(
        new QPushButton(QStringLiteral("Nouvel import"), m_resultBox), QStringLiteral("prefs.transfer.import-new"));
    again->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(again, &QPushButton::clicked, this, &TransferPane::resetImport);
    column->addWidget(again);
    return m_resultBox;
}

// Redraws the export options from Settings and m_exportFolderPath. m_applying is raised for the
// whole method so that the check boxes' handlers ignore the setChecked calls; it must be lowered
// again on every way out, or later clicks would no longer be stored.
void TransferPane::showStoredSettings()
{
    const Settings& settings = *m_services.settings;
    m_applying = true;
    const bool full = PreferenceKeys::boolValue(settings, PreferenceKeys::attendanceFullExport);
    m_fullExport->setChecked(full);
    // The status boxes have no bearing on a full export, so they are hidden while it is on.
    m_statuses->setVisible(!full);
    for (int i = 0; i < m_statusBoxes.size(); ++i) {
        m_statusBoxes.at(i)->setChecked(PreferenceKeys::boolValue(settings, transferStatusToggles().at(i).key));
    }
    const bool fixed = PreferenceKeys::boolValue(settings, PreferenceKeys::exportUseFixedLocation);
    m_fixedLocation->setChecked(fixed);
    m_folderRow->setVisible(fixed);
    m_folderPath->setText(m_exportFolderPath.value_or(QStringLiteral("Aucun dossier sélectionné")));
    m_applying = false;
}

void TransferPane::onSettingChanged(const QString& key)
{
    // Other settings are ignored. An option added to this page needs a key under one of these
    // prefixes, or changes to it made elsewhere would not be drawn.
    if (key.startsWith(QLatin1String("preferences.attendance.export."))
        || key.startsWith(QLatin1String("preferences.export."))) {
        showStoredSettings();
    }
}

// Reads the stored export folder again. When the bookmark gives no folder, the last known path is
// kept, and the options are redrawn either way.
void TransferPane::refreshPath()
{
    if (const std::optional<QString> folder = BackupService::resolveBookmark(
            QString::fromLatin1(PreferenceKeys::exportDestination), *m_services.settings)) {
        m_exportFolderPath = folder;
    }
    showStoredSettings();
}

void TransferPane::chooseExportFolder()
{
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Choisir");
    options.title = QStringLiteral("Choisissez le dossier de destination pour les exports");
    options.folder = m_exportFolderPath.value_or(QString());
    const std::optional<QString> folder = m_services.chooseFolder(this, options);
    // A cancelled dialog and an empty choice are treated alike: nothing is stored or redrawn.
    if (!folder || folder->isEmpty()) {
        return;
    }
    try {
        BackupService::saveBookmark(
            *folder, QString::fromLatin1(PreferenceKeys::exportDestination), *m_services.settings);
    } catch (const std::exception&) {
        return;
    }
    // Set only once the bookmark has been saved, so the page does not show a folder that was not
    // stored.
    m_exportFolderPath = folder;
    showStoredSettings();
}

void TransferPane::exportPreset()
{
    // The returned task is dropped on purpose. A QCoro task starts running at once and goes on by
    // itself after its handle is gone.
    exportPresetTask(this, &m_imports);
}

// Builds the preset first and asks for a path afterwards, so a preset that cannot be built never
// opens the save dialog. As long as the pane lives, presetExported is emitted once at the end of
// each path: failure to build, cancelled dialog, failure to write, or success.
QCoro::Task<> TransferPane::exportPresetTask(QPointer<TransferPane> pane, ImportService* imports)
{
    QByteArray bytes;
    QString failure;
    try {
        bytes = co_await imports->buildPresetJSON(imports->yearOnScreen());
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The pane may have been closed during the wait. Nothing of it may be touched before this
    // test.
    if (!pane) {
        co_return;
    }
    if (!failure.isEmpty()) {
        Q_EMIT pane->actionFailed(QStringLiteral("Préréglage non créé : ") + failure);
        Q_EMIT pane->presetExported();
        co_return;
    }
    FileDialogs::Options options;
    options.title = QStringLiteral("Exporter le préréglage");
    options.proposedName = QString::fromLatin1(PresetFormat::fileName);
    options.filters = { FileDialogs::Filters::json() };
    options.defaultSuffix = QStringLiteral("json");
    options.folder = FileDialogs::lastExportFolder(*pane->m_services.settings);
    const std::optional<QString> path = pane->m_services.chooseSaveFile(pane, options);
    if (path && !path->isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an existing preset as it was.
        QSaveFile file(*path);
        // The order counts: each step runs only if the one before it succeeded, and a short write
        // is a failure too. Whichever step stops the chain, errorString tells why.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            Q_EMIT pane->actionFailed(QStringLiteral("Préréglage non enregistré : ") + file.errorString());
        } else {
            // The folder is remembered only after a successful save, to be proposed by the next
            // export.
            FileDialogs::rememberExportFolder(*pane->m_services.settings, *path);
        }
    }
    Q_EMIT pane->presetExported();
}

void TransferPane::pickImportFile()
{
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Importer");
    options.title = QStringLiteral("Choisissez un fichier JSON ou CSV à importer");
    // The second filter lets any file through, so the kind of file is settled in loadImportFile
    // and not by the dialog.
    options.filters = { FileDialogs::Filters::jsonOrCsv(), FileDialogs::Filters::allFiles() };
    const std::optional<QString> path = m_services.chooseFile(this, options);
    if (!path || path->isEmpty()) {
        return;
    }
    loadImportFile(*path);
}

// Reads a file into the preview. A csv suffix leads to the survey of its rows, a recognised
// workbook to an explanation, and anything else is decoded as a preset. After a failure neither
// m_payload nor m_csv is set, so the file name stays on show without a preview.
void TransferPane::loadImportFile(const QString& path)
{
    // All that the previous file left is cleared before reading, so a failure cannot leave its
    // counts or line lists beside the new name.
    m_importFile = path;
    m_payload.reset();
    m_csv.reset();
    m_result.reset();
    m_parseError.reset();
    m_skippedLines.clear();
    m_refusedLines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_parseError
            = QStringLiteral("Le fichier ne peut pas être ouvert (") + file.errorString() + QStringLiteral(").");
    } else {
        // Lowering the case makes "Liste.CSV" count as csv. Only the part after the last dot is
        // taken.
        const QString suffix = QFileInfo(path).suffix().toLower();
        try {
            if (suffix == QLatin1String("csv")) {
                // Read once: the import writes these bytes, counted here row by row
                // without making records of them, whatever becomes of the file.
                CsvImportFile csv = CsvImportFile::fromFile(file);
                // The two lists are moved out before csv itself is moved into m_csv; taken
                // afterwards, they would come from a moved-from object.
                m_skippedLines = std::move(csv.survey.skippedLines);
                m_refusedLines = std::move(csv.survey.refusedLines);
                m_csv = std::move(csv);
            } else if (transferIsSpreadsheet(suffix, file.peek(4))) {
                m_parseError = QStringLiteral("Seuls les fichiers CSV (UTF-8) et les préréglages (JSON) peuvent être "
                                              "importés. Enregistrez la feuille au format CSV UTF-8.");
            } else {
                // peek looked at the first bytes without advancing the file, so readAll still
                // returns it from the beginning.
                m_payload = PresetFormat::decode(file.readAll());
            }
        } catch (const AppError& error) {
            m_parseError = error.shownText();
        }
    }
    // The page is redrawn before the message opens, so the box appears over the cleared preview.
    showImportState();
    if (m_parseError) {
        showParseError();
    }
}

// Must be called with m_parseError set, as it is dereferenced without a test. The error is
// forgotten once the box is answered.
void TransferPane::showParseError()
{
    MessageBoxes::Request request;
    request.title = QStringLiteral("Fichier invalide");
    request.message = *m_parseError;
    request.icon = QMessageBox::Warning;
    request.buttons
        = { { QStringLiteral("OK"), QMessageBox::AcceptRole, QStringLiteral("prefs.transfer.invalid-ok") } };
    QMessageBox* box = MessageBoxes::open(this, request, [this](QMessageBox::ButtonRole) { m_parseError.reset(); });
    if (box) {
        box->setObjectName(QStringLiteral("prefs.transfer.invalid-file"));
    }
}

void TransferPane::runImport()
{
    // Nothing starts without a loaded file, twice for the same file, during a running import, or
    // while imports are locked. The lock is tested here again because access can change after the
    // button was drawn.
    if ((!m_payload && !m_csv) || m_result || m_importing || m_imports.isLocked()) {
        return;
    }
    // Set before showImportState, which reads it to show the overlay and disable the import
    // button.
    m_importing = true;
    m_progress->restart();
    showImportState();
    if (m_csv) {
        // The coroutine gets its own copy of the file, so the preview can go on reading m_csv
        // during the import and clearing that member does not affect the running work.
        importCsvTask(this, &m_imports, *m_csv);
    } else {
        importTask(this, &m_imports, *m_payload);
    }
}

QCoro::Task<> TransferPane::importTask(QPointer<TransferPane> pane, ImportService* imports, ImportPayload payload)
{
    const ImportResult result = co_await imports->execute(std::move(payload), imports->yearOnScreen());
    // The import carries on even if the pane is closed; only the display of its result is skipped.
    if (pane) {
        pane->importEnded(result);
    }
}

QCoro::Task<> TransferPane::importCsvTask(QPointer<TransferPane> pane, ImportService* imports, CsvImportFile file)
{
    // The rows written are told on the queue's thread; the card shows them here.
    const qint64 total = file.records();
    // Reading the pane without a test is fine here: the coroutine starts at once inside runImport,
    // before anything has been awaited.
    QPointer<ImportOverlay> card = pane->m_progress;
    // The card is looked at on this thread only: the queue's thread posts to the
    // application, which outlives every window, and the card may be gone by then.
    const auto progress = [card, total](qint64 rows) {
        QMetaObject::invokeMethod(qApp, [card, rows, total]() {
            if (card) {
                card->setRows(rows, total);
            }
        });
    };
    // The file is moved away in this call, which is why the total was read from it beforehand.
    const ImportResult result = co_await imports->execute(std::move(file), imports->yearOnScreen(), progress);
    if (pane) {
        pane->importEnded(result);
    }
}

void TransferPane::importEnded(const ImportResult& result)
{
    // Cleared before the redraw, which would otherwise keep the overlay over the result.
    m_importing = false;
    m_result = result;
    // The file's rows are written: the result shows their counts, and "Nouvel import"
    // reads a file again. A large file's bytes are not kept behind the result.
    if (m_csv) {
        // Only the bytes are dropped. m_csv stays set with its survey, from which showImportState
        // still reads the counts for the hidden preview.
        m_csv->bytes = QByteArray();
    }
    showImportState();
    // Emitted last, so a receiver finds the result already drawn.
    Q_EMIT importFinished();
}

// Serves both "Annuler" and "Nouvel import": it returns the page to the state with no file chosen,
// also forgetting the file name.
void TransferPane::resetImport()
{
    m_payload.reset();
    m_csv.reset();
    m_result.reset();
    m_importFile.reset();
    m_parseError.reset();
    m_skippedLines.clear();
    m_refusedLines.clear();
    showImportState();
}

void TransferPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the overlay, so it has to be centred again whenever the pane changes size.
    placeProgress();
}

void TransferPane::placeProgress()
{
    const QSize size = m_progress->sizeHint();
    // Shifts the centre of the pane by half the card's size to find the top left corner. For a
    // pane of 600 by 400 and a card of 200 by 100, rect().center() is (299, 199) and the card
    // starts at (199, 149).
    m_progress->setGeometry(
        QRect(QPoint(0, 0), size).translated(rect().center() - QPoint(size.width() / 2, size.height() / 2)));
    // The overlay is a sibling of the sections, and those added after it would otherwise be
    // painted on top.
    m_progress->raise();
}

// Redraws the whole import side from the members and changes none of the import state itself, so
// it can be called after any change, in any order and as often as needed.
void TransferPane::showImportState()
{
    m_progress->setVisible(m_importing);
    if (m_importing) {
        placeProgress();
    }
    const bool locked = m_imports.isLocked();
    m_fileName->setText(
        m_importFile ? QFileInfo(*m_importFile).fileName() : QStringLiteral("Aucun fichier sélectionné"));
    m_locked->setVisible(locked);
    m_choose->setVisible(!locked);

    // A result replaces the preview, although the loaded file remains set behind it.
    m_preview->setVisible((m_payload || m_csv) && !m_result);
    if (m_payload || m_csv) {
        // A preset is counted from its decoded lists, a CSV file from the survey made while
        // loading. One of the two is set here, so the branch not taken is never dereferenced.
        const qsizetype counts[] = { m_payload ? m_payload->teachingUnits.size() : m_csv->survey.teachingUnits,
            m_payload ? m_payload->teachers.size() : m_csv->survey.teachers,
            m_payload ? m_payload->courses.size() : m_csv->survey.courses,
            m_payload ? m_payload->students.size() : m_csv->survey.students };
        // Only a JSON preset can carry preferences; for a CSV file this is always false.
        const bool preferences = m_payload && m_payload->preferences.has_value();
        for (int i = 0; i < 4; ++i) {
            m_counts[i]->setText(NumberTexts::integer(counts[i]));
        }
        m_prefsIncluded->setVisible(preferences);
        m_skipped->setVisible(!m_skippedLines.isEmpty() || !m_refusedLines.isEmpty());
        QStringList skipped;
        if (!m_skippedLines.isEmpty()) {
            skipped.append(transferSkippedSentence(m_skippedLines));
        }
        if (!m_refusedLines.isEmpty()) {
            skipped.append(transferRefusals(m_refusedLines));
        }
        m_skipped->setText(skipped.join(QLatin1Char('\n')));
        m_run->setVisible(!locked);
        // A preview with nothing in it has nothing to import.
        const bool anything
            = preferences || std::any_of(std::begin(counts), std::end(counts), [](qsizetype n) { return n > 0; });
        // A preset holding only preferences can be imported: its four counts are 0, yet the flag
        // alone makes it worth running. A file with neither leaves the button disabled.
        m_run->setEnabled(!m_importing && anything);
    }

    m_resultBox->setVisible(m_result.has_value());
    // Runs before the early return below, so old rows disappear on a reset too. removeRow also
    // deletes the widgets of the row, which is why addRow makes new ones each time.
    while (m_resultRows->rowCount() > 0) {
        m_resultRows->removeRow(0);
    }
    if (!m_result) {
        return;
    }
    const ImportResult& r = *m_result;
    // A write that failed as a whole says why where it is read at once, not only in
    // the folded list of errors.
    m_failure->setVisible(r.failure.has_value());
    m_failure->setText(r.failure.value_or(QString()));
    // Adds one label and value pair. Passing {} gives an invalid QColor, which leaves both labels
    // in their normal colour.
    const auto addRow = [this](const QString& label, const QString& value, const QString& id, const QColor& colour) {
        auto* name = new QLabel(label, m_resultBox);
        auto* shown = TestId::set(new QLabel(value, m_resultBox), { QStringLiteral("prefs.transfer.result"), id });
        if (colour.isValid()) {
            PreferencesForm::setTextColour(name, colour);
            PreferencesForm::setTextColour(shown, colour);
        }
        m_resultRows->addRow(name, shown);
    };
    // These four rows are shown even at 0, so an import that created nothing still says so. The
    // rows further down appear only when they have something to tell.
    addRow(QStringLiteral("UEs créées"), NumberTexts::integer(r.teachingUnitsCreated), QStringLiteral("units"), {});
    addRow(
        QStringLiteral("Enseignants créés"), NumberTexts::integer(r.teachersCreated), QStringLiteral("teachers"), {});
    addRow(QStringLiteral("Cours créés"), NumberTexts::integer(r.coursesCreated), QStringLiteral("courses"), {});
    addRow(QStringLiteral("Étudiants créés"), NumberTexts::integer(r.studentsCreated), QStringLiteral("students"), {});
    if (r.preferencesApplied) {
        addRow(QStringLiteral("Préférences"),
            QStringLiteral("Appliquées ✓"),
            QStringLiteral("preferences"),
            Colours::named(Colours::Named::Green, palette()));
    }
    if (r.skipped() >= 1) {
        addRow(QStringLiteral("Ignorés (doublons)"),
            NumberTexts::integer(r.skipped()),
            QStringLiteral("skipped"),
            Colours::secondary(palette()));
    }
    if (r.unknownOptions >= 1) {
        addRow(QStringLiteral("Option inconnue (ignorée)"),
            NumberTexts::integer(r.unknownOptions),
            QStringLiteral("unknown-options"),
            {});
    }
    m_resultSkipped->setVisible(!m_skippedLines.isEmpty());
    m_resultSkipped->setText(transferSkippedSentence(m_skippedLines));
    m_errorsToggle->setVisible(!r.errors.isEmpty());
    m_errorsToggle->setText(QStringLiteral("Erreurs (") + NumberTexts::integer(r.errors.size()) + QLatin1Char(')'));
    // Each redraw folds the error list, even one caused by a change of access.
    m_errorsToggle->setChecked(false);
    // Needed besides setChecked(false), which emits toggled only when the button was checked. On
    // the first result it is already unchecked, and the handler would not hide the list.
    m_errorsList->setVisible(false);
    m_errorsList->setText(r.errors.join(QLatin1Char('\n')));
}
