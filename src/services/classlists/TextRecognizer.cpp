#include "services/classlists/TextRecognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <dlfcn.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QPainter>

#include "models/classlists/CodeShape.h"
#include "models/classlists/SecretariatList.h"
#include "services/classlists/ClassListError.h"
#include "services/classlists/ListReading.h"

namespace TextRecognizer {

namespace {

// Below this the page is read as it stands; above it, it is hardly a page of a list.
constexpr double kMinSkewDegrees = 0.15;
constexpr double kMaxSkewDegrees = 10.0;
// A4 height in inches, to guess the resolution of a picture that records none.
constexpr double kA4LongSideInches = 11.69;

// Tesseract's OpenMP threads spin while they wait: on a busy computer a page then takes
// minutes instead of seconds. The engine runs on one thread (the reading already runs on
// a worker of its own); its results are the same. The limits belong to the calling
// thread, so each reading sets them on the worker it runs on.
void oneEngineThread()
{
    using SetInt = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    static const auto setThreads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (setLevels) {
        setLevels(0);
    }
    if (setThreads) {
        setThreads(1);
    }
}

void checkCancelled(const ListReading* reading)
{
    if (reading && reading->isCancelled()) {
        throw ClassListError::cancelled();
    }
}

bool cancelRequested(void* reading, int /*words*/)
{
    return static_cast<const ListReading*>(reading)->isCancelled();
}

// Runs the recognition on what `api` holds, stoppable through `reading`; false when the
// engine failed. Throws when the reading was cancelled meanwhile.
bool recognised(tesseract::TessBaseAPI& api, const ListReading* reading)
{
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = reading ? &cancelRequested : nullptr;
    monitor.cancel_this = const_cast<ListReading*>(reading);
    const int failed = api.Recognize(reading ? &monitor : nullptr);
    checkCancelled(reading);
    return failed == 0;
}

enum class EngineUse {
    Page,
    // One word of capitals and digits, without the dictionary.
    Codes,
    // One word of digits.
    Numbers,
};

void initEngine(tesseract::TessBaseAPI& api, EngineUse use)
{
    // No engine messages on the standard error stream.
    api.SetVariable("debug_file", "/dev/null");
    std::vector<std::string> names { "debug_file" };
    std::vector<std::string> values { "/dev/null" };
    if (use != EngineUse::Page) {
        names.insert(names.end(), { "load_system_dawg", "load_freq_dawg" });
        values.insert(values.end(), { "0", "0" });
    }
    if (api.Init(nullptr, "fra", tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) {
        throw ClassListError::recognitionUnavailable();
    }
    switch (use) {
    case EngineUse::Page:
        // Blocks found on their own keep a table's columns apart; the rows are formed
        // afterwards from the pieces' positions.
        api.SetPageSegMode(tesseract::PSM_AUTO);
        break;
    case EngineUse::Codes:
        api.SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
        break;
    case EngineUse::Numbers:
        api.SetVariable("tessedit_char_whitelist", "0123456789");
        api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
        break;
    }
}

void setImage(tesseract::TessBaseAPI& api, const QImage& gray, int dpi)
{
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(dpi);
}

// The angle, in degrees, by which the page is to be turned anti-clockwise for its lines
// to lie level: the median of its blocks' angles; 0 when the layout finds none.
double skewOf(tesseract::TessBaseAPI& api)
{
    const std::unique_ptr<tesseract::PageIterator> layout(api.AnalyseLayout());
    if (!layout) {
        return 0;
    }
    std::vector<double> angles;
    do {
        tesseract::Orientation orientation {};
        tesseract::WritingDirection direction {};
        tesseract::TextlineOrder order {};
        float deskew = 0;
        layout->Orientation(&orientation, &direction, &order, &deskew);
        angles.push_back(double(deskew) * 180.0 / M_PI);
    } while (layout->Next(tesseract::RIL_BLOCK));
    std::nth_element(angles.begin(), angles.begin() + qsizetype(angles.size() / 2), angles.end());
    return angles.at(angles.size() / 2);
}

struct Word
{
    QRect box;
    QString text;
    // A code's readings, the engine's for codes first; empty for another word.
    QStringList readings;
};

struct Line
{
    QRect box;
    QList<Word> words;
};

bool looksLikeDash(const QString& text)
{
    return text == u"-" || text == u"–" || text == u"—";
}

bool looksLikeCode(const QString& text)
{
    if (text.size() < 3 || text.size() > 12) {
        return false;
    }
    for (const QChar c : text) {
        if (!c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

// The word in `box` read again by `engine`, spaces left out.
QString readAgain(tesseract::TessBaseAPI& engine, const QImage& gray, const QRect& box)
{
    const int pad = std::max(4, box.height() / 3);
    const QRect area = box.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
    engine.SetRectangle(area.left(), area.top(), area.width(), area.height());
    const std::unique_ptr<char[]> utf8(engine.GetUTF8Text());
    if (!utf8) {
        return {};
    }
    QString text = QString::fromUtf8(utf8.get());
    text.remove(QLatin1Char(' '));
    return text.trimmed();
}

bool hasLower(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLower()) {
            return true;
        }
    }
    return false;
}

bool isNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 3) {
        return false;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// The page's lines read again where a list needs it: the word before a row's dash
// (its code) with capitals and digits only, and the short word before a code (the
// row's number) with digits only.
void readCodesAgain(QList<Line>& lines, const QImage& gray, int dpi, const ListReading* reading)
{
    std::unique_ptr<tesseract::TessBaseAPI> codes;
    std::unique_ptr<tesseract::TessBaseAPI> numbers;
    for (Line& line : lines) {
        for (qsizetype i = 0; i + 1 < line.words.size(); ++i) {
            Word& word = line.words[i];
            if (!looksLikeDash(line.words.at(i + 1).text) || !looksLikeCode(word.text)) {
                continue;
            }
            // Names in capitals follow a student's code; a heading's name ("BAC1A -
            // Création d'Intérieurs") is written in small letters and keeps its reading.
            if (i + 2 < line.words.size() && hasLower(line.words.at(i + 2).text)) {
                continue;
            }
            checkCancelled(reading);
            if (!codes) {
                codes = std::make_unique<tesseract::TessBaseAPI>();
                initEngine(*codes, EngineUse::Codes);
                setImage(*codes, gray, dpi);
            }
            // A reading that reaches past the word took in its neighbours (the dash, the
            // surname, a first name's initial: "GR2615MOREAUJ"): only one character more
            // than the page read may be a character it read twice.
            const QString again = readAgain(*codes, gray, word.box);
            if (again.size() >= 4 && again.size() <= word.text.size() + 1) {
                word.readings.append(again);
            }
            word.readings.append(word.text.toUpper());
            if (i == 1 && line.words.at(0).text.size() <= 3) {
                if (!numbers) {
                    numbers = std::make_unique<tesseract::TessBaseAPI>();
                    initEngine(*numbers, EngineUse::Numbers);
                    setImage(*numbers, gray, dpi);
                }
                // A row number misread as letters would join the code; left out, the row
                // is numbered by its place.
                const QString number = readAgain(*numbers, gray, line.words.at(0).box);
                if (isNumber(number)) {
                    line.words[0].text = number;
                } else if (!isNumber(line.words.at(0).text)) {
                    line.words[0].text.clear();
                }
            }
        }
    }
    if (codes) {
        codes->End();
    }
    if (numbers) {
        numbers->End();
    }
}

bool fits(const QString& code, const CodeShape& shape)
{
    return CodeShape::of(shape.fitted(code)) == shape;
}

// The reading that fits `shape` with the fewest characters read again; else the first
// that does once one character of
// a pair of look-alikes side by side is dropped (the engine sometimes reads one "0"
// as "0O").
std::optional<QString> fittingReading(const QStringList& readings, const CodeShape& shape)
{
    // Of the readings that fit, the one the shape changes least (the engine for codes
    // may read a letter as its look-alike digit where the page's reading had it right).
    std::optional<QString> best;
    qsizetype fewest = 0;
    for (const QString& reading : readings) {
        if (!fits(reading, shape)) {
            continue;
        }
        const QString fitted = shape.fitted(reading);
        qsizetype changes = 0;
        for (qsizetype i = 0; i < reading.size(); ++i) {
            changes += reading.at(i) != fitted.at(i);
        }
        if (!best || changes < fewest) {
            best = reading;
            fewest = changes;
        }
    }
    if (best) {
        return best;
    }
    for (const QString& reading : readings) {
        if (reading.size() != shape.letters + shape.digits + 1) {
            continue;
        }
        for (qsizetype i = 0; i + 1 < reading.size(); ++i) {
            if (SecretariatList::foldedCode(reading.mid(i, 1)) != SecretariatList::foldedCode(reading.mid(i + 1, 1))) {
                continue;
            }
            const QString shorter = QString(reading).remove(i, 1);
            if (fits(shorter, shape)) {
                return shorter;
            }
        }
    }
    return std::nullopt;
}

// Each code takes the first of its readings that has the shape most of the page's
// codes have once read place by place; without such a shape, the engine's for codes.
void chooseCodes(QList<Line>& lines)
{
    QStringList first;
    for (const Line& line : lines) {
        for (const Word& word : line.words) {
            if (!word.readings.isEmpty()) {
                first.append(word.readings.constFirst());
            }
        }
    }
    const std::optional<CodeShape> shape = CodeShape::dominant(first);
    for (Line& line : lines) {
        for (Word& word : line.words) {
            if (word.readings.isEmpty()) {
                continue;
            }
            word.text = word.readings.constFirst();
            if (shape) {
                if (const std::optional<QString> fitting = fittingReading(word.readings, *shape)) {
                    word.text = *fitting;
                } else {
                    // No reading takes the shape: the page's own, so that no letter the
                    // second reading added reaches the names.
                    word.text = word.readings.constLast();
                }
            }
        }
    }
}

QString textOf(const Line& line)
{
    QStringList texts;
    for (const Word& word : line.words) {
        if (!word.text.isEmpty()) {
            texts.append(word.text);
        }
    }
    return texts.join(QLatin1Char(' ')).trimmed();
}

// The engine's lines of words, in the page's pixels.
QList<Line> linesOf(tesseract::TessBaseAPI& api)
{
    QList<Line> lines;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD)) {
        return lines;
    }
    do {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.isEmpty()) {
            lines.append(Line {});
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                lines.last().box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
            }
        }
        const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!utf8 || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
            continue;
        }
        const QString text = QString::fromUtf8(utf8.get()).trimmed();
        if (!text.isEmpty()) {
            lines.last().words.append(Word { QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), text, {} });
        }
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

