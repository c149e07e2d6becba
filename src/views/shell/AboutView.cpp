/*
 * Lays out a fixed-size About panel from a BuildInfo and runs the feedback of its copy button. The
 * constructor builds the layout once from top to bottom, then creates the timer and draws the
 * first icon. A click goes to copyVersion, which fills the clipboard and calls setCopied; the
 * timer or hiding the view calls setCopied again to go back. The icon depends on m_copied and the
 * palette, so refreshCopyIcon runs after a change of either.
 */
#include "views/shell/AboutView.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

namespace {

// Relative sizes of the text styles, against the body font.
constexpr double kCalloutScale = 12.0 / 13.0;
constexpr double kCaptionScale = 10.0 / 13.0;
// With a 13 pt body font the title gets 20 pt, callouts 12 pt and captions 10 pt.
constexpr double kTitleScale = 20.0 / 13.0;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for the constructor's loop.
const QList<std::pair<QString, QString>>& credits()
{
    static const QList<std::pair<QString, QString>> list {
        { QStringLiteral("SQLiteCpp"), QStringLiteral("Sébastien Rombauts") },
        { QStringLiteral("Qt"), QStringLiteral("The Qt Company") },
    };
    return list;
}

// The base font must be sized in points: pointSizeF returns -1 for a font sized in pixels, and
// scaling that gives no usable size.
QFont scaledFont(const QFont& base, double scale, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

QColor tertiary(const QPalette& palette)
{
    return Colours::withOpacity(palette.color(QPalette::WindowText), 0.45);
}

// An invalid colour, such as the {} passed for the application's name, leaves the label with the
// palette it already has.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    if (colour.isValid()) {
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, colour);
        result->setPalette(palette);
    }
    return result;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

AboutView::AboutView(const BuildInfo& info, QWidget* parent)
    : QWidget(parent)
    , m_info(info)
{
    TestId::set(this, QStringLiteral("nav.about"));
    const QFont body = font();
    const QPalette palette = this->palette();
    const QColor secondary = Colours::secondary(palette);
    const QColor faint = tertiary(palette);
    const QFont callout = scaledFont(body, kCalloutScale);
    const QFont caption = scaledFont(body, kCaptionScale);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 28, 0, 20);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    TestId::set(icon, QStringLiteral("nav.about.icon"));
    QIcon appIcon = QApplication::windowIcon();
    // An application that has set no window icon gets a symbol instead.
    if (appIcon.isNull()) {
        appIcon = Icons::icon(QStringLiteral("graduationcap.fill"));
    }
    // The pixmap is requested for the screen's pixel ratio; scaled contents then fit it to the 80
    // by 80 label even when the icon supplies another size.
    icon->setPixmap(appIcon.pixmap(QSize(80, 80), devicePixelRatioF()));
    icon->setFixedSize(80, 80);
    icon->setScaledContents(true);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addWidget(
        label(QStringLiteral("Quillbrook"), scaledFont(body, kTitleScale, QFont::Bold), {}, this), 0, Qt::AlignHCenter);

    auto* versionColumn = new QVBoxLayout;
    versionColumn->setSpacing(3);
    QLabel* version = label(
        QStringLiteral("Version %1 (build %2)").arg(m_info.version(), m_info.build()), callout, secondary, this);
    TestId::set(version, QStringLiteral("nav.about.version"));
    versionColumn->addWidget(version, 0, Qt::AlignHCenter);
    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(4);
    QLabel* detail = label(m_info.detailLine(), caption, faint, this);
    TestId::set(detail, QStringLiteral("nav.about.detail"));
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This stretch and the one after the button share the spare width, which keeps the text and
    // its button centred as a pair.
    detailRow->addStretch();
    detailRow->addWidget(detail, 0, Qt::AlignVCenter);
    m_copyButton = new QToolButton(this);
    TestId::set(m_copyButton, QStringLiteral("nav.about.copy-version"));
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_copyButton->setIconSize(QSize(14, 14));
    m_copyButton->setToolTip(QStringLiteral("Copier l'identifiant de cette version, pour un rapport de bug"));
    m_copyButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    FlatButtonFocus::apply(m_copyButton);
    ClickableCursor::apply(m_copyButton);
    connect(m_copyButton, &QToolButton::clicked, this, &AboutView::copyVersion);
    detailRow->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    detailRow->addStretch();
    versionColumn->addLayout(detailRow);
    header->addLayout(versionColumn);
    column->addLayout(header);

    column->addWidget(divider(this));

    // Information.
    auto* information = new QVBoxLayout;
    information->setContentsMargins(20, 20, 20, 20);
    information->setSpacing(14);
    QLabel* purpose
        = label(QStringLiteral("Application de gestion académique pour l'enseignement supérieur artistique."),
            body,
            secondary,
            this);
    purpose->setWordWrap(true);
    purpose->setAlignment(Qt::AlignHCenter);
    information->addWidget(purpose);
    information->addWidget(divider(this));
    auto* makerRow = new QHBoxLayout;
    makerRow->addWidget(label(QStringLiteral("Développé par"), callout, secondary, this));
    makerRow->addStretch();
    makerRow->addWidget(label(makerName(), scaledFont(body, kCalloutScale, QFont::Medium), {}, this));
    information->addLayout(makerRow);
    information->addWidget(divider(this));
    auto* creditColumn = new QVBoxLayout;
    creditColumn->setSpacing(6);
    QLabel* heading = label(QStringLiteral("Développé à l'aide de :").toUpper(), caption, faint, this);
    heading->setContentsMargins(0, 0, 0, 2);
    creditColumn->addWidget(heading);
    // Each entry of credits() becomes one row, so a new credit needs no change here, and the
    // height fixed at the end includes it.
    for (const auto& [component, author] : credits()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(label(component, scaledFont(body, kCaptionScale, QFont::Medium), {}, this));
        row->addWidget(label(QStringLiteral("—"), caption, faint, this));
        row->addWidget(label(author, caption, secondary, this));
        row->addStretch();
        creditColumn->addLayout(row);
    }
    information->addLayout(creditColumn);
    column->addLayout(information);

    column->addWidget(divider(this));

    QLabel* rights = label(QStringLiteral("© 2026 %1. Tous droits réservés.").arg(makerName()), caption, faint, this);
    rights->setContentsMargins(0, 10, 0, 10);
    rights->setAlignment(Qt::AlignHCenter);
    column->addWidget(rights);

    // setCopied uses this timer in both directions, so it has to exist before the first click.
    // Being single shot, it fires once for each start.
    m_feedback = new QTimer(this);
    m_feedback->setSingleShot(true);
    m_feedback->setInterval(copiedFeedbackMs);
    connect(m_feedback, &QTimer::timeout, this, [this]() { setCopied(false); });
    // The button has had no icon until now; m_copied is still false, so this draws the copy
    // symbol.
    refreshCopyIcon();

    setFixedWidth(contentWidth);
    // This comes last because the size hint counts only what is already in the layout; a row added
    // later would be squeezed into the old height.
    setFixedHeight(sizeHint().height());
}

