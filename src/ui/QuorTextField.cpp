// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorTextField.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace quor::ui {

namespace {

/// Plain editors: no frame, no background, the kit's text and placeholder colours.
void stylePlain(QWidget* editor, const QFont& font)
{
    editor->setFont(font);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->setAutoFillBackground(false);
    QPalette palette = editor->palette();
    // Base and Window are both cleared so that the fill painted by the surrounding field shows
    // through the editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, Palette::quorText());
    palette.setColor(QPalette::PlaceholderText, Palette::quorTextQuaternary());
    palette.setColor(QPalette::Highlight, Palette::withOpacity(Palette::quorAccent(), 0.45));
    editor->setPalette(palette);
}

void paintChrome(QPainter& painter, const QRectF& field, const FieldChromeLook& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill covers the whole rectangle, while the border runs half a point inside it so that
    // its 1 pt stroke is not cut off. Its radius shrinks by the same half point, 9 to 8.5, to keep
    // the corners concentric.
    painter.fillPath(roundedRect(field, 9), Palette::quorFill());
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 8.5));
}

/// The clear button of the search field.
class ClearButton : public QuorControl {
public:
    ClearButton()
    {
        setFixedSize(24, 30);
        // A click must not pull the keyboard focus out of the line edit; clear() ends the editing
        // itself.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Очистить поиск"));
    }

protected:
    void paintFace(QPainter& painter) override
    {
        Symbols::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"), 13, Palette::quorTextSecondary());
    }
};

} // namespace

FieldChromeLook fieldChromeLook(bool invalid, double focus)
{
    // Invalid wins over focus: the border is red at any focus progress and the ring opacity is 0.
    if (invalid)
        return {Palette::quorDanger(), 0};
    // The border blends from the stroke colour to the accent while the ring fades in, so a focus
    // of 0.5 gives a half-mixed border and a ring at 0.07.
    return {mix(Palette::quorStroke(), Palette::quorAccent(), focus), 0.14 * focus};
}

// The ring becomes a sibling of the field, so the field must already have a parent when the ring
// is made. It watches the field through an event filter because the field does not report its
// moves to siblings.
FocusRing::FocusRing(QWidget* field) : QWidget(field->parentWidget()), m_field(field)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    field->installEventFilter(this);
    follow();
}

void FocusRing::setOpacity(double opacity)
{
    m_opacity = opacity;
    // Below the threshold the ring is hidden altogether, so a finished fade-out leaves no
    // transparent widget behind the field. A ring is not shown for a field that is itself
    // invisible.
    setVisible(opacity > 0.001 && m_field->isVisible());
    follow();
    update();
}

void FocusRing::follow()
{
    // Both widgets share a parent and so a coordinate system. A field at y 10 and 36 tall gets a
    // ring at y 6 and 44 tall; the 4 pt margin holds the stroke.
    setGeometry(m_field->geometry().adjusted(-4, -4, 4, 4));
    stackUnder(m_field);
}

bool FocusRing::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        follow();
    else if (event->type() == QEvent::Hide)
        hide();
    // Watches only; returning false lets the field handle the event as usual.
    return false;
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The field's rectangle grown by 2 pt, stroked 3 pt wide.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Palette::withOpacity(Palette::quorAccent(), m_opacity), 3));
    // The stroke's centre lies 2 pt inside this widget, so it covers 0.5 to 3.5 of the 4 pt margin
    // and touches neither the widget's edge nor the field. The radius of 11 is the field's 9 plus
    // those 2.
    painter.drawPath(roundedRect(ring, 11));
}

QuorTextField::QuorTextField(const QString& prompt, Options options, QWidget* parent)
    : QWidget(parent), m_options(options)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QFont font = uiFont(14, QFont::Normal, m_options.monospaced);
    auto* layout = new QHBoxLayout(this);
    if (m_options.multiline) {
        m_multi = new QPlainTextEdit;
        m_multi->setPlaceholderText(prompt);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without this the document would add its own margin to the 9 pt layout insets, and
        // multilineHeight() counts only those.
        m_multi->document()->setDocumentMargin(0);
        stylePlain(m_multi, font);
        // The viewport is a separate widget on which the text is drawn, so it needs the same
        // transparent palette.
        stylePlain(m_multi->viewport(), font);
        m_editor = m_multi;
        layout->setContentsMargins(10, 9, 10, 9);
        // This signal also fires for text set by code, which is why setText() blocks the editor's
        // signals.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            fitLines();
            emit textChanged(m_multi->toPlainText());
        });
        // Sets the starting height, as no text change has happened yet.
        fitLines();
    } else {
        m_line = new QLineEdit;
        m_line->setPlaceholderText(prompt);
        m_line->setFrame(false);
        stylePlain(m_line, font);
        m_editor = m_line;
        layout->setContentsMargins(10, 0, 10, 0);
        setFixedHeight(36);
        // textEdited fires for the user's input but not for QLineEdit::setText(), so text from
        // outside is not echoed back to the caller.
        connect(m_line, &QLineEdit::textEdited, this, &QuorTextField::textChanged);
    }
    m_editor->setAccessibleName(prompt);
    // Focus events go to the inner editor, not to this widget, so they have to be caught there.
    m_editor->installEventFilter(this);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Repaints the border and passes the new opacity to the ring. The ring is made at the first
    // change rather than in the constructor, because the field may not have a parent until a
    // layout takes it.
    connect(&m_focus, &Tween::changed, this, [this] {
        update();
        if (!m_ring && parentWidget())
            m_ring = new FocusRing(this);
        if (m_ring)
            m_ring->setOpacity(fieldChromeLook(m_options.invalid, m_focus.value()).ringOpacity);
    });
}

