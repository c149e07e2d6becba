#include "views/teachers/TeacherFormView.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/access/EditAccess.h"
#include "services/core/ApplicationFolder.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PortraitFile.h"
#include "views/widgets/TestId.h"

namespace {

QPixmap portraitPixmap(const std::optional<QImage>& image, const QPalette& palette)
{
    const int size = 60;
    QPixmap pixmap(size + 4, size + 4);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, size, size);
    const QColor accent = palette.color(QPalette::Highlight);
    if (image && !image->isNull()) {
        QPainterPath path;
        path.addEllipse(circle);
        painter.setClipPath(path);
        const QImage scaled = image->scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(circle.topLeft(),
            scaled,
            QRectF((scaled.width() - size) / 2.0, (scaled.height() - size) / 2.0, size, size));
        painter.setClipping(false);
        painter.setPen(QPen(palette.color(QPalette::Mid), 1));
        painter.drawEllipse(circle);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::withOpacity(accent, 0.15));
        painter.drawEllipse(circle);
        Icons::drawn(QStringLiteral("person.crop.circle.badge.plus"), accent).paint(&painter, QRect(16, 16, 30, 30));
    }
    // The pencil badge on the bottom-right corner.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Window));
    painter.drawEllipse(QRectF(size - 16, size - 16, 20, 20));
    Icons::drawn(QStringLiteral("pencil.circle.fill"), accent).paint(&painter, QRect(size - 14, size - 14, 16, 16));
    return pixmap;
}

} // namespace

QString TeacherFormView::trimmed(const QString& text)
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

TeacherFormView::TeacherFormView(std::optional<Teacher> editing,
    std::function<std::optional<QString>()> currentTeacherId,
    EditAccess& access,
    Settings& settings,
    QWidget* parent)
    : QDialog(parent)
    , m_currentTeacherId(std::move(currentTeacherId))
    , m_access(access)
    , m_settings(settings)
    , m_teacher(std::move(editing))
    , m_failure(new FailureAlert(this))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    TestId::set(this, QStringLiteral("teachers.form"));
    auto* layout = new QVBoxLayout(this);

    m_photo = new QToolButton(this);
    m_photo->setAutoRaise(true);
    m_photo->setIconSize(QSize(64, 64));
    ClickableCursor::plainClickable(m_photo);
    TestId::set(m_photo, QStringLiteral("teachers.form.photo"));
    connect(m_photo, &QToolButton::clicked, this, &TeacherFormView::selectPhoto);
    auto* photoRow = new QHBoxLayout;
    photoRow->setContentsMargins(0, 4, 0, 4);
    photoRow->addStretch();
    photoRow->addWidget(m_photo);
    photoRow->addStretch();
    layout->addLayout(photoRow);

    auto* identity = new QGroupBox(QStringLiteral("Identité"), this);
    auto* identityForm = new QFormLayout(identity);
    m_first = new QLineEdit(identity);
    m_first->setFocus(); // the form opens with the keyboard in its first field
    TestId::set(m_first, QStringLiteral("teachers.form.first-name"));
    identityForm->addRow(QStringLiteral("Prénom"), m_first);
    m_last = new QLineEdit(identity);
    TestId::set(m_last, QStringLiteral("teachers.form.last-name"));
    identityForm->addRow(QStringLiteral("Nom"), m_last);
    layout->addWidget(identity);

    auto* contact = new QGroupBox(QStringLiteral("Contact"), this);
    auto* contactForm = new QFormLayout(contact);
    m_email = new QLineEdit(contact);
    TestId::set(m_email, QStringLiteral("teachers.form.email"));
    contactForm->addRow(QStringLiteral("Email (optionnel)"), m_email);
    layout->addWidget(contact);

    m_personal = new QWidget(this);
    auto* personal = new QVBoxLayout(m_personal);
    personal->setContentsMargins(0, 0, 0, 0);
    m_setPersonal = new QPushButton(Icons::icon(QStringLiteral("person.crop.circle.badge.checkmark")),
        QStringLiteral("Définir comme mon profil personnel…"),
        m_personal);
    TestId::set(m_setPersonal, QStringLiteral("teachers.form.set-personal"));
    connect(m_setPersonal, &QPushButton::clicked, this, &TeacherFormView::confirmPersonalProfile);
    personal->addWidget(m_setPersonal);
    m_personalActive = new QLabel(QStringLiteral("Profil personnel actif"), m_personal);
    TestId::set(m_personalActive, QStringLiteral("teachers.form.personal-active"));
    personal->addWidget(m_personalActive);
    m_personalFooter = new QLabel(m_personal);
    m_personalFooter->setWordWrap(true);
    m_personalFooter->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    personal->addWidget(m_personalFooter);
    layout->addWidget(m_personal);

    m_refused = new QLabel(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."), this);
    m_refused->setWordWrap(true);
    m_refused->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_refused->hide();
    TestId::set(m_refused, QStringLiteral("teachers.form.refused"));
    layout->addWidget(m_refused);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    TestId::set(cancel, QStringLiteral("teachers.form.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(this);
    m_save->setDefault(true);
    TestId::set(m_save, QStringLiteral("teachers.form.save"));
    connect(m_save, &QPushButton::clicked, this, &TeacherFormView::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    if (m_teacher) {
        m_first->setText(m_teacher->firstName);
        m_last->setText(m_teacher->lastName);
        m_email->setText(m_teacher->email.value_or(QString()));
        if (m_teacher->photo) {
            if (const auto file = ApplicationFolder::portraitFile(*m_teacher->photo)) {
                const QImage image(*file);
                if (!image.isNull()) {
                    m_photoImage = image;
                }
            }
        }
    }
    connect(m_first, &QLineEdit::textChanged, this, &TeacherFormView::refreshSaveButton);
    connect(m_last, &QLineEdit::textChanged, this, &TeacherFormView::refreshSaveButton);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::personalTeacherId) {
            refreshPersonalSection();
        }
    });
    refreshMode();
    refreshPhoto();
}

