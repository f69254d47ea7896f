// SPDX-License-Identifier: LicenseRef-Quor
#include "home/RecentStudiesRow.h"

#include "desktop/QtText.h"
#include "home/RecentStudyThumbnails.h"
#include "home/StartScreenSections.h"
#include "ui/Accessibility.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::home {
namespace {

using library::ViewerMode;

// Shows recent studies as a row of clickable cards under a two-tone heading. RecentStudiesRow
// creates one RecentStudyCard per study and wraps the caller's open callback, so a click on the
// card passes no mode and a choice from its "+" menu passes that mode. Each card paints itself
// from three tweens for hover, entrance and thumbnail fade, whose changes trigger repaints; the
// thumbnail arrives through a callback, and until then the modality label stands in.
// QuorTwoToneTitle measures and paints the heading on at most two lines, and setHeadingRoom()
// settles the row's width and the heading's height together.
constexpr double cardWidth = 160;
// The card's width less a 6-point inset on each side: 160 - 12 = 148.
constexpr double tileWidth = 148;
constexpr double tileHeight = 92;

using desktop::qText;

/// The "+" button of a card: a 24-point circle that opens the mode menu.
class ModeMenuCircle : public ui::QuorMenuHost {
public:
    ModeMenuCircle(const QString& help, Content content, QWidget* parent)
        : QuorMenuHost(ui::ArrowEdge::bottom, help, std::nullopt, std::move(content), parent)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintHostFace(QPainter& painter, bool open) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the 1-point outline inside the 24-point widget: it spans 0 to
        // 24.
        const QRectF circle(0.5, 0.5, 23, 23);
        painter.setPen(Qt::NoPen);
        if (open) {
            painter.setBrush(ui::QuorPalette::accent());
        } else {
            painter.setBrush(ui::Palette::withOpacity(QColor(13, 16, 23), 0.6));
            // Closed, the face takes two layers, this dark one and the light one drawn after the
            // branch; open, the accent fill is the single layer.
            painter.drawEllipse(circle);
            painter.setBrush(ui::Palette::white(0.08)); // the thin material over the dark fill
        }
        painter.drawEllipse(circle);
        painter.setPen(QPen(ui::Palette::white(0.12), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        ui::Symbols::paint(painter, circle, QStringLiteral("plus"), 11,
                           open ? ui::QuorPalette::onAccent() : ui::QuorPalette::textPrimary(), QFont::Bold);
    }
};

} // namespace

QString recentModeTitle(ViewerMode mode)
{
    const std::string_view title = library::modeTitle(mode);
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QString recentModeSymbol(ViewerMode mode)
{
    switch (mode) {
    case ViewerMode::dental: return QStringLiteral("square.grid.2x2");
    case ViewerMode::pano: return QStringLiteral("pano");
    case ViewerMode::anatomy: return QStringLiteral("rotate.3d");
    case ViewerMode::ceph: return QStringLiteral("person.bust");
    case ViewerMode::comparison: return QStringLiteral("square.on.square");
    case ViewerMode::scanViewer: return QStringLiteral("view.3d");
    case ViewerMode::xray: return QStringLiteral("waveform.path");
    }
    return {};
}

RecentStudyCard::RecentStudyCard(RecentStudy recent, int index, std::vector<ViewerMode> modes,
                                 std::function<void(std::optional<ViewerMode>)> action, QWidget* parent)
    : QWidget(parent), m_recent(std::move(recent)), m_index(index), m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("recentCard"));
    const QString fullName = qText(m_recent.fullName());
    ui::hoverTooltip(this, fullName + QStringLiteral(" — открыть"), false);
    setAccessibleName(QStringLiteral("Открыть исследование: ") + fullName + QStringLiteral(", ") +
                      qText(m_recent.dateText()));
    // update() has overloads, so the one without arguments is picked explicitly; each tween change
    // then repaints the card.
    for (ui::Tween* tween : {&m_hoverTween, &m_appear, &m_imageFade})
        connect(tween, &ui::Tween::changed, this, qOverload<>(&QWidget::update));

