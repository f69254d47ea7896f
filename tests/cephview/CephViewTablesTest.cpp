// SPDX-License-Identifier: LicenseRef-Quor
#include "CephViewHarness.h"

#include "ceph/CephCatalogue.h"
#include "cephview/CephViewDisplayPanel.h"
#include "cephview/CephViewExport.h"
#include "cephview/CephViewLandmarkPanel.h"
#include "cephview/CephViewMetricsTable.h"
#include "cephview/CephViewOverlay.h"
#include "cephview/CephViewScreen.h"
#include "cephview/CephViewToolbar.h"
#include "cephview/OrtoCephPDFPagePicker.h"
#include "ui/Glass.h"
#include "ui/Motion.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "CephViewFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QtCore/QElapsedTimer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace quor::cephview {
namespace {

using test::CephViewHarness;
using L = ceph::CephLandmark;

ceph::CephMetric metric(const char* unit, std::optional<double> value, std::optional<double> norm, double sd)
{
    ceph::CephMetric m;
    m.id = "X";
    m.group = "G";
    m.name = "Угол";
    m.unit = unit;
    m.value = value;
    m.norm = norm;
    m.sd = sd;
    return m;
}

TEST(CephViewMetricsTest, BandsValuesAndStatusTexts)
{
    const ceph::CephMetric far = metric("°", 87, 82, 2);
    EXPECT_EQ(cephMetricBand(far), 2);
    EXPECT_EQ(ceph::cephSdTrend(far), "2↑");
    EXPECT_EQ(cephMetricStatusText(far), QStringLiteral("Угол — больше табличного значения на 2–3 SD (тренд 2↑)"));
    const ceph::CephMetric near = metric("°", 83.9, 82, 2);
    EXPECT_EQ(cephMetricBand(near), 0);
    EXPECT_EQ(cephMetricStatusText(near), QStringLiteral("Угол — в пределах ±1 SD от табличного значения"));
    EXPECT_EQ(cephMetricBand(metric("°", 85, 82, 2)), 1);
    const ceph::CephMetric flat = metric("°", 85, 82, 0);
    EXPECT_FALSE(cephMetricBand(flat));
    EXPECT_EQ(cephMetricBandColour(std::nullopt), QColor(Qt::transparent));
    EXPECT_EQ(cephMetricStatusText(flat), QStringLiteral("Угол"));

    EXPECT_EQ(cephMetricValueText(metric("мм", 2.04, 0, 2)), QStringLiteral("+2.0"));
    EXPECT_EQ(cephMetricValueText(metric("°", -3.96, 0, 2)), QStringLiteral("-4.0"));
    EXPECT_EQ(cephMetricValueText(metric("мм", -3.96, 0, 2)), QStringLiteral("-4.0"));
    ceph::CephMetric missing = metric("°", std::nullopt, 82, 2);
    missing.needs = {L::Go, L::Me};
    EXPECT_EQ(cephMetricValueText(missing), QStringLiteral("—"));
    EXPECT_EQ(cephMetricStatusText(missing), QStringLiteral("Угол — не хватает: Go, Me"));
    missing.blockedReason = "нет в поле зрения";
    EXPECT_EQ(cephMetricStatusText(missing), QStringLiteral("Угол не считается: нет в поле зрения"));
    ceph::CephMetric sexless = metric("мм", 1.0, std::nullopt, 1);
    sexless.normNote = "Ж 0 · М −1";
    EXPECT_EQ(cephMetricStatusText(sexless), QStringLiteral("Угол. Укажите пол — от него зависит табличное значение"));
}

TEST(CephViewMetricsTest, WithoutAScaleNothingIsMeasured)
{
    CephViewHarness h;
    CephView& view = h.make();
    view.createFromCBCT();
    view.moveLandmark(L::S, {0.3, 0.3});
    view.moveLandmark(L::N, {0.7, 0.3});
    view.moveLandmark(L::A, {0.7, 0.6});
    // No slice yet: no row carries a value, so none can read as a measured 0.
    const CephMetricsContent content = cephMetricsContent(view);
    ASSERT_FALSE(content.rows.empty());
    for (const ceph::CephMetric& row : content.rows)
        EXPECT_FALSE(row.value.has_value()) << row.id;
    EXPECT_NE(std::find(content.notes.begin(), content.notes.end(),
                        "«—» — не хватает точек. Нажмите строку: откроется первая недостающая точка."),
              content.notes.end());
    EXPECT_TRUE(content.showsSex == view.analysis().needsSex());

    ASSERT_TRUE(h.waitForFinalImage());
    const CephMetricsContent measured = cephMetricsContent(view);
    const auto sna = std::find_if(measured.rows.begin(), measured.rows.end(),
                                  [](const ceph::CephMetric& row) { return row.id == "SNA"; });
    ASSERT_NE(sna, measured.rows.end());
    EXPECT_TRUE(sna->value.has_value());
}

TEST(CephViewMetricsTest, ARowThatLacksPointsOpensTheFirstOne)
{
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    view.toggleToothMode();
    ceph::CephMetric row = metric("°", std::nullopt, 82, 2);
    row.needs = {L::Go, L::Me};
    view.openFirstMissingLandmark(row);
    EXPECT_TRUE(view.state().pointsMode);
    EXPECT_FALSE(view.state().toothMode);
    EXPECT_EQ(view.state().activeLandmark, L::Go);
    view.togglePointsMode();
    row.blockedReason = "нет";
    view.openFirstMissingLandmark(row);
    EXPECT_FALSE(view.state().pointsMode);
}

TEST(CephViewExportTest, ConstructionLines)
{
    ceph::CephPoints points{{L::Go, {0.3, 0.7}}, {L::Me, {0.6, 0.8}}, {L::Sn, {0.8, 0.5}}, {L::Cm, {0.82, 0.45}}};
    auto lines = cephConstructionLines(points);
    const auto find = [&](const std::string& label) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.label == label; });
    };
    ASSERT_NE(find("MP"), lines.end());
    EXPECT_NEAR(find("MP")->a.x, 0.3 - 0.25 * 0.3, 1e-12); // from Go, extended by a quarter
    ASSERT_NE(find(""), lines.end());                         // Sn–Cm, without a label
    EXPECT_EQ(find("SN"), lines.end());

    // With the constructed gonion, the ramus and mandibular lines run from it.
    points = {{L::Ar, {0.3, 0.4}}, {L::Rt, {0.31, 0.6}}, {L::Mt, {0.45, 0.75}}, {L::Me, {0.6, 0.8}},
              {L::Go, {0.2, 0.9}}};
    lines = cephConstructionLines(points);
    const auto gonion = ceph::cephConstructedGonion(points);
    ASSERT_TRUE(gonion);
    const auto mp = find("MP");
    ASSERT_NE(mp, lines.end());
    const double dx = 0.6 - gonion->x;
    EXPECT_NEAR(mp->a.x, gonion->x - 0.12 * dx, 1e-12);
    EXPECT_NE(find("RL"), lines.end());
}

