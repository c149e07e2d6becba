/*
 * Builds the page for the school's name and logo and for the teacher the user stands for, and
 * hosts the option and level group sections. The logo is copied into the application folder,
 * decoded once into m_logo and redrawn from there, while the settings keep only its path. The
 * profile area is rebuilt from scratch out of the sync state, the stored teacher id and the
 * teacher list, which is read asynchronously when the page is shown. Setting and sync signals lead
 * back to the same redraw methods, so the members they draw from must be up to date before a
 * setting is written.
 */
#include "views/preferences/InstitutionPane.h"

#include <cstdio>
#include <memory>

#include <poppler-qt6.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/core/LoadGuard.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/preferences/PreferencesStore.h"
#include "services/sync/SyncService.h"
#include "views/preferences/LevelGroupsSection.h"
#include "views/preferences/OptionsSection.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/TestId.h"

namespace {

// Used both as the smallest side of the preview label and as the height of the scaled logo, so the
// row keeps its height with or without a logo.
constexpr int kPreviewHeight = 44;

// The width follows the image's proportions: a 400 by 200 logo at height 44 becomes 88 by 44.
QPixmap rounded(const QImage& image, int height)
{
    const QImage scaled = image.scaledToHeight(height, Qt::SmoothTransformation);
    QPixmap pixmap(scaled.size());
    // A new pixmap has undefined content, so it is cleared first; otherwise the corners left out
    // by the clip could show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), scaled.size()), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, scaled);
    return pixmap;
}

} // namespace

// Gives none for every way of failing: an empty path, a missing file or a folder, a PDF that is
// locked or has no page, or data Qt cannot decode. Callers keep that none in m_logo, and showLogo
// then draws the placeholder icon.
std::optional<QImage> InstitutionPane::readLogo(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    // The extension alone decides which reader is used, in upper or lower case. A PDF goes through
    // Poppler and just its first page is used; everything else is left to QImage.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        // A locked document needs a password before its pages can be drawn, so it is treated as
        // unreadable.
        if (!document || document->isLocked() || document->numPages() < 1) {
            return std::nullopt;
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        // The page is declared after the document and so is destroyed before it, on every return
        // path.
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        if (!page) {
            return std::nullopt;
        }
        // PDF sizes are in points of 1/72 inch, so 144 dots per inch gives two pixels per point: a
        // page 300 points wide becomes an image 600 pixels wide. That leaves detail to scale down
        // from.
        const QImage image = page->renderToImage(144, 144);
        if (image.isNull()) {
            return std::nullopt;
        }
        return image;
    }
    QImage image(path);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

// The widgets come first, then the signal connections, then the first drawing of logo and profile,
// because both drawing methods use the labels and containers without null tests. The teachers are
// not read here but when the page is first shown.
InstitutionPane::InstitutionPane(const PreferencesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.pane.0"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    QGroupBox* school = PreferencesForm::section(QStringLiteral("Établissement"), this);
    auto* form = new QFormLayout;
    m_name = TestId::set(new QLineEdit(school), QStringLiteral("prefs.institution.school-name"));
    m_name->setPlaceholderText(QStringLiteral("ex. : École supérieure des arts"));
    m_name->setText(PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::institutionName));
    // textEdited is sent for typing and not for setText, so filling the field from the settings
    // does not write the name again. Each keystroke is stored at once; there is no save step.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_services.settings->setString(QString::fromLatin1(PreferenceKeys::institutionName), text);
    });
    form->addRow(QStringLiteral("Nom"), m_name);
    PreferencesForm::column(school)->addLayout(form);

    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(12);
    logoRow->addWidget(new QLabel(QStringLiteral("Logo"), school));
    logoRow->addStretch(1);
    m_preview = TestId::set(new QLabel(school), QStringLiteral("prefs.institution.logo-preview"));
    m_preview->setMinimumSize(kPreviewHeight, kPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    logoRow->addWidget(m_preview);
    m_fileName
        = TestId::set(PreferencesForm::secondary(QString(), school), QStringLiteral("prefs.institution.logo-name"));
    logoRow->addWidget(m_fileName);
    m_removeLogo = TestId::set(
        new QPushButton(QStringLiteral("Supprimer"), school), QStringLiteral("prefs.institution.logo-remove"));
    m_removeLogo->setToolTip(QStringLiteral("Retirer le logo de l'établissement"));
    connect(m_removeLogo, &QPushButton::clicked, this, &InstitutionPane::removeLogo);
    logoRow->addWidget(m_removeLogo);
    auto* choose = TestId::set(
        new QPushButton(QStringLiteral("Choisir…"), school), QStringLiteral("prefs.institution.logo-choose"));
    choose->setToolTip(QStringLiteral("Choisir le logo de l'établissement"));
    connect(choose, &QPushButton::clicked, this, &InstitutionPane::chooseLogo);
    logoRow->addWidget(choose);
    PreferencesForm::column(school)->addLayout(logoRow);
    PreferencesForm::column(school)->addWidget(PreferencesForm::caption(
        QStringLiteral("Le nom est inscrit dans chaque sauvegarde, pour savoir à quel établissement elle appartient "
                       "avant de la restaurer. Logo : PDF ou PNG haute résolution, redimensionné automatiquement."),
        school));
    page->addWidget(school);

    QGroupBox* profile = PreferencesForm::section(QStringLiteral("Mon profil enseignant"), this);
    m_profile = TestId::set(new QWidget(profile), QStringLiteral("prefs.institution.profile"));
    // The layout installs itself on its parent widget, which is why its pointer is not kept:
    // rebuildProfile gets it back through layout(). This container stays for the life of the pane
    // and only its contents are replaced.
    new QVBoxLayout(m_profile);
    m_profile->layout()->setContentsMargins(0, 0, 0, 0);
    PreferencesForm::column(profile)->addWidget(m_profile);
    m_profileFooter
        = TestId::set(PreferencesForm::caption(
                          QStringLiteral("Indiquez quel enseignant vous représentez dans Quillbrook. Ce choix est "
                                         "définitif et irréversible, sauf réinitialisation complète de la base "
                                         "de données."),
                          profile),
            QStringLiteral("prefs.institution.profile-footer"));
    PreferencesForm::column(profile)->addWidget(m_profileFooter);
    page->addWidget(profile);

    m_options = new OptionsSection(m_services, this);
    // Failures from the options section are passed on as this pane's own signal, so the owner
    // listens in one place for those and for the logo failures.
    connect(m_options, &OptionsSection::actionFailed, this, &InstitutionPane::actionFailed);
    page->addWidget(m_options);
    m_levelGroups = new LevelGroupsSection(m_services, this);
    page->addWidget(m_levelGroups);
    page->addStretch(1);

    connect(m_services.settings, &Settings::changed, this, &InstitutionPane::onSettingChanged);
    // Both sync values decide which form the profile area takes, so a change in either rebuilds
    // it.
    connect(m_services.sync, &SyncService::callerTeacherIdChanged, this, &InstitutionPane::rebuildProfile);
    connect(m_services.sync, &SyncService::callerPendingChanged, this, &InstitutionPane::rebuildProfile);
    loadLogoImage();
    rebuildProfile();
}

