// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MPRToothView.h"

#include "planning/DentalPlaneGeometry.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/PaneNavigation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quor::workspace::MPRToothView {

using core::Vec3;
using volume::Mat3;

namespace {

// 0.5 plus one unit in the last place: a long axis exactly 60 degrees from the vertical
// does not count as vertical.
const double kVerticalCosine = std::nextafter(0.5, 1.0);

// Turns the slice panes to the axes of a selected tooth and centres them on it. `selectTooth`
// estimates a frame from the segmentation, and the parts of it that were really measured choose
// the alignment: long axis and arch, long axis only, arch only, or the straight view. The rotation
// functions then look for an orientation near the straight one, so panes keep their familiar
// roles. Rotation, zooms and centre go out together as one `MPRViewState`, animated if the caller
// supplied a way to do so, while the texts explain which alignment was reached.
std::optional<Vec3> centroidOf(const teeth::ToothLabel& label)
{
    if (label.centroidMM.size() != 3)
        return std::nullopt;
    return Vec3{label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]};
}

int fdiOf(const teeth::ToothLabel& label)
{
    // Clamped before the cast, so a label number too large for `int` cannot turn into some other
    // tooth's number.
    return static_cast<int>(std::clamp<std::int64_t>(label.fdi, -1'000'000, 1'000'000));
}

} // namespace

std::optional<teeth::ToothFrame> toothFrame(const core::Uuid& labelID, const std::vector<teeth::ToothLabel>& labels,
                                            const teeth::ToothSections& sections, const Vec3& up, const Vec3& left)
{
    const auto label = std::ranges::find_if(labels, [&](const teeth::ToothLabel& l) { return l.id == labelID; });
    if (label == labels.end())
        return std::nullopt;
    const auto section = sections.find(labelID);
    if (section == sections.end())
        return std::nullopt;
    // The neighbours are the study's teeth as the reports see them: a tooth whose own
    // points give no usable frame does not steer the arch direction.
    const teeth::ReportTeeth study = teeth::ReportTeeth::fromToothLabels(labels, sections, up, left);
    auto frame = teeth::ToothFrame::estimate(fdiOf(*label), section->second.points, study.centers, up, left);
    // The negated comparison rejects a NaN length along with one that is too short.
    if (!frame || !(frame->lengthMM >= kMinFrameLengthMM))
        return std::nullopt;
    return frame;
}

Mat3 tiltAlignedRotation(const Mat3& straight, const Vec3& axis)
{
    const double len = axis.length();
    if (!(len > 1e-9))
        return straight;
    Vec3 n = axis / len;
    std::size_t chosen = 2;
    // The vertical column is kept whenever the tooth lies less than 60 degrees from it, even if
    // another column is nearer. At 50 degrees from the vertical and 40 from a horizontal column,
    // the cosines are 0.64 and 0.77, yet the vertical is chosen.
    if (!(std::abs(n.dot(straight.column(2).normalized())) >= kVerticalCosine)) {
        double best = -1.0;
        // Column 2 comes first and the comparison is strict, so the vertical also wins a tie.
        for (const std::size_t index : {std::size_t{2}, std::size_t{0}, std::size_t{1}}) {
            const double score = std::abs(n.dot(straight.column(index)));
            if (score > best) {
                best = score;
                chosen = index;
            }
        }
    }
    const Vec3 c = straight.column(chosen);
    // A long axis has no preferred sign here; taking the one on the column's side keeps the turn
    // at 90 degrees or less.
    if (n.dot(c) < 0)
        n = -n;
    const Vec3 k = c.cross(n);
    // A zero cross product means the axis already lies along the column, and there is no rotation
    // axis to normalise.
    if (!(k.length() > 1e-9))
        return straight;
    // The cross product's length and the dot product stand in the ratio of sine to cosine, so
    // `atan2` gives the angle even if the column is not of unit length. Multiplying from the left
    // turns all three columns together.
    return planning::multiply(planning::rotationMatrixAboutAxis(k, std::atan2(k.length(), c.dot(n))), straight);
}