TEST(CephViewExportTest, OverlaySizesFollowTheImageHeight)
{
    struct Case {
        double height, ruler, label, radius, ring, line;
    };
    for (const Case& c : {Case{2000, 28, 32, 10, 4.5, 2.4}, Case{500, 11, 12, 4, 2, 1}}) {
        const CephExportOverlayMetrics m = cephExportOverlayMetrics(c.height);
        EXPECT_DOUBLE_EQ(m.rulerFont, c.ruler);
        EXPECT_DOUBLE_EQ(m.landmarkFont, c.label);
        EXPECT_DOUBLE_EQ(m.markRadius, c.radius);
        EXPECT_DOUBLE_EQ(m.ringWidth, c.ring);
        EXPECT_DOUBLE_EQ(m.lineWidth, c.line);
    }
}

TEST(CephViewExportTest, RulerTicksFromTheBottomLeft)
{
    QImage black(1000, 1000, QImage::Format_Grayscale8);
    black.fill(0);
    const QImage ruled = exportOverlayRuler(black, 0.1);
    ASSERT_EQ(ruled.size(), black.size());
    const auto white = [&](int x, int y) { return qGray(ruled.pixel(x, y)) > 200; };
    EXPECT_TRUE(white(10, 499));  // 50 mm from the bottom: a long tick
    EXPECT_FALSE(white(10, 899)); // 10 mm: a short one
    EXPECT_TRUE(white(3, 899));
    EXPECT_TRUE(white(500, 990)); // the bottom edge's long tick at 50 mm
    EXPECT_EQ(exportOverlayRuler(black, 0.0).format(), QImage::Format_Grayscale8); // unchanged
    // Landmarks: a filled yellow dot, an untouched one a ring.
    const QImage marked = exportOverlayLandmarks(black, {{L::S, {0.25, 0.5}}, {L::N, {0.75, 0.5}}}, {L::N});
    EXPECT_GT(qRed(marked.pixel(250, 500)), 200);
    EXPECT_LT(qRed(marked.pixel(750, 500)), 50);
}

