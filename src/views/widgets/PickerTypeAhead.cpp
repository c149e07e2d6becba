/*
 * Adds a key filter to a combo box and its list. Each printable key extends the text typed so far;
 * the entries are read afresh from the model, `find` ranks them, and the match becomes the current
 * row. `find` itself holds no state and can be used without a picker.
 */
#include "views/widgets/PickerTypeAhead.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QObject>

#include "models/common/TextRules.h"

namespace PickerTypeAhead {

namespace {

// The filter's object name, by which `install` recognises a picker that already has one.
constexpr const char* kName = "qbPickerTypeAhead";

QString folded(const QString& text)
{
    // Entries and typed text must both pass through here to be comparable. Trimming means that
    // "Jean " searches like "Jean".
    return TextRules::foldDiacritics(text).toCaseFolded().trimmed();
}

// The text starts with `typed` at its beginning or at the beginning of one of its words.
int matchRank(const QString& text, const QString& typed)
{
    const QString plain = folded(text);
    if (plain.startsWith(typed)) {
        return 0;
    }
    // A word starts at a letter or digit that follows neither: "neer" matches "Cours de
    // néerlandais" at position 9, and "07" matches "MATH-07".
    for (qsizetype at = 1; at < plain.size(); ++at) {
        if (!plain.at(at - 1).isLetterOrNumber() && plain.at(at).isLetterOrNumber()
            && QStringView(plain).mid(at).startsWith(typed)) {
            return 1;
        }
    }
    return -1;
}

class TypeAhead : public QObject
{
public:
    explicit TypeAhead(QComboBox* picker)
        : QObject(picker)
        , m_picker(picker)
    {
        setObjectName(QString::fromLatin1(kName));
        picker->installEventFilter(this);
        // While the list is open, the view receives the keys. The view is taken once, so a custom
        // one must be set before `install`.
        picker->view()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || m_picker->isEditable()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            || (text == QStringLiteral(" ") && m_typed.isEmpty())) {
            return false; // Space alone opens the list, as before
        }
        // A pause longer than the system's typing interval starts a new search.
        if (!m_sinceLastKey.isValid() || m_sinceLastKey.elapsed() > QApplication::keyboardInputInterval()) {
            m_typed.clear();
        }
        m_sinceLastKey.start();
        m_typed += text;
        const QList<Entry> entries = readEntries();
        int found = find(entries, m_typed);
        // With "Anglais" and "Biologie", "a" then a quick "b" gives "ab", which finds nothing; "b"
        // alone then finds "Biologie" and becomes the typed text.
        if (found < 0 && m_typed.size() > 1) {
            found = find(entries, text); // a new search starting with this key
            if (found >= 0) {
                m_typed = text;
            }
        }
        if (found >= 0) {
            // In the open list only the highlight moves, leaving the choice to be confirmed.
            if (watched == m_picker->view()) {
                m_picker->view()->setCurrentIndex(m_picker->model()->index(found, m_picker->modelColumn()));
            } else if (found != m_picker->currentIndex()) {
                m_picker->setCurrentIndex(found);
                // `setCurrentIndex` does not emit `activated`, so listeners that wait for a user's
                // choice are told here.
                Q_EMIT m_picker->activated(found);
            }
        }
        // Taken even without a match, so that the combo box's own key search does not also run.
        return true;
    }

private:
    QList<Entry> readEntries() const
    {
        QList<Entry> entries;
        const QAbstractItemModel* model = m_picker->model();
        for (int row = 0; row < m_picker->count(); ++row) {
            const QModelIndex index = model->index(row, m_picker->modelColumn());
            Entry entry;
            entry.texts.append(m_picker->itemText(row));
            entry.texts.append(index.data(KeysRole).toStringList());
            entry.enabled = (model->flags(index) & Qt::ItemIsEnabled) && (model->flags(index) & Qt::ItemIsSelectable);
            entries.append(entry);
        }
        return entries;
    }

    QComboBox* m_picker;
    QString m_typed;
    QElapsedTimer m_sinceLastKey;
};

} // namespace

int find(const QList<Entry>& entries, const QString& typed)
{
    const QString wanted = folded(typed);
    // Every text starts with an empty one, so without this the first enabled entry would match.
    if (wanted.isEmpty()) {
        return -1;
    }
    int later = -1;
    for (int row = 0; row < entries.size(); ++row) {
        if (!entries.at(row).enabled) {
            continue;
        }
        for (const QString& text : entries.at(row).texts) {
            const int rank = matchRank(text, wanted);
            if (rank == 0) {
                return row;
            }
            // Only remembered, as a later row may still match from its start: "art" passes over
            // "Histoire de l'art" to choose "Arts" below it.
            if (rank == 1 && later < 0) {
                later = row;
            }
        }
    }
    return later;
}

void install(QComboBox* picker)
{
    // A null picker is ignored, and a second call adds nothing.
    if (picker && !picker->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)) {
        new TypeAhead(picker);
    }
}

} // namespace PickerTypeAhead
