// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportLayout.h"

#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace quor::report {

QFont reportFont(double size, QFont::Weight weight)
{
    // A TrueType face: the interface face (Inter) swaps in contextual glyph forms
    // (parentheses after capitals, colons and "×" between digits) that PDF readers
    // cannot map back to text, so copied and searched report text would lose them.
    QFont font(QStringLiteral("Noto Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Pixel size is an integer in Qt and must be positive, so fractions are rounded and the result
    // is kept at 1 or more: 9.5 becomes 10 and 0.3 becomes 1. Line heights are derived from this
    // rounded value, not from the requested one.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Noto's "fi", "ffi" and "fl" ligatures map back to the single characters U+FB01...,
    // so "Office" typed in a clinic's name was not found in the file: no shaping for
    // the scripts that need none (Latin, Cyrillic) leaves one glyph per letter.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

std::optional<ReportBlock::Split> ReportBlock::split(double, double) const
{
    // Blocks that do not override this move whole to the next page.
    return std::nullopt;
}

// ---- text --------------------------------------------------------------------------------------

namespace {

// One laid-out line. `start` and `length` index the laid-out text, `top` is measured from the top
// of the block, `ascent` from the top of the line to its baseline, and `width` is the text's own
// width, which alignment needs.
struct TextLine {
    int start = 0;
    int length = 0;
    double top = 0;
    double ascent = 0;
    double height = 0;
    double width = 0;
};

/// Line breaks of the text become the layout's own separators, so paragraphs survive.
QString laidOutText(const QString& text)
{
    QString result = text;
    // QTextLayout does not end a line at "\n" but does at U+2028. The replacement is one character
    // for one, so positions in the text do not shift.
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

/// Lines step 1.2 em, as the system text of the other platform does; the face's own
/// spacing (1.36 em) would leave 26 table rows no room on a page.
double lineHeight(const QFont& font)
{
    return 1.2 * font.pixelSize();
}

/// The baseline within a line, the glyphs' box centred in it.
double lineAscent(const QFontMetricsF& metrics, const QFont& font)
{
    // Half of the difference between glyph box and line height is taken off the ascent. With
    // ascent 10.7, descent 2.9 and a line height of 12, the excess is 1.6, so the baseline sits at
    // 10.7 - 0.8 = 9.9.
    return metrics.ascent() - (metrics.ascent() + metrics.descent() - lineHeight(font)) / 2;
}

// The single source of line breaks for TextBlock: measuring, splitting and painting each run it
// again, and they agree as long as they pass the same width. Lines are stacked by lineHeight(),
// not by the positions QTextLayout would choose.
std::vector<TextLine> layoutLines(const QString& text, const QFont& font, double width, bool wraps)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    const QFontMetricsF metrics(font);
    std::vector<TextLine> lines;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A zero or negative width, as a crowded row can offer, is raised to 1 so that breaking
        // still has a usable width. Text that does not wrap gets a line wide enough to be no
        // limit, and breaks at its separators alone.
        line.setLineWidth(wraps ? std::max(width, 1.0) : 1e6);
        TextLine entry;
        entry.start = line.textStart();
        entry.length = line.textLength();
        entry.top = y;
        entry.ascent = lineAscent(metrics, font);
        entry.height = lineHeight(font);
        entry.width = line.naturalTextWidth();
        lines.push_back(entry);
        y += entry.height;
    }
    layout.endLayout();
    // Callers use front() and back() without a check, so the result must hold at least one line.
    // Empty text therefore still takes up one line's height.
    if (lines.empty())
        lines.push_back({0, 0, 0, lineAscent(metrics, font), lineHeight(font), 0});
    return lines;
}

QString lineText(const QString& text, const TextLine& line)
{
    QString part = text.mid(line.start, line.length);
    // The separator has done its work in the layout and must not reach drawText as a character.
    part.remove(QChar::LineSeparator);
    return part;
}

} // namespace

TextBlock::TextBlock(QString text, QFont font, QColor colour, bool wraps, Qt::Alignment alignment)
    : m_text(laidOutText(text)), m_font(std::move(font)), m_colour(colour), m_wraps(wraps), m_alignment(alignment)
{
}

double TextBlock::height(double width) const
{
    const auto lines = layoutLines(m_text, m_font, width, m_wraps);
    // Lines are stacked without gaps, so the bottom of the last one is the height of the block.
    return lines.back().top + lines.back().height;
}

double TextBlock::firstBaseline(double width) const
{
    return layoutLines(m_text, m_font, width, m_wraps).front().ascent;
}

double TextBlock::leadHeight(double width) const
{
    return layoutLines(m_text, m_font, width, m_wraps).front().height;
}

std::optional<double> TextBlock::intrinsicWidth() const
{
    // Wrapping text has no width of its own, which makes it a flexible cell in an HStack unless
    // the item fixes a width.
    if (m_wraps)
        return std::nullopt;
    double widest = 0;
    for (const TextLine& line : layoutLines(m_text, m_font, 0, false))
        widest = std::max(widest, line.width);
    // Rounded up so that the cell is not narrower than its widest line.
    return std::ceil(widest);
}

void TextBlock::paint(QPainter& painter, QPointF topLeft, double width) const
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(m_colour);
    for (const TextLine& line : layoutLines(m_text, m_font, width, m_wraps)) {
        double x = topLeft.x();
        // The shift uses each line's own width. A line that does not wrap and is wider than the
        // block gets a negative shift: 60 points in a 50-point block aligned right starts 10
        // points further left.
        if (m_alignment & Qt::AlignRight)
            x += width - line.width;
        else if (m_alignment & Qt::AlignHCenter)
            x += (width - line.width) / 2;
        // drawText takes the baseline as its y, so the line's ascent is added to its top.
        painter.drawText(QPointF(x, topLeft.y() + line.top + line.ascent), lineText(m_text, line));
    }
    painter.restore();
}

std::optional<ReportBlock::Split> TextBlock::split(double width, double available) const
{
    const auto lines = layoutLines(m_text, m_font, width, m_wraps);
    std::size_t fitting = 0;
    while (fitting < lines.size() && lines[fitting].top + lines[fitting].height <= available)
        ++fitting;
    // No line fits, or all of them do: either way there is no break to make inside this block.
    if (fitting == 0 || fitting == lines.size())
        return std::nullopt;
    const int cut = lines[fitting].start;
    QString head = m_text.left(cut);
    // A separator left at the end of the head would be laid out as one more empty line and could
    // push the head past `available`.
    while (head.endsWith(QChar::LineSeparator))
        head.chop(1);
    return Split{std::make_shared<TextBlock>(head, m_font, m_colour, m_wraps, m_alignment),
                 std::make_shared<TextBlock>(m_text.mid(cut), m_font, m_colour, m_wraps, m_alignment)};
}

// ---- shapes and pictures -----------------------------------------------------------------------

BoxBlock::BoxBlock(double height, QColor colour, std::optional<double> width, double radius)
    : m_height(height), m_colour(colour), m_width(width), m_radius(radius)
{
}

double BoxBlock::height(double) const
{
    return m_height;
}

void BoxBlock::paint(QPainter& painter, QPointF topLeft, double width) const
{
    // An invisible box still reports its height, so it works as a spacer.
    if (!m_colour.isValid() || m_colour.alpha() == 0)
        return;
    // A width fixed at construction wins over the offered one, so the box keeps it even outside an
    // HStack.
    const QRectF rect(topLeft, QSizeF(m_width.value_or(width), m_height));
    painter.save();
    // Smoothing is needed for rounded corners; straight edges are drawn without it so they do not
    // blur.
    painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    if (m_radius > 0)
        painter.drawRoundedRect(rect, m_radius, m_radius);
    else
        painter.drawRect(rect);
    painter.restore();
}

DotBlock::DotBlock(double diameter, QColor colour) : m_diameter(diameter), m_colour(colour) {}

void DotBlock::paint(QPainter& painter, QPointF topLeft, double) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(QRectF(topLeft, QSizeF(m_diameter, m_diameter)));
    painter.restore();
}

