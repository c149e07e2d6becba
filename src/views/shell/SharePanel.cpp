/*
 * Builds the export panel from the share centre's current provider and runs the actions behind its
 * buttons. The constructor settles the scope, then rebuild() makes the content, which is thrown
 * away and made again when the provider or the scope changes. An action takes a shared pointer to
 * the provider and hands it to a coroutine, whose failures go to the centre and not to the panel.
 * Saving, copying and mailing close the panel before the work starts; the "Plus…" menu keeps it
 * open, because it needs the panel as its anchor.
 */
#include "views/shell/SharePanel.h"

#include <algorithm>

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "views/shell/ShareScopeRow.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FileReveal.h"
#include "views/widgets/SwitchToggle.h"
#include "views/widgets/TestId.h"

namespace {

// Where the share centre keeps the scope the user chose last, with the record it was
// chosen for.
constexpr const char* kChosenScopeProperty = "quillbrook.share.chosenScope";

// What the panel is opened for: the same title, scopes and screen default mean the
// same record.
QString sharedRecord(const ShareProvider& provider)
{
    // The title "Notes" with scopes a and b and the default a gives "Notes|a,b|a". Without a
    // default the text ends with the last bar.
    QStringList ids;
    for (const ShareScope& scope : provider.scopes) {
        ids.append(scope.id);
    }
    return provider.title + QLatin1Char('|') + ids.join(QLatin1Char(',')) + QLatin1Char('|')
        + provider.defaultScope.value_or(QString());
}

} // namespace

namespace {

constexpr int kPanelWidth = 320;

// An AppError gives its own message; for other exceptions what() is plain bytes, read in the local
// 8-bit encoding.
QString describe(const std::exception& error)
{
    if (const auto* app = dynamic_cast<const AppError*>(&error)) {
        return app->message();
    }
    return QString::fromLocal8Bit(error.what());
}

// The switch has no default case, so a compiler can warn when a format is added without a symbol.
// The same holds for formatWord().
QString symbolOf(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("tablecells");
    case ExportFormat::Xlsx:
        return QStringLiteral("tablecells.badge.ellipsis");
    case ExportFormat::Pdf:
        return QStringLiteral("doc.richtext");
    }
    return {};
}

