/*
 * Lets the user hand in a class list by file panel, by drop or by pasted text, and turns each into
 * a signal. A chosen and a dropped file both leave through fileChosen as a local path; text leaves
 * through textSubmitted, already split into lines. File drops over the page and over the paste
 * field go through one event filter, which also drives the field's highlighted border. The owner
 * reports a problem back through setMessage, and the message stays until that is called again.
 */
#include "views/classlists/ListImportSourcePage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "views/classlists/ListImportWidgets.h"
#include "views/style/Colours.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/TestId.h"

using namespace ListImportWidgets;

namespace {

// The first local file of a drop, if any; the type of the file is not checked.
std::optional<QString> firstDroppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

} // namespace

ListImportSourcePage::ListImportSourcePage(
    std::function<std::optional<QString>(QWidget* parent)> chooseFile, QWidget* parent)
    : QWidget(parent)
    , m_chooseFile(std::move(chooseFile))
{
    TestId::set(this, QStringLiteral("students.import.source"));
    setAcceptDrops(true);
    // The page filters its own events too. m_paste is still null here, but eventFilter compares
    // with the page first, so the page's events never reach the viewport() call.
    installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    column->addWidget(titleLabel(QStringLiteral("Importer une liste du secrétariat"), this));
    auto* explanation = plainLabel(
        QStringLiteral("Une liste par groupe : un scan ou une photo, un PDF, un fichier texte — ou collez son texte "
                       "ci-dessous. Quillbrook lit les codes et les noms, puis vous montre ce qu'il fera avant "
                       "d'enregistrer quoi que ce soit. La lecture se fait sur cet ordinateur."),
        this);
    explanation->setWordWrap(true);
    paint(explanation, Colours::secondary(palette()));
    column->addWidget(explanation);

    auto* chooseRow = new QHBoxLayout;
    chooseRow->setSpacing(8);
    auto* choose = button(QStringLiteral("Choisir un fichier…"), QStringLiteral("students.import.choose"), this);
    connect(choose, &QPushButton::clicked, this, &ListImportSourcePage::chooseFile);
    chooseRow->addWidget(choose);
    auto* orDrop = plainLabel(QStringLiteral("ou déposez-le ici"), this);
    paint(orDrop, Colours::secondary(palette()));
    chooseRow->addWidget(orDrop);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);

    m_paste = new QPlainTextEdit(this);
    TestId::set(m_paste, QStringLiteral("students.import.paste"));
    m_paste->setAccessibleName(QStringLiteral("Texte de la liste"));
    m_paste->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_paste->setPlaceholderText(QStringLiteral("… ou collez la liste ici"));
    m_paste->setTabChangesFocus(true);
    m_paste->setMinimumHeight(160);
    // Drags over a text field arrive at its viewport, not at the field, so the filter sits there
    // and takes a file before the field can insert its address as text.
    m_paste->viewport()->installEventFilter(this);
    // m_readButton is created further down, so nothing may change the field's text before then.
    connect(m_paste, &QPlainTextEdit::textChanged, this, [this]() {
        m_readButton->setEnabled(!m_paste->toPlainText().trimmed().isEmpty());
    });
    column->addWidget(m_paste, 1);

    column->addWidget(warningLine(QStringLiteral("students.import.message"), &m_messageLabel, this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Annuler"), QStringLiteral("students.import.cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &ListImportSourcePage::cancelRequested);
    buttons->addWidget(cancel);
    m_readButton = button(QStringLiteral("Lire"), QStringLiteral("students.import.read"), this);
    m_readButton->setEnabled(false);
    // The blank test ignores surrounding space, but the text is sent on untrimmed, blank lines
    // included.
    connect(m_readButton, &QPushButton::clicked, this, [this]() {
        if (!m_paste->toPlainText().trimmed().isEmpty()) {
            Q_EMIT textSubmitted(pastedLines(m_paste->toPlainText()));
        }
    });
    buttons->addWidget(m_readButton);
    column->addLayout(buttons);
    // Draws the ordinary border from the start; m_paste must exist by now.
    setDropTargeted(false);
}

void ListImportSourcePage::focusPaste()
{
    m_paste->setFocus();
}

QStringList ListImportSourcePage::pastedLines(const QString& text)
{
    // Each break character splits by itself and empty parts are kept: A, CR, LF, B gives A, an
    // empty line and B, and empty text gives one empty line.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}]"));
    return text.split(lineBreak);
}

// Returning true ends an event here; false lets the watched widget handle it as usual.
bool ListImportSourcePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && watched != m_paste->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (firstDroppedFile(drag->mimeData())) {
            drag->acceptProposedAction();
            setDropTargeted(true);
            return true;
        }
        // Text dragged into the paste field is the field's own business.
        return false;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // No leave event follows a drop, so the highlight is taken off here, whether or not a file
        // is found.
        setDropTargeted(false);
        const std::optional<QString> path = firstDroppedFile(drop->mimeData());
        if (!path) {
            return false;
        }
        drop->acceptProposedAction();
        Q_EMIT fileChosen(*path);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ListImportSourcePage::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    // Both borders are 1px wide, so highlighting changes the colour without moving the text.
    const QColor border = targeted ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    m_paste->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; padding: 2px; }")
                               .arg(border.name()));
}

void ListImportSourcePage::setMessage(const std::optional<QString>& message)
{
    m_message = message;
    showWarning(m_messageLabel, message);
}

void ListImportSourcePage::chooseFile()
{
    std::optional<QString> path;
    if (m_chooseFile) {
        path = m_chooseFile(window());
    } else {
        FileDialogs::Options options;
        options.title = QStringLiteral("Choisissez la liste du secrétariat (scan, photo, PDF ou texte)");
        options.acceptLabel = QStringLiteral("Lire");
        options.filters = { FileDialogs::Filters::classLists(), FileDialogs::Filters::allFiles() };
        path = FileDialogs::choose(window(), FileDialogs::Kind::OpenFile, options);
    }
    // A cancelled panel and an empty path both end here without a signal, and the page stays as it
    // was.
    if (path && !path->isEmpty()) {
        Q_EMIT fileChosen(*path);
    }
}