/// The white (label) pixels of an exported picture outside every mark's disc.
int labelPixels(const QImage& picture, const ceph::CephPoints& points, double radius)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200)
                continue;
            const bool onMark = std::ranges::any_of(points, [&](const auto& entry) {
                return std::hypot(x - entry.second.x * picture.width(), y - entry.second.y * picture.height()) <=
                       radius + 3;
            });
            count += onMark ? 0 : 1;
        }
    return count;
}

TEST(CephViewExportTest, LandmarkLabelsOfCloseMarksDoNotCoverEachOther)
{
    // The incisor edges and the chin lie within a few pixels of each other on a small picture.
    QImage grey(600, 600, QImage::Format_Grayscale8);
    grey.fill(90);
    const ceph::CephPoints cluster{{L::U1E, {0.500, 0.500}}, {L::L1E, {0.502, 0.503}}, {L::U1V, {0.498, 0.506}},
                                   {L::L1V, {0.505, 0.497}}, {L::Pog, {0.501, 0.509}}, {L::Gn, {0.496, 0.500}}};
    const double radius = cephExportOverlayMetrics(600).markRadius;
    // Drawn together, every label shows as much as drawn alone: none lies on another.
    int alone = 0;
    for (const auto& entry : cluster)
        alone += labelPixels(exportOverlayLandmarks(grey, {entry}, {}), {entry}, radius);
    const int together = labelPixels(exportOverlayLandmarks(grey, cluster, {}), cluster, radius);
    EXPECT_GE(together, alone);

    const std::vector<CephLabelPlace> places = cephExportLabelPlaces(grey.size(), cluster);
    ASSERT_EQ(places.size(), cluster.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_TRUE(QRectF(0, 0, 600, 600).contains(places[i].box));
        for (std::size_t j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE(places[i].box.intersects(places[j].box)) << i << " and " << j;
        for (const auto& [landmark, point] : cluster) {
            const QPointF c(point.x * 600, point.y * 600);
            EXPECT_FALSE(places[i].box.intersects(QRectF(c - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius))))
                << "label " << i << " over a mark";
        }
    }
    EXPECT_EQ(cephExportLabelPlaces(grey.size(), cluster), places) << "the same picture every time";

    // A mark with room around it keeps its label's place beside it.
    const CephLabelPlace place = cephExportLabelPlaces(grey.size(), {{L::S, {0.25, 0.5}}}).front();
    EXPECT_FALSE(place.displaced);
    EXPECT_DOUBLE_EQ(place.baseline.x(), 150 + radius + 4);
    EXPECT_DOUBLE_EQ(place.baseline.y(), 300 + cephExportOverlayMetrics(600).landmarkFont / 2.0);
}

