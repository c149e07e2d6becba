/*
 * Builds the divider and the button row once, in the constructor, and passes the clicks on as the
 * footer's own signals. Afterwards setCanSave changes just the enabled flag of the save button,
 * and canSave reads it back from there, so the button itself is the single record of that setting.
 */
#include "views/widgets/FormFooter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

FormFooter::FormFooter(const Options& options, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    column->addLayout(row);

    // Without this option m_delete stays null, and deleteButton() returns null.
    if (options.withDelete) {
        m_delete = new QPushButton(this);
        m_delete->setIcon(Icons::drawn(QStringLiteral("trash"), Colours::named(Colours::Named::Red)));
        m_delete->setToolTip(options.deleteHelp);
        // Push buttons in a dialog are auto-default: with the focus here, this one would take
        // Return away from the save button.
        m_delete->setAutoDefault(false);
        TestId::set(m_delete, { options.testIdPrefix, QStringLiteral("delete") });
        ClickableCursor::apply(m_delete);
        connect(m_delete, &QPushButton::clicked, this, &FormFooter::deleteRequested);
        row->addWidget(m_delete);
    }
    // Added with or without the trash button, so the other two stay at the right.
    row->addStretch(1);

    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setAutoDefault(false);
    // A shortcut of the window, so Escape cancels wherever the focus is.
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    TestId::set(m_cancel, { options.testIdPrefix, QStringLiteral("cancel") });
    connect(m_cancel, &QPushButton::clicked, this, &FormFooter::cancelRequested);
    row->addWidget(m_cancel);

    m_save = new QPushButton(QStringLiteral("Enregistrer"), this);
    m_save->setDefault(true);
    TestId::set(m_save, { options.testIdPrefix, QStringLiteral("save") });
    connect(m_save, &QPushButton::clicked, this, &FormFooter::saveRequested);
    row->addWidget(m_save);

    setCanSave(options.canSave);
}

void FormFooter::setCanSave(bool canSave)
{
    // A disabled button emits no click, so Return in a dialog does not lead to saveRequested
    // either.
    m_save->setEnabled(canSave);
}

bool FormFooter::canSave() const
{
    return m_save->isEnabled();
}
