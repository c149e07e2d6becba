/*
 * Edits a StudentDraft in a dialog, for a new student or for an existing one held in m_editing.
 * The fields write each edit straight into m_draft, which leaves through submitted() or
 * enrollRequested(). For a new student, name edits start a code proposal and, after a short pause,
 * a search for a stored student who may be the same; its result in m_existing drives both the
 * banner and the save button. Both answers come from coroutines and may arrive late, so each
 * carries a generation number compared with the latest one. setSaving() locks the form while the
 * draft is being stored.
 */
#include "views/students/StudentFormDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "models/students/StudentTexts.h"
#include "views/students/StudentContactSection.h"
#include "views/students/StudentExistingBanner.h"
#include "views/students/StudentFormParts.h"
#include "views/students/StudentPhoto.h"
#include "views/style/Colours.h"
#include "views/style/CoursePalette.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

using namespace StudentFormParts;

namespace {

QString genderId(const std::optional<Gender>& g)
{
    return g ? enumText(*g) : QStringLiteral("none");
}

// "Enregistrement…" over the form: a light, nearly see-through panel with rounded
// corners, the fields faintly visible through it.
class SavingPanel : public QFrame
{
public:
    explicit SavingPanel(QWidget* parent)
        : QFrame(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.82);
        QColor edge = palette().color(QPalette::Mid);
        edge.setAlphaF(0.5);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        // Half a pixel is taken off on every side so that the 1-pixel border, drawn centred on the
        // path, fills whole pixels: a width of 100 is drawn from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

StudentFormDialog::StudentFormDialog(std::optional<Student> editing,
    StudentDraft draft,
    StudentFormServices services,
    bool canOpenStudents,
    QWidget* parent)
    : QDialog(parent)
    , m_editing(std::move(editing))
    , m_draft(std::move(draft))
    , m_services(std::move(services))
    , m_canOpenStudents(canOpenStudents)
{
    setWindowModality(Qt::WindowModal);
    TestId::set(this, QStringLiteral("students.form"));
    m_existingTimer = new QTimer(this);
    // Each start() restarts the pause: edits at 0, 100 and 200 ms lead to one check at 500 ms.
    m_existingTimer->setSingleShot(true);
    m_existingTimer->setInterval(300);
    connect(m_existingTimer, &QTimer::timeout, this, &StudentFormDialog::runExistingCheck);
    build();
    // While m_settingUp is set, onNamesEdited() skips the code proposal and the check; clearing it
    // after build() lets the user's edits start them.
    m_settingUp = false;
    // The form opens with the keyboard in its first field.
    m_lastName->setFocus();
    if (m_editing) {
        // Loading the stored code runs the check once for it.
        scheduleExistingCheck();
    }
}

StudentFormDialog::~StudentFormDialog() = default;

// Puts the form together from top to bottom. The order matters in places: the grids, rows and
// button groups must exist before the helpers that fill them, and the refresh calls come last
// because they need m_codeCaption and m_save.
void StudentFormDialog::build()
{
    setFixedWidth(600);
    auto* outer = new QVBoxLayout(this);
    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    outer->addLayout(m_content);

    m_content->addWidget(buildIdentity());
    m_banner = new StudentExistingBanner({ m_services.hasYear, m_services.viewedYearLabel, m_canOpenStudents }, this);
    connect(m_banner, &StudentExistingBanner::showRequested, this, [this](const QString& id) {
        // Closing through accept() emits no submitted(), so the draft is not handed over. The form
        // closes first, so the receiver does not open the record under a window-modal dialog.
        accept();
        Q_EMIT openStudentRequested(id, std::nullopt);
    });
    connect(m_banner, &StudentExistingBanner::enrollRequested, this, [this](const ExistingStudentMatch& match) {
        // The draft goes along for the option and group chosen in the form. Unlike the two signals
        // that open a record, this one leaves the form open.
        Q_EMIT enrollRequested(match, m_draft);
    });
    connect(m_banner,
        &StudentExistingBanner::openRequested,
        this,
        [this](const QString& id, const std::optional<QString>& year) {
            accept();
            Q_EMIT openStudentRequested(id, year);
        });
    connect(m_banner, &StudentExistingBanner::otherPersonRequested, this, &StudentFormDialog::onNotThisStudent);
    m_content->addWidget(m_banner);

    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignLeft);
    rows->setHorizontalSpacing(10);
    auto* branchBox = new QWidget(this);
    m_branchGrid = new QGridLayout(branchBox);
    m_branchGrid->setContentsMargins(0, 0, 0, 0);
    m_branchGroup = new QButtonGroup(this);
    buildBranchRadios();
    rows->addRow(plainLabel(QStringLiteral("Option")), branchBox);