TEST(CephViewExportTest, NamesAndTheReportFile)
{
    EXPECT_EQ(cephReportFileName("FAMILY^GIVEN"), QStringLiteral("Цефалометрия_FAMILY GIVEN.pdf"));
    EXPECT_EQ(cephReportFileName(""), QStringLiteral("Цефалометрия_ТРГ.pdf"));
    EXPECT_EQ(cephReportFileName("A/B:C\\D^E"), QStringLiteral("Цефалометрия_A_B_C_D E.pdf"));
    CephViewHarness h;
    CephView& view = h.make();
    EXPECT_EQ(cephImageExportName(view), QStringLiteral("ТРГ_боковая"));
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.setAxis(volume::Volume::CephAxis::frontal);
    EXPECT_EQ(cephImageExportName(view), QStringLiteral("ТРГ_прямая"));
    EXPECT_EQ(cephReportTitle(view), "Анализ «Steiner» · боковая ТРГ");

    const QString good = QString::fromStdString((h.dir / "report.pdf").string());
    EXPECT_EQ(writeCephReport(QByteArray(), good).error().left(27), QStringLiteral("Не удалось сохранить файл: "));
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_TRUE(writeCephReport(QByteArray("%PDF-1.4"), good));
    EXPECT_TRUE(QFile::exists(good));
    const auto refused = writeCephReport(QByteArray("%PDF-1.4"), QStringLiteral("/proc/no-such-dir/r.pdf"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("Не удалось сохранить файл: ")));
}

TEST(CephViewExportTest, ReportNotesInOrder)
{
    CephViewHarness h;
    h.head = test::syntheticHead(40, 2.0); // 80 mm wide: paired structures out of the field
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.setPatientSex(ceph::CephSex::female);
    const CephReportInput input = cephReportInput(view);
    EXPECT_EQ(input.title, "Анализ «Steiner» · боковая ТРГ");
    EXPECT_FALSE(input.keepsAllRows);
    EXPECT_FALSE(input.scaleNote.has_value());
    for (const std::string& note : input.notes)
        EXPECT_TRUE(note.ends_with(". Показатели по этим точкам не рассчитаны.")) << note;
}

TEST(CephViewPanelTest, GroupsAndHelps)
{
    std::set<L> seen;
    for (const CephLandmarkGroup& group : cephLandmarkGroups())
        for (const L landmark : group.landmarks)
            EXPECT_TRUE(seen.insert(landmark).second) << ceph::cephLandmarkCode(landmark);
    EXPECT_EQ(seen.size(), ceph::kCephLandmarkCount);
    EXPECT_EQ(cephLandmarkEyeHelp(L::PogS, false), QStringLiteral("Скрыть Pog' на снимке. Alt+ — оставить только её"));
    EXPECT_EQ(cephLandmarkEyeHelp(L::Ns, true), QStringLiteral("Показать N' на снимке"));

    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.placeLandmark(L::S, {0.3, 0.3});
    view.applyLandmarkNetworkResult(ceph::CephPoints{{L::N, {0.6, 0.3}}}, view.currentProjectionContext(),
                                    view.markupKey());
    EXPECT_TRUE(cephLandmarkRowHelp(view, L::N)
                    .startsWith(QStringLiteral("Точку поставил AI. Положение точки после автоматической расстановки "
                                               "не изменялось. ")));
    EXPECT_EQ(cephLandmarkRowHelp(view, L::S), QString::fromUtf8(ceph::cephLandmarkHint(L::S).data()));
    CephViewLandmarkPanel panel(view);
    EXPECT_NE(panel.row(L::S), nullptr);
    EXPECT_EQ(panel.row(L::PogS), nullptr); // not in Steiner

    // The list and the metrics table scroll with the thin bars of the dark panels: the clear
    // rule of their areas alone reached the bars and had them drawn as wide outlined boxes.
    CephViewMetricsTable table(view);
    for (QWidget* owner : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&table)}) {
        auto* area = owner->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        EXPECT_LE(area->verticalScrollBar()->sizeHint().width(), 8);
    }
}

