/*
 * Shows each stage of an update in Qt windows and hands the user's answers back through callbacks.
 * The nested driver covers the offer, the download progress, the install question and errors; the
 * outer class covers the floating panel, the alerts and the check for an open dialog. Message
 * boxes, the progress window and the panel all carry one shared property, by which that check
 * tells the update's own windows from the rest of the application.
 */
#include "views/updates/WidgetUpdatePrompts.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/BuildInfo.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Dynamic property set on the update's own windows. sheetOrModalOpen() skips what carries it;
// without the mark, an update box would itself count as a dialog still to be finished.
const char* const kUpdateWindow = "qbUpdateWindow";

// Null while no window of the application is active; the box is then requested without a parent.
QWidget* alertParent()
{
    return QApplication::activeWindow();
}

void openBox(const MessageBoxes::Request& request, MessageBoxes::Done done = {})
{
    QMessageBox* box = MessageBoxes::open(alertParent(), request, std::move(done));
    if (box) {
        box->setProperty(kUpdateWindow, true);
    }
}

} // namespace

// The standard windows of the update process.
class WidgetUpdatePrompts::Driver : public UpdateUserDriver
{
public:
    // The answer arrives later through `reply`: true for the accept role alone, so any other role
    // counts as a refusal.
    void showUpdateFound(const UpdateOffer& offer, std::function<void(bool)> reply) override
    {
        QString message = QStringLiteral("Quillbrook %1 est disponible ; vous utilisez la version %2.")
                              .arg(offer.version, BuildInfo::current().version());
        // Notes made only of blanks add nothing, which avoids a message ending in an empty
        // paragraph.
        if (!offer.notes.trimmed().isEmpty()) {
            message += QStringLiteral("\n\n") + offer.notes.trimmed();
        }
        openBox({ QStringLiteral("Une nouvelle version de Quillbrook est disponible"),
                    message,
                    { { QStringLiteral("Télécharger"), QMessageBox::AcceptRole },
                        { QStringLiteral("Plus tard"), QMessageBox::RejectRole } },
                    QMessageBox::Information },
            [reply = std::move(reply)](QMessageBox::ButtonRole role) { reply(role == QMessageBox::AcceptRole); });
    }

    void showUpdateNotFound() override
    {
        openBox({ QStringLiteral("Quillbrook est à jour"),
            QStringLiteral("Vous utilisez la dernière version (%1).").arg(BuildInfo::current().version()),
            {},
            QMessageBox::Information });
    }

