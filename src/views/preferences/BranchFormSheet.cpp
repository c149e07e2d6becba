/*
 * Edits the name, code, colour and position of one option, either new or existing, and hands the
 * result over through the submitted signal without writing the catalogue itself. The constructor
 * builds the widgets and calls fill for the starting values. After that every change of text,
 * colour or position leads to showState, which recalculates the swatches, the preview, the error
 * and the Save button from the fields. save sets m_saving before it submits, and saveFailed clears
 * it so that the user can try again.
 */
#include "views/preferences/BranchFormSheet.h"

#include <algorithm>
#include <cmath>

#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/style/CoursePalette.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

namespace {

// The disc has a radius of 9 in a 20 pixel square. The ring is a 2 pixel line around a radius of
// 8, so it covers radii 7 to 9 and stays on the rim of the disc instead of being cut off by the
// pixmap.
QIcon disc(const QColor& colour, bool ringed, const QColor& ring)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 18, 18));
    if (ringed) {
        QColor edge = ring;
        edge.setAlphaF(0.8f);
        painter.setPen(QPen(edge, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 2, 16, 16));
    }
    return QIcon(pixmap);
}

// Stands in for a colour text that cannot be read when a swatch or the old pill is drawn.
QColor grey()
{
    return Colours::fromHex(QStringLiteral("#8E8E93"), Qt::gray);
}

} // namespace

// The colours of the catalogue's launch values, collected once and in their order. The list must
// not be empty, since the constructor and hex take its first entry. showState relies on the same
// order to match swatches with presets.
const QStringList& BranchFormSheet::presets()
{
    static const QStringList list = [] {
        QStringList colours;
        for (const BranchInfo& option : BranchCatalog::launchValues()) {
            colours.append(option.color);
        }
        return colours;
    }();
    return list;
}