    // With fewer than two modes there is nothing to choose, so the card gets no button and opens
    // by a click on itself.
    if (modes.size() >= 2) {
        // modes is captured by value because the host is given this lambda to build its menu, and
        // the constructor's parameter is gone once the constructor returns.
        auto* button = new ModeMenuCircle(QStringLiteral("Открыть в режиме…"), [this, modes](ui::QuorMenuList& list) {
            auto* header = new QLabel(QStringLiteral("ОТКРЫТЬ В РЕЖИМЕ"), &list);
            QFont font = ui::uiFont(11, QFont::Medium, true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
            header->setFont(font);
            header->setContentsMargins(10, 4, 10, 4);
            QPalette palette = header->palette();
            palette.setColor(QPalette::WindowText, ui::QuorPalette::textTertiary());
            header->setPalette(palette);
            list.addWidget(header);
            for (ViewerMode mode : modes)
                list.addItem({.title = recentModeTitle(mode), .icon = recentModeSymbol(mode), .selected = std::nullopt, .destructive = false, .keepsOpen = false, .trailing = {}},
                             [this, mode] { m_action(mode); });
        }, this);
        button->setObjectName(QStringLiteral("recentModeButton"));
        button->setAccessibleName(QStringLiteral("Открыть ") + fullName + QStringLiteral(" в режиме…"));
        m_modeButton = button;
    }
    const QSize hint = sizeHint();
    setFixedSize(hint);
    // Puts the circle at x = 160 - 10 - 24 = 126 and y = 13, which is 4 points inside the tile's
    // top and right edges (9 and 154).
    if (m_modeButton)
        m_modeButton->move(hint.width() - 10 - 24, 10 + 3); // 3 points of lift room above the card

    const std::string key = m_recent.study->id() + m_recent.seriesID;
    RecentStudyThumbnails::shared().image(m_recent.study, m_recent.seriesID, this, [this](QImage image) {
        // Without a thumbnail the card keeps painting the modality label in the tile.
        if (image.isNull())
            return;
        m_image = std::move(image);
        m_imageFade.animateTo(1, ui::Curve::bezier(0.3, 0.16, 1, 0.3, 1));
        update();
    });
}

QSize RecentStudyCard::sizeHint() const
{
    const double name = QFontMetricsF(ui::uiFont(13, QFont::DemiBold)).height();
    const double date = QFontMetricsF(ui::uiFont(11, QFont::Normal, true)).height();
    // The sum follows paintEvent() from top to bottom, so the two must change together. With a
    // 16-point name and a 14-point date the body is 146 and the widget 152 high.
    const double body = 6 + tileHeight + 8 + name + 2 + date + 2 + 6;
    // 3 points above for the hover lift, the same below so the row stays centred.
    return {static_cast<int>(cardWidth), static_cast<int>(std::ceil(body)) + 6};
}

void RecentStudyCard::setHover(bool hover)
{
    // Repeated events with the same state leave the running spring alone.
    if (m_hover == hover)
        return;
    m_hover = hover;
    m_hoverTween.animateTo(hover ? 1 : 0, ui::Curve::spring(0.26, 0.86));
}

void RecentStudyCard::enterEvent(QEnterEvent*)
{
    setHover(true);
}

void RecentStudyCard::leaveEvent(QEvent*)
{
    setHover(false);
}

void RecentStudyCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rectangle test lets a user cancel by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_action(std::nullopt);
}

void RecentStudyCard::showEvent(QShowEvent*)
{
    // The entrance plays once; when the card is hidden and shown again it does not start over.
    if (m_appearedStarted)
        return;
    m_appearedStarted = true;
    // Cards enter one after another, 60 ms apart: index 0 waits 200 ms and index 2 waits 320 ms.
    // Rounding guards against a floating-point product just under a whole number.
    const int delayMs = static_cast<int>(std::lround((0.2 + 0.06 * m_index) * 1000));
    // With the card as context object, the timer's call is dropped if the card is destroyed first.
    QTimer::singleShot(delayMs, this, [this] { m_appear.animateTo(1, ui::Curve::bezier(0.3, 0.16, 1, 0.3, 1)); });
}

