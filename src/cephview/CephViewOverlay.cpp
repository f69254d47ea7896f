// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewOverlay.h"

#include "cephview/CephView.h"
#include "cephview/CephViewExport.h"
#include "cephview/CephViewWidgets.h"
#include "cephview/OrtoCephLengthLayer.h"
#include "cephview/OrtoCephOverlay.h"
#include "cephview/OrtoCephToothLayer.h"
#include "cephview/OpenMenuWatch.h"
#include "desktop/QtText.h"
#include "ui/Glyphs.h"
#include "ceph/CephAvailability.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "ui/Symbols.h"
#include "volume/CephRuler.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::cephview {

namespace {

const QColor kAmber(255, 196, 0);
// UTF-8 bytes, which need QString::fromUtf8 to become text.
constexpr char kUnavailable[] = "Недоступно: DICOM не содержит достоверной геометрии для измерений. Миллиметры, "
                                "точки и расчёты отключены.";

// The anchor's y is the vertical middle of the text, while drawText wants the baseline. Half of
// ascent minus descent bridges the two: with ascent 10 and descent 2 the baseline lies 4 below the
// anchor, and the text spans 6 above to 6 below it.
void drawTickLabel(QPainter& painter, const QString& text, QPointF anchor, bool centred)
{
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    const double x = centred ? anchor.x() - width / 2.0 : anchor.x();
    painter.drawText(QPointF(x, anchor.y() + (metrics.ascent() - metrics.descent()) / 2.0), text);
}

const QColor kOverlayYellow(255, 214, 10);
const QColor kInk(13, 16, 23);

using desktop::qText;

/// Text with a soft black shadow of about `blur` points under it.
void drawShadowedText(QPainter& painter, QPointF baseline, const QString& text, const QColor& colour, double blur)
{
    painter.save();
    QColor shadow(0, 0, 0, 110);
    painter.setPen(shadow);
    // The softness comes from four translucent copies, shifted left, right, up and down by blur;
    // they darken where they overlap. The text itself must come last to lie on top of them.
    for (const QPointF offset : {QPointF(-blur, 0), QPointF(blur, 0), QPointF(0, -blur), QPointF(0, blur)})
        painter.drawText(baseline + offset, text);
    painter.setPen(colour);
    painter.drawText(baseline, text);
    painter.restore();
}

/// A note on glass (radius 11) with 12 and 8 points of margin.
QWidget* noteGlass(QWidget* parent, QLayout*& content)
{
    // The row handed back through content is a QHBoxLayout, and buildNotes() relies on that when
    // it casts it back.
    auto* glass = new ui::QuorGlass(11, ui::QuorGlassWeight::medium, parent);
    auto* row = new QHBoxLayout(glass);
    // Makes the glass follow the size of its content, so a note shrinks or grows when its labels
    // change or hide.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    content = row;
    // Clicks pass through the note, so it does not block the part of the image it covers.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    return glass;
}

} // namespace

