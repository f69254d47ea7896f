// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNoteEditor.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

// Runs a plain-text editor in step with one tooth's note. Typing goes from textChanged through
// m_editing into the document; a document change comes back through the observer, a zero timer and
// syncFromDocument(). The m_replacing flag separates the two directions, and a focus request waits
// in m_needsFocus until the widget is visible. In the toolbar style the height follows the
// document's text.
constexpr double kVerticalInset = 5.0;
constexpr int kToolbarMinHeight = 32;
constexpr int kToolbarMaxHeight = 100;

} // namespace

ToothNoteEditor::ToothNoteEditor(std::shared_ptr<teeth::ToothNotesDocument> notes, teeth::ToothLabel label,
                                 bool fitsToolbar, QWidget* parent)
    : QPlainTextEdit(parent), m_editing(std::move(notes), std::move(label)), m_fitsToolbar(fitsToolbar)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The toolbar editor grows with its text up to 100 points and then scrolls
    // without a bar; the panel's fixed box shows one when needed.
    setVerticalScrollBarPolicy(fitsToolbar ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(true);
    setFont(ui::uiFont(fitsToolbar ? 14 : 16));
    // Colours with opacity are written as #AARRGGBB, because a plain name() would drop the alpha.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; selection-background-color: %2; }"
                                 "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                                 "QScrollBar::handle:vertical { background: %3; border-radius: 3px; }"
                                 "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                      .arg(ui::Palette::quorText().name(),
                           ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.4).name(QColor::HexArgb),
                           ui::Palette::white(0.25).name(QColor::HexArgb)));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ui::Palette::quorText());
    setPalette(pal);
    document()->setDocumentMargin(0);
    setViewportMargins(fitsToolbar ? 0 : 4, static_cast<int>(kVerticalInset), fitsToolbar ? 0 : 4,
                       static_cast<int>(kVerticalInset));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // A text set by syncFromDocument() came from the document and must not be committed back
        // as an edit.
        if (!m_replacing)
            m_editing.commit(toPlainText().toStdString());
        if (m_fitsToolbar)
            updateGeometry();
    });
    if (m_editing.document())
        m_observer = m_editing.document()->addObserver([self = QPointer(this)] {
            // Deferred: the document may be in the middle of a change made from here.
            QTimer::singleShot(0, self, [self] {
                // The editor may be destroyed between the notification and this turn; the guarded
                // pointer is then null.
                if (self)
                    self->syncFromDocument();
            });
        });
    syncFromDocument();
    // m_request is still empty here, so even the null token counts as new. The widget is not
    // visible yet, so showEvent() finishes the request.
    requestFocus(QUuid());
}

ToothNoteEditor::~ToothNoteEditor()
{
    // The observer has to go before detach(), which drops the document pointer needed to remove
    // it.
    if (m_editing.document())
        m_editing.document()->removeObserver(m_observer);
    m_editing.detach();
    document()->clearUndoRedoStacks();
}

void ToothNoteEditor::syncFromDocument()
{
    setAccessibleName(QString::fromStdString(m_editing.accessibleName()));
    // After the editor's own commit both texts match, and this return keeps the cursor and the
    // undo history.
    if (!m_editing.takeDocumentText(toPlainText().toStdString()))
        return;
    m_replacing = true;
    setPlainText(QString::fromStdString(m_editing.documentText())); // also drops the undo history
    m_replacing = false;
    moveCursor(QTextCursor::End);
}

void ToothNoteEditor::requestFocus(const QUuid& token)
{
    if (m_request == token)
        return;
    m_request = token;
    m_needsFocus = true;
    focusIfNeeded();
}

void ToothNoteEditor::focusIfNeeded()
{
    if (!m_needsFocus || !isVisible())
        return;
    // Deferred by one turn, so both conditions are checked again. If the focus was not gained,
    // m_needsFocus stays set and the next show tries again.
    QTimer::singleShot(0, this, [this] {
        if (!m_needsFocus || !isVisible())
            return;
        setFocus(Qt::OtherFocusReason);
        m_needsFocus = !hasFocus();
    });
}

void ToothNoteEditor::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    focusIfNeeded();
}

void ToothNoteEditor::insertFromMimeData(const QMimeData* source)
{
    // Pasted formatting never arrives: only the plain text.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void ToothNoteEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the layout has to ask for the height again.
    if (m_fitsToolbar)
        updateGeometry();
}

std::optional<int> ToothNoteEditor::fittedHeight(int width) const
{
    if (!m_fitsToolbar || width <= 0)
        return std::nullopt;
    // The zero-width space gives an empty text, or the empty line after a final line break, a
    // height to measure.
    const QString text = QString::fromStdString(m_editing.documentText()) + QChar(0x200B);
    const QFontMetricsF metrics(font());
    const double lineAllowance = 2 * document()->documentMargin();
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width - lineAllowance, 1.0), 1e9),
                                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    // A text 17.2 high gives 17.2 + 10 = 27.2, rounded up to 28 and raised to 32; one 95 high
    // gives 105 and is cut to 100.
    const int height = static_cast<int>(std::ceil(bounds.height() + 2 * kVerticalInset));
    return std::clamp(height, kToolbarMinHeight, kToolbarMaxHeight);
}

QSize ToothNoteEditor::sizeHint() const
{
    const QSize base = QPlainTextEdit::sizeHint();
    // Before the first layout the width may be 0, for which fittedHeight() returns nothing, so the
    // base hint's width stands in.
    if (const auto height = fittedHeight(width() > 0 ? width() : base.width()))
        return {base.width(), *height};
    return base;
}

} // namespace quor::workspace
