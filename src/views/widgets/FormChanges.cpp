/*
 * Notes a form's field values just before the first input reaches it, and later compares the
 * fields with that note. The application-wide event filter calls noteBeforeInput, which keeps one
 * set of values per form in m_noted; hasChanges compares against it, and formsWithChanges asks
 * this for the visible top-level forms. Hiding or destroying the form drops its note. Before
 * watchApplication has installed the filter, nothing is noted and no form counts as changed.
 */
#include "views/widgets/FormChanges.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextEdit>

FormChanges& FormChanges::shared()
{
    // Allocated once and not deleted, so no destructor runs at exit after the application object
    // is gone.
    static FormChanges* changes = new FormChanges;
    return *changes;
}

FormChanges::FormChanges(QObject* parent)
    : QObject(parent)
{
}

QString FormChanges::formPropertyName()
{
    return QStringLiteral("quillbrook.form");
}

void FormChanges::watchApplication()
{
    // Without an application object this does nothing and leaves m_watching false, so a later call
    // can still install the filter.
    if (!m_watching && qApp) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

bool FormChanges::isForm(const QWidget* window)
{
    if (!window || !window->isWindow()) {
        return false;
    }
    // An invalid variant means the property is not set; the kind of dialog decides only then.
    const QVariant marked = window->property(formPropertyName().toLatin1().constData());
    if (marked.isValid()) {
        return marked.toBool();
    }
    if (!qobject_cast<const QDialog*>(window) || window->windowModality() == Qt::NonModal) {
        return false;
    }
    return !qobject_cast<const QMessageBox*>(window) && !qobject_cast<const QFileDialog*>(window)
        && !qobject_cast<const QProgressDialog*>(window) && !qobject_cast<const QColorDialog*>(window)
        && !qobject_cast<const QFontDialog*>(window);
}

FormChanges::Values FormChanges::valuesOf(QWidget* form)
{
    Values values;
    const QList<QWidget*> fields = form->findChildren<QWidget*>();
    for (QWidget* field : fields) {
        if (field->window() != form) {
            continue; // a sheet of its own
        }
        QVariant value;
        // A read-only field leaves value invalid and so stays out of the map.
        if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
            if (!line->isReadOnly()) {
                value = line->text();
            }
        } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) {
            if (!plain->isReadOnly()) {
                value = plain->toPlainText();
            }
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(field)) {
            if (!rich->isReadOnly()) {
                value = rich->toPlainText();
            }
        } else if (const auto* combo = qobject_cast<const QComboBox*>(field)) {
            // Index and text together: typing in an editable combo box can change the text alone,
            // and two entries with equal text differ in their index.
            value = QStringList { QString::number(combo->currentIndex()), combo->currentText() };
        } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field)) {
            // The text is common to number and date fields, whose values have different types.
            value = spin->text();
        } else if (const auto* slider = qobject_cast<const QAbstractSlider*>(field)) {
            value = slider->value();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(field)) {
            if (button->isCheckable()) {
                value = button->isChecked();
            }
        }
        if (value.isValid()) {
            values.insert(field, value);
        }
    }
    return values;
}

void FormChanges::noteBeforeInput(QWidget* target)
{
    QWidget* form = target->window();
    // The first note must stand: taken again at a later key, it would contain the user's own edits
    // and hide them.
    if (!isForm(form) || m_noted.contains(form)) {
        return;
    }
    m_noted.insert(form, valuesOf(form));
    // The key is a bare address. Removing it on destruction keeps a new window at the same address
    // from inheriting old values.
    connect(
        form, &QObject::destroyed, this, [this, form]() { m_noted.remove(form); }, Qt::SingleShotConnection);
}

bool FormChanges::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::Wheel:
        // An application filter sees an event before its receiver does, so the fields still hold
        // their old values here.
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            noteBeforeInput(widget);
        }
        break;
    case QEvent::Hide:
        // A form shown again starts afresh.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
            m_noted.remove(widget);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool FormChanges::hasChanges(QWidget* form) const
{
    const auto noted = m_noted.constFind(form);
    if (!form || noted == m_noted.constEnd()) {
        return false;
    }
    const Values now = valuesOf(form);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A field that was not noted, such as one created since, is no change. Text typed and then
        // restored compares equal, so it is none either.
        const auto before = noted->constFind(it.key());
        if (before != noted->constEnd() && *before != it.value()) {
            return true;
        }
    }
    return false;
}

QList<QWidget*> FormChanges::formsWithChanges() const
{
    QList<QWidget*> forms;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && isForm(window) && hasChanges(window)) {
            forms.append(window);
        }
    }
    return forms;
}
