#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTransform>

// Class lists in the secretariat's layout, drawn at test time from our own made-up
// students: as a PDF with a text layer, as the same page scanned (drawn at 200 or 300 dpi,
// turned a little, with noise and JPEG compression, alone or inside a PDF without
// text), as a photo stored sideways with its orientation in its EXIF data, and as a
// photo taken at an angle under uneven light.
namespace ClassListPages {

struct Student
{
    int number = 0;
    QString code;
    QString lastName; // in capitals, as printed
    QString firstName;
    // The code as the list prints it, when it misprints it (a letter for a digit).
    QString printedCode;

    QString printed() const { return printedCode.isEmpty() ? code : printedCode; }
};

struct Page
{
    QString heading = QStringLiteral("BAC1A - Création d'Intérieurs");
    QString year = QStringLiteral("Année académique 2024 - 2025");
    QString group = QStringLiteral("BAC 1A");
    // The column headings, and where the last column (the group, or the option's code)
    // stands, in points from the left.
    QString numberColumn = QStringLiteral("N°");
    QString codeColumn = QStringLiteral("Code et nom");
    QString lastColumn = QStringLiteral("Classe");
    double lastColumnX = 470;
    QList<Student> students;
    // Points from one row to the next.
    double rowStep = 21;
    // A page with nothing on it.
    bool blank = false;
};

// `count` students numbered from `first`, with accents, hyphens and apostrophes.
inline QList<Student> students(int count, int first = 1)
{
    static const QStringList lasts { QStringLiteral("DUPONT"),
        QStringLiteral("LEFÈVRE"),
        QStringLiteral("D'ALMEIDA"),
        QStringLiteral("MARTIN-DURAND"),
        QStringLiteral("N'DIAYE"),
        QStringLiteral("ÉTIENNE"),
        QStringLiteral("VAN DER BERG"),
        QStringLiteral("GONÇALVES"),
        QStringLiteral("MÜLLER"),
        QStringLiteral("O'CONNOR"),
        QStringLiteral("BENOÎT"),
        QStringLiteral("CHÂTEL"),
        QStringLiteral("DE LA FONTAINE"),
        QStringLiteral("ROUSSEAU"),
        QStringLiteral("FAURE-PERRIN"),
        QStringLiteral("LAMBERT"),
        QStringLiteral("HÉBERT"),
        QStringLiteral("PEETERS"),
        QStringLiteral("JANSSENS"),
        QStringLiteral("MOREAU"),
        QStringLiteral("L'HERMITE"),
        QStringLiteral("BOUCHÉ"),
        QStringLiteral("DUBOIS"),
        QStringLiteral("GIRAUD"),
        QStringLiteral("RENARD"),
        QStringLiteral("CARON"),
        QStringLiteral("NOËL"),
        QStringLiteral("WAUTERS"),
        QStringLiteral("MERCIER"),
        QStringLiteral("LECLERCQ"),
        QStringLiteral("BRUNEAU"),
        QStringLiteral("SIMON") };
    static const QStringList firsts { QStringLiteral("Jean"),
        QStringLiteral("Léa"),
        QStringLiteral("Zoé"),
        QStringLiteral("Marie-Claire"),
        QStringLiteral("Fatou"),
        QStringLiteral("Anaïs"),
        QStringLiteral("Thomas"),
        QStringLiteral("João"),
        QStringLiteral("Jürgen"),
        QStringLiteral("Siobhán"),
        QStringLiteral("Chloé"),
        QStringLiteral("Hélène"),
        QStringLiteral("Jean-Baptiste"),
        QStringLiteral("Inès"),
        QStringLiteral("Noémie"),
        QStringLiteral("Louis"),
        QStringLiteral("Élodie"),
        QStringLiteral("Bram"),
        QStringLiteral("Lotte"),
        QStringLiteral("Maëlle"),
        QStringLiteral("Gaël"),
        QStringLiteral("Céline"),
        QStringLiteral("Hugo"),
        QStringLiteral("Camille"),
        QStringLiteral("Océane"),
        QStringLiteral("Rémi"),
        QStringLiteral("Françoise"),
        QStringLiteral("Arthur"),
        QStringLiteral("Agnès"),
        QStringLiteral("Victor"),
        QStringLiteral("Jérôme"),
        QStringLiteral("Nina") };
    QList<Student> out;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        const QString letters = QString(QChar(u'A' + (n * 7) % 26)) + QChar(u'C' + (n * 3) % 20);
        out.append(Student { n,
            letters + QString::number(2400 + n * 37 % 7000).rightJustified(4, u'0'),
            lasts.at((n - 1) % lasts.size()),
            firsts.at((n * 5 + 3) % firsts.size()) });
    }
    return out;
}

