#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkActionState.h"

// The small "Rattacher au serveur…" link of a record's header, beside its local-only
// badge: it builds the request with `make` and opens the host's link sheet for it,
// window-modal over the header's window. Built only in synchronised mode (see
// `makeIfSynchronised`).
class LinkToServerButton : public QPushButton
{
    Q_OBJECT

public:
    LinkToServerButton(std::function<BulkActionState::LinkRequest()> make,
        BulkActionPresentation::LinkSheetFactory sheet,
        QWidget* parent = nullptr);

    // The button, or none when not synchronised or without a sheet to open.
    static LinkToServerButton* makeIfSynchronised(bool synchronised,
        std::function<BulkActionState::LinkRequest()> make,
        BulkActionPresentation::LinkSheetFactory sheet,
        QWidget* parent = nullptr);

    // The sheet opened by the last click, while it is open.
    QDialog* sheet() const { return m_sheet; }

private:
    void open();

    std::function<BulkActionState::LinkRequest()> m_make;
    BulkActionPresentation::LinkSheetFactory m_factory;
    QPointer<QDialog> m_sheet;
};