struct Tally
{
    // Rows whose code has the shape of the list's codes.
    int codedRows = 0;
    // No row, a line holding a code that gave none, or row numbers with gaps.
    bool missesRows = true;
};

// The pieces of the lines, boxes normalised to the page with y growing upwards.
QList<RecognizedPiece> piecesOf(const QList<Line>& lines, double width, double height)
{
    QList<RecognizedPiece> out;
    for (const Line& line : lines) {
        const QString text = textOf(line);
        if (text.isEmpty() || line.box.isEmpty()) {
            continue;
        }
        // Tesseract counts rows from the top; the pieces' y grows upwards.
        const QRectF box(line.box.left() / width,
            1.0 - (line.box.top() + line.box.height()) / height,
            line.box.width() / width,
            line.box.height() / height);
        out.append(RecognizedPiece { box, text });
    }
    return out;
}

Tally tallyOf(const QList<Line>& lines, const QSize& page)
{
    const SecretariatList list = SecretariatList::parse(
        TextRows::rows(piecesOf(lines, page.width(), page.height())), SecretariatList::Source::Recognised);
    Tally tally;
    int low = std::numeric_limits<int>::max();
    int high = 0;
    for (const SecretariatList::Row& row : list.rows) {
        tally.codedRows += !row.codeOffShape;
        low = std::min(low, row.index);
        high = std::max(high, row.index);
    }
    tally.missesRows = list.rows.isEmpty() || !list.leftOut.isEmpty() || qsizetype(high) - low + 1 > list.rows.size();
    return tally;
}

