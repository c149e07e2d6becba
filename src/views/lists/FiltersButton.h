#pragma once

#include <functional>

#include <QPointer>
#include <QPushButton>

class QFrame;
class QLabel;

// The "Filtres" button of a list's header bar and its popover. The screen owns
// the filter values, says whether any is active and supplies the popover's
// content and the reset action (the slot connected to `resetRequested`).
class FiltersButton : public QPushButton
{
    Q_OBJECT

public:
    // Builds the popover's content; called once, the popover owns the result. A content
    // that follows its screen's state refreshes itself on `aboutToPresent` and on the
    // state's changes.
    using ContentFactory = std::function<QWidget*()>;

    FiltersButton(const QString& testId,
        const QString& title,
        const QString& idleHelp,
        int popoverWidth,
        bool padsContent,
        ContentFactory content,
        QWidget* parent = nullptr);

    bool hasActiveFilters() const { return m_active; }
    void setHasActiveFilters(bool active);

    bool isPresented() const;
    void setPresented(bool presented);
    // The popover frame (built on first use), "<testId>.popover".
    QFrame* popover();
    // Gives the popover the height its content asks at the popover's width (wrapping
    // lines of chips included), within the screen: when it opens, and after its
    // content changed.
    void fitPopover();

Q_SIGNALS:
    void resetRequested();
    // The popover is about to be shown, its content built: the last moment to bring
    // that content up to date before it is sized.
    void aboutToPresent();
    void presentedChanged(bool presented);

private:
    void refresh();
    void buildPopover();

    QString m_testId;
    QString m_title;
    QString m_idleHelp;
    int m_width;
    bool m_padsContent;
    ContentFactory m_content;
    bool m_active = false;
    QPointer<QFrame> m_popover;
    QPushButton* m_reset = nullptr;
};
