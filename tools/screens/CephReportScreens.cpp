// SPDX-License-Identifier: LicenseRef-Quor
// The ceph analysis report as its pages look: a one-page report with notes and a
// two-page report whose table breaks onto the second page, rendered through QtPdf.
#include "ScreenRegistry.h"

#include "ceph/CephCatalogue.h"
#include "ceph/CephImageSource.h"
#include "cephview/CephReport.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <memory>

namespace {

using namespace quor;

/// A grey lateral head on black: skull, jaws and a soft-tissue profile.
QImage syntheticCephalogram()
{
    QImage image(1200, 1000, QImage::Format_Grayscale8);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawEllipse(QRectF(250, 80, 700, 760));
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(QRectF(300, 120, 560, 420));
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(QRectF(640, 560, 240, 90), 30, 30);
    p.drawRoundedRect(QRectF(560, 690, 300, 110), 40, 40);
    p.setPen(QPen(QColor(235, 235, 235), 6));
    // Each stroke starts inside the upper jaw block, which ends at y 650, and finishes inside the
    // lower one, which begins at y 690, so the gap between them is bridged. The last stroke runs
    // from x 840 to 850, still within both blocks.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(690 + i * 30, 640), QPointF(700 + i * 30, 700));
    return image;
}

// The positions are fractions of the picture, independent of its pixel count, but they hold the
// intended millimetres only on a picture of 120 x 100 mm.
ceph::CephPoints tracedFace()
{
    using L = ceph::CephLandmark;
    // 1200 x 1000 pixels at 0.1 mm make 120 x 100 mm, hence the divisors: S at (50, 50) mm becomes
    // (0.417, 0.5), which is pixel (500, 500). Change the size or the pixel spacing passed to
    // computeCephMetrics and these must follow.
    const auto mm = [](double x, double y) { return core::Vec2{x / 120.0, y / 100.0}; };
    return {{L::S, mm(50, 50)},    {L::N, mm(115, 45)},   {L::A, mm(112, 80)},   {L::B, mm(108, 105)},
            {L::Go, mm(50, 108)},  {L::Gn, mm(110, 122)}, {L::Me, mm(105, 125)}, {L::Po, mm(30, 66)},
            {L::Or, mm(100, 65)},  {L::Mt, mm(60, 115)},  {L::Ar, mm(45, 75)},   {L::Rt, mm(48, 100)},
            {L::U1E, mm(114, 95)}, {L::U1A, mm(105, 75)}, {L::L1E, mm(112, 94)}, {L::L1A, mm(100, 112)},
            {L::U1V, mm(116, 90)}, {L::L1V, mm(113, 98)}, {L::ANS, mm(118, 75)}, {L::PNS, mm(70, 77)}};
}

std::unique_ptr<QWidget> reportPages(bool manyRows)
{
    cephview::CephReportInput input;
    input.image = syntheticCephalogram();
    std::vector<ceph::CephMetric> all =
        ceph::computeCephMetrics(tracedFace(), ceph::CephSex::female, {}, {1200, 1000, 0.1, 0.1});
    if (manyRows) {
        input.metrics = all;
        input.keepsAllRows = true;
    } else {
        // The first nine rows are taken without a length check, so the computed list must hold at
        // least nine.
        input.metrics.assign(all.begin(), all.begin() + 9);
    }
    input.patientName = "IVANOV^IVAN";
    input.studyDate = "20240131";
    // Worked out after the rows are chosen, so it speaks of the metrics in this report and not of
    // the full list.
    input.missingPointsNote = ceph::cephMissingPointsSummary(input.metrics);
    input.scaleNote = ceph::kCephDicomScaleNote;
    input.notes = {"Gn ниже Me на 0.6 мм — Me должна быть самой нижней точкой симфиза на наружном контуре. "
                   "Проверьте Me."};
    input.title = "Анализ «Steiner» · боковая ТРГ";
    const QByteArray bytes = cephview::makeCephReportPDF(input);

    auto widget = std::make_unique<QWidget>();
    widget->setStyleSheet(QStringLiteral("background: #5a5a5a;"));
    auto* layout = new QHBoxLayout(widget.get());
    // The document reads from this buffer while it renders, so the buffer has to stay open and
    // outlive it. As a child of the widget it does, since the document is a local of this
    // function.
    auto* buffer = new QBuffer(widget.get());
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(buffer);
    for (int page = 0; page < std::min(document.pageCount(), 2); ++page) {
        auto* label = new QLabel(widget.get());
        const QImage rendered = document.render(page, QSize(700, 990));
        // A rendered page can be transparent where nothing is printed, and without the white
        // underlay the widget's grey would show through as paper.
        QImage white(rendered.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter(&white).drawImage(0, 0, rendered);
        label->setPixmap(QPixmap::fromImage(white));
        layout->addWidget(label);
    }
    return widget;
}

QUOR_REGISTER_SCREEN("ceph-report-one-page", QSize(760, 1040), [] { return reportPages(false); }, {});
// Two pages of 700 pixels side by side leave 80 pixels of the 1480 for margins and spacing.
QUOR_REGISTER_SCREEN("ceph-report-page-break", QSize(1480, 1040), [] { return reportPages(true); }, {});

} // namespace
