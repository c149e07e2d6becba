/*
 * Compares a backup with the data now on this computer and restores it after a second
 * confirmation. The constructor fills the sheet from the candidate, then load adds the current
 * counts and whether a safety backup is needed. fillComparison rebuilds the table and showState
 * the notes, error, progress and buttons, both from the members, so a change of state has to be
 * followed by the matching call. The sheet answers for the candidate until restore sets
 * m_committed; while that flag is false, closing or destroying the sheet discards it.
 */
#include "views/preferences/RestoreBackupSheet.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/core/LoadGuard.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Counts in a column line up when every digit has one width. Most interface fonts
// (DejaVu Sans, Noto Sans…) draw their digits so already; for one that does not, the
// system's fixed-width font at the same size and weight takes the number's cell.
void giveEqualWidthDigits(QLabel* label)
{
    // Works on the label's current text and font, so both must be set before the call. A text
    // without digits, such as "…" or "conservées", keeps its font.
    const QString text = label->text();
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); })) {
        return;
    }
    const QFont base = label->font();
    const QFontMetrics metrics(base);
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    bool equal = true;
    // Zero is the reference width, so the loop starts at 1; a single digit of another width is
    // enough to bring in the fixed-width font.
    for (char digit = '1'; digit <= '9'; ++digit) {
        equal = equal && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
    }
    if (equal) {
        return;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF());
    fixed.setWeight(base.weight());
    label->setFont(fixed);
}

// Plain text is set explicitly because QLabel otherwise guesses the format and would render text
// that looks like markup.
QLabel* plainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* rowDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Strips spaces and tabs only, whereas QString::trimmed would also take line breaks. For a space,
// a tab, "abc" and a space, start stops at 2 and end at 5, which leaves "abc". For a text of
// blanks alone, start meets end and the result is empty.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

