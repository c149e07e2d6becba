/*
 * Lets the user choose a teacher for a course team, or create one, through functions handed in as
 * Sources. reload fetches the teachers into m_all, and refresh derives the offered rows, texts and
 * button states from that list, the typed text and the rights. Both a chosen row and a newly
 * created teacher end in pick, which emits picked and accepts the dialog. The waits in reload and
 * create are guarded by a ticket taken beforehand, and the members are used afterwards only if it
 * still holds.
 */
#include "views/courses/TeacherPickerDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/style/TextStyles.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

void TeacherPickerModel::setTeachers(QList<Teacher> teachers)
{
    // The list may change only between these two calls, so that attached views drop their old
    // indexes. A reset also clears the view's current row, which is why refresh sets one again.
    beginResetModel();
    m_teachers = std::move(teachers);
    endResetModel();
}

int TeacherPickerModel::rowCount(const QModelIndex& parent) const
{
    // In a flat list the rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_teachers.size());
}

QVariant TeacherPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_teachers.size()) {
        return {};
    }
    const Teacher& t = m_teachers.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Teacher::formatDisplayName(t.firstName, t.lastName);
    case IdRole:
        return t.id;
    case TestIdRole:
        return TestId::id({ QStringLiteral("courses.teacher-picker.row"), t.id });
    default:
        return {};
    }
}

QList<Teacher> TeacherPickerDialog::filtered(
    const QList<Teacher>& all, const QList<Teacher>& assigned, const QString& search)
{
    // The assigned ids go into a set so that each teacher costs one lookup instead of a walk
    // through the team.
    QSet<QString> taken;
    for (const Teacher& t : assigned) {
        taken.insert(t.id);
    }
    const QString needle = search.toLower();
    QList<Teacher> out;
    for (const Teacher& t : all) {
        if (taken.contains(t.id) || t.isInactive()) {
            continue;
        }
        if (!needle.isEmpty()) {
            // The search is matched as one piece against "first last" in lower case: for Ana Roy,
            // "a r" is found but "roy ana" is not. The e-mail is tried when the name does not
            // match, and a teacher without one is then left out.
            const QString full = (t.firstName + QLatin1Char(' ') + t.lastName).toLower();
            if (!full.contains(needle) && !(t.email && t.email->toLower().contains(needle))) {
                continue;
            }
        }
        out.append(t);
    }
    return out;
}