// Handles changes from this pane and from elsewhere alike. Keys not listed here do not affect
// anything drawn by this class.
void InstitutionPane::onSettingChanged(const QString& key)
{
    if (key == QLatin1String(PreferenceKeys::institutionName)) {
        const QString stored = PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::institutionName);
        // The name being typed can come back through this signal. setText moves the cursor to the
        // end, so setting an identical text would disturb an edit in the middle of the name.
        if (m_name->text() != stored) {
            m_name->setText(stored);
        }
    } else if (key == QLatin1String(PreferenceKeys::logoPath)) {
        // This redraws from m_logo and does not read the file again, which is why installLogo and
        // removeLogo update m_logo before they write the path.
        showLogo();
    } else if (key == QLatin1String(PreferenceKeys::personalTeacherId)
        || key == QLatin1String(PreferenceKeys::syncEnabled) || key == QLatin1String(PreferenceKeys::syncServerURL)
        || key == QLatin1String(PreferenceKeys::lastNameFirst)
        || key == QLatin1String(PreferenceKeys::lastNameUppercase)) {
        // The two name settings belong here because teacher names are formatted from them, in the
        // picker as well as in the fixed profile line.
        rebuildProfile();
    }
}

void InstitutionPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The list is read again at each showing, so teachers added since the last visit appear. The
    // task is not awaited: the page shows its present state until the read ends.
    loadTeachers();
}

// Decodes the logo from the stored path when the pane is built. Later redraws use the image in
// memory and leave the disk alone.
void InstitutionPane::loadLogoImage()
{
    const QString path = PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::logoPath);
    if (!path.isEmpty()) {
        m_logo = readLogo(path);
    }
    showLogo();
}