// Takes over the candidate and must settle its fate: either restore commits it or the sheet
// discards it. The widgets that fillComparison and showState write to are all created before the
// first call of each.
RestoreBackupSheet::RestoreBackupSheet(RestoreCandidate candidate, RestoreEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_candidate(std::move(candidate))
    , m_environment(environment.completed())
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Restaurer une sauvegarde"));
    TestId::set(this, QStringLiteral("prefs.restore.sheet"));
    setFixedWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = plainText(QStringLiteral("Restaurer cette sauvegarde ?"), this);
    QFont bold = title->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    QLabel* subtitleLabel = PreferencesForm::secondary(subtitle(m_candidate), this);
    subtitleLabel->setWordWrap(true);
    TestId::set(subtitleLabel, QStringLiteral("prefs.restore.subtitle"));
    column->addWidget(subtitleLabel);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always visible, the width left for the wrapped notes does not change with their
    // length, and the reader can see that there is more below.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The comparison and the notes are taller than this: they scroll.
    scroll->setFixedHeight(190);
    auto* inner = new QWidget(scroll);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(12);
    auto* gridFrame = TestId::set(new QFrame(inner), QStringLiteral("prefs.restore.comparison"));
    // The style sheet below selects the frame by this name, so that child widgets do not get the
    // background too. The dots are escaped there because a bare dot in a selector starts a class
    // name.
    gridFrame->setObjectName(QStringLiteral("prefs.restore.comparison"));
    const QColor tint = Colours::withOpacity(Colours::secondary(palette()), 0.12);
    // HexArgb writes the alpha along with the colour; the default form of name() drops it and the
    // tint would come out opaque.
    gridFrame->setStyleSheet(
        QStringLiteral("QFrame#prefs\\.restore\\.comparison { background: %1; border-radius: 8px; }")
            .arg(tint.name(QColor::HexArgb)));
    m_grid = new QGridLayout(gridFrame);
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setHorizontalSpacing(24);
    m_grid->setVerticalSpacing(6);
    innerColumn->addWidget(gridFrame);
    m_notes = TestId::set(new QWidget(inner), QStringLiteral("prefs.restore.notes"));
    auto* notesColumn = new QVBoxLayout(m_notes);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(6);
    innerColumn->addWidget(m_notes);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll);

    m_error = TestId::set(PreferencesForm::coloured(QString(), Colours::named(Colours::Named::Red, palette()), this),
        QStringLiteral("prefs.restore.error"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    // The file system's own words for a failure, apart from the sentence.
    m_errorDetail
        = TestId::set(PreferencesForm::caption(QString(), this), QStringLiteral("prefs.restore.error-detail"));
    // Selectable so that the user can copy the system's message.
    m_errorDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_errorDetail);

    auto* buttons = new QHBoxLayout;
    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_progress);
    // An empty range, 0 to 0, makes the bar a busy indicator: the progress of a restore is not
    // measured here.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(40);
    spinner->setTextVisible(false);
    progressRow->addWidget(spinner);
    m_progressText
        = TestId::set(PreferencesForm::secondary(QString(), m_progress), QStringLiteral("prefs.restore.progress"));
    // The whole text, over two lines when the buttons leave too little room.
    m_progressText->setWordWrap(true);
    progressRow->addWidget(m_progressText, 1);
    buttons->addWidget(m_progress, 1);
    // Stands in for m_progress while no restore runs. showState shows exactly one of the two, both
    // with stretch 1, so the buttons stay at the right edge.
    m_spacer = new QWidget(this);
    buttons->addWidget(m_spacer, 1);
    m_cancel = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("prefs.restore.cancel"));
    // Neither button is auto-default, so Return does not start a restore from this sheet.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &RestoreBackupSheet::reject);
    buttons->addWidget(m_cancel);
    m_confirm
        = TestId::set(new QPushButton(QStringLiteral("Restaurer…"), this), QStringLiteral("prefs.restore.confirm"));
    m_confirm->setAutoDefault(false);
    // Red while it can be pressed; disabled, it looks like any disabled button.
    QPalette destructive = m_confirm->palette();
    // The disabled colour group is left as it was, which is why the colour is not set for all
    // groups at once.
    const QColor red = Colours::named(Colours::Named::Red, palette());
    destructive.setColor(QPalette::Active, QPalette::ButtonText, red);
    destructive.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    m_confirm->setPalette(destructive);
    connect(m_confirm, &QPushButton::clicked, this, &RestoreBackupSheet::askConfirmation);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Whatever closes the sheet, a candidate no restore took is dropped with its folder.
    connect(this, &QDialog::finished, this, [this]() {
        // m_committed is true from the moment a restore begins, because the service is then
        // working with the candidate; it is false again after a failure.
        if (!m_committed) {
            RestoreService::discard(m_candidate);
        }
    });

    // The first fill shows the backup's own figures at once, with "…" in the column for the
    // current data; load then replaces it.
    fillComparison();
    showState();
    load();
}

// Covers a sheet destroyed without being closed, for instance along with its parent, in which case
// finished is not emitted.
RestoreBackupSheet::~RestoreBackupSheet()
{
    if (!m_committed) {
        RestoreService::discard(m_candidate);
    }
}

// The date comes from the candidate first, then from the manifest's creation instant turned into
// local time. If neither gives one, the file name stands alone after the school: "Lycée —
// copie.db". Without a school name the prefix is simply empty.
QString RestoreBackupSheet::subtitle(const RestoreCandidate& candidate)
{
    QString prefix;
    if (candidate.manifest && candidate.manifest->schoolName) {
        prefix = *candidate.manifest->schoolName + QStringLiteral(" — ");
    }
    std::optional<QDateTime> date = candidate.backupDate;
    if (!date && candidate.manifest) {
        if (const auto created = DateTexts::parseIsoInstant(candidate.manifest->createdAt)) {
            date = created->toLocalTime();
        }
    }
    if (!date) {
        return prefix + candidate.fileName;
    }
    // A fixed French locale, so that the month's name matches the French sentence whatever the
    // system language is. The quotes in the format keep "à" as literal text.
    const QLocale french(QLocale::French, QLocale::France);
    return prefix + QStringLiteral("Sauvegarde du ") + french.toString(*date, QStringLiteral("d MMMM yyyy 'à' HH:mm"))
        + QStringLiteral(" — ") + candidate.fileName;
}