TeacherPickerDialog::TeacherPickerDialog(QList<Teacher> alreadyAssigned, Sources sources, QWidget* parent)
    : QDialog(parent)
    , m_assigned(std::move(alreadyAssigned))
    , m_sources(std::move(sources))
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("courses.teacher-picker"));
    setWindowTitle(QStringLiteral("Ajouter un enseignant"));
    setMinimumSize(360, 280);
    auto* column = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    auto* listPage = new QWidget(m_pages);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_search = TestId::set(new QLineEdit(listPage), QStringLiteral("courses.teacher-picker.search"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher"));
    // Watching the field lets the arrows and Return act on the list while the focus stays where
    // the user types.
    m_search->installEventFilter(this);
    listColumn->addWidget(m_search);
    // Plain and borderless, in the accent colour, its symbol too.
    const QColor accent = palette().color(QPalette::Highlight);
    m_new = TestId::set(
        new QPushButton(
            Icons::drawn(QStringLiteral("plus.circle.fill"), accent), QStringLiteral("Nouvel enseignant…"), listPage),
        QStringLiteral("courses.teacher-picker.new"));
    m_new->setFlat(true);
    m_new->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; color: %1; }")
            .arg(accent.name(QColor::HexArgb)));
    FlatButtonFocus::apply(m_new);
    m_new->setCursor(Qt::PointingHandCursor);
    connect(m_new, &QPushButton::clicked, this, [this]() { showCreateForm(true); });
    listColumn->addWidget(m_new, 0, Qt::AlignLeft);
    m_list = TestId::set(new QListView(listPage), QStringLiteral("courses.teacher-picker.list"));
    m_model = new TeacherPickerModel(this);
    m_list->setModel(m_model);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        // A row number is also the position in the model's list, so the teacher is read directly
        // from there.
        pick(m_model->teachers().at(index.row()));
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        pick(m_model->teachers().at(index.row()));
    });
    listColumn->addWidget(m_list, 1);
    m_empty = TestId::set(new QLabel(listPage), QStringLiteral("courses.teacher-picker.empty"));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    m_empty->setFont(TextStyles::callout(m_empty->font()));
    listColumn->addWidget(m_empty);
    auto* listButtons = new QHBoxLayout();
    auto* close = TestId::set(
        new QPushButton(QStringLiteral("Fermer"), listPage), QStringLiteral("courses.teacher-picker.close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    listButtons->addWidget(close);
    listButtons->addStretch(1);
    listColumn->addLayout(listButtons);
    m_pages->addWidget(listPage);

    auto* createPage = new QWidget(m_pages);
    auto* createColumn = new QVBoxLayout(createPage);
    createColumn->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout();
    m_firstName = TestId::set(new QLineEdit(createPage), QStringLiteral("courses.teacher-picker.first-name"));
    m_lastName = TestId::set(new QLineEdit(createPage), QStringLiteral("courses.teacher-picker.last-name"));
    m_email = TestId::set(new QLineEdit(createPage), QStringLiteral("courses.teacher-picker.email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    form->addRow(QStringLiteral("Prénom *"), m_firstName);
    form->addRow(QStringLiteral("Nom *"), m_lastName);
    form->addRow(QStringLiteral("Email"), m_email);
    createColumn->addLayout(form);
    createColumn->addStretch(1);
    auto* createButtons = new QHBoxLayout();
    auto* back = TestId::set(
        new QPushButton(QStringLiteral("Retour"), createPage), QStringLiteral("courses.teacher-picker.back"));
    connect(back, &QPushButton::clicked, this, [this]() { showCreateForm(false); });
    m_create = TestId::set(
        new QPushButton(QStringLiteral("Créer"), createPage), QStringLiteral("courses.teacher-picker.create"));
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this]() { create(); });
    createButtons->addWidget(back);
    createButtons->addStretch(1);
    createButtons->addWidget(m_create);
    createColumn->addLayout(createButtons);
    m_pages->addWidget(createPage);

    // These connections come after both pages are built, because refresh reads the search field,
    // the list and the form fields whichever page is showing.
    connect(m_search, &QLineEdit::textChanged, this, &TeacherPickerDialog::refresh);
    for (QLineEdit* field : { m_firstName, m_lastName, m_email }) {
        connect(field, &QLineEdit::textChanged, this, &TeacherPickerDialog::refresh);
    }
    refresh();
    // The returned task is not kept: a QCoro task starts at once and carries on without its
    // handle. Until the teachers arrive, the dialog shows what the refresh above made of an empty
    // list.
    reload();
}

QCoro::Task<> TeacherPickerDialog::reload()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    QList<Teacher> all = m_sources.load ? co_await m_sources.load() : QList<Teacher>();
    // The wait may outlast the dialog's interest in the answer. Leaving here, before m_all or a
    // widget is touched, keeps a late result from reaching a dialog that is gone.
    if (!ticket) {
        co_return;
    }
    m_all = all;
    refresh();
}

