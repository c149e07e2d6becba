#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Web and mail addresses inside free text (course descriptions are shared data).
// Only http, https and mailto targets become links; everything else stays text.
namespace Linkify {

struct Link
{
    qsizetype start = 0; // in the original text
    qsizetype length = 0; // characters shown as the link
    QUrl target;
};

// The links of `text`, in text order: "http://" and "https://" addresses,
// "www." addresses (as http), "mailto:" addresses and bare e-mail addresses (as
// mailto). Trailing punctuation is not part of an address.
QList<Link> find(const QString& text);

// True for a target this program opens: http, https or mailto.
bool isAllowed(const QUrl& url);

// `text` as HTML for a rich-text label: every character escaped, line breaks kept,
// each link an <a href> to its target.
QString toHtml(const QString& text);

} // namespace Linkify