// Returns three to five notes: the last three appear for every backup, the one about the server
// and the one about an old .db file only when they apply. It reads nothing but its arguments, so
// the caller has to call it again when the server or the need for a safety backup changes.
QStringList RestoreBackupSheet::notes(
    const RestoreCandidate& candidate, const QString& currentServer, bool noSafetyBackup)
{
    QStringList notes;
    if (candidate.manifest && candidate.manifest->server) {
        const QString server = *candidate.manifest->server;
        // An address made only of spaces and tabs counts as no server. When both sides name the
        // same server, neither branch adds a note.
        if (trimSpacesAndTabs(currentServer).isEmpty()) {
            notes.append(QStringLiteral("Établissement : sauvegarde faite avec le serveur ") + server
                + QStringLiteral(". Cet ordinateur ne se synchronise avec aucun serveur."));
        } else if (!BackupManifest::sameServer(server, currentServer)) {
            notes.append(QStringLiteral("⚠︎ Autre établissement ? Cette sauvegarde a été faite avec le serveur ")
                + server + QStringLiteral(", cet ordinateur se synchronise avec ") + currentServer
                + QStringLiteral(". Rien ne sera envoyé automatiquement : la prochaine synchronisation proposera de "
                                 "rattacher ces données au serveur actuel. Vérifiez le serveur dans Préférences avant "
                                 "de synchroniser."));
        }
    }
    if (!candidate.includesFiles) {
        notes.append(QStringLiteral("Ancienne sauvegarde (.db) : elle ne contient que la base de données. Les photos, "
                                    "documents et le logo actuels sont conservés."));
    }
    notes.append(noSafetyBackup
            ? QStringLiteral("Cet ordinateur ne contient encore aucune donnée : la restauration se fait sans "
                             "sauvegarde préalable.")
            : QStringLiteral("L'état actuel est sauvegardé d'abord : restaurer cette copie annule la restauration."));
    notes.append(QStringLiteral("Les préférences et les réglages de synchronisation ne changent pas."));
    notes.append(QStringLiteral(
        "Synchronisation : la copie restaurée reprend à son propre point de synchronisation — la prochaine réception "
        "lui ramènera les modifications et les suppressions faites sur le serveur depuis la sauvegarde. Seules les "
        "modifications que la sauvegarde n'avait pas encore envoyées partiront, et elles remplaceront sur le serveur "
        "les versions plus récentes de ces mêmes éléments."));
    return notes;
}

// Describes the same two cases as notes does, so the wording of both has to stay in step. The list
// of replaced things grows with includesFiles: an old .db backup announces the database alone.
QString RestoreBackupSheet::confirmationMessage(bool noSafetyBackup, bool includesFiles)
{
    QString message = noSafetyBackup
        ? QStringLiteral("Cet ordinateur ne contient encore aucune donnée : rien n'est à sauvegarder avant. La base de "
                         "données")
        : QStringLiteral("L'état actuel est d'abord sauvegardé dans votre dossier de sauvegarde. La base de données");
    if (includesFiles) {
        message += QStringLiteral(", les photos, les documents et le logo");
    }
    return message + QStringLiteral(" sont ensuite remplacés par ceux de la sauvegarde, et l'application redémarre.");
}