// The page drawn in the header: a white sheet with a thin outline, "PDF" in red along
// its bottom edge when the provider makes PDFs.
QPixmap documentGlyph(bool pdf, const QPalette& palette, qreal ratio)
{
    // The size is 30 by 38 in logical units: at a ratio of 2 the pixmap holds 60 by 76 pixels. The
    // ratio is set before the painter starts, so the drawing below stays in logical units.
    QPixmap pixmap(QSize(30, 38) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen, so that the outline is not cut off: its outer edge falls at 0 and
    // at 29.75 + 0.25 = 30.
    const QRectF sheet(0.25, 0.25, 29.5, 37.5);
    painter.setPen(QPen(Colours::withOpacity(Colours::secondary(palette), 0.35), 0.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(sheet, 3, 3);
    if (pdf) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(8);
        painter.setFont(font);
        painter.setPen(QColor(Qt::red));
        // The text box ends at 35 on a page 38 high, which leaves 3 units under the letters.
        painter.drawText(QRectF(0, 0, 30, 35), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("PDF"));
    }
    return pixmap;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Scaled from the label's own font, so that captions follow the application's text size: 10
    // points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    label->setPalette(palette);
    label->setContentsMargins(2, 10, 2, 4);
    return label;
}

QToolButton* plainButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Strong focus lets the button be reached with Tab as well as by a click; the focus borders in
    // the callers' style sheets depend on it.
    button->setFocusPolicy(Qt::StrongFocus);
    ClickableCursor::apply(button);
    return button;
}

// --- actions: named coroutines over copies, so that they run to their end whatever
// becomes of the panel (the centre outlives it).

QCoro::Task<> runProduce(std::shared_ptr<ShareProvider> provider,
    ExportFormat format,
    std::optional<QString> scope,
    ShareDelivery::Context delivery,
    ShareCenter* center)
{
    // The caller drops the task, so nobody could catch an exception that left it. The try
    // therefore covers the delivery as well as the making, and both end as an export failure in
    // the centre.
    try {
        // The shared pointer held by the coroutine keeps the provider alive while make() is
        // suspended, even if the centre has moved on to another one.
        const ShareOutput output = co_await provider->make(format, scope);
        ShareDelivery::deliver(output, delivery);
    } catch (const std::exception& error) {
        center->setFailure(ShareCenter::exportFailure(describe(error)));
    }
}

QCoro::Task<> runCopy(std::shared_ptr<ShareProvider> provider, ShareDelivery::Context delivery, ShareCenter* center)
{
    // Declared outside the try because it is used after it: what the catch reports as a copy
    // failure is the reading of the table, not the copying that follows.
    std::optional<ShareTable> table;
    try {
        table = co_await provider->copyTable();
    } catch (const std::exception& error) {
        center->setFailure(ShareCenter::copyFailure(describe(error)));
        co_return;
    }
    // A provider may answer with no table; the task then ends with nothing copied and no failure
    // recorded.
    if (table) {
        co_await ShareDelivery::copy(table->headers, table->rows, delivery);
    }
}

// Makes the PDF and writes it for a sharing service; none after an empty output
// (delivered, so its message shows) or a failure (recorded). `closeFirst` closes the
// panel before the work; otherwise it closes only when nothing follows.
QCoro::Task<std::optional<QString>> producePDF(std::shared_ptr<ShareProvider> provider,
    std::optional<QString> scope,
    ShareDelivery::Context delivery,
    ShareCenter* center)
{
    try {
        const ShareOutput output = co_await provider->make(ExportFormat::Pdf, scope);
        // An output that is not a file leaves nothing to attach or open. It goes through the
        // ordinary delivery, and nullopt tells runMail() and runMore() to stop.
        if (!output.isFile()) {
            // This matters to runMore(), which starts with the panel open; for runMail() the panel
            // has already been closed.
            center->setPanelOpen(false);
            ShareDelivery::deliver(output, delivery);
            co_return std::nullopt;
        }
        // Written inside the try, so that an exception while writing the temporary file is
        // recorded like one from make().
        co_return ShareDelivery::temporaryPDF(output, delivery);
    } catch (const std::exception& error) {
        center->setPanelOpen(false);
        center->setFailure(ShareCenter::exportFailure(describe(error)));
        co_return std::nullopt;
    }
}

QCoro::Task<> runMail(std::shared_ptr<ShareProvider> provider,
    std::optional<QString> scope,
    ShareDelivery::Context delivery,
    ShareCenter* center,
    std::function<void(const QString&)> send)
{
    const std::optional<QString> path = co_await producePDF(provider, scope, delivery, center);
    // No path means that producePDF() has already dealt with the outcome, so there is nothing left
    // to report here.
    if (path && send) {
        send(*path);
    }
}

QCoro::Task<> runMore(std::shared_ptr<ShareProvider> provider,
    std::optional<QString> scope,
    ShareDelivery::Context delivery,
    ShareCenter* center,
    QPointer<SharePanel> panel,
    std::function<void(const QString&)> show)
{
    // The panel can be deleted while the PDF is being made. The QPointer then reads null after the
    // wait, and the path is dropped without a menu.
    const std::optional<QString> path = co_await producePDF(provider, scope, delivery, center);
    // The menu opens beside the panel; without the panel there is nothing to anchor it to.
    if (path && panel && show) {
        show(*path);
    }
}

} // namespace

SharePanel::SharePanel(
    ShareCenter& center, Settings& settings, ShareDelivery::Context delivery, Services services, QWidget* parent)
    : QFrame(parent)
    , m_center(center)
    , m_settings(settings)
    , m_delivery(std::move(delivery))
    , m_services(std::move(services))
{
    // Gaps in the given context are filled with the panel's own centre and settings. This comes
    // first because the actions later hand out copies of m_delivery.
    if (!m_delivery.center) {
        m_delivery.center = &m_center;
    }
    if (!m_delivery.settings) {
        m_delivery.settings = &m_settings;
    }
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each opening starts from the provider's default scope, unless the user chose
    // another one for the same record: that choice holds until the record changes.
    if (const ShareProvider* provider = m_center.provider()) {
        // The order is the default, then the first scope, then none. With scopes a and b and no
        // default, a is taken; a remembered choice of b for this record then replaces it.
        std::optional<QString> scope = provider->defaultScope;
        if (!scope && !provider->scopes.isEmpty()) {
            scope = provider->scopes.first().id;
        }
        const QStringList chosen = m_center.property(kChosenScopeProperty).toStringList();
        // The remembered pair counts only if it is whole, was stored for this same record and
        // names a scope still on offer. A property that was never set reads as an empty list and
        // fails the size test.
        if (chosen.size() == 2 && chosen.at(0) == sharedRecord(*provider)
            && std::any_of(provider->scopes.cbegin(), provider->scopes.cend(), [&chosen](const ShareScope& s) {
                   return s.id == chosen.at(1);
               })) {
            scope = chosen.at(1);
        }
        // Set even when the provider has no scopes, so that an id left by another record is not
        // passed on to make().
        m_center.setScopeId(scope);
    }
    rebuild();
    // Connected after the scope is settled and the content built, so that the setScopeId() above
    // does not set off a rebuild of its own.
    connect(&m_center, &ShareCenter::providerChanged, this, &SharePanel::rebuild);
    connect(&m_center, &ShareCenter::scopeIdChanged, this, &SharePanel::onScopeChanged);
}

