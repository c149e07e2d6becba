#pragma once

#include <QScrollArea>

// A page that scrolls. It stays a stop of Tab, so that the keyboard can scroll a page
// that holds nothing else to stop on, and shows a ring while it has the keyboard; the
// ring is drawn in a thin margin kept around the page.
class PageScrollArea : public QScrollArea
{
public:
    explicit PageScrollArea(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
