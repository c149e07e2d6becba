/*
 * Builds a card for a possible matching student and slides it in and out. showMatch() rebuilds
 * m_content from the match, or keeps it when there is none, then calls slide(). The animated value
 * between 0 and 1 drives the maximum height, a change of size reaches placeContent() through
 * resizeEvent(), and m_shown holds the wanted state while the animation is still under way. The
 * frame has no layout of its own, so the size methods answer for m_content. The buttons change
 * nothing here: they emit signals that leave the action to the receiver.
 */
#include "views/students/StudentExistingBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "models/students/StudentTexts.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

StudentExistingBanner::StudentExistingBanner(Facts facts, QWidget* parent)
    : QFrame(parent)
    , m_facts(std::move(facts))
{
    TestId::set(this, QStringLiteral("students.form.existing"));
    hide();
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // For content 80 pixels high, a value of 0.5 gives a limit of 40. fullHeight() is asked
        // again at each step, so content replaced during the slide is measured anew.
        setMaximumHeight(int(fullHeight() * value.toDouble()));
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this]() {
        // The limit is lifted once the slide ends, so that the banner can grow later when its text
        // wraps onto more lines. After a slide out the frame is hidden as well, so it leaves the
        // layout.
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (!m_shown) {
            hide();
        }
    });
}

// The banner slides in and out by its height.
void StudentExistingBanner::slide(bool in)
{
    if (in == m_shown) {
        return;
    }
    m_shown = in;
    // A reversal starts from the height reached so far: turning back at 0.6 on the way in runs
    // from 0.6 to 0, without a jump. At rest the start is the end opposite to the target.
    const double from
        = m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toDouble() : (in ? 0.0 : 1.0);
    m_slide->stop();
    m_slide->setStartValue(from);
    m_slide->setEndValue(in ? 1.0 : 0.0);
    if (in) {
        // The limit goes on before show(), or the first layout could give the banner its full
        // height for a moment.
        setMaximumHeight(int(fullHeight() * from));
        show();
    }
    m_slide->start();
}

// The content keeps its whole height while the banner's own grows or shrinks: it
// slides from under the banner's top edge, its controls never squeezed.
int StudentExistingBanner::fullHeight() const
{
    if (!m_content) {
        return 0;
    }
    // A zero width would give a meaningless height, so the content's preferred width stands in.
    // The height depends on the width because the detail text wraps.
    const int width = this->width() > 0 ? this->width() : m_content->sizeHint().width();
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize StudentExistingBanner::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QFrame::sizeHint();
}

QSize StudentExistingBanner::minimumSizeHint() const
{
    // A minimum height of zero lets the layout shrink the frame to nothing during a slide, while
    // the minimum width still protects the content.
    return m_content ? QSize(m_content->minimumSizeHint().width(), 0) : QFrame::minimumSizeHint();
}

bool StudentExistingBanner::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int StudentExistingBanner::heightForWidth(int width) const
{
    return m_content ? m_content->heightForWidth(width) : QFrame::heightForWidth(width);
}

void StudentExistingBanner::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeContent();
}

void StudentExistingBanner::placeContent()
{
    if (m_content) {
        const int full = fullHeight();
        // With 80 pixels of content and a banner height of 30 the content sits at y = -50, so its
        // bottom edge stays on the banner's bottom edge.
        m_content->setGeometry(0, height() - full, width(), full);
    }
}