    void showDownloadProgress(qint64 received, qint64 total) override
    {
        // Created at the first report and reused by the next ones. Once a closed window has been
        // deleted the pointer reads null, so a further report builds a new one.
        if (!m_progress) {
            m_progress = new QProgressDialog(QStringLiteral("Téléchargement de la mise à jour…"), QString(), 0, 0);
            m_progress->setWindowTitle(QStringLiteral("Mise à jour de Quillbrook"));
            m_progress->setWindowModality(Qt::NonModal);
            m_progress->setCancelButton(nullptr);
            m_progress->setAttribute(Qt::WA_DeleteOnClose);
            m_progress->setProperty(kUpdateWindow, true);
            TestId::set(m_progress.data(), QStringLiteral("updates.download.progress"));
            // By default QProgressDialog holds back its display for some seconds; 0 removes that
            // wait.
            m_progress->setMinimumDuration(0);
            m_progress->show();
        }
        // Counted in thousandths, because the bar takes an int and a size in bytes may not fit
        // one: 3,000,000 of 12,000,000 bytes gives 250. The clamp holds the value at 1000 if more
        // arrives than was announced.
        if (total > 0) {
            m_progress->setMaximum(1000);
            m_progress->setValue(static_cast<int>(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
        } else {
            // Minimum and maximum both 0 make the bar a busy indicator, for a total that is not
            // known.
            m_progress->setMaximum(0);
        }
    }

    void showReadyToInstallAndRelaunch(const UpdateOffer& offer, std::function<void(UpdateChoice)> reply) override
    {
        closeProgress();
        openBox({ QStringLiteral("La mise à jour est prête à être installée"),
                    QStringLiteral("Quillbrook %1 a été téléchargé et vérifié. Pour l'installer, Quillbrook se ferme "
                                   "et confie le fichier au bureau.")
                        .arg(offer.version),
                    { { QStringLiteral("Installer et quitter"), QMessageBox::AcceptRole },
                        { QStringLiteral("Ignorer cette mise à jour"), QMessageBox::DestructiveRole },
                        { QStringLiteral("Plus tard"), QMessageBox::RejectRole } },
                    QMessageBox::Information },
            [reply = std::move(reply)](QMessageBox::ButtonRole role) {
                // Only the two explicit roles install or skip; whatever else ends the box
                // postpones the update.
                if (role == QMessageBox::AcceptRole) {
                    reply(UpdateChoice::install);
                } else if (role == QMessageBox::DestructiveRole) {
                    reply(UpdateChoice::skip);
                } else {
                    reply(UpdateChoice::later);
                }
            });
    }

    void showUpdaterError(const QString& message) override
    {
        // An error can come in the middle of a download, so its window goes before the message
        // appears.
        closeProgress();
        openBox({ QStringLiteral("Mise à jour de Quillbrook"), message, {}, QMessageBox::Warning });
    }

    void dismissUpdateInstallation() override { closeProgress(); }

private:
    void closeProgress()
    {
        // Closing also deletes the window, through WA_DeleteOnClose. With no window there is
        // nothing to do, so each end of the process may call this.
        if (m_progress) {
            m_progress->close();
        }
    }

    // Guarded, because the window deletes itself once closed and a plain pointer would be left
    // dangling.
    QPointer<QProgressDialog> m_progress;
};

WidgetUpdatePrompts::WidgetUpdatePrompts()
    : m_driver(std::make_unique<Driver>())
{
}

// Defined here, where Driver is a complete type, as the unique_ptr needs to destroy it. The panel
// has no parent to delete it; if it is already gone, the pointer is null and the delete does
// nothing.
WidgetUpdatePrompts::~WidgetUpdatePrompts()
{
    delete m_panel.data();
}

bool WidgetUpdatePrompts::sheetOrModalOpen() const
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == m_panel.data() || window->property(kUpdateWindow).toBool() || !window->isVisible()) {
            continue;
        }
        if (qobject_cast<QDialog*>(window) && window->windowModality() == Qt::WindowModal) {
            return true;
        }
    }
    // Reached when no sheet was found: another modal window counts too, unless it carries the
    // update's mark.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && !modal->property(kUpdateWindow).toBool();
}

void WidgetUpdatePrompts::showSheetPanel()
{
    if (m_panel) {
        return;
    }
    // The panel floats above the open window without taking the focus, so the user can finish
    // there what the text asks for.
    auto* panel = new QWidget(
        nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    TestId::set(panel, QString::fromLatin1(panelIdentifier));
    panel->setWindowTitle(QStringLiteral("Mise à jour de Quillbrook"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setProperty(kUpdateWindow, true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    auto* label = new QLabel(
        QStringLiteral("Terminez ou fermez la fenêtre en cours : la mise à jour s'installera ensuite"), panel);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(320);
    layout->addWidget(label);
    // The width is the label's 320 plus the 16 px margins on both sides.
    panel->setFixedSize(352, 80);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred by moving back half the panel's size: a 1920 x 1040 area at the origin has its
        // centre at (959, 519), which puts the corner at (783, 479).
        panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
    }
    panel->show();
    panel->raise();
    m_panel = panel;
}

void WidgetUpdatePrompts::closeSheetPanel()
{
    if (m_panel) {
        m_panel->close();
        // Deletion waits for the event loop, but the pointer is cleared at once, so
        // showSheetPanel() can build a new panel straight away.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
}

void WidgetUpdatePrompts::showAlert(const UpdateAlert& alert)
{
    // The box opens from the event loop, after this call has returned, hence the copy of `alert`:
    // the reference may no longer be valid by then.
    QTimer::singleShot(0, qApp, [alert]() {
        openBox({ alert.title, alert.message, {}, alert.warning ? QMessageBox::Warning : QMessageBox::NoIcon });
    });
}

UpdateUserDriver& WidgetUpdatePrompts::standardDriver()
{
    return *m_driver;
}

bool WidgetUpdatePrompts::openWithDesktop(const QUrl& file)
{
    return QDesktopServices::openUrl(file);
}