TEST(CephViewToolbarTest, WhatIsEnabled)
{
    CephViewHarness h;
    CephView& view = h.shown();
    const auto item = [&](const std::string& id, bool compact = false) {
        for (const CephToolbarItem& candidate : cephToolbarItems(view, compact))
            if (candidate.id == id)
                return candidate;
        return CephToolbarItem{};
    };
    // Nothing open: no scale, so the analysis, tools, metrics and exports wait.
    for (const char* id : {"analysis", "points", "length", "silhouette", "metrics", "exportImage", "exportReport"})
        EXPECT_FALSE(item(id).enabled) << id;
    for (const char* id : {"source", "library", "mirror", "constructions"})
        EXPECT_TRUE(item(id).enabled) << id;
    EXPECT_EQ(item("source").label, QStringLiteral("Из КЛКТ"));

    view.createFromCBCT();
    EXPECT_TRUE(item("busy").shown);
    EXPECT_FALSE(item("source").enabled);
    ASSERT_TRUE(h.waitForFinalImage());
    EXPECT_FALSE(item("busy").shown);
    EXPECT_TRUE(item("exportImage").enabled);
    EXPECT_FALSE(item("exportReport").enabled); // no point of the analysis yet
    view.placeLandmark(L::S, {0.4, 0.4});
    EXPECT_TRUE(item("exportReport").enabled);
    EXPECT_FALSE(item("ai").shown);
    view.togglePointsMode();
    EXPECT_TRUE(item("ai").shown);
    EXPECT_TRUE(item("ai").enabled);
    EXPECT_TRUE(item("points", true).label.isEmpty());

    view.setAxis(volume::Volume::CephAxis::frontal);
    EXPECT_FALSE(view.state().pointsMode);
    EXPECT_FALSE(item("length").enabled);
    EXPECT_FALSE(item("silhouette").enabled);
}

TEST(CephViewToolbarTest, PlacementAndDisplayBarRules)
{
    // 1400 points, no patient pill: 210 each side, 980 for the pill.
    EXPECT_EQ(cephToolbarPlacement(1400, 0, 980, 600).kind, CephToolbarPlacement::Kind::full);
    EXPECT_EQ(cephToolbarPlacement(1400, 0, 981, 600).kind, CephToolbarPlacement::Kind::compact);
    const auto scrolled = cephToolbarPlacement(900, 0, 1000, 700);
    EXPECT_EQ(scrolled.kind, CephToolbarPlacement::Kind::scrolled);
    EXPECT_EQ(scrolled.leading, 210);
    const auto tight = cephToolbarPlacement(600, 300, 1000, 700); // room below 240
    EXPECT_EQ(tight.leading, 312);
    EXPECT_EQ(tight.trailing, 210);

    EXPECT_EQ(cephDisplayLayout(999, 2000, 10, 10), CephDisplayLayout::stacked);
    EXPECT_EQ(cephDisplayLayout(1000, 900, 800, 700), CephDisplayLayout::rowWithInfo);
    EXPECT_EQ(cephDisplayLayout(1000, 750, 800, 700), CephDisplayLayout::row);
    EXPECT_EQ(cephDisplayLayout(1000, 650, 800, 700), CephDisplayLayout::stacked);
    EXPECT_EQ(cephTiltLabel(7.6), QStringLiteral("7°"));
    EXPECT_EQ(cephTiltLabel(-3.7), QStringLiteral("-3°"));
    EXPECT_EQ(cephSlabTitle(30), QStringLiteral("30 мм"));
    EXPECT_EQ(cephSlabTitle(20), QStringLiteral("Центральный слой 20 мм"));
}

TEST(CephViewToolbarTest, TheMenusOfThePillOpenBelowIt)
{
    // The pill is at the top of the screen; a menu put above it had no room there and was
    // pushed down over the pill, covering its own button.
    CephViewHarness h;
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    CephViewToolbar bar(view, false);
    bar.move(0, 10);
    bar.show();
    QCoreApplication::processEvents();
    for (const char* id : {"source", "analysis"}) {
        auto* menu = qobject_cast<ui::QuorMenuHost*>(bar.element(id));
        ASSERT_TRUE(menu) << id;
        ASSERT_TRUE(menu->isEnabled()) << id;
        menu->setOpen(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->openList()) << id;
        const QWidget* popover = menu->openList()->window();
        EXPECT_GE(popover->geometry().top(), menu->mapToGlobal(QPoint(0, menu->height())).y()) << id;
        menu->setOpen(false);
        QCoreApplication::processEvents();
    }
}

