// SPDX-License-Identifier: LicenseRef-Quor
// Drawing shared by the pano panes: fitted image rectangles, glass labels, section ticks
// and the planning objects over a cross-section or the panorama.
#pragma once

#include "pano/PanoSectionPlane.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "volume/PanoramicCurve.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace quor::pano {

/// The rectangle of an image of `aspect` (width / height) fitted and centred in `bounds`.
QRectF fittedRect(double aspect, const QRectF& bounds);

/// A glass plate (radius 9) with its content drawn by the caller; returns the plate.
QRectF paintGlassPlate(QPainter& painter, const QRectF& plate);

/// Text on a small glass plate whose top-left or centre is given; returns the plate.
QRectF paintGlassText(QPainter& painter, const QPointF& anchor, bool anchorIsCentre, const QString& text,
                      const QFont& font, const QColor& colour, double padX = 10, double padY = 6);

/// How a section tick or marker looks: selected, pinned, labelled.
struct SectionMarkStyle {
    bool selected = false;
    bool pinned = false;
    bool labelled = false;
    QColor colour;
};
SectionMarkStyle sectionMarkStyle(std::size_t index, bool selected, bool pinned);
/// A bold 11-point number with a black shadow centred at `centre`.
void paintSectionNumber(QPainter& painter, const QPointF& centre, int number, const QColor& colour);

/// Where section millimetres (x right, y down from the centre) fall in `rect`.
struct SectionMapping {
    QRectF rect;
    double widthMM = 1;
    double heightMM = 1;
    QPointF map(const core::Vec2& mm) const;
};

/// The "Buccal"/"Lingual" labels over a visible image rectangle (none when it is 120 x 30
/// points or smaller).
void paintSideLabels(QPainter& painter, const QRectF& rect, bool lingualOnRight);

/// The canals, implants and measurements of a section plane, drawn by the slice panes'
/// overlays so a section shows them exactly as the MPR panes do.
struct SectionOverlay {
    PanoSectionPlane plane;
    std::vector<planning::NerveCanal> canals;
    std::vector<planning::DentalImplant> implants;
    std::map<core::Uuid, int> ordinals;
    std::vector<planning::Measurement> measurements;
    std::optional<planning::Measurement> inProgress;
};
void paintSectionOverlay(QPainter& painter, const SectionMapping& mapping, const SectionOverlay& overlay);

/// Canals and implants over a panorama of `imageWidth` x `imageHeight` pixels of `pixelMM`
/// sampled along `curve`, drawn by the panorama overlays of the MPR panes.
struct PanoramaOverlay {
    std::vector<planning::NerveCanal> canals;
    std::vector<planning::DentalImplant> implants;
    volume::PanoramicCurve curve;
    double pixelMM = 0.3;
    int imageWidth = 0;
    int imageHeight = 0;
    double slabThicknessMM = 25;
    double volumeHeightMM = 0;
};
void paintPanoramaOverlay(QPainter& painter, const QRectF& imageRect, const PanoramaOverlay& overlay);

} // namespace quor::pano
