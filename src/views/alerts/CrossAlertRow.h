#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QFont>
#include <QHash>
#include <QList>
#include <QWidget>

#include "models/alerts/CrossAlertLookup.h"

class AlertCenter;
class QLabel;
class QPushButton;
class QTextLayout;

// Quick widths of texts on one line, from the width of each character in the font: a
// list measures so the rows it has not made, and shapes no text of theirs. A text with a
// character that its font lacks (drawn in another font) or with a line break has none.
class CrossAlertRuler
{
public:
    // The width of `text` on one line in `font`, within a few per cent (kerning left out).
    std::optional<qreal> width(const QString& text, const QFont& font);
    // The height of `lines` lines of text drawn in `font` alone, as the painter sets them.
    int linesHeight(const QFont& font, int lines);
    // The lines `text` takes in `font` word-wrapped to `room`, when the widths tell it
    // clearly (it stays the same with every width a few per cent wider or narrower).
    std::optional<int> lineCount(const QString& text, const QFont& font, qreal room);

private:
    struct Face;
    Face& face(const QFont& font);
    std::optional<qreal> advance(Face& face, QChar c);

    QList<std::shared_ptr<Face>> m_faces;
};

// The texts of one cross-course alert row, in their order, and their measure: each
// text is shaped once in its font, measured on one line and wrapped only at a width too
// narrow for it. A list measures with them the rows it has not made yet, and hands them
// to each row it makes, which so never measures its texts again.
class CrossAlertTexts
{
public:
    CrossAlertTexts(
        const CrossAlert& alert, const CrossAlertLookup& lookup, const CrossAlertLookup::Colleagues& colleagues);

    QStringList texts() const;
    // The height of the texts and their spacing at a row's width, in the row's font.
    int height(int rowWidth, const QFont& font);
    // As `height`, but each text not shaped yet is measured by `ruler` where its widths
    // tell clearly how many lines it takes, and shaped only where they do not: a list asks
    // this of the rows it has not made, at every width its layouts try.
    int estimatedHeight(int rowWidth, const QFont& font, CrossAlertRuler& ruler);
    // As `naturalRowWidth`, by `ruler` for the texts not measured yet.
    int estimatedRowWidth(const QFont& font, CrossAlertRuler& ruler);
    // The height of each text at a row's width, kept for the last widths asked.
    const QList<int>& lineHeights(int rowWidth, const QFont& font);
    // The width of a row that holds every text on one line (the widest text's).
    int naturalRowWidth(const QFont& font);
    // Whether the text of `index` is a caption (the detail and resolution lines).
    bool isCaption(qsizetype index) const { return m_lines.at(index).caption; }
    const QString& text(qsizetype index) const { return m_lines.at(index).text; }
    qsizetype count() const { return m_lines.size(); }

    static QFont lineFont(const QFont& font, bool caption);

private:
    struct Line
    {
        QString text;
        bool caption = false;
        // The text's layout in the line's font, and its width and height on one line:
        // at a width that holds it the line needs no wrapping, which is most of the
        // cost of a height, and the layouts ask a row for its height at several widths.
        std::shared_ptr<QTextLayout> shaped;
        qreal naturalWidth = -1; // on one line (the most when it holds a line break); below 0 until measured
        int oneLineHeight = 0;
    };

    // Forgets every measure when the font is not the one they were taken in.
    void follow(const QFont& font);
    // The height of the line wrapped to `room`, as the painter's word wrap draws it.
    int wrappedHeight(Line& line, int room);
    // Measures the line on one line, once.
    void measure(Line& line);

    QList<Line> m_lines;
    QFont m_font;
    bool m_measured = false;
    // The lines' heights by the width they were wrapped to: a layout asks for a few
    // widths (the hint's, the least, the one given) on every pass.
    QHash<int, QList<int>> m_heights;
    QHash<int, int> m_estimates; // the estimated heights by row width
};

// One cross-course alert: a status dot, the student's name (opens the record), the
// action ("Résoudre…" for an active alert, "Rouvrir" for a resolved one) and the
// texts of the alert. Reopening is recorded through the alert centre; resolving is
// handed to the screen. The texts are drawn by the row itself, wrapped to its width:
// only the two buttons are widgets.
class CrossAlertRow : public QWidget
{
    Q_OBJECT

public:
    CrossAlertRow(const CrossAlert& alert,
        const CrossAlertLookup& lookup,
        std::shared_ptr<CrossAlertTexts> texts,
        AlertCenter& center,
        std::function<void(const QString&)> onOpenStudent,
        std::function<void(const CrossAlert&)> onResolve,
        QWidget* parent = nullptr);

    // The alert's id with every "|" replaced by ":".
    static QString rowKey(const CrossAlert& alert);
    // The main line with its first character upper-cased.
    static QString capitalised(const QString& text);
    // The height of a row of these texts at `width` whose buttons' line is `top` high.
    static int heightOf(CrossAlertTexts& texts, int top, int width, const QFont& font);
    // As `heightOf`, with the texts' estimated height.
    static int estimatedHeightOf(CrossAlertTexts& texts, int top, int width, const QFont& font, CrossAlertRuler& ruler);

    // The drawn texts, in their order.
    QStringList texts() const;
    // The height of the line of the buttons.
    int topHeight() const;
    // The name and the action, the row's first and last keyboard stops.
    QPushButton* nameButton() const { return m_name; }
    QPushButton* actionButton() const { return m_action; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> reopen();
    void showError(const QString& text);
    void place();

    CrossAlert m_alert;
    AlertCenter& m_center;
    std::shared_ptr<CrossAlertTexts> m_texts;
    QPushButton* m_action = nullptr;
    QLabel* m_error = nullptr; // made when a reopening fails
    QPushButton* m_name = nullptr;
    QString m_key;
};
