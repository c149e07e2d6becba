/*
 * Keeps the pane on screen and the commented key, storing each new value before its signal goes
 * out, so that a slot reads the new one.
 */
#include "views/shell/StudentExportChoice.h"

QString StudentExportChoice::key(const Pane& pane)
{
    return pane.studentId + QLatin1Char('|') + pane.yearId.value_or(QString());
}

void StudentExportChoice::setPane(const std::optional<Pane>& pane)
{
    if (pane == m_pane) {
        return;
    }
    m_pane = pane;
    Q_EMIT paneChanged();
}

void StudentExportChoice::setCommentedKey(const std::optional<QString>& key)
{
    if (key == m_commentedKey) {
        return;
    }
    m_commentedKey = key;
    Q_EMIT commentedKeyChanged();
}