Mat3 toothAlignedRotation(const Mat3& straight, const Vec3& axis, const Vec3& mesiodistal)
{
    const double len = axis.length();
    if (!(len > 1e-9))
        return straight;
    const Vec3 n = axis / len;
    // Removes the part along the tooth axis, so that `n`, `m` and their cross product form an
    // orthonormal basis.
    const Vec3 u = mesiodistal - n * n.dot(mesiodistal);
    // A mesiodistal direction parallel to the long axis says nothing about the arch, so only the
    // tilt is used.
    if (!(u.length() > 1e-9))
        return tiltAlignedRotation(straight, n);
    const Vec3 m = u / u.length();
    const std::array<Vec3, 3> basis{n, m, n.cross(m)};
    // Multiplied into column 0 below, this gives each candidate the same handedness as the
    // straight view; otherwise a pane could appear mirrored.
    const double handedness = planning::determinant(straight) < 0 ? -1.0 : 1.0;
    const bool onlyAxisVertical = std::abs(n.dot(straight.column(2).normalized())) >= kVerticalCosine;
    double bestScore = -std::numeric_limits<double>::infinity();
    Mat3 best = straight;
    // The outer index picks the vertical column. A tooth near the vertical allows only its long
    // axis there, leaving 1 x 2 x 4 = 8 candidates; otherwise all 3 x 2 x 4 = 24 are tried.
    for (std::size_t i = 0; i < (onlyAxisVertical ? 1u : 3u); ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (j == i)
                continue;
            for (const auto& [si, sj] : {std::pair{1.0, 1.0}, {1.0, -1.0}, {-1.0, 1.0}, {-1.0, -1.0}}) {
                const Vec3 c2 = basis[i] * si;
                const Vec3 c1 = basis[j] * sj;
                const Vec3 c0 = c1.cross(c2) * handedness;
                // The sum of the matching columns' dot products grows as the angle between the
                // orientations shrinks. For orthonormal columns it is 3 with no turn and 1 after a
                // quarter turn about one axis, so the highest score is the smallest turn.
                const double score =
                    straight.column(0).dot(c0) + straight.column(1).dot(c1) + straight.column(2).dot(c2);
                if (score > bestScore) {
                    bestScore = score;
                    best = Mat3::fromColumns(c0, c1, c2);
                }
            }
        }
    }
    return best;
}

MPRViewState viewState(const Mat3& rotation, const PlaneMap<double>& zooms, const Vec3& center, const Vec3& extent)
{
    // Clamped once and then used for the crosshair and every pane centre, so all panes start on
    // the same point inside the volume.
    const Vec3 crosshair = planning::clampToExtent(center, extent);
    MPRViewState state;
    state.rotation = rotation;
    state.crosshair = crosshair;
    for (const DentalPlane plane : kDentalPlanes)
        state.paneCenters[plane] = crosshair;
    state.paneZooms = zooms;
    return state;
}

QString toothGenitive(int fdi)
{
    // Numbers below 1 mean that the tooth has no number, and the text says so instead of showing 0
    // or a negative value.
    return fdi < 1 ? QStringLiteral("зуба без номера") : QStringLiteral("зуба ") + QString::number(fdi);
}

QString toothDative(int fdi)
{
    return fdi < 1 ? QStringLiteral("зубу без номера") : QStringLiteral("зубу ") + QString::number(fdi);
}

std::optional<QString> fallbackMessage(int fdi, Alignment alignment)
{
    switch (alignment) {
    case Alignment::tooth:
    case Alignment::tilt:
        return std::nullopt;
    case Alignment::arch:
        return QStringLiteral("Наклон ") + toothGenitive(fdi) +
               QStringLiteral(" по разметке не определён: оси повёрнуты только по дуге");
    case Alignment::none:
        return QStringLiteral("Оси ") + toothGenitive(fdi) + QStringLiteral(" по разметке не определены: показан прямой вид");
    }
    return std::nullopt;
}

std::optional<QString> badgeTitle(int fdi, Alignment alignment)
{
    switch (alignment) {
    case Alignment::tooth:
    case Alignment::tilt:
        return QStringLiteral("Оси по ") + toothDative(fdi);
    case Alignment::arch:
        return QStringLiteral("Оси по дуге у ") + toothGenitive(fdi);
    case Alignment::none:
        return std::nullopt;
    }
    return std::nullopt;
}

QString badgeHelp(int fdi, Alignment alignment)
{
    QString text;
    switch (alignment) {
    case Alignment::tooth:
        text = QStringLiteral("Окна повёрнуты по осям ") + toothGenitive(fdi) + QStringLiteral(": по его длинной оси и по дуге.");
        break;
    case Alignment::tilt:
        text = QStringLiteral("Окна наклонены по длинной оси ") + toothGenitive(fdi) +
               QStringLiteral(". Направление дуги у этого зуба не определено.");
        break;
    case Alignment::arch:
        text = QStringLiteral("Окна повёрнуты по дуге у ") + toothGenitive(fdi) +
               QStringLiteral(". Наклон зуба по разметке не определён.");
        break;
    case Alignment::none:
        break;
    }
    return text + QStringLiteral(" Оси построены по разметке AI — сверьте со снимком. Крестик или клавиша 0 "
                                 "возвращают прямые оси.");
}

