#pragma once

#include <QWidget>

#include "platform/BuildInfo.h"

class QLabel;
class QTimer;
class QToolButton;

// The content of the About window: icon, name, version and build, a button that copies
// a one-line build identifier for problem reports, the maker and the credits.
class AboutView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 320;
    static constexpr int copiedFeedbackMs = 1500;

    explicit AboutView(const BuildInfo& info = BuildInfo::current(), QWidget* parent = nullptr);

    // The maker shown in the "Développé par" row and the rights notice.
    static QString makerName();

    const BuildInfo& info() const { return m_info; }
    // True for a short while after the build identifier was copied.
    bool copied() const { return m_copied; }

    // Puts reportLine alone on the clipboard as plain text and shows the checkmark; a
    // copy while it shows does not prolong it.
    void copyVersion();

Q_SIGNALS:
    void copiedChanged(bool copied);

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setCopied(bool copied);
    void refreshCopyIcon();

    BuildInfo m_info;
    bool m_copied = false;
    QToolButton* m_copyButton = nullptr;
    QTimer* m_feedback = nullptr;
};