// Paints the markup from back to front: length segments, tooth contours, construction lines, the
// constructed gonion, then the landmarks with their codes. It depends on the painter, the size and
// the view's state alone, not on a widget, and restores the painter at the end.
void drawCephCanvas(QPainter& painter, QSizeF size, const CephView& view)
{
    const CephViewState& s = view.state();
    const double W = size.width();
    const double H = size.height();
    // Points are stored as fractions of the image, so the markup scales with the canvas: (0.25,
    // 0.5) on 800 by 600 lands at (200, 300).
    const auto at = [&](core::Vec2 p) { return QPointF(p.x * W, p.y * H); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // This switch gates the length segments here; the landmarks further down depend on what
    // visibleLandmarks() returns.
    if (s.pointsVisible) {
        const auto segments = view.displaySegments();
        // In length mode the labels stay nullopt, which is not the same as the empty list passed
        // when there is simply nothing to label.
        std::optional<QStringList> labels;
        if (!s.lengthMode) {
            labels = QStringList();
            for (const QString& label : view.lengthLabels())
                labels->push_back(label);
        }
        drawCephLengthSegments(painter, segments, labels, size);
    }
    // One copy feeds the construction lines, the gonion and the landmark loop, so all three are
    // drawn from the same set of points.
    const ceph::CephPoints visible = view.visibleLandmarks();
    // Tooth mode shows the contours even when the constructions are switched off.
    if (s.showConstructions || s.toothMode)
        drawCephToothContours(painter, view.toothContours(), size);
    if (s.showConstructions) {
        QColor line = kOverlayYellow;
        // Just the lines are dimmed; their labels use the full yellow.
        line.setAlphaF(0.6F);
        painter.setFont(ui::uiFont(11, QFont::DemiBold, true));
        for (const CephConstructionLine& construction : cephConstructionLines(visible)) {
            painter.setPen(QPen(line, 1.0));
            painter.drawLine(at(construction.a), at(construction.b));
            if (!construction.label.empty()) {
                const QFontMetricsF metrics(painter.font());
                const QPointF b = at(construction.b);
                drawShadowedText(painter, QPointF(b.x() + 4, b.y() + (metrics.ascent() - metrics.descent()) / 2.0),
                                 qText(construction.label), kOverlayYellow, 1.2);
            }
        }
        // Drawn when the visible points yield a constructed gonion, and skipped otherwise. The
        // open ring sets it apart from the filled landmarks.
        if (const auto gonion = ceph::cephConstructedGonion(visible)) {
            const QPointF g = at(*gonion);
            painter.setPen(QPen(kOverlayYellow, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(g, 4.0, 4.0);
            const QFontMetricsF metrics(painter.font());
            const QString text = QStringLiteral("tGo");
            // The label hangs to the lower left: its right edge is 7 points left of the centre,
            // and its top is 4 points below, because the baseline is moved down by the ascent.
            drawShadowedText(painter, QPointF(g.x() - 7 - metrics.horizontalAdvance(text), g.y() + 4 + metrics.ascent()),
                             text, kOverlayYellow, 1.2);
        }
    }
    const auto untouchedList = view.untouchedAILandmarks();
    const std::set<CephLandmark> untouched(untouchedList.begin(), untouchedList.end());
    painter.setFont(ui::uiFont(11, QFont::Bold, true));
    const QFontMetricsF labelMetrics(painter.font());
    for (const auto& [landmark, point] : visible) {
        const QPointF c = at(point);
        const bool active = s.activeLandmark == landmark;
        const double r = active ? 6.0 : 4.5;
        // Tested before the active case, so an untouched point stays an open ring even when chosen
        // and merely grows from 4.5 to 6.
        if (untouched.contains(landmark)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ui::Palette::withOpacity(kInk, 0.9), 1.0));
            // The dark ring starts where the yellow one ends. At r = 4.5 the yellow pen of width 2
            // covers radii 3.5 to 5.5, and the dark pen of width 1 covers 5.5 to 6.5.
            painter.drawEllipse(c, r + 1.5, r + 1.5);
            painter.setPen(QPen(kOverlayYellow, 2.0));
            painter.drawEllipse(c, r, r);
        } else if (active) {
            painter.setBrush(ui::Palette::quorText());
            painter.setPen(QPen(kOverlayYellow, 2.0));
            painter.drawEllipse(c, r, r);
        } else {
            painter.setBrush(kOverlayYellow);
            painter.setPen(QPen(ui::Palette::withOpacity(kInk, 0.9), 1.3));
            painter.drawEllipse(c, r, r);
        }
        // The code starts 6 points beyond the circle's radius, so it moves with the point's size:
        // 10.5 points from the centre normally, 12 when active. Its middle sits 2 points above the
        // centre.
        drawShadowedText(painter,
                         QPointF(c.x() + r + 6, c.y() - 2 + (labelMetrics.ascent() - labelMetrics.descent()) / 2.0),
                         qText(ceph::cephDisplayCode(landmark)), ui::Palette::quorText(), 1.5);
    }
    painter.restore();
}

// Decides what the overlay paints, which panels it shows and whether it takes the pointer. An
// imported image that has a scale shows the ruler, goes back to calibration while recalibrating,
// and returns to the ruler afterwards. An image that was not imported and has no scale is
// unavailable.
CephOverlayState cephOverlayState(const CephView& view)
{
    if (view.hasMillimetreScale() && !view.state().recalibrating)
        return CephOverlayState::ruler;
    return view.isImportedImage() ? CephOverlayState::calibration : CephOverlayState::unavailable;
}

// Draws two scales that share their zero in the lower left corner, one up the left edge and one
// along the bottom. The width, height and tick offsets are in points, and the labels are whole
// millimetres.
void drawCephMillimetreRuler(QPainter& painter, const QColor& colour, double width, double height,
                             double pointsPerMM)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // isfinite() then refuses infinity.
    if (!(pointsPerMM > 0.0) || !std::isfinite(pointsPerMM))
        return;
    painter.save();
    painter.setPen(QPen(colour, 1.0));
    painter.setFont(ui::uiFont(11, QFont::Normal, true));
    for (const volume::CephRuler::Tick& tick : volume::CephRuler::ticks(height, pointsPerMM)) {
        // Offsets count up from the bottom while y grows downwards: at height 400 an offset of 50
        // is drawn at y = 350.
        const double y = height - tick.offset;
        painter.drawLine(QPointF(0, y), QPointF(tick.major ? 12 : 6, y));
        // The zero is left unlabelled, since both scales begin in the same corner.
        if (tick.major && tick.mm > 0.0)
            drawTickLabel(painter, QString::number(static_cast<int>(std::lround(tick.mm))), QPointF(16, y), false);
    }
    for (const volume::CephRuler::Tick& tick : volume::CephRuler::ticks(width, pointsPerMM)) {
        const double x = tick.offset;
        painter.drawLine(QPointF(x, height), QPointF(x, height - (tick.major ? 12 : 6)));
        if (tick.major && tick.mm > 0.0)
            drawTickLabel(painter, QString::number(static_cast<int>(std::lround(tick.mm))),
                          QPointF(x, height - 16), true);
    }
    painter.restore();
}