    auto* groupBox = new QWidget(this);
    m_groupRow = new QHBoxLayout(groupBox);
    m_groupRow->setContentsMargins(0, 0, 0, 0);
    rebuildGroupControl();
    const QString promotion = m_editing ? QStringLiteral("Promotion\n(")
            + (m_services.hasYear ? m_services.viewedYearLabel : QStringLiteral("année active")) + QStringLiteral(")")
                                        : QStringLiteral("Promotion");
    rows->addRow(plainLabel(promotion), groupBox);

    auto* genderBox = new QWidget(this);
    auto* genderGrid = new QGridLayout(genderBox);
    genderGrid->setContentsMargins(0, 0, 0, 0);
    m_genderGroup = new QButtonGroup(this);
    struct GenderChoice
    {
        QString text;
        std::optional<Gender> gender;
        int row;
        int column;
    };
    QList<GenderChoice> genders { { QStringLiteral("Féminin"), Gender::Female, 0, 0 },
        { QStringLiteral("Masculin"), Gender::Male, 0, 1 },
        { QStringLiteral("Non-binaire"), Gender::NonBinary, 1, 0 },
        { QStringLiteral("Non précisé"), std::nullopt, 1, 1 },
        { QStringLiteral("Autre"), Gender::Other, 1, 2 } };
    if (m_draft.gender == Gender::PreferNotToSay) {
        genders.append({ QStringLiteral("Préfère ne pas préciser"), Gender::PreferNotToSay, 2, 0 });
    }
    for (const GenderChoice& g : genders) {
        auto* radio = new QRadioButton(g.text, genderBox);
        TestId::set(radio, { QStringLiteral("students.form.gender"), genderId(g.gender) });
        // Checked before toggled is connected, so building the radios does not run the handler. An
        // absent gender equals the entry without one, which leaves "Non précisé" selected.
        radio->setChecked(m_draft.gender == g.gender);
        genderGrid->addWidget(radio, g.row, g.column);
        m_genderGroup->addButton(radio);
        const std::optional<Gender> value = g.gender;
        connect(radio, &QRadioButton::toggled, this, [this, value, genderBox](bool on) {
            if (!on) {
                return;
            }
            m_draft.gender = value;
            refreshTitle();
            // "Préfère ne pas préciser" is offered only to the student who had it.
            if (value != Gender::PreferNotToSay) {
                const QString id
                    = TestId::id({ QStringLiteral("students.form.gender"), genderId(Gender::PreferNotToSay) });
                // An arrow key on the kept radio checks this one from inside the kept
                // radio's own key handling, which goes on once this signal is over: the
                // radio leaves the form now and is deleted after that.
                if (auto* kept = genderBox->findChild<QRadioButton*>(id)) {
                    m_genderGroup->removeButton(kept);
                    // The radio lives on until the event loop deletes it, so its name is cleared
                    // to keep a later lookup from finding it again.
                    kept->setObjectName(QString());
                    kept->hide();
                    kept->deleteLater();
                }
            }
        });
    }
    rows->addRow(plainLabel(QStringLiteral("Genre")), genderBox);

    auto* pronounsBox = new QWidget(this);
    auto* pronounsRow = new QHBoxLayout(pronounsBox);
    pronounsRow->setContentsMargins(0, 0, 0, 0);
    m_pronouns = field(QStringLiteral("students.form.pronouns"), pronounsBox);
    m_pronouns->setPlaceholderText(QStringLiteral("il/lui, elle, iel…"));
    m_pronouns->setToolTip(QStringLiteral("Ex : il/lui, elle, iel/ellui…"));
    m_pronouns->setFixedWidth(200);
    m_pronouns->setText(m_draft.pronouns);
    connect(m_pronouns, &QLineEdit::textChanged, this, [this](const QString& t) { m_draft.pronouns = t; });
    m_erasmus = new QCheckBox(QStringLiteral("Erasmus+"), pronounsBox);
    TestId::set(m_erasmus, QStringLiteral("students.form.erasmus"));
    m_erasmus->setToolTip(QStringLiteral("Programme Erasmus+"));
    m_erasmus->setChecked(m_draft.isErasmus);
    connect(m_erasmus, &QCheckBox::toggled, this, [this](bool on) { m_draft.isErasmus = on; });
    pronounsRow->addWidget(m_pronouns);
    pronounsRow->addStretch();
    pronounsRow->addWidget(m_erasmus);
    rows->addRow(plainLabel(QStringLiteral("Pronoms")), pronounsBox);
    m_content->addLayout(rows);

