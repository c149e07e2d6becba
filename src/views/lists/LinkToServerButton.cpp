/*
 * Shows a link-like button that opens one sheet at a time. A click builds a fresh request, hands
 * it to the sheet factory and remembers the dialog returned, so that a later click finds it.
 */
#include "views/lists/LinkToServerButton.h"

#include <QDialog>

#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

LinkToServerButton::LinkToServerButton(
    std::function<BulkActionState::LinkRequest()> make, BulkActionPresentation::LinkSheetFactory sheet, QWidget* parent)
    : QPushButton(QStringLiteral("Rattacher au serveur…"), parent)
    , m_make(std::move(make))
    , m_factory(std::move(sheet))
{
    TestId::set(this, QStringLiteral("sync.link.open"));
    setToolTip(QStringLiteral("Chercher cette fiche sur le serveur grâce à son code actuel"));
    setFlat(true);
    FlatButtonFocus::apply(this);
    // Inside a dialog, Return must not trigger this button as an auto-default one.
    setAutoDefault(false);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    setPalette(palette);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ClickableCursor::apply(this);
    connect(this, &QPushButton::clicked, this, &LinkToServerButton::open);
}

LinkToServerButton* LinkToServerButton::makeIfSynchronised(bool synchronised,
    std::function<BulkActionState::LinkRequest()> make,
    BulkActionPresentation::LinkSheetFactory sheet,
    QWidget* parent)
{
    // Both callbacks are checked here because `open` calls them unguarded; the caller must handle
    // a null result.
    if (!synchronised || !sheet || !make) {
        return nullptr;
    }
    return new LinkToServerButton(std::move(make), std::move(sheet), parent);
}

void LinkToServerButton::open()
{
    // `m_sheet` is a QPointer: `WA_DeleteOnClose` destroys the dialog once closed, which empties
    // the pointer and lets the next click build a new one.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    QWidget* host = window();
    QDialog* sheet = m_factory(m_make(), host);
    // Nothing is remembered when the factory gives no dialog, so the next click tries again.
    if (!sheet) {
        return;
    }
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}
