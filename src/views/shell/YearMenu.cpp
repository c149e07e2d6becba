/*
 * Rebuilds the toolbar's year menu each time it is about to open and carries out what is picked
 * there: looking at another year, creating or deleting one, or starting a promotion. The year
 * service and the edit rights supply the inputs, YearActions turns them into entries, and the
 * actions are wired to the methods here. Creating and deleting are coroutines that await the
 * service, check that this object is still there, then report a failure or reload. Rights are read
 * for the entries and again just before a change starts, since they may change while a menu or
 * dialog is open.
 */
#include "views/shell/YearMenu.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/programme/YearService.h"
#include "views/shell/YearActions.h"
#include "views/style/Icons.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

// Menu, services and alert are borrowed and have to outlive this object, which is itself deleted
// with the host as its QObject child.
YearMenu::YearMenu(QWidget* host,
    QMenu* menu,
    YearService& years,
    EditAccess& access,
    FailureAlert& failure,
    std::function<QCoro::Task<>()> reload)
    : QObject(host)
    , m_host(host)
    , m_menu(menu)
    , m_years(years)
    , m_access(access)
    , m_failure(failure)
    , m_reload(std::move(reload))
{
    connect(m_menu, &QMenu::aboutToShow, this, &YearMenu::refresh);
}

void YearMenu::setPromotionOpener(std::function<void(const PromotionTarget&)> open)
{
    m_openPromotion = std::move(open);
}

void YearMenu::refresh()
{
    m_menu->clear();
    // clear() deletes the actions the menu owns but not a submenu, which is a child widget with
    // its own action. Without this delete one more submenu would pile up at each opening.
    delete m_promoteMenu;
    // Null again, so that the first promote entry below makes a fresh submenu instead of adding to
    // a deleted one.
    m_promoteMenu = nullptr;
    YearActions::MenuInputs inputs;
    inputs.years = m_years.years();
    inputs.activeYear = m_years.activeYear();
    inputs.viewingYearId = m_years.viewingYearId();
    inputs.yearOnScreen = m_years.viewingYear();
    inputs.canCreateYear = m_access.canEditShared(QStringLiteral("academic_years"));
    // Without an opener this stays false whatever the rights.
    inputs.canPromote = m_openPromotion && m_access.canEditShared(QStringLiteral("student_enrollments"));
    // With no year on screen the && stops before the id is read.
    inputs.canDeleteYearOnScreen
        = inputs.yearOnScreen && m_access.canEditShared(QStringLiteral("academic_years"), inputs.yearOnScreen->id);
    // A reference to the member, so the submenu made in the loop is still known to the next
    // refresh, which deletes it.
    QMenu*& promote = m_promoteMenu;
    for (const YearActions::MenuEntry& entry : YearActions::menu(inputs)) {
        if (entry.kind == YearActions::MenuEntry::Kind::separator) {
            m_menu->addSeparator();
            continue;
        }
        // Made at the first promote entry and shared by the later ones: with two targets the first
        // pass creates it and the second finds it set. Without targets no empty submenu appears.
        if (entry.kind == YearActions::MenuEntry::Kind::promote && !promote) {
            promote = m_menu->addMenu(
                Icons::icon(QStringLiteral("arrow.up.forward")), QStringLiteral("Promouvoir les étudiants vers…"));
            promote->setObjectName(QStringLiteral("nav.toolbar.year-promote"));
            promote->menuAction()->setObjectName(QStringLiteral("nav.toolbar.year-promote"));
        }
        QMenu* owner = entry.kind == YearActions::MenuEntry::Kind::promote ? promote : m_menu;
        QAction* action = owner->addAction(entry.text);
        action->setObjectName(entry.testId);
        if (!entry.symbol.isEmpty()) {
            action->setIcon(Icons::icon(entry.symbol));
        }
        // Copied for the lambdas: `entry` refers to a list that is gone once the loop ends, before
        // an action can be triggered.
        const QString yearId = entry.yearId;
        switch (entry.kind) {
        case YearActions::MenuEntry::Kind::year:
            action->setCheckable(true);
            action->setChecked(entry.checked);
            connect(action, &QAction::triggered, this, [this, yearId]() { chooseYear(yearId); });
            break;
        case YearActions::MenuEntry::Kind::create:
            connect(action, &QAction::triggered, this, &YearMenu::openCreateDialog);
            break;
        case YearActions::MenuEntry::Kind::promote:
            connect(action, &QAction::triggered, this, [this, yearId]() { promoteInto(yearId); });
            break;
        case YearActions::MenuEntry::Kind::remove:
            // The year is read at the click and not captured, so the question concerns the year on
            // screen at that moment; with none, nothing opens.
            connect(action, &QAction::triggered, this, [this]() {
                if (const std::optional<AcademicYear> year = m_years.viewingYear()) {
                    askToDeleteYear(*year);
                }
            });
            break;
        default:
            break;
        }
    }
}

