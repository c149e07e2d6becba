#include "views/widgets/DateField.h"

#include <algorithm>
#include <array>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(' ');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Lower case without accents: "Février" gives "fevrier".
QString folded(const QString& text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out += c.toLower();
        }
    }
    return out;
}

// The month whose French name starts with `start` ("sept", "fév", "juil"), 0 for none
// or for a start that two months share ("ju", "ma").
int monthNamed(const QString& start)
{
    static const std::array<const char*, 12> names = { "janvier",
        "fevrier",
        "mars",
        "avril",
        "mai",
        "juin",
        "juillet",
        "aout",
        "septembre",
        "octobre",
        "novembre",
        "decembre" };
    const QString typed = folded(start);
    int found = 0;
    for (int i = 0; i < int(names.size()); ++i) {
        if (QLatin1String(names[i]).startsWith(typed)) {
            if (found != 0) {
                return 0;
            }
            found = i + 1;
        }
    }
    return found;
}

// A two-digit year is the one of that ending nearest this year: within the 50 years
// before it or the 49 after.
int fullYear(int twoDigits, int thisYear)
{
    int year = thisYear - thisYear % 100 + twoDigits;
    if (year > thisYear + 49) {
        year -= 100;
    } else if (year < thisYear - 50) {
        year += 100;
    }
    return year;
}

// The parts of a typed date, as typed.
struct TypedParts
{
    std::array<QString, 3> digits; // day, month, year
    QString monthName;
    bool overflow = false; // more than a date: a fourth part, a name out of place
};

// Whether `part` (0 day, 1 month, 2 year) can take no further digit.
bool complete(int part, const QString& digits)
{
    const int first = digits.isEmpty() ? 0 : digits.at(0).digitValue();
    switch (part) {
    case 0:
        return digits.size() >= 2 || first > 3;
    case 1:
        return digits.size() >= 2 || first > 1;
    default:
        return digits.size() >= 4;
    }
}

TypedParts splitTyped(const QString& text)
{
    TypedParts parts;
    int part = 0;
    bool endedByItself = false;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            // After a part that ended by itself the separator is already done; a
            // separator before any digit of its part changes nothing.
            if (!endedByItself && part < 3
                && (!parts.digits.at(part).isEmpty() || (part == 1 && !parts.monthName.isEmpty()))) {
                ++part;
            }
            endedByItself = false;
            continue;
        }
        endedByItself = false;
        if (c.isLetter()) {
            if (part == 0) {
                part = 1; // "sept 2026", or "4sept2026"
            }
            if (part != 1 || !parts.digits.at(1).isEmpty()) {
                parts.overflow = true;
                continue;
            }
            parts.monthName += c;
            continue;
        }
        if (part == 1 && !parts.monthName.isEmpty()) {
            part = 2; // the year after the month's name, with or without a space
        }
        if (part > 2) {
            parts.overflow = true;
            continue;
        }
        parts.digits[part] += c;
        if (complete(part, parts.digits.at(part))) {
            ++part;
            endedByItself = true;
        }
    }
    return parts;
}

// The date typed as `text` over `shown`: the parts not typed stay those of `shown`.
// Digits alone typed over the month or the year are that part; anything else is read
// from the day on. None when the text gives no date of the calendar.
std::optional<QDate> readTyped(const QString& text, QDateTimeEdit::Section startedIn, const QDate& shown, int thisYear)
{
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
    TypedParts parts;
    if (digitsOnly && startedIn == QDateTimeEdit::MonthSection && text.size() <= 2) {
        parts.digits[1] = text;
    } else if (digitsOnly && startedIn == QDateTimeEdit::YearSection && text.size() <= 4) {
        parts.digits[2] = text;
    } else {
        parts = splitTyped(text);
    }
    if (parts.overflow) {
        return std::nullopt;
    }
    const QString& dayDigits = parts.digits.at(0);
    const QString& monthDigits = parts.digits.at(1);
    const QString& yearDigits = parts.digits.at(2);
    const int day = dayDigits.isEmpty() ? shown.day() : dayDigits.toInt();
    int month = shown.month();
    if (!parts.monthName.isEmpty()) {
        month = monthNamed(parts.monthName);
    } else if (!monthDigits.isEmpty()) {
        month = monthDigits.toInt();
    }
    int year = shown.year();
    if (yearDigits.size() == 2) {
        year = fullYear(yearDigits.toInt(), thisYear);
    } else if (yearDigits.size() == 4) {
        year = yearDigits.toInt();
    } else if (!yearDigits.isEmpty()) {
        return std::nullopt;
    }
    if (!QDate::isValid(year, month, day)) {
        return std::nullopt;
    }
    return QDate(year, month, day);
}

} // namespace