QString SharePanel::formatWord(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("CSV");
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel");
    case ExportFormat::Pdf:
        return QStringLiteral("PDF");
    }
    return {};
}

// The tiles' test ids are built from this raw value, so rewording formatWord() leaves them
// unchanged.
QString SharePanel::formatPart(ExportFormat format)
{
    return ExportFormats::rawValue(format);
}

// None of these functions captures anything, so copies of them can outlive the panel. The mail
// test searches for the program at each call, and therefore at each rebuild.
SharePanel::Services SharePanel::desktopServices()
{
    Services services;
    services.hasMail = []() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty(); };
    services.sendMail = [](const QString& path) {
        // The path goes as one argument of its own: no shell sees it.
        QProcess::startDetached(QStringLiteral("xdg-email"), { QStringLiteral("--attach"), path });
    };
    // fromLocalFile() keeps characters such as # or % as part of the file name, where parsing the
    // path as a URL would give them a meaning.
    services.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    services.revealFile = &FileReveal::reveal;
    return services;
}

void SharePanel::rebuild()
{
    // The control with the keyboard keeps it across the rebuild.
    const QWidget* focused = focusWidget();
    // The name is noted before the delete below destroys the widget itself. If the focus is on the
    // panel and not on a child, isAncestorOf() is false and the name stays empty.
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    delete m_content;
    auto* content = new QWidget(this);
    m_content = content;
    layout()->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(14, 14, 14, 14);

    const ShareProvider* provider = m_center.provider();
    if (!provider) {
        TestId::set(content, QStringLiteral("share.panel.empty"));
        auto* empty = new QLabel(QStringLiteral("Rien à exporter sur cet écran"), content);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, Colours::secondary(palette));
        empty->setPalette(palette);
        column->addWidget(empty);
        // m_key goes with the content on display: empty without a provider, the provider's key
        // otherwise.
        m_key.clear();
        return;
    }
    m_key = provider->key;
    TestId::set(content, QStringLiteral("share.panel"));
    addHeader(column, *provider);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    addScopes(column, *provider);
    addToggle(column, *provider);
    addTarget(column, *provider);
    column->addWidget(caption(QStringLiteral("Enregistrer sous forme de…"), content));
    addTiles(column, *provider);
    // The services send a PDF and nothing else, so they depend on that format being on offer. The
    // copy button depends on copyTable instead.
    if (provider->formats.contains(ExportFormat::Pdf)) {
        column->addWidget(caption(QStringLiteral("Envoyer le PDF"), content));
        addServices(column);
    }
    if (provider->copyTable) {
        addCopy(column);
    }
    if (!focusName.isEmpty()) {
        // Shown at once (the layout would show it only later), so that it can take the
        // keyboard now.
        if (isVisible()) {
            content->show();
        }
        // A control may be missing from the new content, as the toggle is when the new scope hides
        // it. Nothing is found then, and no control is given the focus.
        if (auto* again = content->findChild<QWidget*>(focusName)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
    // The number of rows varies, so the height is fitted again after each full build. Inside a
    // popup, resizing the panel does not shrink the window around it, which needs its own call;
    // the first test skips that when the panel is itself the window.
    adjustSize();
    if (window() != this && window()->windowFlags().testFlag(Qt::Popup)) {
        window()->adjustSize();
    }
}

// The scope decides more than the marked row: the header, the toggle and the "À exporter" line can
// change with it, so the whole content is made again.
void SharePanel::onScopeChanged()
{
    rebuild();
}

void SharePanel::addHeader(QVBoxLayout* column, const ShareProvider& provider)
{
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(10);
    auto* glyph = new QLabel(header);
    glyph->setPixmap(documentGlyph(provider.formats.contains(ExportFormat::Pdf), palette(), devicePixelRatioF()));
    glyph->setAccessibleName(QString());
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    QString title = provider.title;
    QString detail = provider.detail;
    // When set, headerFor replaces both texts with the pair it gives for the chosen scope;
    // otherwise the provider's fixed title and detail stand.
    if (provider.headerFor) {
        std::tie(title, detail) = provider.headerFor(m_center.scopeId());
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = TestId::set(new QLabel(title, header), QStringLiteral("share.panel.title"));
    QFont bold = titleLabel->font();
    bold.setWeight(QFont::DemiBold);
    titleLabel->setFont(bold);
    // Plain text keeps a title that contains something like <b> from being read as markup, which
    // QLabel would otherwise detect by itself.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    auto* detailLabel = TestId::set(new QLabel(detail, header), QStringLiteral("share.panel.detail"));
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setWordWrap(true);
    QPalette palette = detailLabel->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    detailLabel->setPalette(palette);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    column->addWidget(header);
}

void SharePanel::addScopes(QVBoxLayout* column, const ShareProvider& provider)
{
    if (provider.scopes.isEmpty()) {
        return;
    }
    column->addWidget(caption(QStringLiteral("Que voulez-vous exporter ?"), m_content));
    const std::optional<QString> chosen = m_center.scopeId();
    for (const ShareScope& scope : provider.scopes) {
        // An empty optional differs from every id, so no row is marked while no scope is chosen.
        const bool selected = chosen == scope.id;
        auto* row = new ShareScopeRow(scope.label, m_content);
        row->setAutoRaise(true);
        row->setFocusPolicy(Qt::StrongFocus);
        ClickableCursor::apply(row);
        TestId::set(row, TestId::id({ QStringLiteral("share.panel.scope"), scope.id }));
        row->setCheckable(true);
        row->setChecked(selected);
        row->setIcon(Icons::drawn(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
            selected ? palette().color(QPalette::Highlight) : Colours::secondary(palette())));
        row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 3px 4px; border: none; }"
                                          "QToolButton:checked { background: transparent; }"
                                          "QToolButton:focus { border: 1px solid palette(highlight); }"));
        // Copies for the click handler, which runs long after this loop: the references to the
        // scope and the provider must not be captured.
        const QString id = scope.id;
        const QString record = sharedRecord(provider);
        connect(row, &QToolButton::clicked, this, [this, id, record]() {
            // Kept on the centre, which outlives the panel, so that the constructor of the next
            // panel can find it. The order of record and id is the one read there.
            m_center.setProperty(kChosenScopeProperty, QStringList { record, id });
            m_center.setScopeId(id);
            // A press on the chosen row changes nothing, but the row stays marked.
            onScopeChanged();
        });
        column->addWidget(row);
    }
}