// Gives the one spelling in which colours are compared and submitted: # and six upper-case digits.
// Red 0, green 122, blue 255 gives "#007AFF"; the padding to two digits is what keeps the 0 as
// "00". Transparency is dropped, and an invalid colour becomes the first preset.
QString BranchFormSheet::hex(const QColor& colour)
{
    if (!colour.isValid()) {
        return presets().constFirst();
    }
    const QColor rgb = colour.toRgb();
    // A QColor can hold components outside 0 to 1 in its extended form. They are limited first, as
    // 1.2 would otherwise give 306, which needs three digits.
    auto component = [](float value) { return int(std::lround(std::clamp(double(value), 0.0, 1.0) * 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// In create mode the given option is ignored and m_option stays a default BranchInfo. In edit mode
// it keeps the original, against which the preview and save compare.
BranchFormSheet::BranchFormSheet(Mode mode, const BranchInfo& option, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_option(mode == Mode::edit ? option : BranchInfo())
    , m_colour(Colours::fromHex(presets().constFirst(), QColor(0x00, 0x7A, 0xFF)))
{
    TestId::set(this, QStringLiteral("prefs.options.form"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    m_alert = new FailureAlert(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    const QString title
        = mode == Mode::create ? QStringLiteral("Nouvelle option") : QStringLiteral("Modifier l'option");
    setWindowTitle(title);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    auto* form = new QFormLayout;
    m_label = TestId::set(new QLineEdit(this), QStringLiteral("prefs.options.form.name"));
    m_label->setPlaceholderText(QStringLiteral("ex. : Graphisme"));
    form->addRow(QStringLiteral("Nom"), m_label);
    m_code = TestId::set(new QLineEdit(this), QStringLiteral("prefs.options.form.code"));
    m_code->setPlaceholderText(QStringLiteral("ex. : GR"));
    form->addRow(QStringLiteral("Code"), m_code);

    auto* colourRow = new QHBoxLayout;
    colourRow->setSpacing(8);
    for (const QString& preset : presets()) {
        auto* swatch
            = TestId::set(new QPushButton(this), { QStringLiteral("prefs.options.form.swatch"), preset.mid(1) });
        swatch->setFlat(true);
        FlatButtonFocus::apply(swatch);
        swatch->setIconSize(QSize(20, 20));
        swatch->setFixedSize(24, 24);
        swatch->setCursor(Qt::PointingHandCursor);
        // The preset is captured by copy, because the click comes long after the loop has ended.
        connect(swatch, &QPushButton::clicked, this, [this, preset]() {
            if (const std::optional<QColor> colour = Colours::fromHex(preset)) {
                setColour(*colour);
            }
        });
        // Added in the order of presets(), because showState uses one index for both lists.
        m_swatches.append(swatch);
        colourRow->addWidget(swatch);
    }
    m_well = TestId::set(new QPushButton(this), QStringLiteral("prefs.options.form.color-well"));
    m_well->setAccessibleName(QStringLiteral("Autre couleur"));
    m_well->setToolTip(QStringLiteral("Choisir une autre couleur"));
    m_well->setIconSize(QSize(20, 20));
    connect(m_well, &QPushButton::clicked, this, [this]() {
        // The dialog is opened without blocking and deletes itself when closed. colorSelected is
        // sent when a colour is confirmed, so cancelling leaves m_colour alone.
        auto* dialog = new QColorDialog(m_colour, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QColorDialog::colorSelected, this, &BranchFormSheet::setColour);
        dialog->open();
    });
    colourRow->addWidget(m_well);
    colourRow->addStretch(1);
    form->addRow(QStringLiteral("Couleur"), colourRow);

    auto* placeRow = new QHBoxLayout;
    placeRow->setSpacing(8);
    m_place = TestId::set(PreferencesForm::secondary(QString(), this), QStringLiteral("prefs.options.form.position"));
    QFont digits = m_place->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    m_place->setFont(digits);
    placeRow->addWidget(m_place);
    m_up = TestId::set(new QPushButton(QStringLiteral("Monter"), this), QStringLiteral("prefs.options.form.move-up"));
    m_down = TestId::set(
        new QPushButton(QStringLiteral("Descendre"), this), QStringLiteral("prefs.options.form.move-down"));
    connect(m_up, &QPushButton::clicked, this, [this]() {
        m_position = std::max(0, m_position - 1);
        showState();
    });
    connect(m_down, &QPushButton::clicked, this, [this]() {
        // The last place is behind all the others, hence their number and not that number minus
        // one. With 4 others the positions run from 0 to 4.
        m_position = std::min(int(others().size()), m_position + 1);
        showState();
    });
    placeRow->addWidget(m_up);
    placeRow->addWidget(m_down);
    placeRow->addStretch(1);
    form->addRow(QStringLiteral("Ordre"), placeRow);

    m_preview = new QHBoxLayout;
    m_preview->setSpacing(6);
    auto* previewBox = TestId::set(new QWidget(this), QStringLiteral("prefs.options.form.preview"));
    previewBox->setLayout(m_preview);
    m_preview->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Aperçu"), previewBox);
    column->addLayout(form);

    m_message = TestId::set(PreferencesForm::coloured(QString(), Colours::named(Colours::Named::Red, palette()), this),
        QStringLiteral("prefs.options.form.error"));
    m_message->setWordWrap(true);
    // Keeps room for one line, so that the form does not jump when an error appears or goes.
    m_message->setMinimumHeight(m_message->fontMetrics().height());
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("prefs.options.form.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_saveButton
        = TestId::set(new QPushButton(QStringLiteral("Enregistrer"), this), QStringLiteral("prefs.options.form.save"));
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &BranchFormSheet::save);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);

    connect(m_label, &QLineEdit::textChanged, this, &BranchFormSheet::showState);
    // Turns the code into capitals while it is typed. setText fires textChanged again, and that
    // inner call, finding nothing left to change, runs showState; the outer one returns so as not
    // to repeat it. setText also moves the cursor to the end, so it is put back: "AgB" with the
    // cursor after the g becomes "AGB" with the cursor after the G.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = m_code->cursorPosition();
            m_code->setText(upper);
            m_code->setCursorPosition(cursor);
            return;
        }
        showState();
    });
    // Comes last, because setting the texts already triggers showState, which needs all the
    // widgets.
    fill();
}

QString BranchFormSheet::label() const
{
    return m_label->text();
}

QString BranchFormSheet::code() const
{
    return m_code->text();
}

// The catalogue without the option being edited, read anew at each call so that changes made
// meanwhile count. m_position is an index into this list: the number of options placed before this
// one.
QList<BranchInfo> BranchFormSheet::others() const
{
    QList<BranchInfo> list = BranchCatalog::current().sorted();
    if (m_mode == Mode::edit) {
        list.removeIf([this](const BranchInfo& entry) { return entry.id == m_option.id; });
    }
    return list;
}

// One more than the others, for the option itself: with 5 options in the catalogue, editing one
// gives 5 places and creating one gives 6.
int BranchFormSheet::placeCount() const
{
    return int(others().size()) + 1;
}

// The reason why the fields cannot be saved, or nothing when they can. An edited option is checked
// under its own number, a new one under the number the catalogue would give next.
std::optional<QString> BranchFormSheet::error() const
{
    const QList<BranchInfo> sorted = BranchCatalog::current().sorted();
    const int number = m_mode == Mode::edit ? m_option.number : BranchCatalog::nextNumber(sorted);
    return BranchCatalog::validate(label(), code(), number, sorted);
}

void BranchFormSheet::fill()
{
    const QList<BranchInfo> sorted = BranchCatalog::current().sorted();
    if (m_mode == Mode::edit) {
        m_label->setText(m_option.label);
        m_code->setText(m_option.code);
        // If the stored colour cannot be read, the first preset set by the constructor remains.
        if (const std::optional<QColor> colour = Colours::fromHex(m_option.color)) {
            m_colour = *colour;
        }
        m_position = 0;
        for (int i = 0; i < sorted.size(); ++i) {
            if (sorted.at(i).id == m_option.id) {
                // The index in the full list equals the number of others before the option, so it
                // fits the list without it as well: at index 2, two options come first.
                m_position = i;
                break;
            }
        }
    } else {
        // The colours the school's options have, archived ones included, whatever the
        // case of their text; then the first preset that none has, else the first course
        // colour that none has (not the grey of unknown options), so that a new option
        // never takes another's colour while one is free.
        QSet<QString> inUse;
        for (const BranchInfo& entry : sorted) {
            if (const std::optional<QColor> colour = Colours::fromHex(entry.color)) {
                // hex brings the stored texts to one spelling, so that "#007aff" and "#007AFF"
                // count as the same colour.
                inUse.insert(hex(*colour));
            }
        }
        QStringList candidates = presets();
        for (const CoursePalette::Entry& entry : CoursePalette::colors()) {
            if (entry.hex != Colours::pillGreyHex()) {
                candidates.append(entry.hex);
            }
        }
        // Remains the choice when no candidate is free, so a new option then shares the first
        // preset.
        QString chosen = presets().constFirst();
        for (const QString& candidate : std::as_const(candidates)) {
            if (!inUse.contains(candidate)) {
                chosen = candidate;
                break;
            }
        }
        if (const std::optional<QColor> colour = Colours::fromHex(chosen)) {
            m_colour = *colour;
        }
        // A new option starts behind all existing ones.
        m_position = int(others().size());
    }
    m_originalPosition = m_position;
    showState();
}

// An invalid colour is ignored and the previous one stays, so m_colour can be drawn and saved
// without another test.
void BranchFormSheet::setColour(const QColor& colour)
{
    if (colour.isValid()) {
        m_colour = colour;
    }
    showState();
}

// Brings the form in line with a catalogue that has changed while it is open. Typed texts stay,
// and a position beyond the end moves back to it: 5 becomes 3 when 3 others remain.
void BranchFormSheet::refresh()
{
    m_position = std::min(m_position, int(others().size()));
    showState();
}

// Builds a small rounded badge, with the text in the full colour on a background of the same
// colour at 15 % opacity. The label has no parent, so the caller must add it to a layout that
// belongs to a widget, which then owns it.
QWidget* BranchFormSheet::pill(const QString& text, const QColor& colour)
{
    auto* badge = new QLabel(text);
    badge->setTextFormat(Qt::PlainText);
    QFont font = badge->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    badge->setFont(font);
    const QColor fill = Colours::withOpacity(colour, 0.15);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px; "
                                        "padding: 2px 6px; }")
                             .arg(colour.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    return badge;
}

// Recomputes everything that depends on the fields. It also limits m_position, since the catalogue
// may have become shorter since the last call.
void BranchFormSheet::showState()
{
    const QString selected = hex(m_colour);
    const QColor ring = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_swatches.size(); ++i) {
        const QString preset = presets().at(i);
        // Compared as text, so a colour picked in the dialog that equals a preset marks its swatch
        // too.
        const bool isSelected = preset == selected;
        m_swatches.at(i)->setIcon(disc(Colours::fromHex(preset, grey()), isSelected, ring));
        m_swatches.at(i)->setToolTip(
            isSelected ? QStringLiteral("Couleur choisie") : QStringLiteral("Choisir cette couleur"));
        m_swatches.at(i)->setProperty("selected", isSelected);
    }
    m_well->setIcon(disc(m_colour, false, ring));

    const int count = int(others().size());
    m_position = std::clamp(m_position, 0, count);
    m_place->setText(QStringLiteral("Position ") + QString::number(m_position + 1) + QStringLiteral(" sur ")
        + QString::number(count + 1));
    m_up->setEnabled(m_position > 0);
    m_down->setEnabled(m_position < count);

    // takeAt hands the item over without deleting it, so the widget and the item are both deleted
    // here. The stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_preview->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString previewed = BranchCatalog::normalizedCode(code());
    // An edited option whose code or colour differs from the stored one is shown as old pill,
    // arrow, new pill; otherwise the new pill stands alone. The code is compared in its normalised
    // form, which is also the one displayed.
    if (m_mode == Mode::edit && (previewed != m_option.code || selected != m_option.color)) {
        m_preview->addWidget(pill(m_option.code, Colours::fromHex(m_option.color, grey())));
        m_preview->addWidget(PreferencesForm::secondary(QStringLiteral("→"), this));
    }
    m_preview->addWidget(pill(previewed.isEmpty() ? QStringLiteral("?") : previewed, m_colour));
    m_preview->addStretch(1);

    const std::optional<QString> message = error();
    // An untouched new form shows no error, although its Save button stays disabled. The blank
    // text is used in place of an empty one.
    const bool silent = m_mode == Mode::create && label().isEmpty() && code().isEmpty();
    m_message->setText(message && !silent ? *message : QStringLiteral(" "));
    m_saveButton->setEnabled(!message && !m_saving);
}

void BranchFormSheet::save()
{
    // Tested again here, because the catalogue may have changed since the button was last enabled,
    // and a save already under way must not be submitted twice.
    if (error() || m_saving) {
        return;
    }
    m_saving = true;
    showState();
    BranchInfo draft = m_option;
    const QString colourText = hex(m_colour);
    // An edit that changes nothing closes the form as accepted, without emitting submitted.
    if (m_mode == Mode::edit && BranchCatalog::normalizedLabel(label()) == m_option.label
        && BranchCatalog::normalizedCode(code()) == m_option.code && colourText == m_option.color
        && m_position == m_originalPosition) {
        accept();
        m_saving = false;
        return;
    }
    draft.label = label();
    draft.code = code();
    draft.color = colourText;
    // A position is passed on only when it differs from the default. A new option among 4 others
    // sends none at position 4, the end, and 1 at position 1; an edited one is compared with where
    // it started.
    const bool moved = m_mode == Mode::edit ? m_position != m_originalPosition : m_position != int(others().size());
    Q_EMIT submitted(draft, moved ? std::optional<int>(m_position) : std::nullopt);
}

// Clears m_saving before showState, which enables the Save button again if the fields are still
// valid. The form stays open with what was entered.
void BranchFormSheet::saveFailed(const QString& message)
{
    m_saving = false;
    showState();
    m_alert->setMessage(QStringLiteral("Option non enregistrée : ") + message);
}