// The picture and the file name are decided separately. If a path is stored but its file could not
// be read, the placeholder icon appears next to the file name, and the remove button stays
// available to clear the setting.
void InstitutionPane::showLogo()
{
    const QString path = PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::logoPath);
    if (m_logo) {
        m_preview->setPixmap(rounded(*m_logo, kPreviewHeight));
    } else {
        const QColor secondary = Colours::secondary(palette());
        m_preview->setPixmap(Icons::drawn(QStringLiteral("photo"), secondary).pixmap(28, 28));
    }
    if (path.isEmpty()) {
        m_fileName->setText(QStringLiteral("Aucun logo sélectionné"));
        PreferencesForm::setTextColour(m_fileName, Colours::secondary(palette()));
    } else {
        m_fileName->setText(
            QFontMetrics(m_fileName->font()).elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle, 220));
        PreferencesForm::setTextColour(m_fileName, palette().color(QPalette::WindowText));
    }
    m_removeLogo->setVisible(!path.isEmpty());
}

void InstitutionPane::chooseLogo()
{
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Choisir");
    options.title = QStringLiteral("Choisissez le logo de l'établissement (PDF ou PNG recommandé)");
    options.filters = { FileDialogs::Filters::logos() };
    const std::optional<QString> file = m_services.chooseFile(this, options);
    // Neither a missing result nor an empty path names a file, so the current logo stays and no
    // failure is reported.
    if (!file || file->isEmpty()) {
        return;
    }
    if (const std::optional<QString> failure = installLogo(*file)) {
        Q_EMIT actionFailed(QStringLiteral("Logo non enregistré : ") + *failure);
    }
}

// Copies the file into the application folder and records the copy, so the logo does not depend on
// the place it was picked from. Gives none on success, otherwise the reason as text for the user.
// The copy is completed under a temporary name before it replaces anything, so a failed copy
// leaves the previous logo and its setting as they were.
std::optional<QString> InstitutionPane::installLogo(const QString& file)
{
    const QDir folder(m_services.applicationFolder);
    // mkpath also succeeds when the folder already exists, so this fails just when the folder
    // cannot be made.
    if (!QDir().mkpath(folder.absolutePath())) {
        return QStringLiteral("impossible de créer le dossier « ") + QDir::toNativeSeparators(folder.absolutePath())
            + QStringLiteral(" »");
    }
    // The name is ours: "logo." and the chosen file's extension, so the copy stays in the folder.
    const QString destination = folder.filePath(QStringLiteral("logo.") + QFileInfo(file).suffix().toLower());
    // Choosing "Ecole.PNG" gives "logo.png" as the destination and "logo.png.partial" while
    // copying. Both are in the same folder, so the rename stays within one file system.
    const QString partial = destination + QStringLiteral(".partial");
    // QFile::copy refuses to overwrite, so a partial file left by an interrupted copy would make
    // every later attempt fail.
    QFile::remove(partial);
    QFile source(file);
    if (!source.copy(partial)) {
        // A copy that broke off may have left part of the file. The error text is then taken from
        // source, the object whose copy failed.
        QFile::remove(partial);
        return source.errorString();
    }
    // rename(2) replaces the previous copy of the same name in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        return QStringLiteral("impossible de remplacer « ") + QDir::toNativeSeparators(destination)
            + QStringLiteral(" »");
    }
    // The image is loaded before the path is written, because the change signal for that path
    // calls showLogo, which draws whatever m_logo holds at that moment.
    m_logo = readLogo(destination);
    m_services.settings->setString(QString::fromLatin1(PreferenceKeys::logoPath), destination);
    // Replacing one PNG with another stores the same path, "logo.png" in the same folder, so the
    // redraw is done here and does not rely on a change being reported.
    showLogo();
    return std::nullopt;
}

// Deletes the stored copy, forgets the image and clears the path, in that order. The result of the
// deletion is not tested, so a file that is already gone does not keep the logo setting alive.
void InstitutionPane::removeLogo()
{
    const QString path = PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::logoPath);
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
    // Cleared before the setting for the same reason as in installLogo: a redraw set off by the
    // setting must not show the old image.
    m_logo.reset();
    m_services.settings->setString(QString::fromLatin1(PreferenceKeys::logoPath), QString());
    showLogo();
}