    auto* contact = new StudentContactSection(m_draft, m_editing.has_value(), this);
    connect(
        contact, &StudentContactSection::openChanged, this, [this](bool open) { setMinimumHeight(open ? 680 : 450); });
    setMinimumHeight(contact->isOpen() ? 680 : 450);
    m_content->addWidget(contact);

    m_error = plainLabel(QString(), this);
    TestId::set(m_error, QStringLiteral("students.form.error"));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red));
    m_error->setPalette(errorPalette);
    m_error->hide();
    m_content->addWidget(m_error);
    m_content->addStretch();

    auto* buttons = new QHBoxLayout;
    if (!m_editing && m_services.offersListImport) {
        auto* importList = new QPushButton(QStringLiteral("Importer une liste…"), this);
        TestId::set(importList, QStringLiteral("students.form.import-list"));
        importList->setToolTip(
            QStringLiteral("Inscrire tout un groupe d'après la liste du secrétariat (scan, PDF ou texte)"));
        // An autoDefault button becomes the dialog's default while it has the focus; switching
        // that off leaves Enter to the save button.
        importList->setAutoDefault(false);
        connect(importList, &QPushButton::clicked, this, [this]() {
            reject();
            Q_EMIT importListRequested();
        });
        buttons->addWidget(importList);
    }
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    TestId::set(cancel, QStringLiteral("students.form.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Enregistrer"), this);
    TestId::set(m_save, QStringLiteral("students.form.save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        // The draft is handed over only from an enabled button, so the conditions of
        // refreshSaveButton() hold for it. The form stays open: closing it is left to the receiver
        // of the signal.
        if (m_save->isEnabled()) {
            Q_EMIT submitted(m_draft);
        }
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    refreshTitle();
    refreshCodeCaption();
    refreshSaveButton();
}

// Builds the photo button and the name and code fields. The fields receive the draft's text before
// their signals are connected, so filling them neither writes the draft back nor proposes a code.
QWidget* StudentFormDialog::buildIdentity()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    auto* photoButton = new QToolButton(box);
    TestId::set(photoButton, QStringLiteral("students.form.photo"));
    photoButton->setAutoRaise(true);
    photoButton->setToolTip(QStringLiteral("Choisir une photo"));
    m_photo = new PersonAvatarView(photoButton);
    m_photo->setAvatarSize(64);
    m_photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    photoButton->setFixedSize(68, 68);
    ClickableCursor::apply(photoButton);
    const QColor accent = palette().color(QPalette::Highlight);
    m_photo->setColors(Colours::withOpacity(accent, 0.2), accent);
    if (m_editing) {
        m_photo->setInitials(m_editing->initials());
        m_photo->setStoredPhotoPath(m_editing->photoPath);
    } else {
        // A new student: the circle says that it picks a photo.
        m_photoPlaceholder = new QLabel(photoButton);
        m_photoPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_photoPlaceholder->setPixmap(Icons::drawn(QStringLiteral("person.crop.circle.badge.plus"), accent)
                                          .pixmap(QSize(28, 28), devicePixelRatioF()));
        // Centred in the 64-pixel avatar: 18 + 28 + 18 = 64.
        m_photoPlaceholder->setGeometry(18, 18, 28, 28);
    }
    // The pencil over the bottom-trailing corner, on a disc of the window's colour.
    auto* pencil = new QLabel(photoButton);
    pencil->setAttribute(Qt::WA_TransparentForMouseEvents);
    {
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels, then tagged with the ratio so that painting stays in logical
        // units: at a ratio of 2 the pixmap has 40 by 40 pixels and is still drawn as 20 by 20.
        QPixmap badge(QSize(20, 20) * ratio);
        badge.setDevicePixelRatio(ratio);
        badge.fill(Qt::transparent);
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawEllipse(QRectF(0, 0, 20, 20));
        Icons::drawn(QStringLiteral("pencil.circle.fill"), accent).paint(&painter, QRect(2, 2, 16, 16));
        painter.end();
        pencil->setPixmap(badge);
    }
    pencil->setGeometry(46, 46, 20, 20);
    connect(photoButton, &QToolButton::clicked, this, &StudentFormDialog::onPhotoClicked);
    row->addWidget(photoButton, 0, Qt::AlignVCenter);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    m_lastName = field(QStringLiteral("students.form.last-name"), box);
    m_firstName = field(QStringLiteral("students.form.first-name"), box);
    m_chosenFirstName = field(QStringLiteral("students.form.chosen-first-name"), box);
    m_chosenFirstName->setToolTip(QStringLiteral(
        "Le prénom utilisé partout dans l'application. Laissez vide si l'étudiant·e utilise son prénom officiel."));
    m_code = field(QStringLiteral("students.form.code"), box);
    m_code->setToolTip(
        QStringLiteral("Le code officiel utilisé par l'école — il sert à retrouver l'étudiant sur le serveur"));
    m_lastName->setText(m_draft.lastName);
    m_firstName->setText(m_draft.firstName);
    m_chosenFirstName->setText(m_draft.chosenFirstName);
    m_code->setText(m_draft.internalCode);
    // The name and the code first, then the two first names.
    m_code->setFixedWidth(140);
    grid->addWidget(captioned(QStringLiteral("Nom *"), m_lastName), 0, 0);
    grid->addWidget(captioned(QStringLiteral("Code de l'école"), m_code, &m_codeCaption), 0, 1);
    grid->addWidget(captioned(QStringLiteral("Prénom officiel *"), m_firstName), 1, 0);
    grid->addWidget(captioned(QStringLiteral("Prénom d'usage"), m_chosenFirstName), 1, 1);
    row->addLayout(grid, 1);
    // The keyboard goes through the names first: the code follows them, as it is proposed from them.
    setTabOrder(m_lastName, m_firstName);
    setTabOrder(m_firstName, m_chosenFirstName);
    setTabOrder(m_chosenFirstName, m_code);

    connect(m_lastName, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.lastName = t;
        onNamesEdited();
    });
    connect(m_firstName, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.firstName = t;
        onNamesEdited();
    });
    connect(
        m_chosenFirstName, &QLineEdit::textChanged, this, [this](const QString& t) { m_draft.chosenFirstName = t; });
    // textChanged would also fire for a proposed code, which would then count as typed and stop
    // further proposals.
    connect(m_code, &QLineEdit::textEdited, this, &StudentFormDialog::onCodeEdited);
    return box;
}