// Points 0 and 1 form the first segment, points 2 and 3 the second, so the order of marking
// matters. One point gives a lone dot, two a line, three add the number 1 and a loose dot, and
// four add the dashed line with the number 2. Coordinates are fractions of size.
void drawCephCalibrationMarks(QPainter& painter, const std::vector<QPointF>& points, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto at = [&](std::size_t i) {
        return QPointF(points[i].x() * size.width(), points[i].y() * size.height());
    };
    if (points.size() >= 2) {
        painter.setPen(QPen(kAmber, 2.0));
        painter.drawLine(at(0), at(1));
    }
    if (points.size() == 4) {
        QPen dashed(kAmber, 2.0);
        dashed.setDashPattern({3.0, 2.0}); // 6 and 4 points at width 2
        dashed.setMiterLimit(10.0);
        painter.setPen(dashed);
        painter.drawLine(at(2), at(3));
    }
    // A number is needed once a second segment has been started, so a single segment stays
    // unnumbered.
    if (points.size() >= 3) {
        painter.setPen(kAmber);
        painter.setFont(ui::uiFont(12, QFont::DemiBold));
        const auto number = [&](const QString& text, QPointF a, QPointF b) {
            // The number is centred 10 points right of and above the middle of its segment: from
            // (100, 100) to (200, 100) it is centred at (160, 90).
            const QPointF centre = (a + b) / 2.0 + QPointF(10, -10);
            const QFontMetricsF metrics(painter.font());
            painter.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2.0,
                                     centre.y() + (metrics.ascent() - metrics.descent()) / 2.0),
                             text);
        };
        number(QStringLiteral("1"), at(0), at(1));
        if (points.size() == 4)
            number(QStringLiteral("2"), at(2), at(3));
    }
    // The dots come last so that they cover the line ends.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAmber);
    for (std::size_t i = 0; i < points.size(); ++i)
        painter.drawEllipse(at(i), 5.0, 5.0);
    painter.restore();
}

// Builds the child widgets first and calls refresh() last, because refresh() touches the panel,
// the warning, the caption and the notes without null checks.
CephViewOverlay::CephViewOverlay(CephView& view, QWidget* parent) : OrtoCephTracingLayer(parent), m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    buildCalibrationPanel();
    m_warning = new ui::QuorStatusRow(ui::QuorStatus::warn, QString::fromUtf8(kUnavailable), this);
    m_caption = cephLabel({}, 14, QFont::DemiBold, Qt::white, this);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    buildNotes();
    connect(&m_view, &CephView::changed, this, &CephViewOverlay::refresh);
    // The pinned notes sit where the toolbar's menus drop down.
    connect(&OpenMenuWatch::shared(), &OpenMenuWatch::openChanged, this, [this] {
        // A menu opening or closing affects just the notes' visibility, so the full refresh() is
        // not needed here. Placing follows, since a note may have changed its size.
        refreshNotes();
        place();
    });
    refresh();
}

