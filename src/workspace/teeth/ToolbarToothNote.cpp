// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToolbarToothNote.h"

#include "ui/Fonts.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/Symbols.h"
#include "workspace/teeth/ToothNoteEditor.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::workspace {
namespace {

using ui::Palette;

// Shows a tooth's note as a small clickable chip and provides the panel that edits it. Both
// widgets observe the shared notes document: a change makes the chip measure and repaint itself,
// and makes the panel adjust its height and its save-failure row. The chip keeps no copy of the
// text but reads it from the document each time it measures or paints. Measuring and painting use
// the same font, line breaking and constants, which have to stay in step for the text to fit.
constexpr double kChipMaxWidth = 300;
constexpr double kSymbolSize = 12;
constexpr double kSpacing = 6;
constexpr double kPadX = 8;
constexpr double kPadY = 4;

QFont chipFont() { return ui::uiFont(12); }

// The width left for text in the widest chip: 300 less 16 of padding and 6 of spacing, so 278 less
// the symbol's side.
double textRoom() { return kChipMaxWidth - 2 * kPadX - ui::Symbols::side(kSymbolSize) - kSpacing; }

QString noteCss(const QColor& c) { return c.name(QColor::HexArgb); }

} // namespace

ToolbarToothNote::ToolbarToothNote(std::shared_ptr<teeth::ToothNotesDocument> notes, teeth::ToothLabel label,
                                   std::function<void(const core::Uuid&)> openEditor, QWidget* parent)
    : QWidget(parent), m_document(std::move(notes)), m_label(std::move(label)), m_openEditor(std::move(openEditor))
{
    setCursor(Qt::PointingHandCursor);
    ui::hoverTooltip(this, QStringLiteral("Редактировать заметку"));
    // The document may be null; the chip then has no observer and no text.
    if (m_document)
        m_observer = m_document->addObserver([self = QPointer(this)] {
            if (self)
                self->noteChanged();
        });
    // Nothing has notified yet, so this first call gives the chip its size and accessible name.
    noteChanged();
}

ToolbarToothNote::~ToolbarToothNote()
{
    // The document is shared and can outlive the chip, so the registration has to be withdrawn.
    // The condition matches the one under which it was made.
    if (m_document)
        m_document->removeObserver(m_observer);
}

// A missing document and a missing note both read as empty text.
QString ToolbarToothNote::noteText() const
{
    const teeth::ToothNote* note = m_document ? m_document->note(m_label.id) : nullptr;
    return note ? QString::fromStdString(note->text) : QString();
}

// Breaks the note into at most two display lines. The whole text is wrapped first, because only
// the total number of lines tells whether the second one must stand for everything that follows.
QStringList ToolbarToothNote::shownLines() const
{
    const QString text = noteText();
    // Every wrapped line of the text: its start in the text and its length. Breaks in the
    // text are kept; each paragraph wraps within the room.
    std::vector<std::pair<qsizetype, qsizetype>> wrapped;
    qsizetype offset = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, chipFont());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, as it decides
            // where the line breaks.
            line.setLineWidth(textRoom());
            // The layout counts from the start of its paragraph, and the offset turns that into a
            // position in the whole text.
            wrapped.emplace_back(offset + line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            wrapped.emplace_back(offset, 0);
        // The extra one is the line break that split() removed: in "ab\ncd" the second paragraph
        // starts at 3.
        offset += paragraph.size() + 1;
    }
    QStringList lines;
    for (std::size_t i = 0; i < wrapped.size() && i < 2; ++i)
        lines << text.mid(wrapped[i].first, wrapped[i].second).trimmed();
    // More than two wrapped lines means `lines` already holds two entries, so index 1 exists.
    if (wrapped.size() > 2) {
        // The second line carries the rest of the text, cut with an ellipsis.
        const QString rest = text.mid(wrapped[1].first).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        lines[1] = QFontMetricsF(chipFont()).elidedText(rest, Qt::ElideRight, textRoom());
    }
    return lines;
}

QSize ToolbarToothNote::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    double textWidth = 0;
    const QStringList lines = shownLines();
    for (const QString& line : noteText().split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // A text cut after two lines takes the whole width.
    if (lines.size() == 2 && lines[1].endsWith(QChar(0x2026)))
        textWidth = textRoom();
    // A paragraph too long for one line is measured unwrapped and so hits the cap; 300 is exactly
    // the width at which textRoom() is available.
    const double width = std::min(kChipMaxWidth, 2 * kPadX + ui::Symbols::side(kSymbolSize) + kSpacing + textWidth);
    const double height = 2 * kPadY + std::max(ui::Symbols::side(kSymbolSize), static_cast<double>(lines.size()) * metrics.lineSpacing());
    // Rounded up, so that a fraction of a point is never cut off the text.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void ToolbarToothNote::noteChanged()
{
    const QString text = noteText();
    // The note goes in with the last arg(), so a "%1" typed into the note is not taken for a
    // placeholder.
    setAccessibleName(QStringLiteral("Редактировать заметку к зубу %1. %2").arg(m_label.fdi).arg(text));
    setFixedSize(sizeHint());
    update();
}

void ToolbarToothNote::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-point inset keeps the 1 pt outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(shape, Palette::white(0.05));
    p.strokePath(shape, QPen(Palette::white(0.12), 1));
    const double side = ui::Symbols::side(kSymbolSize);
    ui::Symbols::paint(p, QRectF(kPadX, (height() - side) / 2, side, side), QStringLiteral("square.and.pencil"),
                       kSymbolSize, Palette::quorText());
    p.setFont(chipFont());
    p.setPen(Palette::quorText());
    const QFontMetricsF metrics(chipFont());
    const QStringList lines = shownLines();
    const double textX = kPadX + side + kSpacing;
    // drawText() expects the baseline, hence the ascent. With a height of 40, two lines of 15 and
    // an ascent of 12, the baselines fall at 17 and 32.
    double y = (height() - static_cast<double>(lines.size()) * metrics.lineSpacing()) / 2 + metrics.ascent();
    for (const QString& line : lines) {
        p.drawText(QPointF(textX, y), line);
        y += metrics.lineSpacing();
    }
}

