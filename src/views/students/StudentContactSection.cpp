#include "views/students/StudentContactSection.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "views/students/StudentFormParts.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace StudentFormParts;

StudentContactSection::StudentContactSection(StudentDraft& draft, bool editing, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
{
    QWidget* box = this;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new QToolButton(box);
    TestId::set(m_toggle, QStringLiteral("students.form.contact"));
    m_toggle->setText(QStringLiteral("Contact, adresse et notes (facultatif)"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setCheckable(true);
    layout->addWidget(m_toggle);

    m_fields = new QWidget(box);
    auto* form = new QFormLayout(m_fields);
    const auto bind = [this](QLineEdit* edit, QString StudentDraft::*member) {
        edit->setText(m_draft.*member);
        connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& t) { m_draft.*member = t; });
    };
    QLineEdit* email = field(QStringLiteral("students.form.email"));
    QLineEdit* phone = field(QStringLiteral("students.form.phone"));
    QLineEdit* street = field(QStringLiteral("students.form.street"));
    QLineEdit* zip = field(QStringLiteral("students.form.zip"));
    QLineEdit* city = field(QStringLiteral("students.form.city"));
    QLineEdit* country = field(QStringLiteral("students.form.country"));
    bind(email, &StudentDraft::email);
    bind(phone, &StudentDraft::phone);
    bind(street, &StudentDraft::streetAddress);
    bind(zip, &StudentDraft::zipCode);
    bind(city, &StudentDraft::city);
    bind(country, &StudentDraft::country);
    zip->setFixedWidth(100);
    country->setFixedWidth(150);
    form->addRow(plainLabel(QStringLiteral("Email")), email);
    form->addRow(plainLabel(QStringLiteral("Téléphone")), phone);
    form->addRow(plainLabel(QStringLiteral("Rue")), street);
    auto* three = new QHBoxLayout;
    three->setSpacing(10);
    three->addWidget(captioned(QStringLiteral("Code postal"), zip));
    three->addWidget(captioned(QStringLiteral("Ville"), city), 1);
    three->addWidget(captioned(QStringLiteral("Pays"), country));
    form->addRow(three);
    auto* notes = new QPlainTextEdit;
    TestId::set(notes, QStringLiteral("students.form.notes"));
    notes->setPlainText(m_draft.notes);
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 4 + 12);
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes]() { m_draft.notes = notes->toPlainText(); });
    form->addRow(plainLabel(QStringLiteral("Notes")), notes);
    layout->addWidget(m_fields);

    bool open = false;
    for (const QString& text : { m_draft.email,
             m_draft.phone,
             m_draft.streetAddress,
             m_draft.zipCode,
             m_draft.city,
             m_draft.country,
             m_draft.notes }) {
        if (editing && !TextRules::trimHorizontal(text).isEmpty()) {
            open = true;
            break;
        }
    }
    m_toggle->setChecked(open);
    apply(open);
    connect(m_toggle, &QToolButton::toggled, this, &StudentContactSection::apply);
}

bool StudentContactSection::isOpen() const
{
    return m_toggle->isChecked();
}

void StudentContactSection::apply(bool on)
{
    m_fields->setVisible(on);
    m_toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    m_toggle->setAccessibleDescription(on ? QStringLiteral("ouvert") : QStringLiteral("fermé"));
    Q_EMIT openChanged(on);
}