SymbolBlock::SymbolBlock(QString name, double size, QColor colour)
    : m_name(std::move(name)), m_size(size), m_colour(colour)
{
}

double SymbolBlock::height(double) const
{
    // The drawn square is 1.15 times the font size, so size 10 takes 11.5 points. The same factor
    // stands in intrinsicWidth() and paint(); change all three together or the symbol will not
    // match its reserved space.
    return m_size * 1.15;
}

std::optional<double> SymbolBlock::intrinsicWidth() const
{
    return m_size * 1.15;
}

void SymbolBlock::paint(QPainter& painter, QPointF topLeft, double) const
{
    QFile file(QStringLiteral(":/icons/%1.svg").arg(m_name));
    // An icon that cannot be opened leaves its space empty; the layout does not shift, because the
    // block's size does not depend on the file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The icons draw in `currentColor`: give them the block's colour before rendering,
    // so they reach the page as filled vector paths.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", m_colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    painter.save();
    // HexRgb carries no alpha, so the colour's transparency is applied here as opacity, multiplied
    // with whatever the painter already has.
    painter.setOpacity(painter.opacity() * m_colour.alphaF());
    const double side = m_size * 1.15;
    renderer.render(&painter, QRectF(topLeft, QSizeF(side, side)));
    painter.restore();
}