QCoro::Task<> InstitutionPane::loadTeachers()
{
    // The ticket is taken before the wait and tested after it, ahead of any use of the pane's
    // members.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    QList<Teacher> teachers;
    bool read = true;
    try {
        teachers = co_await m_services.store->teachers();
    } catch (const std::exception&) {
        teachers.clear();
        // The outcome is kept apart from the list because an empty list alone cannot tell a school
        // with no teacher from a read that failed. rebuildProfile shows a different row for each.
        read = false;
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_teachers = teachers;
    // A failed read keeps the loading row: it is not an empty school.
    m_teachersRead = read;
    rebuildProfile();
    // Sent after a failed read as well, once the profile area has been rebuilt; it means the
    // attempt is over, not that teachers were found.
    Q_EMIT teachersLoaded();
}

// Looks the id up in the whole list, inactive teachers included, so a profile set earlier keeps
// its name after that teacher becomes inactive.
QWidget* InstitutionPane::teacherLine(const QString& id, QWidget* parent) const
{
    for (const Teacher& teacher : m_teachers) {
        if (teacher.id == id) {
            const QString name
                = Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, *m_services.settings);
            return TestId::set(PreferencesForm::symbolRow(QStringLiteral("person.crop.circle.badge.checkmark"),
                                   name,
                                   parent,
                                   6,
                                   parent->palette().color(QPalette::WindowText)),
                QStringLiteral("prefs.institution.profile-teacher"));
        }
    }
    // Reached while the teachers are not loaded yet or when the id is not among them. The raw id
    // stands in for the name until loadTeachers rebuilds the area with a list that contains it.
    return TestId::set(
        PreferencesForm::secondary(QStringLiteral("Enseignant·e (ID ") + id + QStringLiteral(")"), parent),
        QStringLiteral("prefs.institution.profile-teacher"));
}