QString RestoreBackupSheet::failureText(const std::exception& error)
{
    QString description = AppError::messageOf(error).trimmed();
    static const QString closing = QStringLiteral(".!?…");
    // Ends the description with a full stop unless it already closes with one of the four marks,
    // since a further sentence follows: "Disque plein" becomes "Disque plein.", while "Échec…"
    // stays as it is. isEmpty is tested first because back() needs at least one character.
    if (description.isEmpty() || !closing.contains(description.back())) {
        description += QLatin1Char('.');
    }
    // The pointer form of dynamic_cast gives null for any other type of error. The folder is named
    // only when the error carries one; all other failures get the sentence saying that the current
    // data are intact, so that message rests entirely on previousDataFolder.
    const auto* restoreError = dynamic_cast<const RestoreError*>(&error);
    if (restoreError && restoreError->previousDataFolder()) {
        return QStringLiteral("La restauration n'a pas eu lieu : ") + description
            + QStringLiteral(" Une partie de vos données précédentes n'a pas pu être remise en place : elles se "
                             "trouvent dans le dossier « restore-previous » (")
            + *restoreError->previousDataFolder() + QStringLiteral(").");
    }
    return QStringLiteral("La restauration n'a pas eu lieu : ") + description
        + QStringLiteral(" Vos données actuelles sont intactes.");
}

// Only a full disk brings a detail line; for every other error there is none and showState keeps
// the line hidden.
std::optional<QString> RestoreBackupSheet::failureDetail(const std::exception& error)
{
    if (const auto* full = dynamic_cast<const BackupDiskFullError*>(&error)) {
        return full->detail();
    }
    return std::nullopt;
}

// Rebuilds the whole table, first from the constructor without current counts and again from load
// once m_current is set. Column 0 holds the labels, 1 the current data and 2 the backup.
void RestoreBackupSheet::fillComparison()
{
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        // The layout item does not own its widget, so the two are deleted separately; otherwise
        // the old labels would stay in the frame under the new ones.
        delete item->widget();
        delete item;
    }
    QWidget* host = m_grid->parentWidget();
    QFont headline = font();
    headline.setBold(true);
    auto header = [&](const QString& text, int column) {
        QLabel* label = plainText(text, host);
        label->setFont(headline);
        m_grid->addWidget(label, 0, column);
    };
    header(QStringLiteral("Maintenant"), 1);
    header(QStringLiteral("Sauvegarde"), 2);
    m_grid->addWidget(rowDivider(host), 1, 0, 1, 3);

    // Row 0 holds the headers and row 1 the first divider. The four counts then take rows 2 to 5,
    // the second divider row 6, and photos, documents and logo rows 7 to 9.
    int rowIndex = 2;
    // An empty optional means something different in each column. For the current data the value
    // is still being read and shows as "…"; for the backup the item is not part of it, so keptWord
    // appears in the secondary colour.
    auto addRow = [&](const QString& label,
                      const std::optional<QString>& now,
                      const std::optional<QString>& backup,
                      const QString& keptWord,
                      const QString& id) {
        m_grid->addWidget(plainText(label, host), rowIndex, 0);
        QLabel* nowLabel
            = TestId::set(plainText(now.value_or(QStringLiteral("…")), host), { id, QStringLiteral("now") });
        giveEqualWidthDigits(nowLabel);
        m_grid->addWidget(nowLabel, rowIndex, 1);
        QLabel* backupLabel = TestId::set(plainText(backup.value_or(keptWord), host), { id, QStringLiteral("backup") });
        giveEqualWidthDigits(backupLabel);
        if (!backup) {
            // Bold marks a value that the restore would change: 12 now against 10 in the backup
            // puts "10" in bold. The shown texts are compared, and nothing is marked while the
            // current value is unknown.
            PreferencesForm::setTextColour(backupLabel, Colours::secondary(palette()));
        } else if (now && *now != *backup) {
            // Starts from the label's own font, which giveEqualWidthDigits may just have replaced,
            // so the fixed-width digits survive.
            QFont font = backupLabel->font();
            font.setBold(true);
            backupLabel->setFont(font);
        }
        m_grid->addWidget(backupLabel, rowIndex, 2);
        ++rowIndex;
    };
    auto number = [](qint64 value) { return NumberTexts::integer(value); };
    // Until load has set m_current, each row gets an empty optional and so a "…"; pick runs only
    // when there are counts to read.
    auto known = [this](auto pick) -> std::optional<QString> {
        if (!m_current) {
            return std::nullopt;
        }
        return pick(*m_current);
    };
    const RestoreCounts& backup = m_candidate.counts;
    const QString rowId = QStringLiteral("prefs.restore.row");
    // The counts of the first four rows are plain numbers in every backup, so the word for a kept
    // item is not used and stays empty.
    addRow(QStringLiteral("Étudiants"),
        known([&](const RestoreCounts& c) { return number(c.students); }),
        number(backup.students),
        QString(),
        rowId + QStringLiteral(".students"));
    addRow(QStringLiteral("Cours"),
        known([&](const RestoreCounts& c) { return number(c.courses); }),
        number(backup.courses),
        QString(),
        rowId + QStringLiteral(".courses"));
    addRow(QStringLiteral("Notes"),
        known([&](const RestoreCounts& c) { return number(c.grades); }),
        number(backup.grades),
        QString(),
        rowId + QStringLiteral(".grades"));
    addRow(QStringLiteral("Présences"),
        known([&](const RestoreCounts& c) { return number(c.attendance); }),
        number(backup.attendance),
        QString(),
        rowId + QStringLiteral(".attendance"));
    // The divider takes a grid row of its own, hence the increment; without it the next row would
    // be laid over the line.
    m_grid->addWidget(rowDivider(host), rowIndex++, 0, 1, 3);
    auto optionalNumber = [&](const std::optional<qint64>& value) -> std::optional<QString> {
        return value ? std::optional<QString>(number(*value)) : std::nullopt;
    };
    auto yesNo = [](const std::optional<bool>& value) -> std::optional<QString> {
        if (!value) {
            return std::nullopt;
        }
        return *value ? QStringLiteral("oui") : QStringLiteral("non");
    };
    // A missing count for the current data is turned into an empty text rather than passed on as
    // an empty optional, which addRow would show as "…", as though it were still loading.
    addRow(QStringLiteral("Photos"),
        known([&](const RestoreCounts& c) { return optionalNumber(c.photos).value_or(QString()); }),
        optionalNumber(backup.photos),
        QStringLiteral("conservées"),
        rowId + QStringLiteral(".photos"));
    addRow(QStringLiteral("Documents"),
        known([&](const RestoreCounts& c) { return optionalNumber(c.documents).value_or(QString()); }),
        optionalNumber(backup.documents),
        QStringLiteral("conservés"),
        rowId + QStringLiteral(".documents"));
    addRow(QStringLiteral("Logo"),
        known([&](const RestoreCounts& c) { return yesNo(c.hasLogo).value_or(QString()); }),
        yesNo(backup.hasLogo),
        QStringLiteral("conservé"),
        rowId + QStringLiteral(".logo"));
}