ImageBlock::ImageBlock(QImage image, double height, double radius, std::optional<QColor> letterbox,
                       std::optional<double> maxWidth)
    : m_image(std::move(image)), m_height(height), m_radius(radius), m_letterbox(letterbox), m_maxWidth(maxWidth)
{
}

// Size of the picture at `width`, with its proportions kept. The smaller of the two ratios wins:
// 800 x 400 pixels in a 200 x 150 box gives min(0.25, 0.375) = 0.25, so 200 x 50 points. The scale
// may exceed 1, so small pictures are enlarged.
QSizeF ImageBlock::fitted(double width) const
{
    const double boxWidth = m_maxWidth ? std::min(*m_maxWidth, width) : width;
    // Also keeps the divisions below away from zero.
    if (m_image.isNull() || m_image.width() < 1 || m_image.height() < 1)
        return {0, 0};
    const double scale = std::min(boxWidth / m_image.width(), m_height / m_image.height());
    return {m_image.width() * scale, m_image.height() * scale};
}

double ImageBlock::height(double width) const
{
    // With a letterbox the height is fixed whatever the picture, even for a null image; without
    // one a null image takes no height.
    return m_letterbox ? m_height : fitted(width).height();
}

void ImageBlock::paint(QPainter& painter, QPointF topLeft, double width) const
{
    const QSizeF picture = fitted(width);
    const QRectF frame = m_letterbox ? QRectF(topLeft, QSizeF(width, m_height)) : QRectF(topLeft, picture);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame, m_radius, m_radius);
    // Intersecting keeps a clip the caller has already set, where replacing it would let the
    // picture draw outside.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (m_letterbox)
        painter.fillRect(frame, *m_letterbox);
    if (!m_image.isNull()) {
        // Centres the picture in its frame. Without a letterbox the frame is the fitted picture
        // itself, so the two rectangles coincide.
        const QRectF target(frame.center().x() - picture.width() / 2, frame.center().y() - picture.height() / 2,
                            picture.width(), picture.height());
        painter.drawImage(target, m_image);
    }
    painter.restore();
}

// ---- stacks ------------------------------------------------------------------------------------

VStack::VStack(std::vector<BlockPtr> children, double gap) : m_children(std::move(children)), m_gap(gap) {}

double VStack::height(double width) const
{
    double total = 0;
    // Gaps go between children only: three children of 10 points with a gap of 4 give 38.
    // paginate() counts page height in the same way.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        total += m_children[i]->height(width) + (i > 0 ? m_gap : 0.0);
    return total;
}

double VStack::firstBaseline(double width) const
{
    return m_children.empty() ? 0.0 : m_children.front()->firstBaseline(width);
}

double VStack::leadHeight(double width) const
{
    // Only the first child's lead counts, as a break may fall directly after it or inside it.
    return m_children.empty() ? 0.0 : m_children.front()->leadHeight(width);
}

void VStack::paint(QPainter& painter, QPointF topLeft, double width) const
{
    double y = topLeft.y();
    for (const BlockPtr& child : m_children) {
        child->paint(painter, QPointF(topLeft.x(), y), width);
        y += child->height(width) + m_gap;
    }
}

// Walks down to the first child that crosses `available` and breaks there. With three children of
// 20 points, a gap of 4 and 50 available, the first two end at 20 and 44; the third starts at 48,
// would end at 68, and is offered the remaining 2 points to split.
std::optional<ReportBlock::Split> VStack::split(double width, double available) const
{
    double y = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const double top = y + (i > 0 ? m_gap : 0.0);
        const double h = m_children[i]->height(width);
        if (top + h <= available) {
            y = top + h;
            continue;
        }
        std::vector<BlockPtr> head(m_children.begin(), m_children.begin() + static_cast<std::ptrdiff_t>(i));
        std::vector<BlockPtr> tail;
        // The room passed on can be negative when the gap alone runs past the end; a text block
        // then fits no line and declines.
        if (const auto inner = m_children[i]->split(width, available - top)) {
            head.push_back(inner->head);
            tail.push_back(inner->tail);
        } else {
            tail.push_back(m_children[i]);
        }
        // The first child neither fits nor splits, so no piece can stay; the caller has to move
        // the whole stack.
        if (head.empty())
            return std::nullopt;
        // Children after the break go to the tail as they are. Both stacks share the immutable
        // blocks by pointer, so nothing is copied deeply.
        tail.insert(tail.end(), m_children.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_children.end());
        return Split{std::make_shared<VStack>(std::move(head), m_gap), std::make_shared<VStack>(std::move(tail), m_gap)};
    }
    return std::nullopt;
}