void SharePanel::addToggle(QVBoxLayout* column, const ShareProvider& provider)
{
    if (!provider.toggle) {
        return;
    }
    // A toggle tied to a scope shows only while that scope is chosen: one tied to a disappears
    // when b is picked. Without a toggleScope it shows whatever the choice.
    if (provider.toggleScope && provider.toggleScope != m_center.scopeId()) {
        return;
    }
    const ShareToggle toggle = *provider.toggle;
    auto* box = TestId::set(new SwitchToggle(toggle.label, m_content), QStringLiteral("share.panel.toggle"));
    // A key holding anything but a boolean starts from the default.
    const bool stored = m_settings.kind(toggle.settingsKey) == Settings::Kind::Bool
        ? m_settings.boolValue(toggle.settingsKey, toggle.defaultOn)
        : toggle.defaultOn;
    // Set before the signal is connected, so that showing the value does not write it back. A
    // default therefore stays out of the settings until the user flips the switch.
    box->setChecked(stored);
    box->setContentsMargins(4, 4, 4, 0);
    const QString key = toggle.settingsKey;
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_settings.setBool(key, on); });
    column->addWidget(box);
}

void SharePanel::addTarget(QVBoxLayout* column, const ShareProvider& provider)
{
    // Where there is a choice, the actions below say what they take: the chosen scope's
    // label (the header's title for a chosen id that names no scope).
    if (provider.scopes.isEmpty()) {
        return;
    }
    const std::optional<QString> chosen = m_center.scopeId();
    const auto scope = std::find_if(
        provider.scopes.cbegin(), provider.scopes.cend(), [&chosen](const ShareScope& s) { return chosen == s.id; });
    QString what;
    if (scope != provider.scopes.cend()) {
        what = scope->label;
    } else {
        // Reached when the id matches no row, for example b when the scopes are a and c, or when
        // none is chosen. headerFor is given that same value and supplies the words.
        what = provider.headerFor ? provider.headerFor(chosen).first : provider.title;
    }
    auto* target = TestId::set(
        new QLabel(QStringLiteral("À exporter : ") + what, m_content), QStringLiteral("share.panel.target"));
    target->setTextFormat(Qt::PlainText);
    target->setWordWrap(true);
    target->setContentsMargins(2, 10, 2, 0);
    column->addWidget(target);
}

