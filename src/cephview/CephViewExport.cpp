// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewExport.h"

#include "ceph/CephAvailability.h"
#include "ceph/CephCatalogue.h"
#include "ceph/CephLandmarkDetector.h"
#include "cephview/CephView.h"
#include "ui/ImageSavePanel.h"
#include "volume/CephRuler.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <variant>

namespace quor::cephview {

namespace {

using L = ceph::CephLandmark;
using core::Vec2;

const QColor kSystemYellow(255, 214, 10);

/// The overlay's canvas: a premultiplied RGBA copy with `image` drawn over it.
std::optional<QImage> canvasCopy(const QImage& image)
{
    // Callers treat an empty result as "no overlay possible" and return the picture they were
    // given.
    if (image.isNull())
        return std::nullopt;
    // A fixed format lets the overlays be painted whatever format the source has; QPainter cannot
    // paint on an indexed image, for example. A failed allocation shows up as a null image, hence
    // the second check.
    QImage copy(image.size(), QImage::Format_RGBA8888_Premultiplied);
    if (copy.isNull())
        return std::nullopt;
    // A new QImage holds uninitialised pixels, which would show through any translucent part of
    // the source.
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    // The explicit target rectangle maps source pixels one to one even if the image carries a
    // device pixel ratio other than 1.
    painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    return copy;
}

QFont pixelFont(double size, bool bold)
{
    QFont font;
    // Sizes are in whole pixels, so the text does not depend on the device's resolution: 11.2
    // gives 11. The lower limit of 1 is there because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setBold(bold);
    return font;
}

QString labelText(L landmark)
{
    const std::string_view code = ceph::cephDisplayCode(landmark);
    // The length is passed explicitly because a `string_view` need not end in a null character.
    return QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
}

QPointF pixelOf(Vec2 fraction, const QImage& image)
{
    return {fraction.x * image.width(), fraction.y * image.height()};
}

} // namespace

std::vector<CephConstructionLine> cephConstructionLines(const ceph::CephPoints& points)
{
    std::vector<CephConstructionLine> lines;
    const auto line = [&](const char* label, std::optional<Vec2> p, std::optional<Vec2> q, double share) {
        // A line with a missing end is left out without a placeholder, so positions in the result
        // are not fixed; identify a line by its label.
        if (!p || !q)
            return;
        const Vec2 d{q->x - p->x, q->y - p->y};
        // The share applies at each end. From x = 0.2 to 0.6 with a share of 0.25 the difference
        // is 0.4, so the line runs from 0.1 to 0.7. Ends may fall outside 0..1.
        lines.push_back({{p->x - share * d.x, p->y - share * d.y}, {q->x + share * d.x, q->y + share * d.y}, label});
    };
    const auto at = [&](L landmark) -> std::optional<Vec2> {
        const auto it = points.find(landmark);
        return it == points.end() ? std::nullopt : std::optional<Vec2>(it->second);
    };
    const auto mid = [&](L a, L b) -> std::optional<Vec2> {
        // Both landmarks are required, so FOP appears only when all four of its points are placed.
        const auto p = at(a), q = at(b);
        if (!p || !q)
            return std::nullopt;
        return Vec2{(p->x + q->x) / 2.0, (p->y + q->y) / 2.0};
    };
    line("SN", at(L::S), at(L::N), 0.15);
    line("FH", at(L::Po), at(L::Or), 0.25);
    const std::optional<Vec2> gonion = ceph::cephConstructedGonion(points);
    // RL and MP switch together so that they meet at the same constructed gonion. In the fallback
    // each stands alone, so one can be drawn without the other, and MP prefers Mt to Go.
    if (gonion && at(L::Ar) && at(L::Me)) {
        line("RL", at(L::Ar), gonion, 0.08);
        line("MP", gonion, at(L::Me), 0.12);
    } else {
        line("RL", at(L::Ar), at(L::Rt), 0.35);
        line("MP", at(L::Mt) ? at(L::Mt) : at(L::Go), at(L::Me), 0.25);
    }
    line("NL", at(L::ANS), at(L::PNS), 0.25);
    line("NA", at(L::N), at(L::A), 0.1);
    line("NB", at(L::N), at(L::B), 0.1);
    line("U1", at(L::U1A), at(L::U1E), 0.35);
    line("L1", at(L::L1A), at(L::L1E), 0.35);
    line("E", at(L::Prn), at(L::PogS), 0.3);
    line("S", at(L::Sl), at(L::PogS), 0.3);
    line("Ba-N", at(L::Ba), at(L::N), 0.05);
    line("ось", at(L::Pt), at(L::Gn), 0.1);
    line("Xi-Pm", at(L::Xi), at(L::Pm), 0.1);
    line("SO", at(L::Cl), at(L::RO), 0.4);
    line("", at(L::Sn), at(L::Cm), 0.6);
    line("FOP", mid(L::U6, L::L6), mid(L::U4, L::L4), 0.6);
    return lines;
}

CephExportOverlayMetrics cephExportOverlayMetrics(double height)
{
    // The lower limits keep overlays legible on small pictures. At a height of 1000 the landmark
    // font is 16 and the mark radius 5; at 500 the computed 8 and 2.5 are raised to 12 and 4.
    CephExportOverlayMetrics metrics;
    metrics.rulerFont = std::max(height * 0.014, 11.0);
    metrics.landmarkFont = std::max(height * 0.016, 12.0);
    metrics.markRadius = std::max(height * 0.005, 4.0);
    // Derived from the radius after its own limit, so the radius has to be set first: at a height
    // of 500 it is 4 × 0.45 = 1.8, raised to 2.
    metrics.ringWidth = std::max(metrics.markRadius * 0.45, 2.0);
    metrics.lineWidth = std::max(height * 0.0012, 1.0);
    return metrics;
}

// The overlays are specified with the origin at the bottom-left corner; Qt's is the
// top-left, so a height y from the bottom is drawn at H - y.
QImage exportOverlayRuler(const QImage& image, double pixelSizeMM)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes;
    // infinity needs the separate test.
    if (!(pixelSizeMM > 0.0) || !std::isfinite(pixelSizeMM))
        return image;
    auto copy = canvasCopy(image);
    if (!copy)
        return image;
    const double W = image.width();
    const double H = image.height();
    const double f = cephExportOverlayMetrics(H).rulerFont;
    QPainter painter(&*copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(pixelFont(f, false));
    painter.setPen(Qt::white);
    // Pixels per millimetre: 0.1 mm per pixel gives 10.
    const double perMM = 1.0 / pixelSizeMM;
    for (const volume::CephRuler::Tick& tick : volume::CephRuler::ticks(H, perMM)) {
        const double length = tick.major ? 14.0 : 7.0;
        // Offsets count up from the bottom edge and the bar lies just above its height: with H =
        // 1000 and an offset of 100 it covers y from 898.5 to 900.
        painter.fillRect(QRectF(0, H - tick.offset - 1.5, length, 1.5), Qt::white);
        // Zero gets no number, as both rulers start in the same corner. The baseline sits half a
        // font size below the tick, which roughly centres the number on it: offset 100 and font 14
        // with H = 1000 give y = 907.
        if (tick.major && tick.mm > 0.0)
            painter.drawText(QPointF(18, H - (tick.offset - f / 2.0)),
                             QString::number(static_cast<long long>(std::lround(tick.mm))));
    }
    for (const volume::CephRuler::Tick& tick : volume::CephRuler::ticks(W, perMM)) {
        const double length = tick.major ? 14.0 : 7.0;
        painter.fillRect(QRectF(tick.offset, H - length, 1.5, length), Qt::white);
        // The number starts just right of its tick, and its baseline is 16 pixels above the edge,
        // clear of the 14-pixel major ticks.
        if (tick.major && tick.mm > 0.0)
            painter.drawText(QPointF(tick.offset + 2, H - 16),
                             QString::number(static_cast<long long>(std::lround(tick.mm))));
    }
    // Ending the painter first matters for the return: copying a QImage that is still being
    // painted on makes a deep copy of its pixels.
    painter.end();
    return *copy;
}

QImage exportOverlayConstructions(const QImage& image, const std::vector<CephConstructionLine>& lines,
                                  std::optional<core::Vec2> gonion)
{
    auto copy = canvasCopy(image);
    if (!copy)
        return image;
    const CephExportOverlayMetrics metrics = cephExportOverlayMetrics(image.height());
    QPainter painter(&*copy);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = kSystemYellow;
    // The picture stays visible through the lines. The gonion's ring is drawn with the same pen.
    colour.setAlphaF(0.7F);
    painter.setPen(QPen(colour, metrics.lineWidth));
    for (const CephConstructionLine& line : lines)
        painter.drawLine(pixelOf(line.a, image), pixelOf(line.b, image));
    if (gonion) {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(pixelOf(*gonion, image), metrics.markRadius, metrics.markRadius);
    }
    painter.end();
    return *copy;
}

std::vector<CephLabelPlace> cephExportLabelPlaces(QSize picture, const ceph::CephPoints& points)
{
    const CephExportOverlayMetrics metrics = cephExportOverlayMetrics(picture.height());
    // Measured on a picture like the one the export paints (the painter's device decides).
    const QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
    const QFontMetricsF font(pixelFont(metrics.landmarkFont, true), &device);
    // One request per point in the map's order. exportOverlayLandmarks reads the places back by
    // position, so skipping or reordering a point here would put labels at the wrong marks.
    std::vector<CephLabelRequest> requests;
    for (const auto& [landmark, point] : points)
        requests.push_back({QPointF(point.x * picture.width(), point.y * picture.height()),
                            font.horizontalAdvance(labelText(landmark)), font.ascent(), font.descent()});
    return layOutCephLabels(requests, metrics.markRadius, metrics.landmarkFont, 4.0, QSizeF(picture));
}

QImage exportOverlayLandmarks(const QImage& image, const ceph::CephPoints& points,
                              const std::set<ceph::CephLandmark>& untouched)
{
    auto copy = canvasCopy(image);
    if (!copy)
        return image;
    const CephExportOverlayMetrics metrics = cephExportOverlayMetrics(image.height());
    const double r = metrics.markRadius;
    QPainter painter(&*copy);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [landmark, point] : points) {
        // A ring leaves the picture visible inside it, which tells an untouched proposal apart
        // from a filled mark.
        if (untouched.contains(landmark)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kSystemYellow, metrics.ringWidth));
        } else {
            painter.setBrush(kSystemYellow);
            painter.setPen(QPen(Qt::white, 1.5));
        }
        painter.drawEllipse(pixelOf(point, image), r, r);
    }
    // The labels after every mark, each where it covers no other: close landmarks
    // (the incisor edges, the soft-tissue chin) otherwise printed their codes over each other.
    painter.setFont(pixelFont(metrics.landmarkFont, true));
    // Uses the same picture size, points and font as the painting below, so the reserved boxes
    // match the drawn text.
    const std::vector<CephLabelPlace> places = cephExportLabelPlaces(image.size(), points);
    std::size_t i = 0;
    for (const auto& [landmark, point] : points) {
        const CephLabelPlace& place = places[i++];
        if (place.displaced) {
            // A leader from the mark's rim to the nearest point of the moved label.
            const QPointF c = pixelOf(point, image);
            // Clamping the centre into the box gives the box's nearest point: a centre at (100,
            // 100) and a box starting at x = 130 that spans y = 100 give (130, 100).
            const QPointF near(std::clamp(c.x(), place.box.left(), place.box.right()),
                               std::clamp(c.y(), place.box.top(), place.box.bottom()));
            const QPointF d = near - c;
            const double length = std::hypot(d.x(), d.y());
            // When the label reaches into the mark there is no gap to bridge. The test also
            // prevents a division by zero when the centre lies inside the box.
            if (length > r) {
                painter.setPen(QPen(Qt::white, 1.0));
                // Starts on the rim instead of the centre: with r = 5, centre (100, 100) and
                // nearest point (130, 100), the leader runs from x = 105 to 130.
                painter.drawLine(c + d * (r / length), near);
            }
        }
        painter.setPen(Qt::white);
        painter.drawText(place.baseline, labelText(landmark));
    }
    painter.end();
    return *copy;
}

