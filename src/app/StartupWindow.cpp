/*
 * Shows a centred title and one status line that follows the database's state. Both database
 * signals lead to the same slot, which reads the whole state afresh, so the order in which they
 * arrive does not matter.
 */
#include "app/StartupWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "services/DatabaseService.h"

StartupWindow::StartupWindow(DatabaseService& database, QWidget* parent)
    : QMainWindow(parent)
    , m_database(database)
{
    setWindowTitle(QStringLiteral("Quillbrook"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("Quillbrook"), central);
    QFont font = title->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("startup.database.status"));
    // Paths and error texts are shown as they are; by default a QLabel would render text that
    // looks like markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addStretch();
    setCentralWidget(central);
    resize(900, 600);

    connect(&m_database, &DatabaseService::isReadyChanged, this, &StartupWindow::onDatabaseStateChanged);
    connect(&m_database, &DatabaseService::setupErrorChanged, this, &StartupWindow::onDatabaseStateChanged);
    // The database may have settled before this window existed, in which case no signal would come
    // to fill the label.
    onDatabaseStateChanged();
}

void StartupWindow::onDatabaseStateChanged()
{
    // Readiness is tested first, so it wins over an error; with neither, opening is still under
    // way.
    if (m_database.isReady()) {
        m_status->setText(QStringLiteral("La base de données est prête.\n%1").arg(m_database.databasePath()));
    } else if (const auto error = m_database.setupError()) {
        m_status->setText(QStringLiteral("La base de données n'a pas pu être ouverte :\n%1").arg(*error));
    } else {
        m_status->setText(QStringLiteral("Ouverture de la base de données…"));
    }
}