void StudentExistingBanner::showMatch(const std::optional<ExistingStudentMatch>& existing, bool creating)
{
    if (!existing) {
        // What it said stays while it slides out.
        slide(false);
        return;
    }
    delete m_content;
    m_content = new QWidget(this);
    const ExistingStudentMatch& match = *existing;
    // Orange marks a shared code, which blocks saving in the form; the highlight colour marks a
    // likeness of names, which can be dismissed.
    const QColor colour = match.reason == ExistingStudentMatch::Reason::Code ? Colours::named(Colours::Named::Orange)
                                                                             : palette().color(QPalette::Highlight);
    // The selector names this one object so that the frame's border and background do not spread
    // to the child widgets. The dots are escaped because a bare dot starts a class selector.
    setStyleSheet(QStringLiteral("#students\\.form\\.existing { background: %1; border: 1px solid %2; "
                                 "border-radius: 8px; }")
                      .arg(Colours::withOpacity(colour, 0.08).name(QColor::HexArgb),
                          Colours::withOpacity(colour, 0.35).name(QColor::HexArgb)));
    QWidget* box = m_content;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* avatar = new PersonAvatarView(box);
    avatar->setAvatarSize(36);
    avatar->setInitials(match.student.initials());
    const QColor accent = palette().color(QPalette::Highlight);
    avatar->setColors(Colours::withOpacity(accent, 0.2), accent);
    avatar->setStoredPhotoPath(match.student.photoPath);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    QLabel* title = plainLabel(StudentTexts::bannerTitle(creating, match.student.gender));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    column->addWidget(title);
    // The identity in the caption size and the secondary colour, the last outcome
    // as a pill in its colour.
    auto* identityRow = new QHBoxLayout;
    identityRow->setSpacing(6);
    QLabel* identity = plainLabel(StudentTexts::bannerIdentity(match));
    QFont caption = identity->font();
    caption.setPointSizeF(caption.pointSizeF() * 10.0 / 13.0);
    identity->setFont(caption);
    identity->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    identityRow->addWidget(identity);
    if (match.lastOutcome != EnrollmentOutcome::Pending) {
        QWidget* outcome = StudentRecordStyle::pill(
            label(match.lastOutcome), StudentRecordStyle::outcomeColour(match.lastOutcome, palette()), 0.18, box);
        TestId::set(outcome, QStringLiteral("students.form.existing.outcome"));
        identityRow->addWidget(outcome);
    }
    identityRow->addStretch(1);
    column->addLayout(identityRow);
    QLabel* detail = plainLabel(StudentTexts::bannerDetail(match, m_facts.viewedYearLabel));
    detail->setWordWrap(true);
    column->addWidget(detail);
    // A student already enrolled in the viewed year can be shown; otherwise, if a year exists, the
    // student can be enrolled in it, and the record can be opened in the last year when there is
    // one. An edited student gets the text without buttons.
    if (creating) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        if (match.enrolledInViewedYear) {
            auto* show = new QPushButton(QStringLiteral("Afficher sa fiche"));
            TestId::set(show, QStringLiteral("students.form.existing.show"));
            show->setEnabled(!match.hiddenByActiveOptions && m_facts.canOpenStudents);
            connect(show, &QPushButton::clicked, this, [this, id = match.student.id]() { Q_EMIT showRequested(id); });
            actions->addWidget(show);
        } else if (m_facts.hasYear) {
            const QString year = m_facts.viewedYearLabel;
            auto* enroll = new QPushButton((match.student.isArchived ? QStringLiteral("Réactiver et inscrire en ")
                                                                     : QStringLiteral("L'inscrire en "))
                + year);
            TestId::set(enroll, QStringLiteral("students.form.existing.enroll"));
            enroll->setToolTip(PlainToolTip::from(QStringLiteral("Ajoute une inscription en ") + year
                + QStringLiteral(" avec la promotion et l'option choisies ici, puis ouvre sa fiche")));
            connect(enroll, &QPushButton::clicked, this, [this, match]() { Q_EMIT enrollRequested(match); });
            actions->addWidget(enroll);
            if (match.lastYearId && !match.hiddenByActiveOptions && m_facts.canOpenStudents) {
                auto* open = new QPushButton(QStringLiteral("Ouvrir sa fiche"));
                TestId::set(open, QStringLiteral("students.form.existing.open"));
                open->setToolTip(PlainToolTip::from(QStringLiteral("Ouvre sa fiche dans l'année ")
                    + match.lastYearLabel.value_or(QString()) + QStringLiteral(" pour la mettre à jour")));
                connect(open, &QPushButton::clicked, this, [this, id = match.student.id, year = match.lastYearId]() {
                    Q_EMIT openRequested(id, year);
                });
                actions->addWidget(open);
            }
        }
        auto* other = new QPushButton(QStringLiteral("C'est une autre personne"));
        TestId::set(other, QStringLiteral("students.form.existing.other"));
        other->setToolTip(match.reason == ExistingStudentMatch::Reason::Code
                ? QStringLiteral("Deux étudiants ne peuvent pas partager un code : saisissez-en un autre")
                : QStringLiteral("Ignorer cet avertissement et créer un nouvel étudiant"));
        connect(other, &QPushButton::clicked, this, &StudentExistingBanner::otherPersonRequested);
        actions->addWidget(other);
        actions->addStretch();
        column->addLayout(actions);
    }
    row->addLayout(column, 1);
    // A child made under a visible parent stays hidden until shown. updateGeometry() reports the
    // new size hints, and placeContent() is called directly because a banner whose size does not
    // change gets no resize event.
    m_content->show();
    updateGeometry();
    placeContent();
    slide(true);
}