QString AboutView::makerName()
{
    return QStringLiteral("L'équipe Quillbrook");
}

void AboutView::copyVersion()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of this object in setMimeData, so it is neither parented nor
    // deleted here.
    auto* data = new QMimeData;
    data->setText(m_info.reportLine());
    clipboard->setMimeData(data);
    setCopied(true);
}

// Beyond its initial value, m_copied changes only here, which keeps the flag, timer, icon and
// signal in step.
void AboutView::setCopied(bool copied)
{
    // A second click while the checkmark shows ends here: the clipboard has been written again,
    // but the timer keeps its first deadline and no signal is sent.
    if (m_copied == copied) {
        return;
    }
    m_copied = copied;
    if (copied) {
        m_feedback->start();
    } else {
        // After a timeout the timer has already stopped; the call matters when hideEvent resets
        // early and a timeout is still pending.
        m_feedback->stop();
    }
    refreshCopyIcon();
    // Emitted last, so that a slot reading copied() finds the new state and the icon already
    // matches it.
    Q_EMIT copiedChanged(copied);
}

// The symbol is drawn in a colour taken from the current palette, so it must be drawn again when
// the palette changes.
void AboutView::refreshCopyIcon()
{
    const QPalette palette = this->palette();
    if (m_copied) {
        m_copyButton->setIcon(
            Icons::drawn(QStringLiteral("checkmark"), Colours::named(Colours::Named::Green, palette)));
    } else {
        m_copyButton->setIcon(Icons::drawn(QStringLiteral("doc.on.doc"), Colours::secondary(palette)));
    }
}

void AboutView::hideEvent(QHideEvent* event)
{
    // A view hidden within the 1500 ms and shown again starts with the copy symbol, not a leftover
    // checkmark. If nothing was copied, this does nothing.
    setCopied(false);
    QWidget::hideEvent(event);
}

void AboutView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        refreshCopyIcon();
    }
    QWidget::changeEvent(event);
}