void YearMenu::promoteInto(const QString& targetYearId)
{
    const std::optional<AcademicYear> source = m_years.viewingYear();
    if (!source || !m_openPromotion || !m_access.canEditShared(QStringLiteral("student_enrollments"))) {
        return;
    }
    // An id that has left the list, or that is the source year itself, falls through the loop and
    // opens nothing.
    for (const AcademicYear& year : m_years.years()) {
        if (year.id == targetYearId && year.id != source->id) {
            // Filled by position: target id, source id, source label, target label.
            m_openPromotion(PromotionTarget { year.id, source->id, source->label, year.label });
            return;
        }
    }
}

// Also reached from the duplicate alert of createYear, so a year accepted there is viewed as if
// picked in the menu.
void YearMenu::chooseYear(const QString& yearId)
{
    m_years.setViewingYearId(YearActions::viewingIdFor(yearId, m_years.activeYear()));
}

void YearMenu::openCreateDialog()
{
    // open() returns at once, so the dialog lives on the heap and WA_DeleteOnClose frees it after
    // either button.
    auto* dialog = new QDialog(m_host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("nav.year-create"));
    dialog->setWindowTitle(QStringLiteral("Nouvelle année académique"));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Nouvelle année académique"), dialog);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* message = new QLabel(QStringLiteral("Entrez le libellé de la nouvelle année (ex : 2025-2026)."), dialog);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* field = TestId::set(new QLineEdit(dialog), QStringLiteral("nav.year-create.label"));
    field->setPlaceholderText(QStringLiteral("Ex : 2025-2026"));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("nav.year-create.cancel"));
    auto* create = TestId::set(buttons->addButton(QStringLiteral("Créer"), QDialogButtonBox::AcceptRole),
        QStringLiteral("nav.year-create.create"));
    create->setDefault(true);
    // Cancel needs no connection of its own: its RejectRole makes the box emit rejected().
    Q_UNUSED(cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field]() {
        // Copied out first, because createYear goes on after the field is cleared and the dialog
        // closed.
        const QString label = field->text();
        field->clear();
        dialog->accept();
        createYear(label);
    });
    dialog->open();
}

// Takes the label by value so that it lives in the coroutine across the await. A blank label or a
// missing right ends without a message.
QCoro::Task<> YearMenu::createYear(QString label)
{
    if (label.trimmed().isEmpty()) {
        co_return;
    }
    if (!m_access.canEditShared(QStringLiteral("academic_years"))) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // Outcomes are kept and handled after the try block: a handler may not contain co_await, and
    // the ticket has to be asked before members are used.
    std::optional<AcademicYear> duplicate;
    std::optional<QString> failure;
    try {
        co_await m_years.createYear(label);
    } catch (const YearAlreadyExistsError& error) {
        // Handlers are tried in order, so the specific error stands before the general one.
        duplicate = error.existingYear();
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The coroutine may resume after this object is gone, so no member is touched before this
    // check.
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (duplicate) {
        const AcademicYear year = *duplicate;
        // The callback may run after this coroutine has ended, so it holds its own copy of the
        // year. Cancelling changes nothing.
        MessageBoxes::open(m_host,
            { QStringLiteral("Année déjà existante"),
                YearActions::duplicateMessage(year),
                { { YearActions::duplicateSelectText(year),
                      QMessageBox::AcceptRole,
                      QStringLiteral("nav.year-duplicate.select") },
                    { QStringLiteral("Annuler"),
                        QMessageBox::RejectRole,
                        QStringLiteral("nav.year-duplicate.cancel") } } },
            [this, year](QMessageBox::ButtonRole role) {
                if (role == QMessageBox::AcceptRole) {
                    chooseYear(year.id);
                }
            });
        co_return;
    }
    if (failure) {
        m_failure.setMessage(QStringLiteral("Année non créée : ") + *failure);
        co_return;
    }
    co_await m_reload();
}

// Checks no right itself: the confirmation in askToDeleteYear does so just before the call.
QCoro::Task<> YearMenu::deleteYear(AcademicYear year)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_years.deleteYear(year);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        m_failure.setMessage(QStringLiteral("Année non supprimée : ") + *failure);
    }
    // A failed deletion reloads as well: part of it may have been seen by the stores.
    co_await m_reload();
}

QCoro::Task<> YearMenu::askToDeleteYear(AcademicYear year)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    const std::optional<YearService::YearDeletionImpact> impact = co_await m_years.deletionImpact(year);
    // Asked after each of the two awaits, since the object can go away during either one.
    if (!ticket.isCurrent()) {
        co_return;
    }
    const std::optional<AcademicYear> successor = co_await m_years.successorIfDeleted(year);
    if (!ticket.isCurrent()) {
        co_return;
    }
    MessageBoxes::open(m_host,
        { YearActions::deletionTitle(year),
            YearActions::deletionMessage(impact, year, successor),
            { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole, QStringLiteral("nav.year-delete.confirm") },
                { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("nav.year-delete.cancel") } },
            QMessageBox::Warning },
        [this, year](QMessageBox::ButtonRole role) {
            // The right is asked again for this very year, because the alert may have stood open
            // for a while.
            if (role != QMessageBox::DestructiveRole
                || !m_access.canEditShared(QStringLiteral("academic_years"), year.id)) {
                return;
            }
            // The returned task can be dropped: a QCoro task starts at once and runs on without
            // its handle.
            deleteYear(year);
        });
}