// Fills the grid from the options offered for the current draft and records their numbers in
// m_shownBranches, which refreshBranchRadios() compares later. The offer is asked for with the
// option already chosen, so it may change with a choice.
void StudentFormDialog::buildBranchRadios()
{
    const QList<Branch> offered = m_services.offeredOptions(m_draft.branch);
    m_shownBranches.clear();
    for (const Branch& b : offered) {
        m_shownBranches.append(b.number);
    }
    int i = 0;
    const auto add = [this, &i](const QString& text, std::optional<Branch> branch, const QString& testId) {
        // An option's label is shown as it is written: no mnemonic, no markup.
        auto* radio = new QRadioButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        radio->setToolTip(PlainToolTip::from(text));
        if (branch) {
            // The option's colour as a dot before its name.
            const QColor grey = *Colours::fromHex(Colours::pillGreyHex());
            const QColor colour
                = Colours::fromHex(m_services.optionColour ? m_services.optionColour(branch->number) : QString(), grey);
            radio->setIcon(QIcon(CoursePalette::dot(colour, 8, 8, devicePixelRatioF())));
            radio->setIconSize(QSize(8, 8));
        }
        TestId::set(radio, testId);
        // Checked before the connection below, so that rebuilding the radios from onBranchChosen()
        // does not call it again.
        radio->setChecked(m_draft.branch == branch);
        // Three radios to a row: the fifth has i = 4 and goes to row 1, column 1, counted from
        // zero.
        m_branchGrid->addWidget(radio, i / 3, i % 3);
        m_branchGroup->addButton(radio);
        ++i;
        connect(radio, &QRadioButton::toggled, this, [this, branch](bool on) {
            if (on) {
                onBranchChosen(branch);
            }
        });
        return radio;
    };
    for (const Branch& b : offered) {
        add(m_services.optionLabel(b.number),
            b,
            TestId::id({ QStringLiteral("students.form.branch"), QString::number(b.number) }));
    }
    add(QStringLiteral("Non définie"), std::nullopt, QStringLiteral("students.form.branch.none"));
}