std::string cephReportTitle(const CephView& view)
{
    return "Анализ «" + view.analysis().title() + "» · боковая ТРГ";
}

QString cephImageExportName(const CephView& view)
{
    return view.state().axis == volume::Volume::CephAxis::frontal ? QStringLiteral("ТРГ_прямая")
                                                                  : QStringLiteral("ТРГ_боковая");
}

QString cephReportFileName(const std::string& patientName)
{
    QString name = QString::fromStdString(patientName);
    // Every replacement swaps one character for one, so "A^B/C" becomes "A B_C" and the fallback
    // below applies only to a name that was empty from the start.
    name.replace(QLatin1Char('^'), QLatin1Char(' '));
    for (const QChar unsafe : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        name.replace(unsafe, QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("ТРГ");
    return QStringLiteral("Цефалометрия_") + name + QStringLiteral(".pdf");
}

QImage cephExportImage(const CephView& view, bool forReport)
{
    const CephViewState& s = view.state();
    // Without a slice or a picture the result is a null image, which callers can test with
    // `isNull`.
    if (!s.slice || s.image.isNull())
        return {};
    // Each overlay paints on the result of the one before, so the order is the stacking order:
    // ruler, then construction lines, then marks and labels on top.
    QImage image = exportOverlayRuler(s.image, s.slice->pixelSize[0]);
    if (!view.markupFitsImage())
        return image;
    // Display fractions are needed here because the picture is painted as shown; the stored
    // landmarks would land on the wrong side while it is flipped.
    const ceph::CephPoints points = view.displayLandmarks();
    // The report ignores the screen's switch, so its picture has the lines even when they are
    // turned off there.
    if (forReport || s.showConstructions)
        image = exportOverlayConstructions(image, cephConstructionLines(points), ceph::cephConstructedGonion(points));
    const auto untouchedList = view.untouchedAILandmarks();
    return exportOverlayLandmarks(image, points, std::set<L>(untouchedList.begin(), untouchedList.end()));
}

std::string cephReportPatientName(const CephView& view)
{
    // cephReportInput applies the same condition to the name and the study date; keep the two in
    // step so that the title data and the report agree.
    if (view.state().libraryID || !view.series())
        return {};
    const dicom::DicomFileList files = view.series()->files();
    return !files.empty() && files.front() ? files.front()->metadata().patientName : std::string();
}

CephReportInput cephReportInput(const CephView& view)
{
    const CephViewState& s = view.state();
    CephReportInput input;
    input.image = cephExportImage(view, true);
    const ceph::CephImageScale scale = view.imageScale();
    // Metrics come from the stored landmarks, not the displayed ones, so flipping the view does
    // not change what is passed in. Everything is computed first, then the chosen analysis picks
    // its own rows.
    const std::vector<ceph::CephMetric> all =
        ceph::computeCephMetrics(s.landmarks, s.patientSex, view.unavailableNotes(), scale);
    input.metrics = view.analysis().metrics(all);
    if (!s.libraryID && view.series()) {
        const dicom::DicomFileList files = view.series()->files();
        if (!files.empty() && files.front()) {
            input.patientName = files.front()->metadata().patientName;
            input.studyDate = files.front()->metadata().studyDate;
        }
    }
    // Must follow the selection of rows above, so that the summary speaks only of points the
    // chosen analysis needs.
    input.missingPointsNote = ceph::cephMissingPointsSummary(input.metrics);
    // The source record is read without a check of its own; the imported-image test before it has
    // to guarantee that it is there.
    if (view.isImportedImage() && s.sourceRecord->scaleNote)
        input.scaleNote = "Масштаб из DICOM не подтверждён: линейные показатели ориентировочные.";
    // The notes are appended in a fixed order: projection notes, then markup warnings, then the
    // note on untouched AI points.
    for (const std::string& text : ceph::groupCephNotesByText(view.projectionNotes()))
        input.notes.push_back(text + ". Показатели по этим точкам не рассчитаны.");
    // Landmarks outside the chosen analysis are left out, so the report does not warn about points
    // it does not use.
    ceph::CephPoints analysisPoints;
    for (const auto& [landmark, point] : s.landmarks)
        if (view.analysisIncludes(landmark))
            analysisPoints[landmark] = point;
    for (const std::string& warning : ceph::cephMarkupWarnings(analysisPoints, scale))
        input.notes.push_back(warning);
    if (const auto note = view.aiUntouchedNote())
        input.notes.push_back(*note);
    input.title = cephReportTitle(view);
    // Depends on which kind of analysis is selected, not on its rows: true only while the state
    // holds a template.
    input.keepsAllRows = std::holds_alternative<ceph::OrtoCephTemplate>(s.analysis);
    return input;
}

std::expected<void, QString> writeCephReport(const QByteArray& pdf, const QString& path)
{
    const QString prefix = QStringLiteral("Не удалось сохранить файл: ");
    // Checked before the path is touched, so a failed drawing does not replace an existing file
    // with an empty one.
    if (pdf.isEmpty())
        return std::unexpected(prefix + QStringLiteral("не удалось сформировать PDF."));
    // An empty reason means success; any other text is appended to the common prefix to form the
    // sentence for the user.
    if (const QString reason = ui::writeChosenFile(path, pdf); !reason.isEmpty())
        return std::unexpected(prefix + reason);
    return {};
}

} // namespace quor::cephview
