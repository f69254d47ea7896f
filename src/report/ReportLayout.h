// SPDX-License-Identifier: LicenseRef-Quor
// A small layout layer for printed pages: blocks stacked top to bottom, rows of cells,
// wrapping text, shapes and pictures, measured and drawn in points with QPainter.
#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quor::report {

class ReportBlock;
using BlockPtr = std::shared_ptr<const ReportBlock>;

/// The page font: Noto Sans at `size` points (one point is one unit of the page, so
/// the same layout serves the 72-dpi PDF, the printer and the previews).
QFont reportFont(double size, QFont::Weight weight = QFont::Normal);

/// One piece of a page. It is laid out at a width it is given and reports its height;
/// it draws itself with its top-left corner at a point. Blocks are immutable values
/// shared by pointer; every method is const and main-thread only (fonts).
class ReportBlock {
public:
    virtual ~ReportBlock() = default;
    /// Height in points at `width`.
    virtual double height(double width) const = 0;
    /// Distance from the top to the first text baseline; a shape's is its bottom.
    virtual double firstBaseline(double width) const { return height(width); }
    /// The width the block needs when it does not take what it is offered (a dot, a
    /// symbol, a one-line text); nothing for blocks that fill the width.
    virtual std::optional<double> intrinsicWidth() const { return std::nullopt; }
    virtual void paint(QPainter& painter, QPointF topLeft, double width) const = 0;

    /// A page break inside the block: `head` fits into `available` points, `tail`
    /// carries on. Nothing when the block cannot be cut there (it then moves whole).
    struct Split {
        BlockPtr head;
        BlockPtr tail;
    };
    virtual std::optional<Split> split(double width, double available) const;
    /// The least leading piece a page break can leave on a page (the whole block
    /// unless it can be cut): a heading stays with at least this much of what follows.
    virtual double leadHeight(double width) const { return height(width); }
};

/// Text in one font and colour, aligned to the leading edge (or as given); wraps at
/// word boundaries when `wraps`, never cut short. Splits between lines.
class TextBlock : public ReportBlock {
public:
    TextBlock(QString text, QFont font, QColor colour, bool wraps = true,
              Qt::Alignment alignment = Qt::AlignLeft);
    double height(double width) const override;
    double firstBaseline(double width) const override;
    std::optional<double> intrinsicWidth() const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;
    std::optional<Split> split(double width, double available) const override;
    double leadHeight(double width) const override;
    const QString& text() const { return m_text; }

private:
    QString m_text;
    QFont m_font;
    QColor m_colour;
    bool m_wraps;
    Qt::Alignment m_alignment;
};

/// A filled rectangle `height` points high, as wide as offered (or `width` wide),
/// with optional rounded corners; an empty colour makes an invisible spacer.
class BoxBlock : public ReportBlock {
public:
    BoxBlock(double height, QColor colour = {}, std::optional<double> width = std::nullopt, double radius = 0);
    double height(double width) const override;
    std::optional<double> intrinsicWidth() const override { return m_width; }
    void paint(QPainter& painter, QPointF topLeft, double width) const override;

private:
    double m_height;
    QColor m_colour;
    std::optional<double> m_width;
    double m_radius;
};

/// A filled circle of `diameter` points.
class DotBlock : public ReportBlock {
public:
    DotBlock(double diameter, QColor colour);
    double height(double) const override { return m_diameter; }
    std::optional<double> intrinsicWidth() const override { return m_diameter; }
    void paint(QPainter& painter, QPointF topLeft, double width) const override;

private:
    double m_diameter;
    QColor m_colour;
};

/// A symbol of the icon table at a font size, drawn as vector paths in one colour.
class SymbolBlock : public ReportBlock {
public:
    SymbolBlock(QString name, double size, QColor colour);
    double height(double) const override;
    std::optional<double> intrinsicWidth() const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;

private:
    QString m_name;
    double m_size;
    QColor m_colour;
};

/// A picture scaled to fit without cropping. `letterbox`: the frame is as wide as
/// offered and exactly `height` high, the free area filled with the colour. Otherwise
/// the frame is the fitted picture within `maxWidth` x `height`. Clipped to a
/// rounded rectangle of `radius`.
class ImageBlock : public ReportBlock {
public:
    ImageBlock(QImage image, double height, double radius, std::optional<QColor> letterbox,
               std::optional<double> maxWidth = std::nullopt);
    double height(double width) const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;

private:
    QSizeF fitted(double width) const;
    QImage m_image;
    double m_height;
    double m_radius;
    std::optional<QColor> m_letterbox;
    std::optional<double> m_maxWidth;
};

/// Children top to bottom, each as wide as the stack, `gap` points apart. Splits
/// between children or inside the child that crosses the break.
class VStack : public ReportBlock {
public:
    VStack(std::vector<BlockPtr> children, double gap);
    double height(double width) const override;
    double firstBaseline(double width) const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;
    std::optional<Split> split(double width, double available) const override;
    double leadHeight(double width) const override;
    const std::vector<BlockPtr>& children() const { return m_children; }

private:
    std::vector<BlockPtr> m_children;
    double m_gap;
};

/// Children left to right, `gap` points apart. A child takes its fixed width, else
/// its intrinsic width; the others share what is left equally. Never split.
class HStack : public ReportBlock {
public:
    enum class Align { top, center, bottom, firstBaseline };
    struct Item {
        BlockPtr block;
        std::optional<double> width; ///< fixed width in points
    };
    HStack(std::vector<Item> items, double gap, Align align);
    double height(double width) const override;
    double firstBaseline(double width) const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;

private:
    struct Placed {
        double x = 0;
        double y = 0;
        double width = 0;
    };
    std::vector<Placed> place(double width) const;
    std::vector<Item> m_items;
    double m_gap;
    Align m_align;
};

/// A child inset by margins, with an optional rounded background and outline and a
/// least height. Splits inside the child; each piece keeps the frame.
class FrameBlock : public ReportBlock {
public:
    struct Style {
        QMarginsF padding;
        QColor background;
        QColor outline;
        double outlineWidth = 1.0;
        double radius = 0.0;
        double minHeight = 0.0;
    };
    FrameBlock(BlockPtr child, Style style);
    double height(double width) const override;
    double firstBaseline(double width) const override;
    void paint(QPainter& painter, QPointF topLeft, double width) const override;
    std::optional<Split> split(double width, double available) const override;
    double leadHeight(double width) const override;

private:
    BlockPtr m_child;
    Style m_style;
};

/// One item of a page's flow. `keepWithNext` keeps a heading on the page of the
/// first piece of what follows it.
struct FlowItem {
    BlockPtr block;
    bool keepWithNext = false;
};

/// Distributes a flow of items `gap` apart over pages of `available` points at
/// `width`: an item that does not fit is cut where it allows (table rows, text
/// lines), else moved whole to the next page; an item taller than a whole page is
/// placed alone and clipped. Returns one vertical stack per page, never none.
std::vector<BlockPtr> paginate(const std::vector<FlowItem>& items, double gap, double width, double available);

} // namespace quor::report