HStack::HStack(std::vector<Item> items, double gap, Align align) : m_items(std::move(items)), m_gap(gap), m_align(align)
{
}

// Works out positions in two passes: widths and x first, then y, because the height of wrapping
// text is known only once its width is. height(), firstBaseline() and paint() all go through here,
// so they see the same geometry.
std::vector<HStack::Placed> HStack::place(double width) const
{
    std::vector<Placed> placed(m_items.size());
    // The size is unsigned, so an empty row must not reach the subtraction.
    double taken = m_gap * static_cast<double>(m_items.empty() ? 0 : m_items.size() - 1);
    int flexible = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const auto fixed = m_items[i].width ? m_items[i].width : m_items[i].block->intrinsicWidth();
        if (fixed) {
            placed[i].width = *fixed;
            taken += *fixed;
        } else {
            // A negative width marks a flexible cell until the share is known.
            placed[i].width = -1;
            ++flexible;
        }
    }
    // At width 300 with a gap of 10 and three items, one fixed at 80, 100 points are taken and the
    // other two get 100 each. When the fixed widths use up the row, flexible cells get 0 and fixed
    // ones are not shrunk, so the row may run past `width`.
    const double share = flexible > 0 ? std::max(0.0, width - taken) / flexible : 0.0;
    double x = 0;
    for (Placed& p : placed) {
        if (p.width < 0)
            p.width = share;
        p.x = x;
        x += p.width + m_gap;
    }
    // Heights and vertical positions.
    double tallest = 0;
    double baseline = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        tallest = std::max(tallest, m_items[i].block->height(placed[i].width));
        baseline = std::max(baseline, m_items[i].block->firstBaseline(placed[i].width));
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const double h = m_items[i].block->height(placed[i].width);
        switch (m_align) {
        case Align::top:
            placed[i].y = 0;
            break;
        case Align::center:
            placed[i].y = (tallest - h) / 2;
            break;
        case Align::bottom:
            placed[i].y = tallest - h;
            break;
        case Align::firstBaseline:
            // Cells are pushed down to the lowest first baseline: if that is 12, a cell whose own
            // baseline is at 9 moves down by 3.
            placed[i].y = baseline - m_items[i].block->firstBaseline(placed[i].width);
            break;
        }
    }
    return placed;
}

// The tallest cell is not enough, since baseline alignment can push a shorter one below it.
// Heights 14 and 16 with baselines 12 and 9 put the second cell at y = 3, so the row is 19 high,
// not 16.
double HStack::height(double width) const
{
    const auto placed = place(width);
    double bottom = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        bottom = std::max(bottom, placed[i].y + m_items[i].block->height(placed[i].width));
    return bottom;
}

double HStack::firstBaseline(double width) const
{
    const auto placed = place(width);
    double baseline = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        baseline = std::max(baseline, placed[i].y + m_items[i].block->firstBaseline(placed[i].width));
    return baseline;
}

void HStack::paint(QPainter& painter, QPointF topLeft, double width) const
{
    const auto placed = place(width);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i].block->paint(painter, topLeft + QPointF(placed[i].x, placed[i].y), placed[i].width);
}

// ---- frames ------------------------------------------------------------------------------------

FrameBlock::FrameBlock(BlockPtr child, Style style) : m_child(std::move(child)), m_style(style) {}

double FrameBlock::height(double width) const
{
    const QMarginsF& p = m_style.padding;
    // The least height includes the padding: a child of 10 with 4 above and below makes 18, which
    // a minimum of 24 raises to 24. The extra space falls below the child, which paint() places at
    // the top padding.
    return std::max(m_style.minHeight, m_child->height(width - p.left() - p.right()) + p.top() + p.bottom());
}

double FrameBlock::firstBaseline(double width) const
{
    const QMarginsF& p = m_style.padding;
    return p.top() + m_child->firstBaseline(width - p.left() - p.right());
}

