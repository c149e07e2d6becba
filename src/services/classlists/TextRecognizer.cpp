#include "services/classlists/TextRecognizer.h"

#include <memory>
#include <mutex>

#include <dlfcn.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "services/classlists/ClassListError.h"

namespace TextRecognizer {

namespace {

// The picture's resolution when it records a plausible one, else that of a page
// drawn for reading.
int resolutionOf(const QImage& image)
{
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    return dpi >= 70 && dpi <= 1200 ? dpi : 200;
}

// Tesseract's OpenMP threads spin while they wait: on a busy computer a page then takes
// minutes instead of seconds. The engine runs on one thread (the reading already runs on
// a worker of its own); its results are the same.
void oneEngineThread()
{
    static std::once_flag once;
    std::call_once(once, []() {
        using SetLevels = void (*)(int);
        if (const auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
            set(0);
        }
    });
}

} // namespace

QList<RecognizedPiece> pieces(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        return {};
    }
    oneEngineThread();
    tesseract::TessBaseAPI api;
    // No engine messages on the standard error stream.
    api.SetVariable("debug_file", "/dev/null");
    if (api.Init(nullptr, "fra", tesseract::OEM_DEFAULT) != 0) {
        throw ClassListError::recognitionUnavailable();
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(resolutionOf(image));
    if (api.Recognize(nullptr) != 0) {
        api.End();
        throw ClassListError::unreadable();
    }
    QList<RecognizedPiece> out;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    const tesseract::PageIteratorLevel level = tesseract::RIL_TEXTLINE;
    const double width = gray.width();
    const double height = gray.height();
    if (it) {
        do {
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            if (!utf8) {
                continue;
            }
            const QString text = QString::fromUtf8(utf8.get()).trimmed();
            if (text.isEmpty()) {
                continue;
            }
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom)) {
                continue;
            }
            // Tesseract counts rows from the top; the pieces' y grows upwards.
            const QRectF box(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height);
            out.append(RecognizedPiece { box, text });
        } while (it->Next(level));
    }
    api.End();
    return out;
}

QStringList recognize(const QImage& image)
{
    return TextRows::rows(pieces(image));
}

} // namespace TextRecognizer