void ToolbarToothNote::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the chip opens the editor, so a press can be called off by dragging
    // away.
    if (rect().contains(event->position().toPoint()) && m_openEditor)
        m_openEditor(m_label.id);
}

// Builds the title row, the editor and the retry row, then starts observing. That order matters:
// documentChanged() uses the done button, the retry row and the editor, and it is called at the
// end to set their first state.
ToolbarToothNoteEditor::ToolbarToothNoteEditor(std::shared_ptr<teeth::ToothNotesDocument> notes,
                                               teeth::ToothLabel label, std::function<void()> close, QWidget* parent)
    : ui::QuorGlass(14, ui::QuorGlassWeight::medium, parent), m_document(std::move(notes))
{
    setFixedWidth(326);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QHBoxLayout;
    title->setContentsMargins(14, 6, 8, 6);
    title->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap::fromImage(
        ui::Symbols::image(QStringLiteral("square.and.pencil"), 13, Palette::quorTextSecondary())));
    title->addWidget(symbol);
    auto* heading = new QLabel(QStringLiteral("Заметка к зубу ") + QString::number(label.fdi), this);
    heading->setFont(ui::uiFont(13, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(noteCss(Palette::quorText())));
    title->addWidget(heading);
    title->addStretch(1);
    m_done = new ui::QuorButton(QStringLiteral("Готово"), ui::QuorButtonKind::ghost, this);
    m_done->setCompact(true);
    m_done->setFill(false);
    connect(m_done, &ui::QuorControl::clicked, this, [close = std::move(close)] {
        if (close)
            close();
    });
    title->addWidget(m_done);
    column->addLayout(title);

    auto* editorBox = new QHBoxLayout;
    editorBox->setContentsMargins(10, 6, 10, 6);
    m_editor = new ToothNoteEditor(m_document, label, true, this);
    // The label's 16 id bytes go into the QUuid in the same order, so both forms denote the same
    // id.
    m_editor->requestFocus(QUuid::fromRfc4122(QByteArrayView(label.id.bytes().data(), 16)));
    editorBox->addWidget(m_editor);
    column->addLayout(editorBox);

    m_retryRow = new QWidget(this);
    auto* retryLayout = new QHBoxLayout(m_retryRow);
    retryLayout->setContentsMargins(12, 0, 12, 12);
    auto* failed = new QLabel(QStringLiteral("Не удалось сохранить"), m_retryRow);
    failed->setFont(ui::uiFont(12));
    failed->setStyleSheet(QStringLiteral("color: %1;").arg(noteCss(Palette::quorDanger())));
    retryLayout->addWidget(failed);
    auto* retryButton = new ui::QuorButton(QStringLiteral("Повторить"), ui::QuorButtonKind::ghost, m_retryRow);
    retryButton->setCompact(true);
    connect(retryButton, &ui::QuorControl::clicked, this, [this] { retry(); });
    retryLayout->addWidget(retryButton);
    retryLayout->addStretch(1);
    column->addWidget(m_retryRow);

    if (m_document)
        m_observer = m_document->addObserver([self = QPointer(this)] {
            if (self)
                self->documentChanged();
        });
    documentChanged();
}

ToolbarToothNoteEditor::~ToolbarToothNoteEditor()
{
    if (m_document)
        m_document->removeObserver(m_observer);
}

// Asks for the explicit hidden state, so the answer also holds before the panel is shown.
bool ToolbarToothNoteEditor::showsRetry() const { return !m_retryRow->isHidden(); }

// Only starts another save; the row stays until documentChanged() runs and finds no error.
void ToolbarToothNoteEditor::retry()
{
    if (m_document)
        m_document->save();
}

void ToolbarToothNoteEditor::documentChanged()
{
    const bool failed = m_document && m_document->saveError();
    m_retryRow->setHidden(!failed);
    // While the last save has failed the panel cannot be closed with this button, which leaves the
    // user facing the retry row.
    m_done->setEnabled(!failed);
    // 306 is the panel's 326 less the 10 pt margins on both sides of the editor. When no fitted
    // height is available, 32 is used.
    m_editor->setFixedHeight(m_editor->fittedHeight(306).value_or(32));
    // The editor and the retry row have just changed the height needed; the fixed width stays.
    adjustSize();
}

} // namespace quor::workspace