void SharePanel::addTiles(QVBoxLayout* column, const ShareProvider& provider)
{
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const QColor fill = Colours::withOpacity(Colours::secondary(palette()), 0.14);
    const QString accent = palette().color(QPalette::Highlight).name();
    for (const ExportFormat format : provider.formats) {
        QToolButton* tile = plainButton(m_content);
        TestId::set(tile, TestId::id({ QStringLiteral("share.panel.tile"), formatPart(format) }));
        const QString word = formatWord(format);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(Icons::icon(symbolOf(format)));
        tile->setIconSize(QSize(20, 20));
        tile->setText(word);
        tile->setToolTip(QStringLiteral("Enregistrer en ") + word + QStringLiteral("…"));
        tile->setAccessibleName(QStringLiteral("Enregistrer en ") + word);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The other tiles get a transparent border of the same 2 pixels, so that neither the
        // accent nor the focus border changes a tile's size.
        const QString border = format == ExportFormat::Pdf ? QStringLiteral("2px solid %1").arg(accent)
                                                           : QStringLiteral("2px solid transparent");
        // The colour text is completed first, then goes in as %1 of the outer sheet. The
        // two-argument arg() fills %1 and %2 in one pass.
        tile->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; border: %2;"
                                           " padding: 10px 4px 8px 4px; }"
                                           "QToolButton:focus { border: 2px solid palette(highlight); }")
                                .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                                         .arg(fill.red())
                                         .arg(fill.green())
                                         .arg(fill.blue())
                                         .arg(fill.alphaF()),
                                    border));
        connect(tile, &QToolButton::clicked, this, [this, format]() { produce(format); });
        // Equal stretch shares the width evenly. With three formats, 320 less two margins of 14
        // and two gaps of 8 leaves 276, so 92 for each tile.
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
}

void SharePanel::addServices(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const auto serviceButton = [this](const QString& key, const QString& title, const QIcon& icon) {
        QToolButton* button = plainButton(m_content);
        TestId::set(button, TestId::id({ QStringLiteral("share.panel.service"), key }));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(icon);
        button->setIconSize(QSize(36, 36));
        button->setText(title);
        button->setFixedWidth(64);
        // The tooltip is chosen by the title itself, so a new wording for "Plus…" in the call
        // below has to be repeated here.
        button->setToolTip(title == QStringLiteral("Plus…") ? QStringLiteral("Autres façons d'envoyer le PDF")
                                                            : QStringLiteral("Envoyer le PDF par ") + title);
        button->setStyleSheet(QStringLiteral("QToolButton:focus { border: 1px solid palette(highlight); }"));
        return button;
    };
    // Mail needs its test to be present and to answer yes; "Plus…" is added either way, so the row
    // is not left empty.
    if (m_services.hasMail && m_services.hasMail()) {
        QToolButton* mail
            = serviceButton(QStringLiteral("mail"), QStringLiteral("E-mail"), Icons::icon(QStringLiteral("envelope")));
        connect(mail, &QToolButton::clicked, this, &SharePanel::sendMail);
        row->addWidget(mail, 0, Qt::AlignTop);
    }
    QToolButton* more = serviceButton(QStringLiteral("more"),
        QStringLiteral("Plus…"),
        Icons::drawn(QStringLiteral("ellipsis"), Colours::secondary()));
    connect(more, &QToolButton::clicked, this, &SharePanel::showMore);
    row->addWidget(more, 0, Qt::AlignTop);
    // Takes up the remaining width, which keeps the fixed-width buttons together at the start of
    // the row.
    row->addStretch(1);
    column->addLayout(row);
}

