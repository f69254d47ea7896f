// SPDX-License-Identifier: LicenseRef-Quor
// The tracing canvas while a landmark is dragged at zoom 8 on a 3000 x 2400 picture
// (picture, segments, silhouettes, points, the landmark layer and its loupe), one
// painted frame per step; and a library thumbnail of a 3000 x 2400 PNG beside the
// plain QImageReader decode of the same file.
#include "ceph/CephLengthSegments.h"
#include "ceph/CephSourceRecord.h"
#include "ceph/OrtoCephToothContours.h"
#include "cephview/OrtoCephCanvas.h"
#include "cephview/OrtoCephInteractLayer.h"
#include "cephview/OrtoCephLengthLayer.h"
#include "cephview/OrtoCephLibraryView.h"
#include "cephview/OrtoCephOverlay.h"
#include "cephview/OrtoCephToothLayer.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace {

using namespace quor;
using L = ceph::CephLandmark;

// The seed is fixed, so every call gives the same picture. The largest value is 199 + 39 = 238,
// which fits in 8 bits.
QImage picture()
{
    QImage image(3000, 2400, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = uchar((x / 12 + y / 9) % 200 + int(random() % 40));
    }
    return image;
}

// Positions are fractions of the picture's width and height, not pixels. The fixed points are
// assigned after the loop because they replace the random ones drawn for the same landmarks.
ceph::CephPoints landmarks()
{
    ceph::CephPoints points;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.3, 0.7);
    for (const L landmark : ceph::allCephLandmarks())
        points[landmark] = {unit(random), unit(random)};
    points[L::S] = {0.37, 0.35};
    points[L::N] = {0.7, 0.32};
    points[L::PNS] = {0.5, 0.58};
    points[L::ANS] = {0.72, 0.57};
    return points;
}

void canvasDragFrame(benchmark::State& state)
{
    const QImage image = picture();
    const ceph::CephPoints points = landmarks();
    const std::vector<ceph::CephLengthSegment> segments{{{0.4, 0.4}, {0.6, 0.45}}, {{0.45, 0.5}, {0.55, 0.6}}};
    // Computed once before the loop; the timed frames only draw these contours.
    const auto contours = ceph::OrtoCephToothContours::contours(points, {}, 3000, 2400, 0.1, 0.1);
    cephview::OrtoCephCanvas canvas;
    canvas.resize(1200, 900);
    canvas.setImage(image);
    canvas.setResetID(QStringLiteral("bench"));
    // The painter holds segments, contours and points by reference. They are declared before the
    // canvas and so outlive it. Fractions are scaled by the size passed in: on a 1200 x 900 area,
    // S at (0.37, 0.35) lands at (444, 315).
    canvas.overlay()->setPainter([&](QPainter& painter, QSizeF size) {
        cephview::drawCephLengthSegments(painter, segments, QStringList{QStringLiteral("20.0 мм"), QStringLiteral("9.9 мм")},
                                         size);
        cephview::drawCephToothContours(painter, contours, size);
        painter.setBrush(QColor(255, 214, 10));
        for (const auto& [landmark, p] : points)
            painter.drawEllipse(QPointF(p.x * size.width(), p.y * size.height()), 4.5, 4.5);
    });
    auto* layer = new cephview::OrtoCephInteractLayer(canvas.overlay());
    cephview::OrtoCephInteractLayer::Inputs inputs;
    inputs.image = image;
    inputs.landmarks = points;
    inputs.activeLandmark = L::A;
    layer->setInputs(inputs);
    canvas.show();
    // The zoom reached is reported as a counter at the end, so a change in the zoom steps shows up
    // in the results.
    for (int i = 0; i < 10; ++i)
        canvas.zoomIn();
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // The middle of the 1200 x 900 canvas in the layer's coordinates. This point and the start are
    // worked out after zooming, as they depend on where the layer lies and how large it is.
    const QPointF centre = layer->mapFrom(&canvas, QPointF(600, 450));
    const QPointF start(points.at(L::B).x * layer->width(), points.at(L::B).y * layer->height());
    // Writes the dragged position to the local inputs only; setInputs is not called again during
    // the loop.
    layer->setCallbacks({{}, [&](L landmark, core::Vec2 p) {
                             inputs.landmarks[landmark] = p;
                         },
                         {}, {}});
    int step = 0;
    for (auto _ : state) {
        // Moves the pointer on every step, within 57 pixels across and 12 down: step 25 gives an
        // offset of (15, 8). The pattern repeats after 140 steps.
        const QPointF at = centre + QPointF((step % 20) * 3.0, (step % 7) * 2.0);
        layer->gestureChanged(start, at);
        // Paints the canvas and its child widgets at once into the image, without waiting for the
        // event loop. The frame is allocated once, outside the loop.
        canvas.render(&frame);
        ++step;
    }
    layer->gestureEnded(start, centre);
    state.counters["zoom"] = canvas.canvasGeometry().zoom;
}
BENCHMARK(canvasDragFrame)->Unit(benchmark::kMillisecond);

// A picture store in a temporary folder, which QTemporaryDir deletes with the object. The
// picture's file name, S.png, matches the sourceID written to source.json, so the two must change
// together.
struct StoredPicture {
    QTemporaryDir dir;
    std::string id = "orto-trg-00000000-0000-4000-8000-000000000001";
    std::filesystem::path sources() const { return std::filesystem::path(dir.path().toStdString()) / "ceph-sources"; }
    QString png() const { return QString::fromStdString((sources() / id / "S.png").string()); }

    StoredPicture()
    {
        std::filesystem::create_directories(sources() / id);
        picture().save(png(), "PNG");
        std::ofstream(sources() / id / "source.json") << R"({"kind":"imported","sourceID":"S"})";
    }
};

// Made on the first call and kept until exit, so both benchmarks below read the same PNG.
const StoredPicture& stored()
{
    static const StoredPicture picture;
    return picture;
}

void plainDecode(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh reader per iteration, so each one opens and decodes the file from the start.
        QImageReader reader(stored().png());
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(plainDecode)->Unit(benchmark::kMillisecond);

// Passes the store's folder and the id rather than the PNG's path, so finding the picture is part
// of the time.
void libraryThumbnail(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(cephview::OrtoCephLibraryThumbnail::thumbnailPNGData(stored().sources(), stored().id));
}
BENCHMARK(libraryThumbnail)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget exists, which is why this program has its
    // own main. It also takes Qt's options out of argv before the benchmark library parses the
    // rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
