// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportBrowser.h"

#include "report/ReportSheetParts.h"
#include "report/ToothReportSheet.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>

#include <cmath>

namespace quor::report {

using sheetparts::label;

namespace {

constexpr int kStripAnimationMS = 150;

// Takes the smaller of the two ratios, so the whole image fits with its proportions kept: 200 x
// 100 in a 64 x 64 box scales by 0.32 to 64 x 32. The result sits at the box's top left, and a
// caller that wants it centred moves it. An empty image gives an empty rectangle before the
// divisions by its sides.
QRectF fitted(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty())
        return {};
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    return {box.topLeft(), image * scale};
}

/// A thumbnail of the strip: the image fitted into 64 x 64 over black, outlined in the
/// accent when current, and its offset below.
class ThumbButton : public QWidget {
public:
    // `press` is called without a check on release, so it must hold a function.
    ThumbButton(QImage image, QString offset, std::function<void()> press)
        : m_image(std::move(image)), m_offset(std::move(offset)), m_press(std::move(press))
    {
        // The 64 pixel frame with 2 on either side makes 68; the 14 pixel text line under it, from
        // y = 68, makes 82.
        setFixedSize(68, 82);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Срез ") + m_offset);
    }
    void setCurrent(bool current)
    {
        // refresh() calls this on every thumbnail, so only those whose state changes are
        // repainted.
        if (current != m_current) {
            m_current = current;
            update();
        }
    }
    bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(2, 2, 64, 64);
        painter.fillRect(frame, Qt::black);
        if (!m_image.isNull()) {
            QRectF target = fitted(m_image.size(), frame);
            target.moveCenter(frame.center());
            painter.drawImage(target, m_image);
        }
        if (m_current) {
            painter.setPen(QPen(ui::Palette::quorAccent(), 2));
            painter.setBrush(Qt::NoBrush);
            // The outline runs 1 pixel outside the frame with a pen 2 wide, so it covers x from 0
            // to 68 and just fits the widget.
            painter.drawRoundedRect(frame.adjusted(-1, -1, 1, 1), 4, 4);
        }
        painter.setFont(ui::uiFont(11, QFont::Normal, true));
        painter.setPen(m_current ? ui::Palette::quorAccent() : sheetparts::secondaryText());
        painter.drawText(QRectF(0, 68, width(), 14), Qt::AlignCenter, m_offset);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the thumbnail cancels the press, as with an ordinary button.
        if (rect().contains(event->position().toPoint()))
            m_press();
    }

private:
    QImage m_image;
    QString m_offset;
    std::function<void()> m_press;
    bool m_current = false;
};

} // namespace

/// The enlarged slice: a black square fitted into the space, its image fitted at the
/// top left, the offset on small glass over it.
class SliceView : public QWidget {
public:
    // The glass is a child placed by hand rather than by a layout, so it floats over the painted
    // slice. It stays hidden until show() gets an image.
    SliceView()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_glass = new ui::QuorGlass(9, ui::QuorGlassWeight::small, this);
        auto* layout = new QHBoxLayout(m_glass);
        layout->setContentsMargins(8, 4, 8, 4);
        m_label = label({}, ui::uiFont(12, QFont::DemiBold, true), ui::Palette::quorText());
        layout->addWidget(m_label);
        m_glass->hide();
    }
    // Takes the place of QWidget::show() for calls made through this class. `image` is read only
    // during the call, as a shared QImage copy is kept; null leaves the black square without its
    // glass. No layout sizes the glass, so it is fitted to the new text here.
    void show(const QImage* image, const QString& offset)
    {
        m_image = image ? *image : QImage();
        m_glass->setVisible(image != nullptr);
        m_label->setText(offset);
        m_glass->adjustSize();
        placeGlass();
        update();
    }
    // The largest square that fits, centred across but flush with the top: 600 x 400 gives a side
    // of 400 starting at x = 100. Painting and placeGlass() both use it, so the glass stays on the
    // picture.
    QRectF square() const
    {
        const double side = std::min(width(), height());
        return {(width() - side) / 2.0, 0, side, side};
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeGlass(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = square();
        QPainterPath clip;
        clip.addRoundedRect(box, 9, 9);
        // The clip rounds the corners of the black ground and of the image alike.
        painter.setClipPath(clip);
        painter.fillRect(box, Qt::black);
        if (!m_image.isNull())
            painter.drawImage(fitted(m_image.size(), box), m_image);
    }

private:
    void placeGlass()
    {
        const QRectF box = square();
        m_glass->move(static_cast<int>(box.left()) + 8, static_cast<int>(box.top()) + 8);
    }

    QImage m_image;
    ui::QuorGlass* m_glass;
    QLabel* m_label;
};