// Creates the calibration controls once. What is visible, enabled or filled in is left to
// refresh(), and the controls pass the user's input straight to the view.
void CephViewOverlay::buildCalibrationPanel()
{
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    m_panel = glass;
    auto* column = new QVBoxLayout(glass);
    column->setSizeConstraint(QLayout::SetFixedSize); // wrapped lines take their height
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    const QColor secondary = ui::Palette::quorTextTertiary();
    column->addWidget(cephLabel(QStringLiteral("Калибровка масштаба"), 14, QFont::DemiBold, ui::Palette::quorText(),
                                glass));
    column->addWidget(cephLabel(QStringLiteral("Отметьте на снимке два конца отрезка с известной длиной."), 12,
                                QFont::Normal, secondary, glass));
    QLabel* pdfHint = cephLabel(QStringLiteral("Снимок из PDF бывает сжат: отметьте ещё отрезок поперёк первого "
                                               "(шкалы по краям) — масштаб будет свой по каждой оси."),
                                12, QFont::Normal, secondary, glass);
    pdfHint->setWordWrap(true);
    pdfHint->setFixedWidth(360);
    // The height must be computed after word wrap and width are set, and for the same 360 points,
    // or the wrapped lines would not fit.
    pdfHint->setFixedHeight(pdfHint->heightForWidth(360));
    column->addWidget(pdfHint);
    m_recalibrationNote = cephLabel(QStringLiteral("Новый масштаб заменит прежний; точки останутся на месте."), 12,
                                    QFont::Normal, secondary, glass);
    column->addWidget(m_recalibrationNote);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    const auto field = [&](const QString& prompt) {
        auto* edit = new ui::QuorTextField(prompt, ui::QuorTextField::Options{true}, glass);
        edit->setFixedSize(110, 30);
        controls->addWidget(edit, 0, Qt::AlignVCenter);
        return edit;
    };
    m_firstLength = field(QStringLiteral("Длина, мм"));
    m_secondLength = field(QStringLiteral("2-й, мм"));
    // Typing goes into the view's state, and refresh() copies the state back. The comparison there
    // stops the two from chasing each other.
    connect(m_firstLength, &ui::QuorTextField::textChanged, this,
            [this](const QString& text) { m_view.setCalibrationLengthText(text); });
    connect(m_secondLength, &ui::QuorTextField::textChanged, this,
            [this](const QString& text) { m_view.setCalibrationSecondLengthText(text); });
    m_save = new ui::QuorPanelButton(QStringLiteral("Сохранить"), {}, glass);
    m_save->setProminent(true);
    m_save->setHelp(QStringLiteral("Сохранить масштаб по отмеченным отрезкам"));
    connect(m_save, &ui::QuorPanelButton::clicked, this, [this] {
        // The image size is asked for at the click, not when the panel is built, so it belongs to
        // the image then shown.
        const QSizeF size = m_view.calibrationImageSize();
        m_view.saveCalibration(size.width(), size.height());
    });
    auto* reset = new ui::QuorPanelButton(QStringLiteral("Сбросить"), {}, glass);
    reset->setHelp(QStringLiteral("Убрать отмеченные точки калибровки"));
    connect(reset, &ui::QuorPanelButton::clicked, this, [this] { m_view.resetCalibration(); });
    m_cancel = new ui::QuorPanelButton(QStringLiteral("Отмена"), {}, glass);
    m_cancel->setHelp(QStringLiteral("Оставить прежний масштаб"));
    connect(m_cancel, &ui::QuorPanelButton::clicked, this, [this] { m_view.cancelRecalibration(); });
    controls->addWidget(m_save, 0, Qt::AlignVCenter);
    controls->addWidget(reset, 0, Qt::AlignVCenter);
    controls->addWidget(m_cancel, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    column->addLayout(controls);
    m_error = new ui::QuorStatusNote(ui::QuorStatus::danger, {}, 11, glass);
    column->addWidget(m_error);
}

// Creates the notes once; refreshNotes() later decides which are shown and fills the changing
// texts. The variable content is reused and points to the row of the note made last, so each note
// must be filled before the next call to noteGlass().
void CephViewOverlay::buildNotes()
{
    const QColor white = ui::Palette::quorText();
    const QColor secondary = ui::Palette::withOpacity(white, 0.8);
    QLayout* content = nullptr;
    m_activeNote = noteGlass(this, content);
    m_activeCode = cephLabel({}, 13, QFont::Bold, kOverlayYellow, m_activeNote, true);
    content->addWidget(m_activeCode);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_activeTitle = cephLabel({}, 12, QFont::DemiBold, white, m_activeNote);
    m_activeHint = cephLabel({}, 11, QFont::Normal, secondary, m_activeNote);
    // Shares the place below the title with the hint; refreshNotes() shows one of the two at a
    // time.
    m_activeUnavailable = new ui::QuorStatusNote(ui::QuorStatus::warn, {}, 11, m_activeNote);
    column->addWidget(m_activeTitle);
    column->addWidget(m_activeHint);
    column->addWidget(m_activeUnavailable);
    static_cast<QHBoxLayout*>(content)->addLayout(column);

    m_pickNote = noteGlass(this, content);
    content->addWidget(cephLabel(QStringLiteral("Выберите точку в списке"), 12, QFont::DemiBold, white, m_pickNote));

    m_lengthNote = noteGlass(this, content);
    auto* ruler = new QLabel(m_lengthNote);
    ruler->setPixmap(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("ruler"), 13, kOverlayYellow, QFont::DemiBold,
                                                           devicePixelRatioF())));
    content->addWidget(ruler);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(cephLabel(QStringLiteral("Длина"), 12, QFont::DemiBold, white, m_lengthNote));
    texts->addWidget(cephLabel(QStringLiteral("Кликните начало и конец отрезка. Конец можно перетащить, «×» у "
                                              "подписи — убрать."),
                               11, QFont::Normal, secondary, m_lengthNote));
    static_cast<QHBoxLayout*>(content)->addLayout(texts);

    m_toothNote = noteGlass(this, content);
    auto* tooth = new QLabel(m_toothNote);
    // The icon is painted at double density: 26 by 26 pixels, a painter scaled by 2 so that the
    // shape is given in 13-point units, and a device pixel ratio of 2 that brings it back to 13
    // points on screen.
    QImage toothImage(QSize(13, 13) * 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before painting.
    toothImage.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed and converted below.
        QPainter toothPainter(&toothImage);
        toothPainter.setRenderHint(QPainter::Antialiasing);
        toothPainter.scale(2, 2);
        toothPainter.fillPath(ui::toothShape(QRectF(0, 0, 13, 13)), Qt::white);
    }
    toothImage.setDevicePixelRatio(2);
    tooth->setPixmap(QPixmap::fromImage(toothImage));
    content->addWidget(tooth);
    auto* toothTexts = new QVBoxLayout;
    toothTexts->setSpacing(2);
    toothTexts->addWidget(cephLabel(QStringLiteral("Силуэты"), 12, QFont::DemiBold, white, m_toothNote));
    m_toothText = cephLabel({}, 11, QFont::Normal, secondary, m_toothNote);
    m_toothText->setWordWrap(true);
    // Must match the width passed to heightForWidth() in refreshNotes().
    m_toothText->setFixedWidth(300);
    toothTexts->addWidget(m_toothText);
    static_cast<QHBoxLayout*>(content)->addLayout(toothTexts);

    // A direct child of the overlay and not one of the pinned notes: place() centres it on the
    // whole widget.
    m_geometryNote = new ui::QuorStatusRow(ui::QuorStatus::warn,
                                           QStringLiteral("Точки относятся к другой геометрии проекции. Верните "
                                                          "прежние параметры или очистите точки перед новой "
                                                          "разметкой."),
                                           this);
    m_geometryNote->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Sets the visibility and texts of the notes from the view's state. It does not position them, so
