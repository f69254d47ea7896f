// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenDropZone.h"

#include "desktop/BackgroundTask.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QThreadPool>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace quor::home {
namespace {

// Paints the dashed panel that shows where to drop a study, and the notice sentence with its one
// clickable word. The panel has two paint paths over the same helpers: at rest it copies a picture
// of the outline and icon drawn by a thread-pool job, otherwise it draws both directly from the
// two tweens' values; title and chips are drawn live either way. A resize starts the picture job
// and a later resting paint collects the result. The notice keeps one text layout for the width
// last asked for, which sizing, painting and hit testing share.
QFont dropZoneTitleFont()
{
    return ui::uiFont(24, QFont::DemiBold);
}

/// The zone's drawing area inside the widget, with room for the 1.01 growth.
QRectF zoneArea(const QSizeF& size)
{
    // At the full 720 points the area is 712 wide, so growing by 1.01 adds 3.56 points on each
    // side, within the 4 left here. The 2 points above and below cover heights up to 400 in the
    // same way.
    return QRectF(QPointF(0, 0), size).adjusted(4, 2, -4, -2);
}

/// Tint and dashed outline at panel progress `p`; returns the panel rectangle.
QRectF paintPanel(QPainter& painter, const QRectF& area, double p, bool hovering, const QColor& accent)
{
    const double lineWidth = 1.5 + 0.5 * p;
    // The stroke is centred on its path, so insetting by half its width keeps its outer edge on
    // `area` while the line thickens from 1.5 to 2 points.
    const QRectF panel = area.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const QPainterPath shape = ui::roundedRect(panel, 20);
    painter.fillPath(shape, ui::Palette::withOpacity(accent, 0.04 + 0.06 * p));
    QPen pen(ui::Palette::withOpacity(accent, 0.35 + 0.5 * p), lineWidth, Qt::CustomDashLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    // With the pen 2 points wide, a hovering dash is 5 / 2 = 2.5 widths, which is 5 points again.
    // The length follows the flag and switches at once; only width and opacity follow `p`.
    const double dash = (hovering ? 5.0 : 8.0) / lineWidth; // dash lengths are in line widths
    pen.setDashPattern({dash, dash});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    return panel;
}

/// The top of the icon, title and chips, centred as one stack with 10 points between.
double stackTop(const QRectF& panel, double titleHeight)
{
    // The two 10s and the chip height 22 are repeated in paintEvent, which places the title and
    // chips below this top. Change them together or the stack is no longer centred.
    const double stack = ui::Symbols::side(38) + 10 + titleHeight + 10 + 22;
    return panel.center().y() - stack / 2;
}

/// The icon at lift `iconP`, drawn from the top of the stack.
void paintIcon(QPainter& painter, const QRectF& panel, double top, double iconP, const QColor& accent)
{
    const double iconSide = ui::Symbols::side(38);
    painter.save();
    const QRectF iconBox(panel.center().x() - iconSide / 2, top - 6 * iconP, iconSide, iconSide);
    // Scales about the icon's own centre; without the two translations the icon would also drift
    // away from the painter's origin.
    painter.translate(iconBox.center());
    painter.scale(1 + 0.06 * iconP, 1 + 0.06 * iconP);
    painter.translate(-iconBox.center());
    ui::Symbols::paint(painter, iconBox, QStringLiteral("cube.transparent"), 38, accent, QFont::Light);
    painter.restore();
}

} // namespace

QStringList dropZoneChips()
{
    return {QStringLiteral("Папка"), QStringLiteral("ZIP"), QStringLiteral("RAR"), QStringLiteral("7z"),
            QStringLiteral("DICOM")};
}

StartScreenDropZone::StartScreenDropZone(int height, QWidget* parent)
    : QWidget(parent), m_height(height)
{
    setMaximumWidth(720);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Подходит папка, ZIP, RAR, 7z или отдельный DICOM-файл"));
    connect(&m_panel, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
    connect(&m_icon, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
}

void StartScreenDropZone::setZoneHeight(int height)
{
    // sizeHint reports m_height, so it has to change together with the fixed height.
    m_height = height;
    setFixedHeight(height);
}

void StartScreenDropZone::setFileHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    // The flag flips at once while the tweens still read their old values, so it alone makes the
    // next paint leave the resting picture.
    m_hovering = hovering;
    m_panel.animateTo(hovering ? 1 : 0, ui::Curve::easeOut(0.16));
    m_icon.animateTo(hovering ? 1 : 0, ui::Curve::spring(0.34, 0.62));
}

QSize StartScreenDropZone::sizeHint() const
{
    return {720, m_height};
}

// The image is left out, since a wanted look carries none. The title height counts because it
// moves the icon through stackTop.
bool StartScreenDropZone::RestPicture::sameLook(const RestPicture& other) const
{
    return size == other.size && devicePixelRatio == other.devicePixelRatio && accent == other.accent &&
           titleHeight == other.titleHeight;
}

// Runs on a worker: it is static and works only from the values in `picture`, never from the
// widget.
void StartScreenDropZone::render(RestPicture& picture)
{
    // Rounded up so that a fractional ratio still covers the whole zone: 101 points at 1.25 are
    // 126.25, hence 127 pixels.
    const QSize pixels(static_cast<int>(std::ceil(picture.size.width() * picture.devicePixelRatio)),
                       static_cast<int>(std::ceil(picture.size.height() * picture.devicePixelRatio)));
    picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the helpers draw in points as they do on the
    // widget.
    picture.image.setDevicePixelRatio(picture.devicePixelRatio);
    // A new QImage has undefined pixels, which would show around and through the translucent tint.
    picture.image.fill(Qt::transparent);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Progress 0 and no hovering must stay the same state that paintEvent calls resting, or the
    // panel would jump when it changes from picture to direct drawing.
    const QRectF panel = paintPanel(painter, zoneArea(QSizeF(picture.size)), 0, false, picture.accent);
    paintIcon(painter, panel, stackTop(panel, picture.titleHeight), 0, picture.accent);
}

StartScreenDropZone::RestPicture StartScreenDropZone::restLook() const
{
    return {size(), devicePixelRatioF(), ui::QuorPalette::accent(), titleHeight(), {}};
}

// The outline's dashes and the icon are drawn on a worker as soon as the zone has its
// size, so the window's first frame (painted some milliseconds later, after the window
// is shown) only copies them.
void StartScreenDropZone::prepareRestPicture(const RestPicture& look)
{
    // One job at a time: a look asked for meanwhile is not queued. A later resting paint asks
    // again once the finished job has been collected.
    if (m_job || std::any_of(m_pictures.begin(), m_pictures.end(),
                             [&](const RestPicture& picture) { return picture.sameLook(look); }))
        return;
    auto job = std::make_shared<PictureJob>();
    job->picture = look;
    m_job = job;
    // The closure shares ownership of the job and does not capture the zone, so the zone may be
    // destroyed while the drawing still runs.
    QThreadPool::globalInstance()->start([job] {
        auto draw = [&] { render(job->picture); };
        job->failed = !desktop::runGuarded("drop zone picture", draw);
        // Must stay the last write. The release pairs with the acquire loads in restPicture: once
        // `done` reads true there, the picture and `failed` are complete.
        job->done.store(true, std::memory_order_release);
    });
}

const QImage* StartScreenDropZone::restPicture(const RestPicture& wanted)
{
    // Tested before the branch that keeps pictures, so a failed drawing never enters the list.
    // This paint draws directly, and the next resting one may start a new job.
    if (m_job && m_job->done.load(std::memory_order_acquire) && m_job->failed) {
        m_job.reset();
        return nullptr;
    }
    if (m_job && m_job->done.load(std::memory_order_acquire)) {
        // Resizing the window makes one per size: keep only the few latest.
        if (m_pictures.size() >= 4)
            m_pictures.erase(m_pictures.begin());
        // Moving the picture out is allowed only because the worker no longer touches the job
        // after setting `done`.
        m_pictures.push_back(std::move(m_job->picture));
        m_job.reset();
    }
    // The collected picture may belong to an earlier size, so the list is still searched. The
    // returned pointer leads into m_pictures and holds only until a later call adds or erases a
    // picture.
    for (const RestPicture& picture : m_pictures)
        if (picture.sameLook(wanted))
            return &picture.image;
    prepareRestPicture(wanted);
    return nullptr;
}

void StartScreenDropZone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    prepareRestPicture(restLook());
}

// Measured on first use, not when the zone is made: at start the window's widgets are
// made while Qt is still listing the installed fonts, and the first font waits for that.
double StartScreenDropZone::titleHeight() const
{
    // A negative value means not yet measured.
    if (m_titleHeight < 0)
        m_titleHeight = QFontMetricsF(dropZoneTitleFont()).height();
    return m_titleHeight;
}

void StartScreenDropZone::paintEvent(QPaintEvent*)
{
    const double titleHeight = this->titleHeight();
    const double p = m_panel.value();
    const double iconP = m_icon.value();
    const QColor accent = ui::QuorPalette::accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = zoneArea(QSizeF(size()));
    QRectF panel;
    // At rest the dashed outline (a costly antialiased stroke) and the icon come from a
    // picture kept per size: the backdrop's entrance animation repaints the zone on every
    // frame.
    const bool atRest = p == 0 && iconP == 0 && !m_hovering;
    RestPicture look = restLook();
    // The ratio comes from the device being painted on. If it differs from the one used on resize,
    // no kept picture matches and one for this ratio is started.
    look.devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage* picture = atRest ? restPicture(look) : nullptr;
    if (picture) {
        // 0.75 is half the resting line width of 1.5, so this is the rectangle paintPanel returned
        // for the picture and the texts land in the same place in both paths.
        panel = area.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawImage(QPointF(0, 0), *picture);
    } else {
        const double scale = 1 + 0.01 * p;
        // This transform is not undone, so the title and chips drawn below grow with the panel.
        painter.translate(area.center());
        painter.scale(scale, scale);
        painter.translate(-area.center());
        panel = paintPanel(painter, area, p, m_hovering, accent);
        paintIcon(painter, panel, stackTop(panel, titleHeight), iconP, accent);
    }

    // Uses the stack's resting top, so the texts stay put while the icon lifts.
    double y = stackTop(panel, titleHeight) + ui::Symbols::side(38) + 10;
    painter.setFont(dropZoneTitleFont());
    painter.setPen(ui::QuorPalette::textPrimary());
    painter.drawText(QRectF(panel.left(), y, panel.width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("Перетащите снимок сюда"));
    y += titleHeight + 10;
    const QFont chipFont = ui::uiFont(11, QFont::Medium, true);
    const QFontMetricsF chipMetrics(chipFont);
    // Starting at -8 cancels the gap counted after the last chip: five chips 40 wide give -8 + 5 *
    // 48 = 232, which is 200 of chips and four gaps.
    double rowWidth = -8;
    for (const QString& chip : dropZoneChips())
        rowWidth += chipMetrics.horizontalAdvance(chip) + 20 + 8;
    double x = panel.center().x() - rowWidth / 2;
    painter.setFont(chipFont);
    for (const QString& chip : dropZoneChips()) {
        const QRectF box(x, y, chipMetrics.horizontalAdvance(chip) + 20, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::QuorPalette::fieldFill());
        painter.drawRoundedRect(box, 11, 11);
        painter.setPen(ui::QuorPalette::textSecondary());
        painter.drawText(box, Qt::AlignCenter, chip);
        x += box.width() + 8;
    }
}

namespace {

constexpr int noticeSide = 24;
constexpr int noticeBottom = 14;
constexpr int noticeColumn = 720;

} // namespace

// `height` covers the lines alone; heightForWidth adds the bottom margin.
struct StartScreenSupportNotice::Layout {
    int width = -1;
    QTextLayout text;
    double height = 0;
};

StartScreenSupportNotice::StartScreenSupportNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("supportNotice"));
    m_sentence = QStringLiteral("Обратите внимание, если ваше исследование не открылось или открылось "
                                "неправильно, обязательно сообщите об этом в поддержку.");
    const QString word = QStringLiteral("поддержку");
    // The sentence must contain this exact word form, because indexOf returns -1 when it is not
    // found.
    m_linkStart = static_cast<int>(m_sentence.indexOf(word));
    m_linkLength = static_cast<int>(word.size());
    setFont(ui::uiFont(13));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without tracking, move events come only while a button is held and the cursor would not
    // change over the link.
    setMouseTracking(true);
    setAccessibleName(m_sentence);
}