void StudentFormDialog::refreshBranchRadios()
{
    QList<int> offered;
    for (const Branch& b : m_services.offeredOptions(m_draft.branch)) {
        offered.append(b.number);
    }
    if (offered == m_shownBranches) {
        return;
    }
    // The radio that was just chosen may be among those that go: each goes once its
    // signal is over.
    const bool hadFocus = m_branchGrid->parentWidget()->isAncestorOf(focusWidget());
    // The focus was noted before this loop because hiding a radio takes the focus away from it.
    // buttons() returns a separate list, so removing from the group does not disturb the loop.
    for (QAbstractButton* radio : m_branchGroup->buttons()) {
        m_branchGroup->removeButton(radio);
        m_branchGrid->removeWidget(radio);
        radio->hide();
        radio->deleteLater();
    }
    buildBranchRadios();
    if (hadFocus) {
        if (QAbstractButton* checked = m_branchGroup->checkedButton()) {
            checked->setFocus();
        }
    }
}

// Returns the groups offered for the draft's option, plus the draft's own group if the offer lacks
// it, so a stored group stays visible and selected. The list is sorted again after that addition
// to put it in its place.
QList<ClassGroup> StudentFormDialog::groupChoices() const
{
    QList<ClassGroup> groups = ClassGroupRules::groups(m_services.groupCounts(m_draft.branch), m_draft.hasPae);
    if (m_draft.classGroup && !groups.contains(*m_draft.classGroup)) {
        groups.append(*m_draft.classGroup);
        std::sort(groups.begin(), groups.end());
    }
    return groups;
}

// Replaces the group control to match the current choices. The old one goes through deleteLater(),
// and the new one keeps the same test id whichever kind it is. m_draft.classGroup must be settled
// before the call, because the selection is read from it.
void StudentFormDialog::rebuildGroupControl()
{
    if (m_groupControl) {
        m_groupControl->deleteLater();
        m_groupControl = nullptr;
    }
    const QList<ClassGroup> choices = groupChoices();
    // Entry 0 stands for no group, so positions are shifted by one: the group at index 2 of
    // choices is entry 3, and the handlers undo the shift with index - 1.
    const int selected = m_draft.classGroup ? int(choices.indexOf(*m_draft.classGroup)) + 1 : 0;
    // Up to five groups, six segments with "Aucune", go into a segmented picker; from six groups
    // on a combo box is used.
    if (choices.size() <= 5) {
        QStringList labels { QStringLiteral("Aucune") };
        for (const ClassGroup& g : choices) {
            labels << g.shortName();
        }
        auto* picker = new SegmentedPicker(QStringLiteral("students.form.class-group"), labels);
        picker->setSelection(selected);
        connect(picker, &SegmentedPicker::selectionChanged, this, [this, choices](int index) {
            // The handler holds the list this control was built from, so an index keeps its
            // meaning. Zero, a negative index or one past the end clears the group.
            m_draft.classGroup = index <= 0 || index > choices.size()
                ? std::nullopt
                : std::optional<ClassGroup>(choices.at(index - 1));
        });
        m_groupControl = picker;
    } else {
        auto* combo = new QComboBox;
        TestId::set(combo, QStringLiteral("students.form.class-group"));
        combo->addItem(QStringLiteral("Non définie"));
        for (const ClassGroup& g : choices) {
            combo->addItem(g.displayName());
        }
        combo->setCurrentIndex(selected);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, choices](int index) {
            m_draft.classGroup = index <= 0 || index > choices.size()
                ? std::nullopt
                : std::optional<ClassGroup>(choices.at(index - 1));
        });
        m_groupControl = combo;
    }
    m_groupRow->insertWidget(0, m_groupControl);
}

void StudentFormDialog::refreshTitle()
{
    setWindowTitle(StudentTexts::formTitle(isCreating(), m_draft.gender));
}