DateField::DateField(QWidget* parent)
    : DateField(QDate::currentDate(), parent)
{
}

DateField::DateField(const QDate& date, QWidget* parent)
    : QDateEdit(parent)
{
    // Month names, when the format shows them, are French whatever the system's language.
    setLocale(QLocale(QLocale::French, QLocale::France));
    setDateRange(earliest(), latest());
    QDateEdit::setDate(date);
    // A date set through the base class (a form holding the field as a QDateEdit) ends
    // the typing as well, once it changes the date.
    connect(this, &QDateEdit::dateChanged, this, [this]() {
        if (holdsEntry()) {
            dropEntry();
        }
    });
}

DateField::~DateField()
{
    delete m_refusal.data();
}

QString DateField::refusalText()
{
    return QStringLiteral("Date invalide");
}

QDate DateField::earliest()
{
    return QDate(1900, 1, 1);
}

QDate DateField::latest()
{
    return QDate(2100, 12, 31);
}

QLabel* DateField::refusalLabel()
{
    if (!m_refusal) {
        m_refusal = TestId::set(
            new QLabel(refusalText(), parentWidget()), TestId::id({ objectName(), QStringLiteral("refused") }));
        QPalette red = m_refusal->palette();
        red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, red));
        m_refusal->setPalette(red);
        QFont caption = m_refusal->font();
        caption.setPointSizeF(caption.pointSizeF() * 11.0 / 13.0);
        m_refusal->setFont(caption);
        m_refusal->setVisible(m_refused);
    }
    return m_refusal;
}

void DateField::setDate(QDate date)
{
    if (holdsEntry()) {
        m_typing = false;
        m_entry.clear();
        setRefused(false);
    }
    QDateEdit::setDate(date);
}

bool DateField::monthIsNamed() const
{
    return displayFormat().contains(QStringLiteral("MMM"));
}

bool DateField::accepts(QChar c) const
{
    return isDigit(c) || isSeparator(c) || (c.isLetter() && monthIsNamed());
}

void DateField::selectSection(int index)
{
    if (index < 0 || index >= sectionCount()) {
        return;
    }
    setCurrentSectionIndex(index);
    setSelectedSection(sectionAt(index));
}

void DateField::startTyping()
{
    const QLineEdit* edit = lineEdit();
    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
    // A refused text is typed over as a whole, as is the field's whole text selected.
    m_startedIn = m_refused || wholeSelected || currentSection() == NoSection ? DaySection : currentSection();
    m_typing = true;
    m_entry.clear();
    // What stands refused no longer does once something else is typed.
    setRefused(false);
}

void DateField::type(const QString& text)
{
    if (lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
        m_entry.clear(); // a refused text selected whole is typed over
    }
    for (const QChar c : text) {
        if (accepts(c)) {
            m_entry += c;
        }
    }
    showEntry();
}

void DateField::showEntry()
{
    QLineEdit* edit = lineEdit();
    // Quietly: the base class would read the text in the display format.
    const QSignalBlocker quiet(edit);
    edit->setText(m_entry);
    edit->setCursorPosition(int(m_entry.size()));
    update();
}

void DateField::showDate()
{
    QDateEdit::setDate(date()); // shows the date in the display format again
    update();
}

void DateField::dropEntry()
{
    m_typing = false;
    m_entry.clear();
    setRefused(false);
    showDate();
}

void DateField::setRefused(bool refused)
{
    if (m_refused == refused) {
        return;
    }
    m_refused = refused;
    if (refused) {
        const QColor red = Colours::named(Colours::Named::Red, palette());
        const QColor base = palette().color(QPalette::Base);
        QPalette marked;
        marked.setColor(QPalette::Text, red);
        marked.setColor(QPalette::Base,
            QColor::fromRgbF(base.redF() * 0.88f + red.redF() * 0.12f,
                base.greenF() * 0.88f + red.greenF() * 0.12f,
                base.blueF() * 0.88f + red.blueF() * 0.12f));
        setPalette(marked);
    } else {
        setPalette(QPalette()); // back to the palette of the form
    }
    if (m_refusal) {
        m_refusal->setVisible(refused);
    }
    update();
    Q_EMIT refusedChanged(refused);
}