void RecentStudyCard::paintEvent(QPaintEvent*)
{
    const bool reduceMotion = ui::Accessibility::instance().reduceMotion();
    const double hover = m_hoverTween.value();
    const double appear = m_appear.value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(appear, 0.0, 1.0));
    // Reduced motion removes the shifts and the scaling; the opacity changes remain.
    const double lift = reduceMotion ? 0 : 3 * hover;
    const double entrance = reduceMotion ? 0 : 10 * (1 - appear);
    const double scale = reduceMotion ? 1 : 1 + 0.03 * hover;
    const QRectF card(0, 3, cardWidth, height() - 6);
    // Moving the origin to the card's centre before scaling and back after makes the card grow
    // around its middle. At full hover it stands 3 points higher and 1.03 times as large; at the
    // start of the entrance it sits 10 points low.
    painter.translate(card.center() + QPointF(0, entrance - lift));
    painter.scale(scale, scale);
    painter.translate(-card.center());

    ui::paintGlass(painter, card, 14, ui::glassLook(ui::QuorGlassWeight::medium));
    const QRectF tile(card.left() + 6, card.top() + 6, tileWidth, tileHeight);
    const QPainterPath tileShape = ui::roundedRect(tile, 8);
    // The clip, pen and opacity set for the tile are undone by restore(); without it the name and
    // date below the tile would be clipped away.
    painter.save();
    painter.setClipPath(tileShape);
    painter.fillRect(tile, Qt::black);
    if (!m_image.isNull()) {
        // The image covers the tile and the overflow is clipped: 512 x 512 becomes 148 x 148,
        // centred, with 28 points hidden at the top and at the bottom.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(tile.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        // Multiplied so that the image fade works on top of the entrance fade rather than
        // replacing it.
        painter.setOpacity(painter.opacity() * m_imageFade.value());
        painter.drawImage(target, m_image);
        painter.setOpacity(std::clamp(appear, 0.0, 1.0));
    } else {
        painter.setFont(ui::uiFont(11, QFont::Medium, true));
        painter.setPen(ui::QuorPalette::textSoft());
        painter.drawText(tile, Qt::AlignCenter, qText(m_recent.modalityLabel()));
    }
    if (hover > 0)
        painter.fillRect(tile, ui::Palette::white(0.06 * hover)); // brightness lift
    painter.restore();
    painter.setPen(QPen(ui::Palette::white(0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tileShape);

    const double textLeft = tile.left() + 4;
    const double textWidth = tileWidth - 8;
    const QFont nameFont = ui::uiFont(13, QFont::DemiBold);
    const QFont dateFont = ui::uiFont(11, QFont::Normal, true);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double nameTop = tile.bottom() + 8;
    painter.setFont(nameFont);
    painter.setPen(ui::QuorPalette::textPrimary());
    const QString name = QFontMetricsF(nameFont).elidedText(qText(m_recent.displayName()), Qt::ElideRight, textWidth);
    painter.drawText(QRectF(textLeft, nameTop, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(dateFont);
    painter.setPen(ui::QuorPalette::textSoft());
    painter.drawText(QRectF(textLeft, nameTop + nameHeight + 2, textWidth, QFontMetricsF(dateFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, qText(m_recent.dateText()));

    if (hover > 0) {
        painter.setPen(QPen(ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.55 * hover), 1));
        painter.drawPath(ui::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14));
    }
}

RecentStudiesRow::RecentStudiesRow(std::vector<RecentStudy> studies, std::vector<ViewerMode> modes, OpenRecent open,
                                   QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QuorTwoToneTitle(QStringLiteral("Недавние."),
                                         QStringLiteral("Продолжите с того места, где остановились."), 16, this);
    heading->setContentsMargins(2, 0, 0, 0);
    column->addWidget(heading);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < studies.size(); ++i) {
        // Each card's callback owns a copy of its study, since the studies parameter ends with the
        // constructor.
        const RecentStudy entry = studies[i];
        auto* card = new RecentStudyCard(entry, static_cast<int>(i), modes,
                                         [open, entry](std::optional<ViewerMode> mode) { open(entry, mode); }, this);
        m_cards.push_back(card);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    column->addLayout(cards);
    m_heading = heading;
    m_cardsWidth = static_cast<int>(recentRowWidth(studies.size()));
    // Reads m_heading and m_cardsWidth, so both are assigned first.
    setHeadingRoom(m_cardsWidth);
}

void RecentStudiesRow::setHeadingRoom(int width)
{
    // The row is at least as wide as its cards and widens for the heading up to the room given.
    // Cards of 332, a heading of 500 and room of 400 give 400, so the heading wraps to two lines.
    const int rowWidth = std::max(m_cardsWidth, std::min(m_heading->sizeHint().width(), width));
    setFixedWidth(rowWidth);
    m_heading->setFixedHeight(m_heading->heightForWidth(rowWidth)); // the row's width is known: one or two lines
}

QuorTwoToneTitle::QuorTwoToneTitle(QString lead, QString rest, double size, QWidget* parent)
    : QWidget(parent), m_lead(std::move(lead)), m_rest(std::move(rest)), m_size(size)
{
    setAccessibleName(m_lead + QLatin1Char(' ') + m_rest);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int QuorTwoToneTitle::heightForWidth(int width) const
{
    const QFontMetricsF metrics(ui::uiFont(m_size, QFont::DemiBold));
    const double text = metrics.horizontalAdvance(m_lead + QLatin1Char(' ') + m_rest);
    // Capped at two lines because paintEvent() lays out no more than two; longer text gets an
    // ellipsis there.
    const int lines = text <= width - contentsMargins().left() ? 1 : 2;
    return static_cast<int>(std::ceil(metrics.lineSpacing() * lines));
}

QSize QuorTwoToneTitle::sizeHint() const
{
    const QFontMetricsF metrics(ui::uiFont(m_size, QFont::DemiBold));
    const double text = metrics.horizontalAdvance(m_lead + QLatin1Char(' ') + m_rest);
    return {static_cast<int>(std::ceil(text)) + contentsMargins().left(), static_cast<int>(std::ceil(metrics.lineSpacing()))};
}

void QuorTwoToneTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = ui::uiFont(m_size, QFont::DemiBold);
    const QString text = m_lead + QLatin1Char(' ') + m_rest;
    QTextLayout layout(text, font);
    QTextCharFormat leadFormat;
    leadFormat.setForeground(ui::QuorPalette::textPrimary());
    QTextCharFormat restFormat;
    restFormat.setForeground(ui::QuorPalette::textSecondary());
    // Ranges count UTF-16 units from the start of the joined text; the space between lead and rest
    // falls in the second range.
    layout.setFormats({{0, static_cast<int>(m_lead.size()), leadFormat},
                       {static_cast<int>(m_lead.size()), static_cast<int>(text.size() - m_lead.size()), restFormat}});
    const double left = contentsMargins().left();
    const double width = this->width() - left;
    layout.beginLayout();
    double y = 0;
    for (int lineIndex = 0; lineIndex < 2; ++lineIndex) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The position already includes the left margin, so the layout is drawn at a zero offset
        // later.
        line.setPosition(QPointF(left, y));
        y += line.height();
    }
    layout.endLayout();
    // A third line would not be drawn: cut the second with an ellipsis when text remains.
    if (layout.lineCount() == 2) {
        const QTextLine second = layout.lineAt(1);
        if (second.textStart() + second.textLength() < text.size()) {
            layout.lineAt(0).draw(&painter, QPointF());
            // Takes everything from the second line's start, not just what fitted, since
            // elidedText() adds the ellipsis only when the text is too wide.
            const QString rest = text.mid(second.textStart());
            painter.setFont(font);
            painter.setPen(ui::QuorPalette::textSecondary());
            painter.drawText(QRectF(left, second.y(), width, second.height()), Qt::AlignLeft | Qt::AlignTop,
                             QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            return;
        }
    }
    layout.draw(&painter, QPointF());
}

} // namespace quor::home