// callers follow it with place().
void CephViewOverlay::refreshNotes()
{
    const CephViewState& s = m_view.state();
    const bool fits = m_view.markupFitsImage();
    const bool ruler = cephOverlayState(m_view) == CephOverlayState::ruler;
    // The notes pinned to the top of the image step aside while a menu is open.
    const bool pinned = ruler && !OpenMenuWatch::shared().isOpen();
    const bool active = pinned && s.pointsMode && s.activeLandmark.has_value();
    m_activeNote->setVisible(active);
    if (active) {
        const CephLandmark landmark = *s.activeLandmark;
        m_activeCode->setText(qText(ceph::cephDisplayCode(landmark)));
        m_activeTitle->setText(qText(ceph::cephLandmarkTitle(landmark)));
        // When the view gives a reason why the chosen landmark cannot be placed, that reason takes
        // the place of the usual hint.
        const ceph::CephNotes unavailable = m_view.unavailableNotes();
        const auto note = unavailable.find(landmark);
        m_activeHint->setVisible(note == unavailable.end());
        m_activeHint->setText(qText(ceph::cephLandmarkHint(landmark)));
        m_activeUnavailable->setVisible(note != unavailable.end());
        if (note != unavailable.end())
            m_activeUnavailable->setText(QStringLiteral("Не ставится: ") + QString::fromStdString(note->second));
    }
    // Requires that no landmark is chosen, so it cannot appear together with the active note,
    // which sits in the same spot.
    m_pickNote->setVisible(pinned && s.pointsMode && s.placementMode == ceph::OrtoCephPlacementMode::pickEach &&
                           !s.activeLandmark && fits);
    m_lengthNote->setVisible(pinned && s.lengthMode && fits);
    m_toothNote->setVisible(pinned && s.toothMode && fits);
    if (m_toothNote->isVisible()) {
        m_toothText->setText(!m_view.toothContours().empty()
                                 ? QStringLiteral("Перетащите силуэт на зуб — его точки сдвинутся вместе с ним. ○ — "
                                                  "повернуть, □ — размер.")
                                 : QStringLiteral("Силуэт появится, когда стоят точки зуба (U1E и U1A, L1E и L1A, U6, "
                                                  "L6), а также ANS и PNS или S и N."));
        // The two texts wrap to different heights, so the height is taken again after each change
        // of text.
        m_toothText->setFixedHeight(m_toothText->heightForWidth(300));
    }
    // Tests ruler and not pinned, so an open menu does not hide it. Without any landmarks there is
    // nothing that could mismatch, and it stays hidden.
    m_geometryNote->setVisible(ruler && s.pointsMode && !fits && !s.landmarks.empty());
}

