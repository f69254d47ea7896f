// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's calibration of imported pictures: the measured points, the lengths typed
// for them and the scale they give.
#include "cephview/CephView.h"

#include "ceph/CephSourceStore.h"
#include "desktop/QtText.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

} // namespace

// Accepts a comma or a point as the decimal mark, so "12,5" gives 12.5. The number must fill the
// whole trimmed text: "12 mm" is refused, and so is "1,234.5", which becomes "1.234.5" and stops
// parsing at the second point. Empty text, zero, negative and non-finite values give nullopt.
std::optional<double> parseCephLength(const QString& text)
{
    const std::string trimmed = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toStdString();
    if (trimmed.empty())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    // from_chars also reads "inf" and "nan", so the finite check is needed besides the sign check.
    if (!std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return value;
}

// Stores the point as a fraction of the displayed rectangle, which keeps it valid when the picture
// is shown at another size: x = 300 in a width of 600 is stored as 0.5.
void CephView::addCalibrationPoint(QPointF location, QPointF translation, QSizeF rectSize)
{
    // A movement of 4 or more counts as a drag and places nothing: (2, 3) is about 3.6 and passes,
    // (3, 3) is about 4.2 and does not.
    if (std::hypot(translation.x(), translation.y()) >= 4.0)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
    // before the division.
    if (!(rectSize.width() > 0.0) || !(rectSize.height() > 0.0))
        return;
    const QPointF point(std::clamp(location.x() / rectSize.width(), 0.0, 1.0),
                        std::clamp(location.y() / rectSize.height(), 0.0, 1.0));
    // Four points make two full segments, so a fifth click starts a new set with itself as the
    // first point.
    if (m_state.calibrationPoints.size() >= 4)
        m_state.calibrationPoints.clear();
    m_state.calibrationPoints.push_back(point);
    m_state.calibrationError.reset();
    markChanged();
}

// Keeps the raw text, even if it is not a number yet; it is parsed only in saveCalibration().
void CephView::setCalibrationLengthText(const QString& text)
{
    m_state.calibrationLengthText = text;
    markChanged();
}

void CephView::setCalibrationSecondLengthText(const QString& text)
{
    m_state.calibrationSecondLengthText = text;
    markChanged();
}

// Prefers the pixel size kept in the source record and falls back to the displayed image when
// either side is absent or below 1.
QSizeF CephView::calibrationImageSize() const
{
    const auto& record = m_state.sourceRecord;
    if (record && record->pixelWidth && record->pixelHeight && *record->pixelWidth >= 1 && *record->pixelHeight >= 1)
        return {static_cast<double>(*record->pixelWidth), static_cast<double>(*record->pixelHeight)};
    return {static_cast<double>(m_state.image.width()), static_cast<double>(m_state.image.height())};
}

// Works on one segment (two points) or two segments (four points), each with its own typed length.
// A refusal only sets the error text, so the user's points and lengths stay for another try; they
// are cleared only after the store has accepted the new scale.
void CephView::saveCalibration(double widthPx, double heightPx)
{
    if (!imageStillListed())
        return;
    const std::size_t count = m_state.calibrationPoints.size();
    const auto refuse = [this](const char* message) {
        m_state.calibrationError = QString::fromUtf8(message);
        markChanged();
    };
    if (count != 2 && count != 4) {
        refuse(count == 3 ? "Отметьте второй конец второго отрезка." : "Сначала отметьте две точки.");
        return;
    }
    const auto toVec = [](QPointF p) { return core::Vec2{p.x(), p.y()}; };
    const auto first = parseCephLength(m_state.calibrationLengthText);
    if (!first) {
        refuse("Введите известную длину в миллиметрах.");
        return;
    }
    std::vector<ceph::CephCalibrationSegment> segments{
        {toVec(m_state.calibrationPoints[0]), toVec(m_state.calibrationPoints[1]), *first}};
    if (count == 4) {
        const auto second = parseCephLength(m_state.calibrationSecondLengthText);
        if (!second) {
            refuse("Введите длину второго отрезка в миллиметрах.");
            return;
        }
        segments.push_back({toVec(m_state.calibrationPoints[2]), toVec(m_state.calibrationPoints[3]), *second});
    }
    const auto size = ceph::cephCalibrationPixelSize(segments, widthPx, heightPx);
    if (!size) {
        refuse(count == 2 ? "Точки расположены слишком близко."
                          : "Второй отрезок отметьте поперёк первого и проверьте обе длины.");
        return;
    }
    if (!m_state.sourceRecord || !m_services.sources)
        return;
    // A copy, because m_state.sourceRecord is overwritten below while the old record is still
    // needed for the non-square check.
    const ceph::CephSourceRecord previous = *m_state.sourceRecord;
    auto saved = m_services.sources->saveCephSourceScale(studyKey(), previous, *size);
    if (!saved) {
        m_state.calibrationError = qText(saved.error().message());
        markChanged();
        return;
    }
    m_state.sourceRecord = *saved;
    const bool nonSquare = previous.hasNonSquarePixels() || saved->hasNonSquarePixels();
    if (!nonSquare && m_state.slice) {
        // The slice is replaced by a rescaled copy, not edited in place: a running AI placement
        // may share the old one.
        auto rescaled = std::make_shared<volume::Slice2D>(*m_state.slice);
        rescaled->pixelSize = {size->first, size->second};
        m_state.slice = std::move(rescaled);
    }
    m_state.calibrationPoints.clear();
    m_state.calibrationLengthText.clear();
    m_state.calibrationSecondLengthText.clear();
    m_state.calibrationError.reset();
    m_state.status.clear();
    renderImage();
    m_state.recalibrating = false;
    markChanged();
    if (nonSquare) {
        // Resampled anew to square pixels at the new scale, after this commit returns.
        const ceph::CephSourceRecord record = *saved;
        // The record is captured by value since this function's locals are gone when the timer
        // fires, and with this as the context object the call is dropped if the view is destroyed
        // first.
        QTimer::singleShot(0, this, [this, record] { openStoredSource(record); });
    }
}

// Clears the points and the error but keeps the typed lengths and the recalibration mode;
// cancelRecalibration() also leaves that mode.
void CephView::resetCalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationError.reset();
    markChanged();
}

void CephView::cancelRecalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationError.reset();
    m_state.recalibrating = false;
    markChanged();
}

} // namespace quor::cephview