bool DateField::finishTyping()
{
    if (!m_typing) {
        return !m_refused;
    }
    m_typing = false;
    if (m_entry.isEmpty()) {
        dropEntry(); // nothing typed: the date stays
        return true;
    }
    const std::optional<QDate> typed = readTyped(m_entry, m_startedIn, date(), QDate::currentDate().year());
    const QDate low = std::max(earliest(), minimumDate());
    const QDate high = std::min(latest(), maximumDate());
    if (typed && *typed >= low && *typed <= high) {
        m_entry.clear();
        QDateEdit::setDate(*typed);
        showDate();
        return true;
    }
    setRefused(true);
    showEntry();
    return false;
}

void DateField::stepBy(int steps)
{
    // The arrows step the date the field took, never one behind a refused text.
    if (!finishTyping()) {
        return;
    }
    QDateEdit::stepBy(steps);
}

void DateField::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString text = event->text();
    const bool typed = plain && text.size() == 1 && accepts(text.at(0));
    const int key = event->key();

    if (typed || (holdsEntry() && event->matches(QKeySequence::Paste))) {
        if (!m_typing) {
            startTyping();
        }
        type(typed ? text : QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (holdsEntry()) {
        if (key == Qt::Key_Backspace) {
            if (!m_typing) {
                m_typing = true; // a refused text is mended where it stands
                setRefused(false);
            }
            m_entry.chop(1);
            showEntry();
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            dropEntry();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            const QSignalBlocker quiet(lineEdit());
            lineEdit()->selectAll();
            event->accept();
            return;
        }
        const bool leavesTyping = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left
            || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home
            || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        if (!leavesTyping) {
            // Shift, dead keys and the like while typing; nothing else edits the text.
            event->ignore();
            return;
        }
        if (!finishTyping()) {
            // A refused date stands: Return goes on to the form (whose button is off),
            // the other keys do nothing to it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->ignore();
            } else {
                event->accept();
            }
            return;
        }
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste)) {
        // Clearing or pasting starts a new date rather than editing the one shown.
        startTyping();
        if (event->matches(QKeySequence::Paste)) {
            type(QApplication::clipboard()->text());
        } else {
            showEntry();
        }
        event->accept();
        return;
    } else if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo)) {
        event->accept(); // the shown date is changed by typing only
        return;
    }
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Right) && !(event->modifiers() & Qt::ShiftModifier)) {
        selectSection(currentSectionIndex() + (key == Qt::Key_Right ? 1 : -1));
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DateField::inputMethodEvent(QInputMethodEvent* event)
{
    const QString text = event->commitString();
    if (!text.isEmpty()) {
        if (!m_typing) {
            startTyping();
        }
        type(text);
    }
    event->accept();
}

void DateField::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    if (m_refused) {
        // The refused text, selected whole: typing replaces it, Backspace mends it.
        showEntry();
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->selectAll();
    }
}

void DateField::focusOutEvent(QFocusEvent* event)
{
    finishTyping();
    if (event->reason() == Qt::PopupFocusReason && m_refused) {
        dropEntry(); // the calendar opens on the last date taken
    }
    QDateEdit::focusOutEvent(event);
}

void DateField::wheelEvent(QWheelEvent* event)
{
    if (holdsEntry()) {
        event->ignore();
        return;
    }
    QDateEdit::wheelEvent(event);
}

bool DateField::focusNextPrevChild(bool next)
{
    // One Tab stop for the whole date: Tab leaves the field rather than its day or month.
    return QWidget::focusNextPrevChild(next);
}

QValidator::State DateField::validate(QString& input, int& pos) const
{
    // A text typed here is read by this class alone, when the field is left.
    return holdsEntry() ? QValidator::Invalid : QDateEdit::validate(input, pos);
}

void DateField::fixup(QString& input) const
{
    if (!holdsEntry()) {
        QDateEdit::fixup(input);
    }
}

QString DateField::textFromDateTime(const QDateTime& dateTime) const
{
    if (holdsEntry() && dateTime.date() == date()) {
        return m_entry;
    }
    return QDateEdit::textFromDateTime(dateTime);
}

void DateField::paintEvent(QPaintEvent* event)
{
    QDateEdit::paintEvent(event);
    if (m_refused) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Colours::named(Colours::Named::Red, palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}