bool holdsHeading(const QList<Line>& lines)
{
    QStringList texts;
    for (const Line& line : lines) {
        texts.append(textOf(line));
    }
    return SecretariatList::parse(texts, SecretariatList::Source::Recognised).heading.has_value();
}

// A page whose heading (level, group, option) was not found among its lines has the
// part above its first student row read again on its own, at twice the resolution:
// small or dim lines at the top of a photo or a low-resolution scan are often merged
// or missed on the whole page. When that reading finds the heading, its lines take the
// place of those the page gave for that part.
void readHeadingAgain(QList<Line>& lines, const QImage& gray, int dpi, const ListReading* reading)
{
    qsizetype firstRow = -1;
    for (qsizetype i = 0; i < lines.size() && firstRow < 0; ++i) {
        for (const Word& word : lines.at(i).words) {
            if (!word.readings.isEmpty()) {
                firstRow = i;
                break;
            }
        }
    }
    if (firstRow <= 0 || holdsHeading(lines)) {
        return;
    }
    const int bottom = lines.at(firstRow).box.top() - 1;
    if (bottom < 8) {
        return;
    }
    checkCancelled(reading);
    const QImage top = gray.copy(0, 0, gray.width(), bottom)
                           .scaled(gray.width() * 2, bottom * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI api;
    initEngine(api, EngineUse::Page);
    setImage(api, top, dpi * 2);
    if (!recognised(api, reading)) {
        api.End();
        return;
    }
    QList<Line> again = linesOf(api);
    api.End();
    if (!holdsHeading(again)) {
        return;
    }
    const auto halved = [](const QRect& box) {
        return QRect(box.left() / 2, box.top() / 2, std::max(1, box.width() / 2), std::max(1, box.height() / 2));
    };
    for (Line& line : again) {
        line.box = halved(line.box);
        for (Word& word : line.words) {
            word.box = halved(word.box);
        }
    }
    QList<Line> out;
    for (const Line& line : lines) {
        if (line.box.center().y() >= bottom) {
            out.append(line);
        }
    }
    lines = again + out;
}

} // namespace

