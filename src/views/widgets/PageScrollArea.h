#pragma once

#include <QScrollArea>

// A frameless page that scrolls, its content as wide as the page, in one of two ways
// for the keyboard:
// - `page`: it is a stop of Tab, so that the keyboard can scroll a page that holds
//   nothing else to stop on, and shows a ring in a thin margin while it has the keyboard;
// - `contentOnly`: Tab goes to the fields and rows it holds, never to the page itself,
//   and the page scrolls to the one that takes the focus.
class PageScrollArea : public QScrollArea
{
public:
    enum class TabStop {
        page,
        contentOnly,
    };

    explicit PageScrollArea(QWidget* parent = nullptr, TabStop stop = TabStop::page);

protected:
    bool event(QEvent* event) override;
};