// Chooses one of six forms, the first that applies: waiting for the sync key, set by the key, set
// by the user, no teacher at all, still loading, or the picker. The order matters, since a teacher
// given by the key takes precedence over the one stored in the settings, and a settled profile is
// shown without waiting for the teacher list.
void InstitutionPane::rebuildProfile()
{
    QLayout* layout = m_profile->layout();
    // Everything is thrown away and built again, so no pointer to a widget in this area may be
    // kept in a member. The choice in progress survives because it is held as an id in
    // m_pendingTeacherId.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool synchronised = m_services.sync->mode() == SyncMode::Synchronised;
    // The key's teacher counts only in synchronised mode; in any other mode the id is left empty
    // and the stored setting decides.
    const std::optional<QString> keyTeacherId
        = synchronised ? m_services.sync->callerTeacherId() : std::optional<QString>();
    const QString personal = PreferenceKeys::textValue(*m_services.settings, PreferenceKeys::personalTeacherId);
    const bool pending = m_services.sync->callerPending();
    if (synchronised && pending) {
        layout->addWidget(
            TestId::set(PreferencesForm::symbolRow(QStringLiteral("key.fill"),
                            QStringLiteral("Sera défini à la prochaine synchronisation, d'après votre clé"),
                            m_profile),
                QStringLiteral("prefs.institution.profile-pending")));
    } else if (keyTeacherId) {
        layout->addWidget(teacherLine(*keyTeacherId, m_profile));
        layout->addWidget(TestId::set(
            PreferencesForm::symbolRow(
                QStringLiteral("key.fill"), QStringLiteral("défini par votre clé de synchronisation"), m_profile),
            QStringLiteral("prefs.institution.profile-key")));
    } else if (!personal.isEmpty()) {
        // Once an id is stored this form offers no picker or button, which is how the choice is
        // kept final in the interface.
        layout->addWidget(teacherLine(personal, m_profile));
        layout->addWidget(TestId::set(
            PreferencesForm::symbolRow(QStringLiteral("lock.fill"),
                QStringLiteral("Réglage définitif — modifiable uniquement en réinitialisant la base de données."),
                m_profile),
            QStringLiteral("prefs.institution.profile-locked")));
    } else if (m_teachers.isEmpty() && m_teachersRead) {
        // The read ended with no teacher: say so, and where teachers are added.
        layout->addWidget(TestId::set(PreferencesForm::symbolRow(QStringLiteral("person.crop.circle"),
                                          QStringLiteral("Aucun enseignant pour l'instant : ajoutez les enseignants "
                                                         "dans la section « Enseignants », puis revenez ici "
                                                         "choisir votre profil."),
                                          m_profile),
            QStringLiteral("prefs.institution.profile-empty")));
    } else if (m_teachers.isEmpty()) {
        // The list is empty and no read has succeeded, so the row shows a busy bar instead of
        // claiming that there are no teachers.
        auto* loading = TestId::set(new QWidget(m_profile), QStringLiteral("prefs.institution.profile-loading"));
        auto* row = new QHBoxLayout(loading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* spinner = new QProgressBar(loading);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(40);
        row->addWidget(spinner);
        row->addWidget(PreferencesForm::secondary(QStringLiteral("Chargement des enseignants…"), loading));
        row->addStretch(1);
        layout->addWidget(loading);
    } else {
        auto* chooser = new QWidget(m_profile);
        auto* row = new QHBoxLayout(chooser);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("Enseignant·e"), chooser));
        auto* picker = TestId::set(new QComboBox(chooser), QStringLiteral("prefs.institution.profile-picker"));
        // The first row carries an empty id, so going back to it empties m_pendingTeacherId and
        // disables the button.
        picker->addItem(QStringLiteral("Choisir…"), QString());
        for (const Teacher& teacher : m_teachers) {
            // Inactive teachers cannot be picked as a new profile. An inactiveSince that is
            // present but empty counts as still active.
            if (teacher.inactiveSince && !teacher.inactiveSince->isEmpty()) {
                continue;
            }
            picker->addItem(
                Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, *m_services.settings),
                teacher.id);
        }
        // findData gives -1 for an id that is not in the list, and max turns that into row 0,
        // "Choisir…". This is done before the signal is connected, so restoring the selection does
        // not run the handler.
        picker->setCurrentIndex(std::max(0, picker->findData(m_pendingTeacherId)));
        PickerTypeAhead::install(picker); // a first or last name typed finds the teacher
        row->addWidget(picker, 1);
        auto* set = TestId::set(new QPushButton(QStringLiteral("Définir comme mon profil…"), chooser),
            QStringLiteral("prefs.institution.profile-set"));
        set->setEnabled(!m_pendingTeacherId.isEmpty());
        // Capturing the two widgets as plain pointers works because both are children of chooser
        // and are deleted with it, and the connection ends with the picker.
        connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, set](int index) {
            m_pendingTeacherId = picker->itemData(index).toString();
            set->setEnabled(!m_pendingTeacherId.isEmpty());
        });
        connect(set, &QPushButton::clicked, this, &InstitutionPane::askPersonalProfile);
        row->addWidget(set);
        layout->addWidget(chooser);
    }
    // The warning that the choice is final is of use only while a choice can still be made, so it
    // is hidden once a key or a stored id settles the profile, or while the key's answer is
    // awaited.
    m_profileFooter->setVisible(!keyTeacherId && personal.isEmpty() && !pending);
}

// Asks for confirmation before writing a setting that this page offers no way to change. Nothing
// is stored until the destructive button is pressed; cancelling keeps the picker and its
// selection.
void InstitutionPane::askPersonalProfile()
{
    if (m_pendingTeacherId.isEmpty()) {
        return;
    }
    QMessageBox* box = MessageBoxes::open(this,
        { QStringLiteral("Définir comme votre profil personnel ?"),
            QStringLiteral("Cette action est irréversible. La seule façon de la modifier ultérieurement sera de "
                           "réinitialiser complètement la base de données de Quillbrook."),
            { { QStringLiteral("Confirmer — ce choix est définitif"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("prefs.institution.profile-confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("prefs.institution.profile-cancel") } },
            QMessageBox::Warning },
        [this](QMessageBox::ButtonRole role) {
            // The id is tested again and read at this point, not captured when the box opened,
            // because the answer arrives later through this callback.
            if (role == QMessageBox::DestructiveRole && !m_pendingTeacherId.isEmpty()) {
                // When the store reports this key, onSettingChanged rebuilds the area and the
                // picker gives way to the locked line.
                m_services.settings->setString(
                    QString::fromLatin1(PreferenceKeys::personalTeacherId), m_pendingTeacherId);
            }
        });
    // The choice cannot be undone: Return does not confirm it, the keyboard starts on "Annuler".
    if (box) {
        // The button is found by object name, so this string has to stay equal to the id given to
        // "Annuler" above; if they differ, the default button is left as it was.
        if (auto* cancel = box->findChild<QPushButton*>(QStringLiteral("prefs.institution.profile-cancel"))) {
            box->setDefaultButton(cancel);
        }
    }
}
