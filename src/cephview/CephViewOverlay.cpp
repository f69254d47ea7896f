// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewOverlay.h"

#include "cephview/CephView.h"
#include "cephview/CephViewWidgets.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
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
constexpr char kUnavailable[] = "Недоступно: DICOM не содержит достоверной геометрии для измерений. Миллиметры, "
                                "точки и расчёты отключены.";

void drawTickLabel(QPainter& painter, const QString& text, QPointF anchor, bool centred)
{
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    const double x = centred ? anchor.x() - width / 2.0 : anchor.x();
    painter.drawText(QPointF(x, anchor.y() + (metrics.ascent() - metrics.descent()) / 2.0), text);
}

} // namespace

CephOverlayState cephOverlayState(const CephView& view)
{
    if (view.hasMillimetreScale() && !view.state().recalibrating)
        return CephOverlayState::ruler;
    return view.isImportedImage() ? CephOverlayState::calibration : CephOverlayState::unavailable;
}

void drawCephMillimetreRuler(QPainter& painter, const QColor& colour, double width, double height,
                             double pointsPerMM)
{
    if (!(pointsPerMM > 0.0) || !std::isfinite(pointsPerMM))
        return;
    painter.save();
    painter.setPen(QPen(colour, 1.0));
    painter.setFont(ui::uiFont(11, QFont::Normal, true));
    for (const volume::CephRuler::Tick& tick : volume::CephRuler::ticks(height, pointsPerMM)) {
        const double y = height - tick.offset;
        painter.drawLine(QPointF(0, y), QPointF(tick.major ? 12 : 6, y));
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
    if (points.size() >= 3) {
        painter.setPen(kAmber);
        painter.setFont(ui::uiFont(12, QFont::DemiBold));
        const auto number = [&](const QString& text, QPointF a, QPointF b) {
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
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAmber);
    for (std::size_t i = 0; i < points.size(); ++i)
        painter.drawEllipse(at(i), 5.0, 5.0);
    painter.restore();
}

CephViewOverlay::CephViewOverlay(CephView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    buildCalibrationPanel();
    m_warning = new ui::QuorStatusRow(ui::QuorStatus::warn, QString::fromUtf8(kUnavailable), this);
    m_caption = cephLabel({}, 14, QFont::DemiBold, Qt::white, this);
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_view, &CephView::changed, this, &CephViewOverlay::refresh);
    refresh();
}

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
    connect(m_firstLength, &ui::QuorTextField::textChanged, this,
            [this](const QString& text) { m_view.setCalibrationLengthText(text); });
    connect(m_secondLength, &ui::QuorTextField::textChanged, this,
            [this](const QString& text) { m_view.setCalibrationSecondLengthText(text); });
    m_save = new ui::QuorPanelButton(QStringLiteral("Сохранить"), {}, glass);
    m_save->setProminent(true);
    m_save->setHelp(QStringLiteral("Сохранить масштаб по отмеченным отрезкам"));
    connect(m_save, &ui::QuorPanelButton::clicked, this, [this] {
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

void CephViewOverlay::refresh()
{
    const CephViewState& s = m_view.state();
    const CephOverlayState state = cephOverlayState(m_view);
    const bool calibrating = state == CephOverlayState::calibration;
    m_panel->setVisible(calibrating);
    m_warning->setVisible(state == CephOverlayState::unavailable);
    if (calibrating) {
        const std::size_t marked = s.calibrationPoints.size();
        m_recalibrationNote->setVisible(s.recalibrating);
        m_cancel->setVisible(s.recalibrating);
        m_secondLength->setVisible(marked >= 3);
        auto* firstEditor = qobject_cast<QLineEdit*>(m_firstLength->editor());
        if (firstEditor)
            firstEditor->setPlaceholderText(marked >= 3 ? QStringLiteral("1-й, мм") : QStringLiteral("Длина, мм"));
        if (m_firstLength->text() != s.calibrationLengthText)
            m_firstLength->setText(s.calibrationLengthText);
        if (m_secondLength->text() != s.calibrationSecondLengthText)
            m_secondLength->setText(s.calibrationSecondLengthText);
        m_save->setEnabled(marked == 2 || marked == 4);
        m_error->setVisible(s.calibrationError.has_value());
        m_error->setText(s.calibrationError.value_or(QString()));
        m_panel->adjustSize();
    }
    m_caption->setText(m_view.imageCaption());
    m_caption->adjustSize();
    place();
    update();
}

void CephViewOverlay::place()
{
    m_caption->move(6, 6);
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

void CephViewOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const CephViewState& s = m_view.state();
    switch (cephOverlayState(m_view)) {
    case CephOverlayState::ruler:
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
    if (cephOverlayState(m_view) != CephOverlayState::calibration) {
        event->ignore();
        return;
    }
    m_press = event->position();
}

void CephViewOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press) {
        event->ignore();
        return;
    }
    const QPointF end = event->position();
    m_view.addCalibrationPoint(end, end - *m_press, QSizeF(size()));
    m_press.reset();
}

} // namespace quor::cephview