// The one place that turns m_restoring, m_errorText and m_noSafetyBackup into what is seen. The
// notes are rebuilt each time because they depend on the last of these and on the server setting,
// which is read afresh here.
void RestoreBackupSheet::showState()
{
    auto* notesColumn = static_cast<QVBoxLayout*>(m_notes->layout());
    while (QLayoutItem* item = notesColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString server = m_environment.settings->stringValue(QString(SettingsKeys::syncServerURL), QString());
    for (const QString& note : notes(m_candidate, server, m_noSafetyBackup)) {
        QLabel* label = PreferencesForm::secondary(QStringLiteral("• ") + note, m_notes);
        label->setWordWrap(true);
        notesColumn->addWidget(label);
    }
    m_error->setVisible(m_errorText.has_value());
    m_error->setText(m_errorText.value_or(QString()));
    // The label's own text tells whether there is a detail, so restore sets it before calling this
    // method. An old detail cannot show without a current error, since m_errorText is tested too.
    m_errorDetail->setVisible(m_errorText.has_value() && m_errorDetail->text().size() > 0);
    m_progress->setVisible(m_restoring);
    m_spacer->setVisible(!m_restoring);
    m_progressText->setText(m_noSafetyBackup ? QStringLiteral("Restauration…")
                                             : QStringLiteral("Sauvegarde de l'état actuel, puis restauration…"));
    m_cancel->setEnabled(!m_restoring);
    m_confirm->setEnabled(!m_restoring);
    // A line that appears or wraps makes the sheet taller, never drawn over the rest.
    adjustSize();
}

// Asks the service two questions in turn and updates the sheet after each, so the counts appear
// without waiting for the second answer. loaded is emitted once both are in.
QCoro::Task<> RestoreBackupSheet::load()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // A copy in the coroutine, because m_environment disappears with the sheet if that is
    // destroyed during a wait.
    const RestoreEnvironment environment = m_environment;
    const RestoreCounts counts = co_await RestoreService::currentCounts(environment);
    if (!alive.ownerAlive()) {
        co_return;
    }
    m_current = counts;
    fillComparison();
    const bool empty = co_await RestoreService::needsNoSafetyBackup(environment);
    // Each wait is a new chance for the sheet to be destroyed, so the check made after the first
    // one does not cover this one.
    if (!alive.ownerAlive()) {
        co_return;
    }
    m_noSafetyBackup = empty;
    showState();
    Q_EMIT loaded();
}