// Brings the whole dialog in line with the current page, search text, form fields, rights and
// m_creating. It can be called again at no harm, and must be called after a change to one of these
// that no signal reports.
void TeacherPickerDialog::refresh()
{
    const bool creating = m_pages->currentIndex() == 1;
    setWindowTitle(creating ? QStringLiteral("Nouvel enseignant") : QStringLiteral("Ajouter un enseignant"));
    // The right is asked for at each refresh, and a missing canCreate counts as no right.
    m_new->setVisible(m_sources.canCreate && m_sources.canCreate());
    const QList<Teacher> offered = filtered(m_all, m_assigned, m_search->text());
    // The model is reset only when the ids or their order differ, so that typing a letter which
    // leaves the same rows keeps the current row. Comparing the sizes first matters, as this form
    // of std::equal has no end for the second list and would read past it if that were shorter.
    if (offered.size() != m_model->teachers().size()
        || !std::equal(
            offered.begin(), offered.end(), m_model->teachers().begin(), [](const Teacher& a, const Teacher& b) {
                return a.id == b.id;
            })) {
        m_model->setTeachers(offered);
        if (!offered.isEmpty()) {
            // The first row becomes current so that Return in the search field picks the best
            // placed result without an arrow key first.
            m_list->setCurrentIndex(m_model->index(0));
        }
    }
    m_list->setVisible(!offered.isEmpty());
    m_empty->setText(m_search->text().isEmpty() ? QStringLiteral("Aucun enseignant disponible.")
                                                : QStringLiteral("Aucun résultat."));
    m_empty->setVisible(offered.isEmpty());
    // Names made of blanks alone do not count, and the e-mail is optional. The second condition
    // below keeps the button disabled while a creation is running.
    const bool valid = !TextRules::trimHorizontal(m_firstName->text()).isEmpty()
        && !TextRules::trimHorizontal(m_lastName->text()).isEmpty();
    m_create->setEnabled(valid && !m_creating);
}

void TeacherPickerDialog::showCreateForm(bool show)
{
    // The numbers follow the order in which the constructor added the pages: 0 is the list, 1 the
    // form. The page is switched before refresh, which reads it to choose the window title.
    m_pages->setCurrentIndex(show ? 1 : 0);
    (show ? m_firstName : m_search)->setFocus();
    refresh();
}

void TeacherPickerDialog::pick(const Teacher& teacher)
{
    // The signal goes out before the dialog is accepted, so a directly connected listener has the
    // teacher by the time accepted is emitted.
    Q_EMIT picked(teacher);
    accept();
}

bool TeacherPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // From the search field, the arrows move in the list and Return picks.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // With no current row, row() is -1, so Down goes to 0 and Up gives -2, which is
            // ignored. With 3 rows, Down on row 2 gives 3 and is ignored as well. The key is
            // consumed even at the ends, so it does not go on to the field.
            const int row = m_list->currentIndex().row() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < m_model->rowCount()) {
                m_list->setCurrentIndex(m_model->index(row));
            }
            return true;
        }
        // Without a current row, as when the search finds nothing, Return is left to the usual
        // handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            pick(m_model->teachers().at(m_list->currentIndex().row()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<> TeacherPickerDialog::create()
{
    // The button's state carries the conditions worked out by refresh, so this stops both a form
    // without names and a second start while the first is pending.
    if (!m_create->isEnabled()) {
        co_return;
    }
    // The right may have gone since the form was opened, so it is asked for again before writing.
    // Without it the user is taken back to the list, where refresh hides the button for a new
    // teacher.
    if (!m_sources.canCreate || !m_sources.canCreate() || !m_sources.create) {
        showCreateForm(false);
        co_return;
    }
    // Set before the wait and followed by refresh, so that the button is disabled while the
    // request is out. It is not cleared on success, since pick then closes the dialog.
    m_creating = true;
    refresh();
    const QString first = TextRules::trimHorizontal(m_firstName->text());
    const QString last = TextRules::trimHorizontal(m_lastName->text());
    const QString email = TextRules::trimHorizontal(m_email->text());
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        // An e-mail left blank is passed as no value instead of an empty string.
        const Teacher teacher
            = co_await m_sources.create(first, last, email.isEmpty() ? std::nullopt : std::optional<QString>(email));
        // If the ticket no longer holds, the teacher has been created but is not picked, as there
        // is no longer a dialog to answer for it.
        if (ticket) {
            pick(teacher);
        }
    } catch (const std::exception& error) {
        if (!ticket) {
            co_return;
        }
        // The form keeps what was typed and says why nothing was created.
        m_creating = false;
        // m_creating has to be false by now, because refresh computes the button's state from it
        // and the user must be able to try again.
        refresh();
        m_failure->report(AppError::messageOf(error));
    }
}