TEST(CephViewToolbarTest, AnalysisTitleIsCut)
{
    CephViewHarness h;
    CephView& view = h.make();
    ceph::OrtoCephTemplate templ;
    templ.title = std::string(23, 'a');
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.applyAnalysis(templ);
    EXPECT_EQ(cephAnalysisMenuTitle(view, false), QString(23, QLatin1Char('a')));
    templ.title = std::string(24, 'b');
    view.applyAnalysis(templ);
    EXPECT_EQ(cephAnalysisMenuTitle(view, false), QString(23, QLatin1Char('b')) + QStringLiteral("…"));
    EXPECT_EQ(h.settings.count(QStringLiteral("ortoCephMethod")), 0U); // a template leaves the method setting
}

TEST(CephViewScreenTest, SheetsFollowTheState)
{
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1400, 900);
    view.appear();
    ASSERT_NE(screen.sourceChooser(), nullptr);
    h.chosenFile = h.dir.write("three.pdf", test::pdf(3, "0 0 200 200"));
    view.openCephFile();
    ASSERT_TRUE(test::waitFor([&] { return screen.findChild<OrtoCephPDFPagePicker*>() != nullptr; }));
    // Cancelling takes the sheet away and brings the chooser back (nothing is open).
    view.cancelPDFPage();
    ASSERT_TRUE(test::waitFor([&] {
        const auto* picker = screen.findChild<OrtoCephPDFPagePicker*>();
        return picker == nullptr || !picker->isVisible();
    }));
    EXPECT_TRUE(view.state().showSourceChooser);
    // Without a library browser, asking for the library brings the chooser back at once.
    view.openLibrary();
    ASSERT_TRUE(test::waitFor([&] { return !view.state().showLibrary; }));
    EXPECT_TRUE(view.state().showSourceChooser);
}

std::vector<std::string>& paintWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void keepPaintWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("QPainter")) || message.contains(QStringLiteral("Painter not active")))
        paintWarnings().push_back(message.toStdString());
}