// `count` students numbered from 1 whose codes are four capitals then two digits,
// each holding letters and digits that recognition confuses side by side (O and 0,
// I and 1, A and 4, S and 5, B and 8), with the names of students().
inline QList<Student> codedStudents(int count)
{
    static const QStringList letters { QStringLiteral("BAOS"),
        QStringLiteral("SIBA"),
        QStringLiteral("OBIA"),
        QStringLiteral("ASBO"),
        QStringLiteral("IOSB"),
        QStringLiteral("BOIS"),
        QStringLiteral("SAIB"),
        QStringLiteral("AIBO") };
    static const QStringList digits { QStringLiteral("05"),
        QStringLiteral("14"),
        QStringLiteral("48"),
        QStringLiteral("80"),
        QStringLiteral("51"),
        QStringLiteral("04"),
        QStringLiteral("18"),
        QStringLiteral("45"),
        QStringLiteral("50"),
        QStringLiteral("81") };
    // French recognition: first names of French spelling.
    static const QHash<QString, QString> french { { QStringLiteral("João"), QStringLiteral("Jérémie") },
        { QStringLiteral("Siobhán"), QStringLiteral("Aurélie") } };
    QList<Student> out = students(count);
    for (int i = 0; i < out.size(); ++i) {
        out[i].code = letters.at(i % letters.size()) + digits.at((i / letters.size() + i) % digits.size());
        out[i].firstName = french.value(out[i].firstName, out[i].firstName);
    }
    return out;
}

// `count` students of a Graphisme group, numbered from 1, codes of two capitals and
// four digits where O and 0, I and 1, A and 4, S and 5 stand side by side (GR2601,
// SO0514, ...), the third printed with the letter O for its zero; the names of
// students(), with N'DIAYE and VAN DER BERG among the first eight.
inline QList<Student> mixedStudents(int count)
{
    static const QStringList letters { QStringLiteral("GR"),
        QStringLiteral("SO"),
        QStringLiteral("IA"),
        QStringLiteral("AS"),
        QStringLiteral("BI"),
        QStringLiteral("OA"),
        QStringLiteral("SI"),
        QStringLiteral("AO") };
    static const QStringList digits { QStringLiteral("2601"),
        QStringLiteral("0514"),
        QStringLiteral("1045"),
        QStringLiteral("4150"),
        QStringLiteral("5401"),
        QStringLiteral("1504"),
        QStringLiteral("0415"),
        QStringLiteral("4510") };
    static const QHash<QString, QString> french { { QStringLiteral("João"), QStringLiteral("Jérémie") },
        { QStringLiteral("Siobhán"), QStringLiteral("Aurélie") } };
    QList<Student> out = students(count);
    for (int i = 0; i < out.size(); ++i) {
        // Unique codes: the eight digit groups, each moved on by the round.
        const int round = i / digits.size();
        QString d = digits.at(i % digits.size());
        d[3] = QChar(u'0' + (d.at(3).digitValue() + round) % 10);
        d[2] = QChar(u'0' + (d.at(2).digitValue() + round / 10) % 10);
        out[i].code = letters.at((i + round) % letters.size()) + d;
        out[i].firstName = french.value(out[i].firstName, out[i].firstName);
    }
    if (out.size() >= 3) {
        out[2].printedCode = out[2].code;
        out[2].printedCode.replace(out[2].code.indexOf(u'0', 2), 1, QLatin1Char('O'));
    }
    return out;
}

// Draws the page on a painter whose device is `width` × `height` device units of a
// page of 595 × 842 points.
inline void draw(QPainter& painter, const Page& page, double width)
{
    if (page.blank) {
        return;
    }
    const double k = width / 595.0; // points to device units
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(1, qRound(11 * k)));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(qMax(1, qRound(14 * k)));
    painter.setPen(Qt::black);
    const auto text
        = [&painter, k](double x, double y, const QString& s) { painter.drawText(QPointF(x * k, y * k), s); };
    painter.setFont(font);
    text(50, 50, QStringLiteral("Haute École de Quillbrook — Secrétariat des étudiants"));
    painter.setFont(bold);
    text(50, 80, page.heading);
    painter.setFont(font);
    text(50, 100, page.year);
    text(50, 130, page.numberColumn);
    text(90, 130, page.codeColumn);
    text(page.lastColumnX, 130, page.lastColumn);
    painter.drawLine(QPointF(50 * k, 136 * k), QPointF(545 * k, 136 * k));
    double y = 156;
    for (const Student& s : page.students) {
        text(50, y, QString::number(s.number));
        text(90, y, s.printed() + QStringLiteral(" - ") + s.lastName + QLatin1Char(' ') + s.firstName);
        text(page.lastColumnX, y, page.group);
        y += page.rowStep;
    }
}