void RestoreBackupSheet::askConfirmation()
{
    if (m_restoring) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Quillbrook va se fermer puis se rouvrir");
    // The message is fixed when the box opens, from the answer about the safety backup known at
    // that moment.
    request.message = confirmationMessage(m_noSafetyBackup, m_candidate.includesFiles);
    request.buttons = { { QStringLiteral("Restaurer et relancer"),
                            QMessageBox::DestructiveRole,
                            QStringLiteral("prefs.restore.relaunch") },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("prefs.restore.alert-cancel") } };
    // The box answers later through the callback, when the sheet may already be gone; the guarded
    // pointer is then null and the answer is ignored.
    const QPointer<RestoreBackupSheet> self(this);
    QMessageBox* box = MessageBoxes::open(this, request, [self](QMessageBox::ButtonRole role) {
        if (self && role == QMessageBox::DestructiveRole) {
            self->restore();
        }
    });
    // Return cancels: the destructive choice is never the default one.
    if (box) {
        // Looks the button up by the identifier given to it in the request above, so the two
        // strings must stay equal; otherwise the default button is left as it was.
        if (auto* cancel = box->findChild<QPushButton*>(QStringLiteral("prefs.restore.alert-cancel"))) {
            box->setDefaultButton(cancel);
        }
    }
}

// Hands the candidate to the service and comes back to an editable sheet only on failure. The
// guard at the top matters because the callback of the confirmation box calls this method
// directly.
QCoro::Task<> RestoreBackupSheet::restore()
{
    if (m_restoring) {
        co_return;
    }
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    m_restoring = true;
    m_errorText.reset();
    // Set before the wait, so that destroying the sheet in the middle of a restore does not
    // discard the files being restored.
    m_committed = true;
    showState();
    std::optional<QString> failure;
    std::optional<QString> detail;
    try {
        co_await RestoreService::restore(m_candidate, m_environment);
    } catch (const std::exception& error) {
        // The texts are taken while the exception is alive; the members are left alone until the
        // ticket below has confirmed that the sheet still exists.
        failure = failureText(error);
        detail = failureDetail(error);
    }
    // After a success m_restoring stays true, so the buttons remain disabled and reject keeps
    // refusing to close: there is nothing left to decide here before the application restarts.
    if (!alive.ownerAlive() || !failure) {
        co_return;
    }
    // The candidate is the sheet's responsibility again: the user can try once more, or close the
    // sheet and have it discarded. The detail is set before showState, which reads it back to
    // decide whether to show that line.
    m_committed = false;
    m_errorText = failure;
    m_errorDetail->setText(detail.value_or(QString()));
    m_restoring = false;
    showState();
    Q_EMIT restoreFailed();
}

// Cancel, Escape and the window's close button all come through here, so one test is enough to
// hold the sheet open. Otherwise the base class closes it and emits finished, which discards the
// candidate.
void RestoreBackupSheet::reject()
{
    // A restore under way cannot be left.
    if (m_restoring) {
        return;
    }
    QDialog::reject();
}