// The chooser's backdrop fades while its card casts a shadow: both are drawn, on every
// frame of the fade in and out, and the card keeps its shadow throughout.
TEST(CephViewScreenTest, TheChooserFadesInAndOutWithItsCardShadowAndPaintsEveryFrame)
{
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1400, 900);
    screen.show();
    paintWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepPaintWarnings);
    view.appear();
    const QPointer<QWidget> chooser = screen.sourceChooser();
    ASSERT_NE(chooser, nullptr);
    auto* card = chooser->findChild<ui::QuorGlass*>();
    ASSERT_NE(card, nullptr);
    const auto shadowed = [card] {
        if (!qobject_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect()))
            return false;
        for (const QWidget* w = card->parentWidget(); w != nullptr; w = w->parentWidget())
            if (w->graphicsEffect() != nullptr)
                return false; // an effect around the shadow cannot be drawn
        return true;
    };
    // Every frame of the fade in is drawn, until the scrim has faded in.
    EXPECT_TRUE(test::waitFor([&] {
        screen.grab();
        const auto tweens = chooser->findChildren<ui::Tween*>();
        return !tweens.empty() && std::ranges::all_of(tweens, [](const ui::Tween* t) {
            return t->value() == 1 && t->target() == 1;
        });
    }));
    EXPECT_TRUE(shadowed());
    EXPECT_EQ(card->width(), 470) << "the card stands at its full frame";

    view.createFromCBCT();
    EXPECT_TRUE(test::waitFor([&] {
        if (chooser)
            screen.grab();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return chooser == nullptr;
    }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(paintWarnings(), std::vector<std::string>{});
}

TEST(CephViewScreenTest, ThePlaceholdersPromptIsShownWhole)
{
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1200, 800);
    // As the mode switch does it: the screen is laid out before the view appears, and the
    // prompt comes when the chooser is closed.
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    QCoreApplication::processEvents();
    view.cancelSourceChooser();
    QCoreApplication::processEvents();
    auto* prompt = screen.findChild<QLabel*>(QStringLiteral("placeholderStatus"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->text(), QStringLiteral("Выберите источник изображения"));
    // Held at a width of its own, a wrapping prompt got one line's height for its lines
    // in the program: it spans the placeholder, centred in it.
    const int inner = prompt->parentWidget()->contentsRect().width() -
                      prompt->parentWidget()->layout()->contentsMargins().left() -
                      prompt->parentWidget()->layout()->contentsMargins().right();
    EXPECT_EQ(prompt->width(), inner);
    EXPECT_EQ(prompt->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_GE(prompt->height(), prompt->heightForWidth(prompt->width())) << "no line cut off";
    EXPECT_GE(prompt->width(), prompt->fontMetrics().horizontalAdvance(prompt->text())) << "on one line";
}

// Buttons come and go with the state (the busy spinner while the image is built, "Расставить"
// in points mode). The pill placed in the same pass kept the size from before, so the buttons
// bunched or spread out in it until the window was resized.
TEST(CephViewScreenTest, TheToolbarPillFollowsTheButtonsItShows)
{
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1600, 900);
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    view.createFromCBCT();
    ASSERT_TRUE(test::waitFor([&] { return view.finalImageReady(); }));
    const auto shownPill = [&]() -> QWidget* {
        for (auto* toolbar : screen.findChildren<CephViewToolbar*>())
            if (toolbar->isVisibleTo(&screen))
                return toolbar->parentWidget();
        return nullptr;
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"the image built", [] {}},
        {"points mode on", [&] { view.togglePointsMode(); }},
        {"points mode off", [&] { view.togglePointsMode(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        QCoreApplication::processEvents();
        QWidget* pill = shownPill();
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->width(), pill->sizeHint().width());
    }
}

TEST(CephViewScreenTest, TheNextPointsNoteStepsAsideWhileAMenuIsOpen)
{
    // The note of the point to place next sits at the top of the image, where the
    // toolbar's menus drop down.
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1400, 900);
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    view.createFromCBCT();
    ASSERT_TRUE(test::waitFor([&] { return view.finalImageReady(); }));
    view.togglePointsMode();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.state().activeLandmark);
    QWidget* note = screen.overlay()->activeLandmarkNote();
    ASSERT_TRUE(note->isVisibleTo(&screen));
    CephViewToolbar* bar = screen.toolbar(false)->isVisibleTo(&screen) ? screen.toolbar(false) : screen.toolbar(true);
    for (const char* id : {"source", "analysis"}) {
        auto* menu = qobject_cast<ui::QuorMenuHost*>(bar->element(id));
        ASSERT_TRUE(menu) << id;
        menu->setOpen(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->openList()) << id;
        EXPECT_FALSE(note->isVisibleTo(&screen)) << id;
        menu->setOpen(false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(note->isVisibleTo(&screen)) << id;
    }
    // A menu of the menu bar or a context menu counts as well; a tooltip does not.
    QMenu menu;
    menu.addAction(QStringLiteral("Пункт"));
    menu.popup(screen.mapToGlobal(QPoint(40, 40)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->isVisibleTo(&screen));
    menu.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(note->isVisibleTo(&screen));
    QWidget tooltip(nullptr, Qt::ToolTip);
    tooltip.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(note->isVisibleTo(&screen));
}

TEST(CephViewScreenTest, ThePointsPanelPopsInWholeInsideTheScreen)
{
    // The panel has a fixed width and stands against the right edge: once its pop is over
    // it stands on the frame the screen gave it, its list and buttons inside the window.
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1200, 780);
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    view.createFromCBCT();
    ASSERT_TRUE(test::waitFor([&] { return view.finalImageReady(); }));
    view.togglePointsMode();
    auto* panel = screen.findChild<CephViewLandmarkPanel*>();
    ASSERT_TRUE(panel);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(panel->isVisibleTo(&screen));
    EXPECT_EQ(panel->graphicsEffect(), nullptr) << "the pop ended";
    EXPECT_TRUE(screen.rect().contains(panel->geometry()))
        << panel->x() << "," << panel->y() << " " << panel->width() << "x" << panel->height();
    const int margin = screen.rect().right() - panel->geometry().right();
    EXPECT_TRUE(margin >= 10 && margin <= 12) << "about 10 points from the right edge, not " << margin;
}

TEST(CephViewScreenTest, TheDisplayBarKeepsItsControlsInEveryWindow)
{
    // From the program's least window to a wide one, resized in turn as a clinician
    // drags the window: the bar stands whole inside the screen and every control in it
    // has its size.
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(1200, 780);
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    view.createFromCBCT();
    ASSERT_TRUE(test::waitFor([&] { return view.finalImageReady(); }));
    for (const QSize size : {QSize(680, 500), QSize(1280, 700), QSize(680, 500), QSize(900, 600), QSize(1920, 1060)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        screen.resize(size);
        QCoreApplication::processEvents();
        CephViewDisplayPanel* panel = screen.displayPanel();
        QWidget* bar = panel->parentWidget();
        EXPECT_TRUE(screen.rect().contains(bar->geometry()));
        EXPECT_GE(panel->height(), 30) << "the bar's controls have their height";
        for (const QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisibleTo(&screen))
                continue;
            const QRect inScreen(control->mapTo(&screen, QPoint(0, 0)), control->size());
            EXPECT_TRUE(screen.rect().contains(inScreen)) << control->metaObject()->className();
            EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(control->geometry()))
                << control->metaObject()->className() << " outside its bar";
        }
    }
}