double FrameBlock::leadHeight(double width) const
{
    const QMarginsF& p = m_style.padding;
    // Counts both paddings, because a split head is a full frame with its own bottom padding. The
    // least height is left out, as split() drops it for the head.
    return p.top() + p.bottom() + m_child->leadHeight(width - p.left() - p.right());
}

void FrameBlock::paint(QPainter& painter, QPointF topLeft, double width) const
{
    const QRectF rect(topLeft, QSizeF(width, height(width)));
    const double r = m_style.radius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.background.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.background);
        painter.drawRoundedRect(rect, r, r);
    }
    if (m_style.outline.isValid()) {
        // A pen draws half its width on each side of the path, so the path is moved inwards by
        // that half and the stroke stays within the frame.
        const double half = m_style.outlineWidth / 2;
        painter.setPen(QPen(m_style.outline, m_style.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
    }
    // Restored before the child is painted, so the child starts from the caller's painter state
    // and not from the frame's pen and brush.
    painter.restore();
    const QMarginsF& p = m_style.padding;
    m_child->paint(painter, topLeft + QPointF(p.left(), p.top()), width - p.left() - p.right());
}

std::optional<ReportBlock::Split> FrameBlock::split(double width, double available) const
{
    const QMarginsF& p = m_style.padding;
    // Both paddings come off the room, so the head still fits once the frame is drawn around it.
    const auto inner = m_child->split(width - p.left() - p.right(), available - p.top() - p.bottom());
    if (!inner)
        return std::nullopt;
    Style head = m_style;
    // A least height could stretch the head beyond the room it was cut for. The tail keeps the
    // full style.
    head.minHeight = 0;
    return Split{std::make_shared<FrameBlock>(inner->head, head), std::make_shared<FrameBlock>(inner->tail, m_style)};
}

// ---- pages -------------------------------------------------------------------------------------

std::vector<BlockPtr> paginate(const std::vector<FlowItem>& items, double gap, double width, double available)
{
    // Pages are filled greedily in order. `used` is the height of `current` including gaps, and
    // must stay equal to what a VStack of those blocks would report.
    std::vector<BlockPtr> pages;
    std::vector<BlockPtr> current;
    double used = 0;
    const auto closePage = [&] {
        // The exchange hands the blocks to the page and leaves `current` empty for the next one.
        pages.push_back(std::make_shared<VStack>(std::exchange(current, {}), gap));
        used = 0;
    };
    const auto place = [&](const BlockPtr& block) {
        used += (current.empty() ? 0.0 : gap) + block->height(width);
        current.push_back(block);
    };
    std::deque<FlowItem> queue(items.begin(), items.end());
    // Ends the page with the piece of the front item that fits; the rest goes first on the next.
    const auto breakInside = [&](const std::optional<ReportBlock::Split>& split) {
        if (!split)
            return false;
        place(split->head);
        // The tail takes the item's place in the queue and can be cut again, so one long table may
        // run over several pages.
        queue.front() = {split->tail, false};
        closePage();
        return true;
    };
    while (!queue.empty()) {
        const FlowItem item = queue.front();
        const double before = current.empty() ? 0.0 : gap;
        double needed = item.block->height(width);
        // A heading needs room for itself, the gap and the least first piece of the next item: 20
        // + 8 + 12 = 40 points. The last item has nothing to stay with, so it needs its own height
        // alone.
        if (item.keepWithNext && queue.size() > 1)
            needed += gap + queue[1].block->leadHeight(width);
        if (used + before + needed <= available) {
            place(item.block);
            queue.pop_front();
            continue;
        }
        // An item kept with the next is not cut; it moves on whole instead.
        if (!item.keepWithNext) {
            const double room = available - used - before;
            if (room > 0 && breakInside(item.block->split(width, room)))
                continue;
        }
        // The item stays in the queue and is tried again on an empty page. With `current` empty
        // this branch cannot be taken twice in a row, so the loop moves on.
        if (!current.empty()) {
            closePage();
            continue;
        }
        // Alone on a page and still too tall: cut it at the page if it allows, else let
        // the page clip it.
        if (!item.keepWithNext && breakInside(item.block->split(width, available)))
            continue;
        // Also reached by a heading that does not fit together with the next item's first piece
        // even on an empty page; it is then placed without that guarantee. Taking the item off the
        // queue here is what ends the loop for oversized blocks.
        place(item.block);
        queue.pop_front();
    }
    // An empty flow still produces one empty page, so callers can rely on a first page.
    if (!current.empty() || pages.empty())
        closePage();
    return pages;
}

} // namespace quor::report
