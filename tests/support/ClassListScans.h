#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "support/ClassListPages.h"

// The printed class lists kept as scans under tests/data/classlists (made by
// bench/tools/MakeClassListScans.cpp): lists of 3, 8, 40 and 120 students with accents,
// apostrophes, particles and codes where the letter O stands beside the digit 0, each
// as a 300 dpi scan straight ("-300.png") and turned ("-300-turned.png"), a 200 dpi
// JPEG with noise ("-200.jpg"), a PDF without text of the 200 dpi scan ("-scan.pdf")
// and a phone photo stored sideways with its orientation in its EXIF data
// ("-photo.jpg"). A list of more than 40 students takes a file a page ("-p1", "-p2",
// ...), its PDF holding every page.
namespace ClassListScans {

constexpr int kRowsPerPage = 40;

enum class Rendering {
    Straight300,
    Turned300,
    Noisy200,
    ImagePdf,
    Photo,
};

inline QList<Rendering> renderings()
{
    return { Rendering::Straight300, Rendering::Turned300, Rendering::Noisy200, Rendering::ImagePdf, Rendering::Photo };
}

inline QString suffixOf(Rendering rendering)
{
    switch (rendering) {
    case Rendering::Straight300:
        return QStringLiteral("-300.png");
    case Rendering::Turned300:
        return QStringLiteral("-300-turned.png");
    case Rendering::Noisy200:
        return QStringLiteral("-200.jpg");
    case Rendering::ImagePdf:
        return QStringLiteral("-scan.pdf");
    case Rendering::Photo:
        return QStringLiteral("-photo.jpg");
    }
    return {};
}

inline QList<ClassListPages::Student> listed(const QStringList& rows)
{
    QList<ClassListPages::Student> out;
    for (const QString& row : rows) {
        const QStringList parts = row.split(u'|');
        out.append(ClassListPages::Student { int(out.size()) + 1, parts.at(0), parts.at(1), parts.at(2), {} });
    }
    return out;
}

// The Graphisme group's eight students, codes of two capitals and four digits.
inline QList<ClassListPages::Student> eight()
{
    return listed({ QStringLiteral("GR2601|DUPONT|Lucas"),
        QStringLiteral("GR2603|LEFÈVRE|Chloé"),
        QStringLiteral("GO0512|D'ALMEIDA|Inès"),
        QStringLiteral("GR2699|N'DIAYE|Aminata"),
        QStringLiteral("GR2604|VAN DER BERG|Thomas"),
        QStringLiteral("GR2610|DE LA FONTAINE|Marie-Claire"),
        QStringLiteral("GR2615|MOREAU|Jade"),
        QStringLiteral("GR2620|O'CONNOR|Noémie") });
}

inline QList<ClassListPages::Student> three()
{
    return listed({ QStringLiteral("GR2631|BENOÎT|Élodie"),
        QStringLiteral("GO0532|L'HERMITE|Gaël"),
        QStringLiteral("GR2633|LE GOFF|Anaïs") });
}

// `count` students whose codes are four capitals and two digits, many with the letter O
// before a zero ("BIOO01", "ALBO08").
inline QList<ClassListPages::Student> longList(int count)
{
    static const QStringList lasts { QStringLiteral("ALBOUY"),
        QStringLiteral("BERTRAND"),
        QStringLiteral("COLLIGNON"),
        QStringLiteral("DA SILVA"),
        QStringLiteral("BIOUL"),
        QStringLiteral("ÉTIENNE"),
        QStringLiteral("FAURE-PERRIN"),
        QStringLiteral("GONÇALVES"),
        QStringLiteral("HÉBERT"),
        QStringLiteral("JANSSENS"),
        QStringLiteral("KOWALSKI"),
        QStringLiteral("LAMBERT"),
        QStringLiteral("MÜLLER"),
        QStringLiteral("NOËL"),
        QStringLiteral("D'HONDT"),
        QStringLiteral("PEETERS"),
        QStringLiteral("ROUSSEAU"),
        QStringLiteral("SIMON"),
        QStringLiteral("THOMAS"),
        QStringLiteral("VAN DEN BOSSCHE"),
        QStringLiteral("WAUTERS"),
        QStringLiteral("CHÂTEL"),
        QStringLiteral("BOUCHÉ"),
        QStringLiteral("LE ROUX"),
        QStringLiteral("MOREL") };
    static const QStringList firsts { QStringLiteral("Adèle"),
        QStringLiteral("Baptiste"),
        QStringLiteral("Céline"),
        QStringLiteral("Diego"),
        QStringLiteral("Océane"),
        QStringLiteral("Félix"),
        QStringLiteral("Hélène"),
        QStringLiteral("Jérémie"),
        QStringLiteral("Léonie"),
        QStringLiteral("Maxime"),
        QStringLiteral("Nathan"),
        QStringLiteral("Zoé"),
        QStringLiteral("Rémi"),
        QStringLiteral("Salomé"),
        QStringLiteral("Théo"),
        QStringLiteral("Victor"),
        QStringLiteral("Agnès"),
        QStringLiteral("Jean-Baptiste"),
        QStringLiteral("Maëlle"),
        QStringLiteral("Hugo"),
        QStringLiteral("Camille") };
    QList<ClassListPages::Student> out;
    for (int i = 0; i < count; ++i) {
        const QString& last = lasts.at(i % lasts.size());
        QString letters;
        for (const QChar c : last.normalized(QString::NormalizationForm_D)) {
            if (c >= u'A' && c <= u'Z') {
                letters += c;
            }
        }
        // Three letters of the surname and an O, then the row's two digits: BIOO05.
        letters = letters.left(3) + QLatin1Char('O');
        const int round = i / lasts.size();
        QString code = letters + QString::number((i + 1) % 100).rightJustified(2, u'0');
        if (round > 0) {
            code[2] = QChar(u'A' + (round * 7 + i) % 26);
        }
        out.append(ClassListPages::Student { i + 1, code, last, firsts.at((i * 5 + round) % firsts.size()), {} });
    }
    return out;
}

struct List
{
    QString stem;
    QList<ClassListPages::Student> students;
    QString heading;
    // The option's code printed at the end of each row, or none.
    QString option;
};

inline QList<List> lists()
{
    return { List { QStringLiteral("liste-3"), three(), QStringLiteral("BAC1A - Graphisme"), {} },
        List { QStringLiteral("liste-8"), eight(), QStringLiteral("BAC1A - Graphisme"), {} },
        List { QStringLiteral("liste-40"),
            longList(40),
            QStringLiteral("BAC2 - Biologie médicale"),
            QStringLiteral("BIO") },
        List { QStringLiteral("liste-120"), longList(120), QStringLiteral("BAC3B - Biologie médicale"), {} } };
}

inline QList<ClassListPages::Page> pagesOf(const List& list)
{
    QList<ClassListPages::Page> pages;
    for (qsizetype first = 0; first < list.students.size(); first += kRowsPerPage) {
        ClassListPages::Page page
            = ClassListPages::secretariatPage(list.students.mid(first, kRowsPerPage), list.option);
        page.heading = list.heading;
        if (list.option.isEmpty()) {
            page.lastColumn.clear();
        }
        pages.append(page);
    }
    return pages;
}

// The files of one rendering of the list, relative to tests/data/classlists.
inline QStringList filesOf(const List& list, Rendering rendering)
{
    const qsizetype pages = (list.students.size() + kRowsPerPage - 1) / kRowsPerPage;
    if (pages == 1 || rendering == Rendering::ImagePdf) {
        return { list.stem + suffixOf(rendering) };
    }
    QStringList out;
    for (qsizetype p = 1; p <= pages; ++p) {
        out.append(list.stem + QStringLiteral("-p%1").arg(p) + suffixOf(rendering));
    }
    return out;
}

} // namespace ClassListScans