int resolutionOf(const QImage& image)
{
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    // 96 dpi is what a picture records when it records nothing.
    if (dpi >= 70 && dpi <= 1200 && dpi != 96 && dpi != 72) {
        return dpi;
    }
    const int guess = qRound(std::max(image.width(), image.height()) / kA4LongSideInches);
    return std::clamp(guess, 70, 1200);
}

QImage turned(const QImage& image, double degrees)
{
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(image.width() / 2.0, image.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-image.width() / 2.0, -image.height() / 2.0);
        painter.drawImage(0, 0, image);
    }
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

QList<RecognizedPiece> pieces(const QImage& image, int dpi, const ListReading* reading)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    checkCancelled(reading);
    oneEngineThread();
    const int resolution = dpi > 0 ? dpi : resolutionOf(image);
    tesseract::TessBaseAPI api;
    initEngine(api, EngineUse::Page);
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    setImage(api, gray, resolution);
    const double skew = skewOf(api);
    checkCancelled(reading);
    if (std::abs(skew) >= kMinSkewDegrees && std::abs(skew) <= kMaxSkewDegrees) {
        gray = turned(gray, -skew);
        setImage(api, gray, resolution);
    }
    if (!recognised(api, reading)) {
        api.End();
        throw ClassListError::unreadable();
    }

    // The page read as whole lines in reading order; where rows are seen to be missing,
    // read again as one block and as sparse text, and the reading with the most rows
    // that have a code kept.
    QList<Line> lines = linesOf(api);
    Tally tally = tallyOf(lines, gray.size());
    for (const tesseract::PageSegMode mode : { tesseract::PSM_SINGLE_BLOCK, tesseract::PSM_SPARSE_TEXT }) {
        if (!tally.missesRows) {
            break;
        }
        checkCancelled(reading);
        api.SetPageSegMode(mode);
        setImage(api, gray, resolution);
        if (!recognised(api, reading)) {
            continue;
        }
        QList<Line> other = linesOf(api);
        const Tally otherTally = tallyOf(other, gray.size());
        if (otherTally.codedRows > tally.codedRows) {
            lines = std::move(other);
            tally = otherTally;
        }
    }
    api.End();
    readCodesAgain(lines, gray, resolution, reading);
    chooseCodes(lines);
    readHeadingAgain(lines, gray, resolution, reading);
    return piecesOf(lines, gray.width(), gray.height());
}

QStringList recognize(const QImage& image, int dpi, const ListReading* reading)
{
    return TextRows::rows(pieces(image, dpi, reading));
}

} // namespace TextRecognizer