// Brings every child widget in line with the view's state. It runs on each changed signal and may
// be called at any time, as it keeps no state of its own. Sizes are settled before place() uses
// them.
void CephViewOverlay::refresh()
{
    const CephViewState& s = m_view.state();
    const CephOverlayState state = cephOverlayState(m_view);
    const bool calibrating = state == CephOverlayState::calibration;
    m_panel->setVisible(calibrating);
    m_warning->setVisible(state == CephOverlayState::unavailable);
    if (calibrating) {
        const std::size_t marked = s.calibrationPoints.size();
        // The note about replacing the old scale and the cancel button make sense just when there
        // is an earlier scale to keep, so a first calibration shows neither.
        m_recalibrationNote->setVisible(s.recalibrating);
        m_cancel->setVisible(s.recalibrating);
        // The second length appears with the third point, when the second segment has been begun;
        // the first field's prompt changes at the same moment.
        m_secondLength->setVisible(marked >= 3);
        auto* firstEditor = qobject_cast<QLineEdit*>(m_firstLength->editor());
        // The cast gives null if the editor is not a QLineEdit, and the prompt is then left as it
        // is.
        if (firstEditor)
            firstEditor->setPlaceholderText(marked >= 3 ? QStringLiteral("1-й, мм") : QStringLiteral("Длина, мм"));
        // Writing the same text again would move the cursor while the user types, and could set
        // off another round of textChanged and refresh().
        if (m_firstLength->text() != s.calibrationLengthText)
            m_firstLength->setText(s.calibrationLengthText);
        if (m_secondLength->text() != s.calibrationSecondLengthText)
            m_secondLength->setText(s.calibrationSecondLengthText);
        // Saving needs whole segments: with three points the second one still lacks its end.
        m_save->setEnabled(marked == 2 || marked == 4);
        m_error->setVisible(s.calibrationError.has_value());
        m_error->setText(s.calibrationError.value_or(QString()));
        // Comes after the changes above, because hidden or shown rows alter the size the panel
        // needs.
        m_panel->adjustSize();
    }
    m_caption->setText(m_view.imageCaption());
    m_caption->adjustSize();
    refreshNotes();
    // Only the calibration view takes the pointer; the tracing layers lie above.
    setAttribute(Qt::WA_TransparentForMouseEvents, !calibrating);
    place();
    update();
}