// Builds both pages once; later changes go through refresh(). The waiting page must be added
// first, since refresh() selects the pages by index, 0 for waiting and 1 for content. The sheet is
// held by reference and already read here, so it must be able to answer and must outlive this
// widget.
ToothReportBrowser::ToothReportBrowser(ToothReportSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_stack = new QStackedLayout(this);

    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->setSpacing(10);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(sheetparts::spinner(), 0, Qt::AlignHCenter);
    m_waitingLabel = label({}, ui::uiFont(13), sheetparts::secondaryText());
    waitingColumn->addWidget(m_waitingLabel, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_stack->addWidget(waiting);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // The picker has a layout of its own, so rebuildSeries() can replace it without moving the
    // widgets below.
    m_pickerRow = new QVBoxLayout;
    m_pickerRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pickerRow);
    m_caption = label({}, ui::uiFont(12), sheetparts::secondaryText());
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    m_slice = new SliceView;
    column->addWidget(m_slice, 1);
    column->addWidget(makeNavigation(), 0, Qt::AlignHCenter);
    m_strip = new QScrollArea;
    m_strip->setFixedHeight(84);
    // The bars are only hidden: the horizontal one still holds the range and value that the strip
    // scrolls by.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The row keeps the width rebuildStrip() gives it instead of being squeezed into the viewport,
    // which leaves something to scroll.
    m_strip->setWidgetResizable(false);
    m_strip->viewport()->setAutoFillBackground(false);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(m_strip);
    // The scroll bar belongs to the scroll area and outlives each row of thumbnails, so one
    // animation serves them all.
    m_stripAnimation = new QPropertyAnimation(m_strip->horizontalScrollBar(), "value", this);
    m_stripAnimation->setDuration(kStripAnimationMS);
    m_stripAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_stack->addWidget(content);
    // Comes last because it writes to the widgets created above.
    refresh();
}

// The controls only write to the sheet; what they show is set when refresh() reads the sheet back.
// The slider's range of 0 to 1 here holds only until then.
QWidget* ToothReportBrowser::makeNavigation()
{
    auto* row = new QWidget;
    row->setMaximumWidth(560);
    row->setMinimumWidth(320);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_previous = new ui::QuorIconButton(QStringLiteral("chevron.left"));
    ui::hoverTooltip(m_previous, QStringLiteral("Предыдущий срез (←)"), false);
    m_previous->setAccessibleName(QStringLiteral("Предыдущий срез"));
    connect(m_previous, &ui::QuorIconButton::clicked, this, [this] { m_sheet.stepSlice(-1); });
    m_slider = new ui::QuorSlider(0, 1, 0);
    m_slider->setAccessibleName(QStringLiteral("Срез серии"));
    connect(m_slider, &ui::QuorSlider::valueChanged, this, [this](double value) { m_sheet.setSliceIndex(value); });
    m_next = new ui::QuorIconButton(QStringLiteral("chevron.right"));
    ui::hoverTooltip(m_next, QStringLiteral("Следующий срез (→)"), false);
    m_next->setAccessibleName(QStringLiteral("Следующий срез"));
    connect(m_next, &ui::QuorIconButton::clicked, this, [this] { m_sheet.stepSlice(+1); });
    m_counter = label({}, ui::uiFont(11, QFont::Normal, true), sheetparts::secondaryText());
    // A fixed width keeps the slider from shifting as the counter gains or loses digits.
    m_counter->setFixedWidth(56);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_previous);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_counter);
    return row;
}