// Defined here, where Layout is complete, because unique_ptr cannot delete a type that is only
// declared.
StartScreenSupportNotice::~StartScreenSupportNotice() = default;

const StartScreenSupportNotice::Layout& StartScreenSupportNotice::layoutFor(int width) const
{
    // Only one width is kept: asking for another replaces the layout and ends the life of
    // references returned before.
    if (m_layout && m_layout->width == width)
        return *m_layout;
    auto layout = std::make_unique<Layout>();
    layout->width = width;
    layout->text.setText(m_sentence);
    layout->text.setFont(font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout->text.setTextOption(option);
    QTextCharFormat link;
    link.setForeground(ui::QuorPalette::accent());
    link.setFontUnderline(true);
    layout->text.setFormats({{m_linkStart, m_linkLength, link}});
    // A width of 900 gives 852, limited to 720, with 90 points left on each side. A width of 30
    // gives -18, raised to 1 so the column stays positive.
    const double column = std::clamp(width - 2 * noticeSide, 1, noticeColumn);
    const double left = (width - column) / 2;
    layout->text.beginLayout();
    double y = 0;
    // createLine returns an invalid line once the text is used up. Each line needs its width
    // first, since that decides the break and where the next line starts.
    for (QTextLine line = layout->text.createLine(); line.isValid(); line = layout->text.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(column);
        line.setPosition(QPointF(left, y));
        y += line.height();
    }
    layout->text.endLayout();
    layout->height = std::ceil(y);
    m_layout = std::move(layout);
    return *m_layout;
}

int StartScreenSupportNotice::heightForWidth(int width) const
{
    return static_cast<int>(layoutFor(width).height) + noticeBottom;
}

QSize StartScreenSupportNotice::sizeHint() const
{
    const int width = noticeColumn + 2 * noticeSide;
    return {width, heightForWidth(width)};
}

QSize StartScreenSupportNotice::minimumSizeHint() const
{
    // The height is taken at full column width: at 48 points the column would be 1 point wide and
    // the text extremely tall.
    return {2 * noticeSide, heightForWidth(noticeColumn + 2 * noticeSide)};
}

bool StartScreenSupportNotice::isOnLink(const QPointF& point) const
{
    const QTextLayout& text = layoutFor(width()).text;
    for (int i = 0; i < text.lineCount(); ++i) {
        const QTextLine line = text.lineAt(i);
        if (!line.rect().contains(point))
            continue;
        // The line's rectangle spans the whole column, so a point beside the centred text also
        // gets here and is mapped to a character at the line's end.
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        const double start = line.cursorToX(std::max(m_linkStart, line.textStart()));
        const double end = line.cursorToX(std::min(m_linkStart + m_linkLength, line.textStart() + line.textLength()));
        // The character test rejects lines without the link, and the x range rejects blank space
        // beside it.
        return at >= m_linkStart && at < m_linkStart + m_linkLength && point.x() >= start && point.x() <= end;
    }
    return false;
}

void StartScreenSupportNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(ui::QuorPalette::textSecondary());
    // Line positions already include the left margin, so drawing at the origin keeps them equal to
    // the widget coordinates isOnLink tests.
    layoutFor(width()).text.draw(&painter, QPointF(0, 0));
}

void StartScreenSupportNotice::mouseMoveEvent(QMouseEvent* event)
{
    if (isOnLink(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void StartScreenSupportNotice::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isOnLink(event->position()))
        emit linkActivated(QString::fromLatin1(supportAddress));
}

void StartScreenSupportNotice::leaveEvent(QEvent*)
{
    unsetCursor();
}

} // namespace quor::home