QString QuorTextField::text() const
{
    // Exactly one of the two editors exists, chosen in the constructor.
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void QuorTextField::setText(const QString& text)
{
    // Setting the same text again would reset the cursor, which matters when the caller writes
    // back what textChanged just reported.
    if (text == this->text())
        return;
    const QSignalBlocker blocker(m_editor);
    if (m_line)
        m_line->setText(text);
    else {
        m_multi->setPlainText(text);
        // The blocked signal would have refitted the height, so it is done here by hand.
        fitLines();
    }
}

void QuorTextField::setInvalid(bool invalid)
{
    m_options.invalid = invalid;
    // Sends the tween's signal without moving the tween: the connected handler then repaints the
    // border and shows or hides the ring for the new flag.
    emit m_focus.changed();
}

int QuorTextField::multilineHeight(int lines, const QFont& font)
{
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    // The 18 is the top and bottom inset of 9 each. With a line spacing of 17, one line gives 35
    // and is raised to 36, three give 69, and anything above four stays at 86.
    return std::max(36, static_cast<int>(std::ceil(std::clamp(lines, 1, 4) * lineHeight + 18)));
}

void QuorTextField::fitLines()
{
    if (!m_multi)
        return;
    // Lines as wrapped at the editor's current width.
    int lines = 0;
    const int width = std::max(1, m_multi->viewport()->width());
    for (QTextBlock block = m_multi->document()->begin(); block.isValid(); block = block.next()) {
        const QFontMetricsF metrics(m_multi->font());
        const double advance = metrics.horizontalAdvance(block.text());
        // An empty paragraph has no advance but still takes one line. An advance of 450 in a width
        // of 200 counts as three.
        lines += std::max(1, static_cast<int>(std::ceil(advance / width)));
    }
    setFixedHeight(multilineHeight(lines, m_multi->font()));
}

void QuorTextField::setFocused(bool focused)
{
    // Focus events that change nothing must not start the animation again.
    if (m_focused == focused)
        return;
    m_focused = focused;
    m_focus.animateTo(focused ? 1.0 : 0.0, curves::focus());
}

void QuorTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken from the event loop after the show has been handled. With `this` as context
    // the call is dropped if the field is destroyed first.
    if (m_options.autofocus)
        QTimer::singleShot(0, this, [this] { m_editor->setFocus(Qt::OtherFocusReason); });
}

bool QuorTextField::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        setFocused(true);
    else if (event->type() == QEvent::FocusOut)
        setFocused(false);
    else if (event->type() == QEvent::Resize && m_multi)
        fitLines();
    return false;
}

void QuorTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintChrome(painter, QRectF(rect()), fieldChromeLook(m_options.invalid, m_focus.value()));
}

QuorSearchField::QuorSearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent), m_line(new QLineEdit), m_clear(new ClearButton)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_line->setPlaceholderText(prompt);
    m_line->setFrame(false);
    m_line->setAccessibleName(prompt);
    stylePlain(m_line, uiFont(14));
    m_line->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    // Reserves the place where paintEvent() draws the magnifier, which is not a widget; it starts
    // at the left margin of 8 set in relayout().
    row->addSpacing(static_cast<int>(std::ceil(Symbols::side(12))));
    row->addWidget(m_line);
    row->addWidget(m_clear);
    setFocusProxy(m_line);
    connect(m_line, &QLineEdit::textEdited, this, [this](const QString& text) {
        relayout();
        emit textChanged(text);
    });
    // The member is a plain QWidget pointer because the button's class is local to this file; the
    // cast reaches the clicked signal and holds because the constructor creates a ClearButton.
    connect(static_cast<QuorControl*>(m_clear), &QuorControl::clicked, this, &QuorSearchField::clear);
    connect(&m_focus, &Tween::changed, this, [this] {
        update();
        if (!m_ring && parentWidget())
            m_ring = new FocusRing(this);
        if (m_ring)
            m_ring->setOpacity(fieldChromeLook(false, m_focus.value()).ringOpacity);
    });
    relayout();
}

QString QuorSearchField::text() const
{
    return m_line->text();
}

void QuorSearchField::setText(const QString& text)
{
    m_line->setText(text);
    // setText() does not raise textEdited, so the clear button is updated here, and no textChanged
    // goes out to the caller.
    relayout();
}

bool QuorSearchField::clearButtonShown() const
{
    // Asks for the explicit hidden flag, so the answer is also right before the window is shown,
    // when isVisible() would be false.
    return !m_clear->isHidden();
}

int QuorSearchField::trailingInset() const
{
    return layout()->contentsMargins().right();
}

void QuorSearchField::clear()
{
    m_line->setText(QString());
    relayout();
    // Clearing by code raises no textEdited, so the signal is sent here, after the text and the
    // button are up to date.
    emit textChanged(QString());
    m_line->clearFocus();
    setFocused(false);
}

void QuorSearchField::relayout()
{
    const bool empty = m_line->text().isEmpty();
    m_clear->setHidden(empty);
    // Without text the right inset is 8; with text the 24 pt wide button takes that side and needs
    // just 2.
    layout()->setContentsMargins(8, 0, empty ? 8 : 2, 0);
}

void QuorSearchField::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    m_focus.animateTo(focused ? 1.0 : 0.0, curves::focus());
}

bool QuorSearchField::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        setFocused(true);
    else if (event->type() == QEvent::FocusOut)
        setFocused(false);
    return false;
}

void QuorSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintChrome(painter, QRectF(rect()), fieldChromeLook(false, m_focus.value()));
    Symbols::paint(painter, QRectF(8, 0, Symbols::side(12), height()), QStringLiteral("magnifyingglass"), 12,
                   Palette::quorTextSecondary(), QFont::Medium);
}

} // namespace quor::ui