TEST(CephViewScreenTest, AMouseWheelScrollsAToolbarTooWideForItsWindowToItsLastButton)
{
    CephViewHarness h;
    auto model = std::make_unique<CephView>(h.series, h.services, &h.undo, [] {});
    CephView& view = *model;
    CephViewScreen screen(std::move(model));
    screen.resize(680, 500);
    screen.show();
    QCoreApplication::processEvents();
    view.appear();
    view.createFromCBCT();
    ASSERT_TRUE(test::waitFor([&] { return view.finalImageReady(); }));
    QCoreApplication::processEvents();
    CephViewToolbar* bar = screen.toolbar(true);
    ASSERT_TRUE(bar->isVisibleTo(&screen));
    auto* area = qobject_cast<QScrollArea*>(bar->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(area) << "the compact toolbar scrolls in its row";
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 0) << "the row is narrower than the toolbar";
    QWidget* last = bar->element("exportReport");
    ASSERT_TRUE(last);
    const auto shownWhole = [&] {
        const QRect inViewport(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        return area->viewport()->rect().contains(inViewport);
    };
    EXPECT_FALSE(shownWhole()) << "past the window's edge at first";
    // Down with a mouse wheel, a notch at a time, over the toolbar: its buttons leave the
    // wheel to the row they stand in, as Qt hands an ignored wheel to the parent.
    QWidget* row = area->viewport();
    const auto turn = [&](int angle) {
        const QPointF at(row->width() / 2.0, row->height() / 2.0);
        QWheelEvent wheel(at, row->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(row, &wheel);
    };
    for (int notch = 0; notch < 40 && !shownWhole(); ++notch)
        turn(-120);
    EXPECT_TRUE(shownWhole()) << "the report button can be reached";
    // A high-resolution wheel in eighths of a notch brings the first buttons back.
    for (int eighth = 0; eighth < 8 * 40; ++eighth)
        turn(15);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
}

TEST(CephViewScreenTest, TheDisplayBarsArrangementDependsOnTheRoomAloneNotOnTheOneBefore)
{
    CephViewHarness h;
    CephView view(h.series, h.services, &h.undo, [] {});
    // Over the room in which the bar turns from a stacked to a row and to a row with the
    // image's size: the same room gives the same arrangement, whatever came before and
    // however often the screen is placed.
    for (double room = 600; room <= 1400; room += 8) {
        SCOPED_TRACE(room);
        CephViewDisplayPanel fresh(view);
        fresh.arrange(1400, room);
        for (const double before : {616.0, 1356.0}) {
            CephViewDisplayPanel panel(view);
            panel.arrange(before < 1000 ? 640 : 1400, before);
            panel.arrange(1400, room);
            EXPECT_EQ(panel.layoutKind(), fresh.layoutKind()) << "after " << before;
            panel.arrange(1400, room);
            EXPECT_EQ(panel.layoutKind(), fresh.layoutKind()) << "placed again, after " << before;
        }
    }
}

} // namespace
} // namespace quor::cephview