void StudentFormDialog::refreshSaveButton()
{
    // A shared code blocks saving, while a likeness of names just warns. m_existing, m_saving and
    // the draft all count here, so a change to one of them calls for another refresh.
    const bool codeTaken = m_existing && m_existing->reason == ExistingStudentMatch::Reason::Code;
    m_save->setEnabled(m_draft.isValid() && !m_saving && !codeTaken);
}

// Marks the code as provisional when a new student's code was proposed while offline; typing a
// code by hand or leaving it blank brings the usual caption back.
void StudentFormDialog::refreshCodeCaption()
{
    const bool provisional
        = m_services.offline && !m_codeManuallyEdited && !TextRules::trimHorizontal(m_draft.internalCode).isEmpty();
    m_codeCaption->setText(
        isCreating() && provisional ? QStringLiteral("Code provisoire") : QStringLiteral("Code de l'école"));
}

// Sets a code that does not come from typing. It goes through the same caption and match check as
// a typed one, but leaves m_codeManuallyEdited alone, so later name edits may still replace it.
void StudentFormDialog::setCodeText(const QString& code)
{
    m_draft.internalCode = code;
    m_code->setText(code); // not an edit by the user: textEdited is not emitted
    refreshCodeCaption();
    scheduleExistingCheck();
}

void StudentFormDialog::onNamesEdited()
{
    refreshSaveButton();
    if (m_settingUp || !isCreating()) {
        return;
    }
    scheduleCodeUpdate();
    scheduleExistingCheck();
}

void StudentFormDialog::onCodeEdited(const QString& text)
{
    m_draft.internalCode = text;
    // Blank text counts as not typed: after "AB1" proposals stop, and emptying the field clears
    // the flag and asks for a new one.
    m_codeManuallyEdited = !TextRules::trimHorizontal(text).isEmpty();
    refreshCodeCaption();
    if (!m_codeManuallyEdited) {
        scheduleCodeUpdate();
    }
    scheduleExistingCheck();
}

void StudentFormDialog::onBranchChosen(std::optional<Branch> branch)
{
    const std::optional<Branch> previous = m_draft.branch;
    m_draft.branch = branch;
    // A group that the new option does not offer is dropped before the rebuild; otherwise
    // groupChoices() would add it back. With no option before, the group is kept and shown even if
    // it is not offered.
    if (previous && m_draft.classGroup) {
        const QList<ClassGroup> offered = ClassGroupRules::groups(m_services.groupCounts(branch), m_draft.hasPae);
        if (!offered.contains(*m_draft.classGroup)) {
            m_draft.classGroup.reset();
        }
    }
    rebuildGroupControl();
    refreshBranchRadios();
}

// A cancelled choice or a refused file leaves the draft and the shown photo as they were; a later
// success clears the message.
void StudentFormDialog::onPhotoClicked()
{
    FileDialogs::Options options;
    options.title = QStringLiteral("Choisir une photo");
    options.filters = { FileDialogs::Filters::images() };
    const QString file = FileDialogs::choose(this, FileDialogs::Kind::OpenFile, options).value_or(QString());
    if (file.isEmpty()) {
        return;
    }
    QString refusal;
    if (const auto chosen = StudentPhoto::read(file, &refusal)) {
        m_draft.selectedPhotoPath = file;
        m_draft.selectedPhotoJpeg = chosen->jpeg;
        m_photo->setPhoto(chosen->image);
        if (m_photoPlaceholder) {
            m_photoPlaceholder->hide();
        }
        showError(QString());
    } else {
        showError(refusal);
    }
}

void StudentFormDialog::scheduleCodeUpdate()
{
    if (m_codeManuallyEdited || (m_draft.lastName.isEmpty() && m_draft.firstName.isEmpty())) {
        return;
    }
    proposeCode(this, ++m_codeGeneration, m_draft.lastName, m_draft.firstName);
}

// Waits for a code and applies it if it is still wanted. The QPointer turns null when the form is
// destroyed, so it is tested before the members are read; the strings are passed by value to
// survive the wait. If proposal 5 starts while 4 is pending, the answer to 4 is dropped whenever
// it comes.
QCoro::Task<> StudentFormDialog::proposeCode(
    QPointer<StudentFormDialog> self, quint64 generation, QString last, QString first)
{
    const QString code = co_await self->m_services.proposeCode(last, first);
    // A newer proposal, a closed form or a code the user began to type wins over this one.
    if (!self || generation != self->m_codeGeneration || self->m_codeManuallyEdited) {
        co_return;
    }
    self->setCodeText(code);
}