// The list as the secretariat prints it for one option: a heading naming the level,
// group and option, the year, the column headings "N°", "MATRICULE - NOM Prénom" and
// "Opt.", then each student's row ending with the option's code.
inline Page secretariatPage(const QList<Student>& students, const QString& option = QStringLiteral("AI"))
{
    Page page;
    page.heading = QStringLiteral("BAC1A - Création d'Intérieurs");
    page.codeColumn = QStringLiteral("MATRICULE - NOM Prénom");
    page.lastColumn = QStringLiteral("Opt.");
    page.group = option;
    page.lastColumnX = 400;
    page.students = students;
    page.rowStep = 16;
    return page;
}

// A short list of a Graphisme group, "BAC1A - Graphisme", with the option's code "GRA"
// at the end of each row, or without an option column.
inline Page graphismePage(const QList<Student>& students, bool withOption = true)
{
    Page page = secretariatPage(students, withOption ? QStringLiteral("GRA") : QString());
    page.heading = QStringLiteral("BAC1A - Graphisme");
    if (!withOption) {
        page.lastColumn.clear();
    }
    return page;
}

// A PDF with a text layer, one page per entry.
inline QByteArray textPdf(const QList<Page>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.newPage();
        }
        draw(painter, pages.at(i), writer.width());
    }
    painter.end();
    return bytes;
}

// The page as an A4 picture at `dpi`, turned by `degrees`, with grey noise.
inline QImage scanned(const Page& page, double degrees = 0.7, int noise = 18, int dpi = 200)
{
    QImage image(qRound(8.27 * dpi), qRound(11.69 * dpi), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(image.width() / 2.0, image.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-image.width() / 2.0, -image.height() / 2.0);
        draw(painter, page, image.width());
    }
    QRandomGenerator random(38);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]) + int(random.bounded(2 * noise + 1)) - noise;
            const int v = qBound(0, grey, 255);
            line[x] = qRgb(v, v, v);
        }
    }
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

inline QByteArray jpeg(const QImage& image, int quality = 70)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A PDF without text holding one picture a page.
inline QByteArray scannedPdf(const QList<QByteArray>& jpegs, int dpi = 200)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(dpi);
    QPainter painter(&writer);
    for (qsizetype i = 0; i < jpegs.size(); ++i) {
        if (i > 0) {
            writer.newPage();
        }
        QImage image;
        image.loadFromData(jpegs.at(i), "JPEG");
        painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
    }
    painter.end();
    return bytes;
}

// A PDF whose one page holds only the picture (no text layer).
inline QByteArray scannedPdf(const QByteArray& jpegBytes, int dpi = 200)
{
    return scannedPdf(QList<QByteArray> { jpegBytes }, dpi);
}

// JPEG bytes with an EXIF orientation (6: the picture is to be turned a quarter clockwise).
inline QByteArray withOrientation(const QByteArray& jpegBytes, quint16 orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += app1;
    return jpegBytes.left(2) + segment + jpegBytes.mid(2);
}

// The scan of the page stored sideways (its top on the left), with orientation 6.
inline QByteArray sidewaysPhoto(const Page& page)
{
    const QImage upright = scanned(page, -0.4, 12);
    return withOrientation(jpeg(upright.transformed(QTransform().rotate(-90)), 80), 6);
}

// The page as a phone takes it: drawn at about 250 dpi, seen a little from below (the
// top narrower than the bottom) and turned, on a darker table, lit unevenly (brighter
// at the top left), with noise, as a JPEG that records no resolution.
inline QByteArray photo(const Page& page, int noise = 10)
{
    const QImage flat = scanned(page, 0, 0, 250);
    const QSize size(qRound(flat.width() * 1.08), qRound(flat.height() * 1.06));
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(120, 110, 100));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = flat.width();
        const double h = flat.height();
        const double x0 = (size.width() - w) / 2.0;
        const double y0 = (size.height() - h) / 2.0;
        QPolygonF page;
        page << QPointF(x0 + 0.035 * w, y0 + 0.005 * h) << QPointF(x0 + 0.965 * w, y0 + 0.02 * h)
             << QPointF(x0 + 1.01 * w, y0 + h) << QPointF(x0 - 0.01 * w, y0 + 0.985 * h);
        QPolygonF flatCorners;
        flatCorners << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
        QTransform transform;
        if (QTransform::quadToQuad(flatCorners, page, transform)) {
            painter.setTransform(transform);
        }
        painter.drawImage(0, 0, flat);
    }
    QRandomGenerator random(61);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Light falling from the top left: full there, two thirds at the far corner.
            const double light = 1.0 - 0.33 * (double(x) / image.width() + double(y) / image.height()) / 2.0;
            const int grey = int(qGray(line[x]) * light) + int(random.bounded(2 * noise + 1)) - noise;
            const int v = qBound(0, grey, 255);
            line[x] = qRgb(v, qBound(0, v - 4, 255), qBound(0, v - 10, 255));
        }
    }
    return jpeg(image, 85);
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace ClassListPages