void SharePanel::addCopy(QVBoxLayout* column)
{
    column->addSpacing(10);
    QToolButton* copy = plainButton(m_content);
    TestId::set(copy, QStringLiteral("share.panel.copy-table"));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(Icons::drawn(QStringLiteral("doc.on.clipboard"), Colours::secondary()));
    copy->setIconSize(QSize(18, 18));
    copy->setText(QStringLiteral("Copier comme tableau"));
    copy->setToolTip(QStringLiteral("Copier comme tableau, à coller dans un tableur ou un document"));
    copy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    copy->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 6px; border: none; }"
                                       "QToolButton:focus { border: 1px solid palette(highlight); }"));
    connect(copy, &QToolButton::clicked, this, &SharePanel::copyTable);
    column->addWidget(copy);
}

void SharePanel::produce(ExportFormat format)
{
    // Asked for again at the click, as a shared pointer: the plain pointer used to build the
    // content would not keep the provider alive during the export.
    const std::shared_ptr<ShareProvider> provider = m_center.currentProvider();
    if (!provider || !provider->make) {
        return;
    }
    // Read before the panel closes, so that nothing set off by the closing can change what is
    // exported.
    const std::optional<QString> scope = m_center.scopeId();
    m_center.setPanelOpen(false);
    // The task is not kept: a QCoro task starts at once and runs on after its handle is dropped.
    runProduce(provider, format, scope, m_delivery, &m_center);
}

void SharePanel::copyTable()
{
    const std::shared_ptr<ShareProvider> provider = m_center.currentProvider();
    if (!provider || !provider->copyTable) {
        return;
    }
    m_center.setPanelOpen(false);
    // No scope goes with the request, so the chosen row is not passed on to the copy.
    runCopy(provider, m_delivery, &m_center);
}

void SharePanel::sendMail()
{
    const std::shared_ptr<ShareProvider> provider = m_center.currentProvider();
    if (!provider || !provider->make) {
        return;
    }
    const std::optional<QString> scope = m_center.scopeId();
    m_center.setPanelOpen(false);
    // The sending function is passed by value, so the mail can still go out once the PDF is ready
    // and the panel has gone.
    runMail(provider, scope, m_delivery, &m_center, m_services.sendMail);
}

void SharePanel::showMore()
{
    const std::shared_ptr<ShareProvider> provider = m_center.currentProvider();
    if (!provider || !provider->make) {
        return;
    }
    // The panel stays open: the menu is anchored to it.
    QPointer<SharePanel> self(this);
    // The menu comes after a wait, so the callback holds a QPointer instead of `this`. The scope
    // is read now, and a row picked while the PDF is being made does not affect it.
    runMore(provider, m_center.scopeId(), m_delivery, &m_center, self, [self](const QString& path) {
        if (self) {
            self->showMoreMenu(path);
        }
    });
}

void SharePanel::showMoreMenu(const QString& pdfPath)
{
    // A hook takes the place of the menu: it receives the path, and the modal exec() below is not
    // reached.
    if (m_moreHook) {
        m_moreHook(pdfPath);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("share.panel.more-menu"));
    QAction* open = menu.addAction(QStringLiteral("Ouvrir avec l'application par défaut"));
    QAction* reveal = menu.addAction(QStringLiteral("Afficher dans le gestionnaire de fichiers"));
    // exec() waits for a choice or a dismissal. The point is the panel's top right corner: (320,
    // 0) in its own coordinates, turned into screen ones.
    QAction* chosen = menu.exec(mapToGlobal(QPoint(width(), 0)));
    // Dismissed without a choice, the panel stays open.
    if (!chosen) {
        return;
    }
    // Closed once something is chosen, before the other program is started with the file.
    m_center.setPanelOpen(false);
    if (chosen == open && m_services.openFile) {
        m_services.openFile(pdfPath);
    } else if (chosen == reveal && m_services.revealFile) {
        m_services.revealFile(pdfPath);
    }
}