// Once the sheet has its teeth, only the slices are still to come; before that the text speaks of
// the search for teeth.
QString ToothReportBrowser::waitingText() const
{
    return m_sheet.teeth() ? QStringLiteral("Сборка срезов…") : QStringLiteral("Модель ищет зубы…");
}

// Joins the detail and the offset note, leaving out whichever is absent, so the separator appears
// only between two real parts.
QString ToothReportBrowser::captionText() const
{
    const auto* series = m_sheet.currentSeries();
    if (!series)
        return {};
    QStringList parts;
    if (series->detail)
        parts << *series->detail;
    if (series->offsetNote)
        parts << *series->offsetNote;
    return parts.join(QStringLiteral(" · "));
}

// The sheet counts from 0 and the text from 1: index 4 of 21 reads "5 / 21". The minimum makes an
// empty series read "0 / 0" rather than "1 / 0".
QString ToothReportBrowser::counterText() const
{
    const auto* series = m_sheet.currentSeries();
    const long long n = series ? static_cast<long long>(series->thumbs.size()) : 0;
    return QString::asprintf("%lld / %lld", std::min(static_cast<long long>(m_sheet.sliceIndex()) + 1, n), n);
}

// May be called at any time: the m_shown values tell what is already on screen, so a new report
// rebuilds the picker, a new series the caption and strip, and a new slice only scrolls. The
// cheaper controls are set on every call.
void ToothReportBrowser::refresh()
{
    if (!m_sheet.data()) {
        m_waitingLabel->setText(waitingText());
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    const bool newData = m_shownGeneration != m_sheet.dataGeneration();
    if (newData) {
        m_shownGeneration = m_sheet.dataGeneration();
        rebuildSeries();
    }
    // New data rebuilds the strip even at the same series index, because the old thumbnails show
    // the previous report.
    if (newData || m_shownSeries != m_sheet.seriesIndex()) {
        m_shownSeries = m_sheet.seriesIndex();
        if (m_picker)
            m_picker->setSelection(m_sheet.seriesIndex());
        m_caption->setText(captionText());
        rebuildStrip();
        // A strip shown afresh stays where it starts; later slice changes glide.
        m_shownSlice = m_sheet.sliceIndex();
    }
    const auto* series = m_sheet.currentSeries();
    const int n = series ? static_cast<int>(series->thumbs.size()) : 0;
    const auto* thumb = m_sheet.currentThumb();
    m_slice->show(thumb ? &thumb->image : nullptr, thumb ? thumb->offsetLabel : QString());
    m_previous->setEnabled(m_sheet.sliceIndex() >= 1);
    // With no slices this compares with -1 and with one slice against 0, so the button is disabled
    // in both cases.
    m_next->setEnabled(m_sheet.sliceIndex() < n - 1);
    // The upper end is at least 1, so an empty or single-slice series never gives a range of zero
    // length; the slider is disabled then. The range goes before the value, which belongs to the
    // series now shown.
    m_slider->setRange(0, std::max(n - 1, 1));
    m_slider->setValue(m_sheet.sliceIndex());
    m_slider->setEnabled(n >= 2);
    // Made on the first call and reused afterwards; the slider owns it.
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(m_slider->graphicsEffect());
    if (!opacity) {
        opacity = new QGraphicsOpacityEffect(m_slider);
        m_slider->setGraphicsEffect(opacity);
    }
    opacity->setOpacity(n < 2 ? 0.38 : 1.0);
    m_counter->setText(counterText());
    // The cast holds because rebuildStrip() puts nothing but ThumbButtons into m_thumbs.
    for (std::size_t i = 0; i < m_thumbs.size(); ++i)
        static_cast<ThumbButton*>(m_thumbs[i])->setCurrent(static_cast<int>(i) == m_sheet.sliceIndex());
    // After a series change the two are already equal, so only a step within a series scrolls.
    // While the browser is hidden the strip jumps instead of gliding.
    if (m_shownSlice != m_sheet.sliceIndex()) {
        scrollStripToCurrent(isVisible());
        m_shownSlice = m_sheet.sliceIndex();
    }
}

void ToothReportBrowser::rebuildSeries()
{
    if (m_picker) {
        // Deleting later keeps the old picker alive until the event loop runs again, so a rebuild
        // reached from one of its own signals does not destroy it in mid-call.
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    const auto& planes = m_sheet.data()->planes;
    QList<ui::QuorSegmented::Option> options;
    QHash<QString, QString> help;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const auto& series = planes[i];
        // The option's value is the series' index in `planes`, which the selection handler passes
        // back to chooseSeries(). The help text is keyed by the same number as a string.
        options.append({series.shortName.value_or(series.name), static_cast<int>(i)});
        help.insert(QString::number(i), series.detail ? series.name + QStringLiteral(" — ") + *series.detail : series.name);
    }
    ui::QuorSegmented::Style style;
    style.font = 13;
    style.hPad = 14;
    style.height = 28;
    m_picker = new ui::QuorSegmented(options, m_sheet.seriesIndex(), style);
    m_picker->setOptionHelp(help);
    connect(m_picker, &ui::QuorSegmented::selectionChanged, this,
            [this](const QVariant& value) { m_sheet.chooseSeries(value.toInt()); });
    m_pickerRow->addWidget(m_picker, 0, Qt::AlignHCenter);
}

void ToothReportBrowser::rebuildStrip()
{
    // A running animation would go on pulling the new row towards the old target. The thumbnail
    // pointers are dropped as well, before setWidget() deletes the buttons behind them.
    m_stripAnimation->stop();
    m_thumbs.clear();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(6);
    if (const auto* series = m_sheet.currentSeries())
        for (std::size_t i = 0; i < series->thumbs.size(); ++i) {
            const auto& thumb = series->thumbs[i];
            auto* button = new ThumbButton(thumb.image, thumb.offsetLabel,
                                           [this, i] { m_sheet.setSliceIndex(static_cast<double>(i)); });
            layout->addWidget(button, 0, Qt::AlignVCenter);
            m_thumbs.push_back(button);
        }
    // The row takes its full natural width, which sets how far the strip can scroll: three
    // thumbnails need 2 + 3 * 68 + 2 * 6 + 2 = 220 pixels.
    row->adjustSize();
    row->setFixedHeight(84);
    m_strip->setWidget(row); // deletes the previous row
    // Must follow setWidget(), which turns the background filling on.
    row->setAutoFillBackground(false);
    m_stripTarget = 0;
}

// Puts the thumbnail's centre in the middle of the viewport, as far as the ends allow. In a
// viewport 500 wide, thumbnail 10 has its centre at 775 and asks for 525; the first, at 35, asks
// for -215 and gets 0.
void ToothReportBrowser::scrollStripToCurrent(bool animated)
{
    const int index = m_sheet.sliceIndex();
    if (index < 0 || index >= static_cast<int>(m_thumbs.size()))
        return;
    const QWidget* thumb = m_thumbs[static_cast<std::size_t>(index)];
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const int centre = thumb->geometry().center().x() - m_strip->viewport()->width() / 2;
    m_stripTarget = std::clamp(centre, bar->minimum(), std::max(bar->minimum(), bar->maximum()));
    m_stripAnimation->stop();
    if (!animated) {
        bar->setValue(m_stripTarget);
        return;
    }
    // Starts from where the bar stands now, so quick steps in a row glide on without jumping back.
    m_stripAnimation->setStartValue(bar->value());
    m_stripAnimation->setEndValue(m_stripTarget);
    m_stripAnimation->start();
}

// Arrows are accepted so that they go no further; other keys take the base class's way and can
// reach the parent.
void ToothReportBrowser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        m_sheet.stepSlice(event->key() == Qt::Key_Left ? -1 : +1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToothReportBrowser::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::quorBackground());
}

} // namespace quor::report
