/*
 * Builds a window-modal dialog with a heading, a comment box, a help line, an error line hidden
 * until needed and two buttons, then carries one submission at a time. The confirm button runs
 * save, which blocks further submissions through setSaving, clears the last error and emits
 * submitted with the trimmed text. Nothing here closes the sheet after that: the receiver does so,
 * or calls setSaving(false) and showError to let the user try again.
 */
#include "views/alerts/ResolveAlertSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

ResolveAlertSheet::ResolveAlertSheet(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    TestId::set(this, QStringLiteral("alerts.resolve"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* heading = new QLabel(title, this);
    // Plain text keeps a title that looks like HTML from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);

    m_comment = TestId::set(new QPlainTextEdit(this), QStringLiteral("alerts.resolve.comment"));
    m_comment->setPlaceholderText(QStringLiteral("Ex. : vu en réunion du 24/10, suivi par la coordination…"));
    // Without this, Tab would insert a tab character in the comment instead of moving on to the
    // buttons.
    m_comment->setTabChangesFocus(true);
    m_comment->setMinimumHeight(80);
    m_comment->setMaximumHeight(140);
    column->addWidget(m_comment);

    auto* help
        = new QLabel(QStringLiteral("Commentaire facultatif, visible par tous les enseignants de l'étudiant."), this);
    help->setWordWrap(true);
    QFont caption = help->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    help->setFont(caption);
    QPalette secondary = help->palette();
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    help->setPalette(secondary);
    column->addWidget(help);

    m_error = TestId::set(new QLabel(this), QStringLiteral("alerts.resolve.error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(caption);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
    m_error->setPalette(red);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("alerts.resolve.cancel"));
    // Push buttons in a dialog are auto-default; this is switched off so that the confirm button
    // stays the default even while this one has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm = TestId::set(
        new QPushButton(QStringLiteral("Marquer résolue"), this), QStringLiteral("alerts.resolve.confirm"));
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &ResolveAlertSheet::save);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    m_comment->setFocus();
}

std::optional<QString> ResolveAlertSheet::trimmedComment(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

void ResolveAlertSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_confirm->setEnabled(!saving);
}

void ResolveAlertSheet::showError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void ResolveAlertSheet::save()
{
    if (m_saving) {
        return;
    }
    // Both calls come before the signal: a directly connected slot runs inside Q_EMIT and may
    // already call setSaving(false) or showError, which later calls here would undo.
    setSaving(true);
    showError(QString());
    Q_EMIT submitted(trimmedComment(m_comment->toPlainText()));
}