void TeacherFormView::refreshMode()
{
    setWindowTitle(m_teacher ? QStringLiteral("Modifier l'enseignant") : QStringLiteral("Nouvel enseignant"));
    m_save->setText(m_teacher ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"));
    refreshSaveButton();
    refreshPersonalSection();
}

void TeacherFormView::refreshSaveButton()
{
    m_save->setEnabled(!m_saving && !trimmed(m_first->text()).isEmpty() && !trimmed(m_last->text()).isEmpty());
}

void TeacherFormView::refreshPhoto()
{
    m_photo->setIcon(QIcon(portraitPixmap(m_photoImage, palette())));
}

void TeacherFormView::refreshPersonalSection()
{
    const std::optional<QString> me = m_currentTeacherId();
    if (!m_teacher || (me && *me != m_teacher->id)) {
        m_personal->hide();
        return;
    }
    const bool mine = me.has_value();
    m_setPersonal->setVisible(!mine);
    m_personalActive->setVisible(mine);
    m_personalFooter->setText(mine
            ? QStringLiteral("Ce profil est défini comme votre profil personnel. Ce réglage est "
                             "définitif et ne peut pas être modifié.")
            : QStringLiteral("Indiquez à Quillbrook quel enseignant vous êtes. Ce choix est définitif."));
    m_personal->show();
}

void TeacherFormView::confirmPersonalProfile()
{
    if (!m_teacher) {
        return;
    }
    const QString id = m_teacher->id;
    QMessageBox* box = MessageBoxes::open(this,
        { QStringLiteral("Définir ce profil comme le vôtre ?"),
            QStringLiteral("Cette action est irréversible. La seule façon de la modifier ultérieurement sera de "
                           "réinitialiser complètement la base de données de Quillbrook."),
            { { QStringLiteral("Confirmer — ce choix est définitif"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("teachers.form.personal-confirm.confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("teachers.form.personal-confirm.cancel") } },
            QMessageBox::Warning },
        [this, id](QMessageBox::ButtonRole role) {
            if (role == QMessageBox::DestructiveRole) {
                m_settings.setString(SettingsKeys::personalTeacherId, id);
                refreshPersonalSection();
            }
        });
    // The choice cannot be undone: Return does not confirm it, the keyboard starts on "Annuler".
    if (box) {
        if (auto* cancel = box->findChild<QPushButton*>(QStringLiteral("teachers.form.personal-confirm.cancel"))) {
            box->setDefaultButton(cancel);
        }
    }
}

void TeacherFormView::selectPhoto()
{
    FileDialogs::Options options;
    options.title = QStringLiteral("Choisir une photo");
    options.filters = { FileDialogs::Filters::images() };
    QFileDialog* dialog = FileDialogs::create(this, FileDialogs::Kind::OpenFile, options);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &TeacherFormView::choosePhotoFile);
    dialog->open();
}

void TeacherFormView::choosePhotoFile(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    const PortraitFile::Read picture = PortraitFile::read(path);
    if (picture.refusal) {
        m_failure->report(*picture.refusal); // the portrait chosen before stays
        return;
    }
    m_photoFile = path;
    m_photoImage = picture.image;
    refreshPhoto();
}

void TeacherFormView::save()
{
    if (m_saving) {
        return;
    }
    const std::optional<QString> id = m_teacher ? std::optional<QString>(m_teacher->id) : std::nullopt;
    if (!m_access.canEditShared(QStringLiteral("teachers"), id)) {
        m_refused->show();
        return;
    }
    m_refused->hide();
    m_saving = true;
    refreshSaveButton();
    const QString email = trimmed(m_email->text());
    Q_EMIT submitted({ trimmed(m_first->text()),
        trimmed(m_last->text()),
        email.isEmpty() ? std::nullopt : std::optional<QString>(email),
        m_photoFile });
}

void TeacherFormView::createdAs(const Teacher& teacher)
{
    m_teacher = teacher;
    refreshMode();
}

void TeacherFormView::photoStored()
{
    m_photoFile.reset();
}

void TeacherFormView::showError(const QString& message)
{
    finishSaving();
    m_failure->report(message);
}

void TeacherFormView::finishSaving()
{
    m_saving = false;
    refreshSaveButton();
}