void CephViewOverlay::place()
{
    // The notes stay 28 points below the top of the visible part of the zoomed image.
    const QRectF visible = visibleRect().isEmpty() ? QRectF(rect()) : visibleRect();
    // Falls back on the whole widget above when no visible part is known, so the notes still get a
    // position.
    const OrtoCephPinToVisibleTop pin{28, static_cast<double>(width())};
    // Hidden notes are placed as well, so they are in the right spot when shown. All four share
    // that spot.
    for (QWidget* note : {m_activeNote, m_pickNote, m_lengthNote, m_toothNote}) {
        note->adjustSize();
        const QPointF centre = pin.center(visible);
        // The x value is the note's middle, so half its width is taken off; the y value is used as
        // its top edge.
        note->move(static_cast<int>(centre.x() - note->width() / 2.0), static_cast<int>(centre.y()));
    }
    // At most 460 points, less on a narrow overlay, and not below zero: a width of 1000 gives a
    // 460-point note at x = 270, a width of 300 gives 300 at x = 0.
    const int geometryWidth = std::min(460, std::max(0, width()));
    // heightForWidth() returns -1 for a widget without such a rule; the size hint then supplies
    // the height.
    m_geometryNote->setFixedSize(geometryWidth, std::max(m_geometryNote->heightForWidth(geometryWidth),
                                                         m_geometryNote->sizeHint().height()));
    m_geometryNote->move((width() - geometryWidth) / 2, (height() - m_geometryNote->height()) / 2);
    m_caption->move(6, 6);
    // Keeps the caption above its sibling widgets where they overlap in the corner.
    m_caption->raise();
    m_panel->move(12, 12);
    const int warningWidth = std::min(460, std::max(0, width()));
    m_warning->setFixedSize(warningWidth, std::max(m_warning->heightForWidth(warningWidth),
                                                   m_warning->sizeHint().height()));
    m_warning->move((width() - warningWidth) / 2, 12);
}

void CephViewOverlay::resizeEvent(QResizeEvent*)
{
    place();
}

// The notes are pinned to visibleRect(), so they have to be placed anew when the surroundings
// change, even if the overlay keeps its size.
void CephViewOverlay::environmentChanged()
{
    place();
    update();
}

// Paints the ruler or the calibration marks; the warning of the unavailable state is a child
// widget and needs no painting here.
void CephViewOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const CephViewState& s = m_view.state();
    switch (cephOverlayState(m_view)) {
    case CephOverlayState::ruler:
        // Points per image pixel divided by millimetres per pixel gives points per millimetre: an
        // overlay 1000 wide over a 2000-pixel image with 0.1 mm pixels gives 0.5 / 0.1 = 5. The
        // checks on the image and the pixel size keep both divisions from dividing by zero.
        if (s.slice && !s.image.isNull() && s.slice->pixelSize[0] > 0.0)
            drawCephMillimetreRuler(painter, ui::Palette::quorTextQuaternary(), width(), height(),
                                    width() / static_cast<double>(s.image.width()) / s.slice->pixelSize[0]);
        break;
    case CephOverlayState::calibration:
        drawCephCalibrationMarks(painter, s.calibrationPoints, QSizeF(size()));
        break;
    case CephOverlayState::unavailable:
        break;
    }
}

void CephViewOverlay::mousePressEvent(QMouseEvent* event)
{
    // Outside calibration the event is ignored, so Qt offers it to the parent widget.
    if (cephOverlayState(m_view) != CephOverlayState::calibration) {
        event->ignore();
        return;
    }
    // Just remembers where the press began; the point is added on release.
    m_press = event->position();
}

void CephViewOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a remembered press belongs to a gesture that did not begin here, so it is
    // passed on.
    if (!m_press) {
        event->ignore();
        return;
    }
    const QPointF end = event->position();
    // The view gets the end position, the travel since the press and the current size, the last so
    // that it can relate the position to the image. A press at (100, 100) released at (103, 98)
    // reports a travel of (3, -2).
    m_view.addCalibrationPoint(end, end - *m_press, QSizeF(size()));
    m_press.reset();
}

} // namespace quor::cephview