void selectTooth(DentalViewModel& model, const ToothSelection& selection, const core::Uuid& labelID)
{
    const auto label =
        std::ranges::find_if(selection.labels, [&](const teeth::ToothLabel& l) { return l.id == labelID; });
    if (label == selection.labels.end() || !model.volume())
        return;
    const auto centroid = centroidOf(*label);
    if (!centroid)
        return;
    const volume::Volume& volume = *model.volume();
    const Mat3 straight = planning::straightOrientation(volume.voxelToLPS, volume.hasOrientation);
    // Without a known orientation the volume's own z and x axes stand in for the anatomical
    // directions.
    const Vec3 up = volume.hasOrientation ? straight.column(2).normalized() : Vec3{0, 0, 1};
    const Vec3 right = volume.hasOrientation ? straight.column(0).normalized() : Vec3{1, 0, 0};
    const auto frame = toothFrame(labelID, selection.labels, selection.sections, up, right);

    Alignment alignment = Alignment::none;
    Mat3 rotation = straight;
    // Both flags are needed for full alignment, because a frame can exist although its axis or its
    // arch direction was not derived from the data.
    if (frame && frame->axisFromShape && frame->archFromNeighbours) {
        alignment = Alignment::tooth;
        rotation = toothAlignedRotation(straight, frame->axis, frame->mesiodistal);
    } else if (frame && frame->axisFromShape) {
        alignment = Alignment::tilt;
        rotation = tiltAlignedRotation(straight, frame->axis);
    } else if (frame && frame->archFromNeighbours) {
        alignment = Alignment::arch;
        rotation = toothAlignedRotation(straight, frame->axis, frame->mesiodistal);
    }

    // Starts from the current zooms, so a pane that fails the size test below keeps the one it
    // has.
    PlaneMap<double> zooms = model.paneZooms();
    for (const DentalPlane plane : kDentalPlanes) {
        // A default `QSizeF` is -1 by -1, so a pane without a recorded size fails the `shortSide`
        // test.
        QSizeF size;
        if (model.focusedPlane() == plane)
            size = model.focusPaneSize();
        else if (const auto it = model.paneSizes().find(plane); it != model.paneSizes().end())
            size = it->second;
        const auto zoomIt = zooms.find(plane);
        const double oldZoom = zoomIt == zooms.end() ? 1.0 : zoomIt->second;
        const double shortSide = std::min(size.width(), size.height());
        const double k = PaneNavigation::fitScale(volume, plane, size.width(), size.height());
        // The zoom is only raised towards the tooth, up to the maximum. A short side of 600 with k
        // = 0.2 asks for 2.0: an old zoom of 1.0 becomes 2.0, one of 3.0 stays, both subject to
        // `kMaxZoom`.
        if (shortSide >= 50 && k > 0 && std::isfinite(k))
            zooms[plane] = std::min(std::max(oldZoom, shortSide * k / 60.0), PaneNavigation::kMaxZoom);
    }
    // Even without a frame the panes move to the tooth, which is why a label without a usable
    // centroid was turned away earlier.
    const Vec3 centre = frame ? frame->center : *centroid;
    const MPRViewState target = viewState(rotation, zooms, centre, PaneNavigation::extentOf(volume));
    const int fdi = fdiOf(*label);
    model.setSelectedTooth(MPRSelectedTooth{labelID, fdi, alignment});
    if (const auto text = fallbackMessage(fdi, alignment)) {
        if (selection.showTransientMessage)
            selection.showTransientMessage(*text);
        else
            model.setAutoTraceMessage(*text);
    }
    // Any running view animation is finished before the new target is applied, so two moves do not
    // overlap.
    model.finishViewAnimation();
    if (selection.animateView)
        selection.animateView(target, 0.35);
    else
        model.applyViewState(target);
}

void selectToothByFDI(DentalViewModel& model, const ToothSelection& selection, int fdi)
{
    // If several labels carry the same number, the first in the list is selected; an unknown
    // number changes nothing.
    const auto label = std::ranges::find_if(selection.labels, [fdi](const teeth::ToothLabel& l) { return l.fdi == fdi; });
    if (label != selection.labels.end())
        selectTooth(model, selection, label->id);
}

} // namespace quor::workspace::MPRToothView