void StudentFormDialog::scheduleExistingCheck()
{
    // Counted up at the edit and not when the timer fires, so an answer under way is outdated from
    // the first keystroke on: with check 7 running, an edit makes the number 8 and the answer to 7
    // is ignored.
    ++m_existingGeneration;
    m_existingTimer->start();
}

// When editing, the names are passed empty, so the search has just the code to go on, and the
// student's own id is given as the one to leave out.
void StudentFormDialog::runExistingCheck()
{
    const std::optional<QString> excluding = m_editing ? std::optional<QString>(m_editing->id) : std::nullopt;
    findExisting(this,
        m_existingGeneration,
        m_draft.internalCode,
        isCreating() ? m_draft.lastName : QString(),
        isCreating() ? m_draft.firstName : QString(),
        excluding);
}

// Stores the match and then refreshes the banner and the save button, which read it. A person
// dismissed earlier is filtered out for a match by name; a match by code is kept even for that
// person, since two students cannot share a code.
QCoro::Task<> StudentFormDialog::findExisting(QPointer<StudentFormDialog> self,
    quint64 generation,
    QString code,
    QString last,
    QString first,
    std::optional<QString> excluding)
{
    std::optional<ExistingStudentMatch> match = co_await self->m_services.findExisting(code, last, first, excluding);
    if (!self || generation != self->m_existingGeneration) {
        co_return;
    }
    if (match && match->reason == ExistingStudentMatch::Reason::Name
        && self->m_dismissedMatches.contains(match->student.id)) {
        match.reset();
    }
    self->m_existing = match;
    self->refreshBanner();
    self->refreshSaveButton();
}

void StudentFormDialog::refreshBanner()
{
    m_banner->showMatch(m_existing, isCreating());
}

// Answers "another person" in two ways. For a match by name the id is remembered for the life of
// the form and the warning goes. For a match by code the code itself must change: the field is
// emptied, a new proposal is asked for and the keyboard goes to the field; the banner and the
// blocked save button stay until the next check answers.
void StudentFormDialog::onNotThisStudent()
{
    if (!m_existing) {
        return;
    }
    if (m_existing->reason == ExistingStudentMatch::Reason::Name) {
        m_dismissedMatches.insert(m_existing->student.id);
        m_existing.reset();
        refreshBanner();
        refreshSaveButton();
        return;
    }
    m_codeManuallyEdited = false;
    setCodeText(QString());
    scheduleCodeUpdate();
    m_code->setFocus();
}

void StudentFormDialog::showError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void StudentFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    if (saving && !m_savingOverlay) {
        m_savingOverlay = TestId::set(new SavingPanel(this), QStringLiteral("students.form.saving"));
        auto* row = new QHBoxLayout(m_savingOverlay);
        row->setContentsMargins(16, 12, 16, 12);
        auto* busy = new QProgressBar(m_savingOverlay);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumWidth(60);
        row->addWidget(busy);
        auto* text = new QLabel(QStringLiteral("Enregistrement…"), m_savingOverlay);
        row->addWidget(text);
    }
    // Direct children are enough, as disabling a widget disables its descendants, and a descendant
    // disabled on its own account stays so when the parent is enabled again. m_save is left to
    // refreshSaveButton(), which weighs the other conditions as well.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != m_save && w != m_savingOverlay) {
            w->setEnabled(!saving);
        }
    }
    if (m_savingOverlay) {
        // Made visible before being placed, because placeSavingOverlay() returns early for a
        // hidden panel.
        m_savingOverlay->setVisible(saving);
        placeSavingOverlay();
    }
    refreshSaveButton();
}

// Cancel, Escape and the window's close button all end here, so ignoring the call keeps the form
// open until the save is over.
void StudentFormDialog::reject()
{
    if (m_saving) {
        return;
    }
    QDialog::reject();
}

void StudentFormDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeSavingOverlay();
}

// Centres the panel by hand, as it is in no layout: 200 pixels wide in a 600-pixel form, it starts
// at x = 200. raise() puts it above the sibling widgets.
void StudentFormDialog::placeSavingOverlay()
{
    if (!m_savingOverlay || m_savingOverlay->isHidden()) {
        return;
    }
    m_savingOverlay->adjustSize();
    const QSize size = m_savingOverlay->size();
    m_savingOverlay->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    m_savingOverlay->raise();
}
