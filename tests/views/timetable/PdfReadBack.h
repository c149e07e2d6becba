#pragma once

#include <memory>

#include <poppler/qt6/poppler-qt6.h>

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A PDF read back by Poppler, as a reader opens it: its pages' sizes and texts and
// what Poppler complained about.
struct PdfReadBack
{
    int pages = 0;
    QList<QSizeF> sizes;
    QStringList texts; // one per page, white space simplified
    QStringList errors;

    static PdfReadBack of(const QByteArray& bytes)
    {
        PdfReadBack out;
        Poppler::setDebugErrorFunction(collect, QVariant::fromValue(static_cast<void*>(&out.errors)));
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
        if (!document) {
            out.errors.append(QStringLiteral("not a PDF"));
        } else if (!document->isLocked()) {
            out.pages = document->numPages();
            for (int i = 0; i < out.pages; ++i) {
                if (auto page = document->page(i)) {
                    out.sizes.append(page->pageSizeF());
                    out.texts.append(page->text(QRectF()).simplified());
                }
            }
        }
        Poppler::setDebugErrorFunction(collect, QVariant::fromValue(static_cast<void*>(nullptr)));
        return out;
    }

private:
    static void collect(const QString& message, const QVariant& closure)
    {
        if (auto* list = static_cast<QStringList*>(closure.value<void*>())) {
            list->append(message);
        }
    }
};
