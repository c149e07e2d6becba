/*
 * Builds one small row for a grade's comment, with a lock icon before the text when the comment is
 * private.
 */
#include "views/students/StudentGradeComment.h"

#include <QHBoxLayout>
#include <QLabel>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

QWidget* studentGradeCommentLine(const QString& key, const QString& text, bool isPrivate, QWidget* parent)
{
    const QString prefix = QStringLiteral("students.grades.comment");
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (isPrivate) {
        // Both widgets combine a shared prefix with `key`, so the ids stay distinct between rows
        // as long as the keys do.
        auto* lock = TestId::set(new QLabel(line), { prefix + QStringLiteral("-lock"), key });
        lock->setPixmap(Icons::drawn(QStringLiteral("lock.fill"), Colours::secondary(line->palette())).pixmap(10, 10));
        lock->setToolTip(QStringLiteral("Commentaire privé"));
        row->addWidget(lock, 0, Qt::AlignTop);
    }
    auto* label = TestId::set(new QLabel(text, line), { prefix + QStringLiteral("-line"), key });
    // Markup typed into a comment is shown literally instead of being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    row->addWidget(label, 1);
    return line;
}
