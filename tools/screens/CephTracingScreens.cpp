// SPDX-License-Identifier: LicenseRef-Quor
// The tracing pieces of the ceph screen as the user meets them: the canvas zoomed with
// its control bar, loupe, segments and silhouettes; the length tool; the silhouette
// grips; the point tools bar; the template editor and sheet; the library browser and
// its rename sheet; the PDF page picker.
#include "ScreenRegistry.h"

#include "ceph/CephLengthSegments.h"
#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "ceph/OrtoCephToothContours.h"
#include "cephview/OrtoCephCanvas.h"
#include "cephview/OrtoCephInteractLayer.h"
#include "cephview/OrtoCephLengthLabels.h"
#include "cephview/OrtoCephLengthLayer.h"
#include "cephview/OrtoCephLibraryView.h"
#include "cephview/OrtoCephOverlay.h"
#include "cephview/OrtoCephPDFPagePicker.h"
#include "cephview/OrtoCephPointTools.h"
#include "cephview/OrtoCephTemplateEditor.h"
#include "cephview/OrtoCephTemplatesView.h"
#include "cephview/OrtoCephToothLayer.h"
#include "ui/Palette.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

using namespace quor;
using L = ceph::CephLandmark;

/// A grey lateral head on black: skull, jaws, teeth and a soft-tissue profile.
QImage syntheticHead()
{
    QImage image(1500, 1200, QImage::Format_Grayscale8);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QRectF(280, 80, 900, 960));
    p.setBrush(QColor(140, 140, 140));
    p.drawEllipse(QRectF(350, 130, 700, 520));
    p.setBrush(QColor(190, 190, 190));
    p.drawRoundedRect(QRectF(800, 690, 300, 110), 30, 30);
    p.drawRoundedRect(QRectF(700, 840, 380, 130), 40, 40);
    p.setPen(QPen(QColor(230, 230, 230), 8));
    // The strokes run from y 780 to 850 and so overlap the upper block, which ends at 800, and the
    // lower one, which begins at 840.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(860 + i * 36, 780), QPointF(872 + i * 36, 850));
    return image;
}

// The points are written in pixels of syntheticHead() and stored as fractions of its size, so the
// drawing code only multiplies by the size it paints at.
ceph::CephPoints tracedHead()
{
    // U1E at pixel (1080, 820) becomes (0.72, 0.683). The divisors must equal the picture's width
    // and height, or the points slide off the drawn anatomy.
    const auto px = [](double x, double y) { return core::Vec2{x / 1500.0, y / 1200.0}; };
    return {{L::S, px(560, 420)},   {L::N, px(1060, 380)},  {L::PNS, px(760, 700)},  {L::ANS, px(1090, 690)},
            {L::A, px(1070, 740)},  {L::B, px(1040, 930)},  {L::U1E, px(1080, 820)}, {L::U1A, px(1020, 700)},
            {L::L1E, px(1070, 815)}, {L::L1A, px(990, 960)}, {L::U6, px(870, 805)},  {L::L6, px(870, 818)},
            {L::U4, px(960, 810)},  {L::L4, px(960, 822)},  {L::Me, px(1000, 1050)}, {L::PogS, px(1110, 990)},
            {L::Ns, px(1120, 380)}};
}

const std::vector<ceph::CephLengthSegment> kSegments{{{0.40, 0.30}, {0.70, 0.30}}, {{0.30, 0.55}, {0.38, 0.80}}};

// Both the canvas painter and the tooth layer call this, so the drawn silhouettes and the ones the
// layer reacts to come from the same points and scale.
std::vector<ceph::OrtoCephToothContours::Contour> contours()
{
    return ceph::OrtoCephToothContours::contours(tracedHead(), {}, 1500, 1200, 0.1, 0.1);
}

/// The canvas with the screen's draw pass standing in: landmarks, segments, silhouettes.
std::unique_ptr<cephview::OrtoCephCanvas> canvas(bool withLabels)
{
    auto view = std::make_unique<cephview::OrtoCephCanvas>();
    view->setImage(syntheticHead());
    view->setResetID(QStringLiteral("screens"));
    // The painter runs after this function has returned, so the flag is captured by value; a
    // reference would dangle. Everything else it needs is rebuilt on each paint from the constants
    // and functions above.
    view->overlay()->setPainter([withLabels](QPainter& painter, QSizeF size) {
        const auto labels = ceph::cephLengthLabels(kSegments, 1500, 1200, 0.1, 0.1);
        QStringList texts;
        for (const std::string& label : labels)
            texts << QString::fromStdString(label);
        // Without labels an empty optional is passed rather than an empty list. The length tool
        // asks for this because its own label widget carries the texts, which would otherwise
        // appear twice.
        cephview::drawCephLengthSegments(painter, kSegments, withLabels ? std::optional(texts) : std::nullopt, size);
        cephview::drawCephToothContours(painter, contours(), size);
        painter.setPen(QPen(ui::Palette::quorGlassBase(), 1.3));
        painter.setBrush(ui::Palette::quorMeasure());
        // The fractions are scaled by the size handed to the painter, while the radius of 4.5
        // stays in painter units.
        for (const auto& [landmark, p] : tracedHead())
            painter.drawEllipse(QPointF(p.x * size.width(), p.y * size.height()), 4.5, 4.5);
    });
    return view;
}

std::unique_ptr<QWidget> zoomedCanvas()
{
    auto view = canvas(true);
    // The overlay owns the layer as its Qt parent. This is also how zoomAndHover() finds it again,
    // through findChild on the overlay.
    auto* layer = new cephview::OrtoCephInteractLayer(view->overlay());
    cephview::OrtoCephInteractLayer::Inputs inputs;
    // The layer is given its own picture and points, which must match those the canvas shows, or
    // its hover results would refer to other places than the ones drawn.
    inputs.image = syntheticHead();
    inputs.landmarks = tracedHead();
    inputs.activeLandmark = L::B;
    inputs.untouched = {L::Me};
    layer->setInputs(inputs);
    return view;
}

// Works only on the widget from zoomedCanvas(): the cast is unchecked, and the layer it looks up
// must already be a child of the overlay.
void zoomAndHover(QWidget& widget)
{
    auto& view = static_cast<cephview::OrtoCephCanvas&>(widget);
    view.magnify(1.5, QPointF(widget.width() * 0.62, widget.height() * 0.62));
    auto* layer = view.overlay()->findChild<cephview::OrtoCephInteractLayer*>();
    const QSizeF fit = view.overlay()->size();
    // The position is scaled by the overlay's size, not the widget's. It stands for picture pixel
    // (1080, 830), ten pixels below U1E at (1080, 820).
    layer->hoverMoved(QPointF(fit.width() * 1080.0 / 1500.0, fit.height() * 830.0 / 1200.0));
}

std::unique_ptr<QWidget> lengthTool()
{
    auto view = canvas(false);
    auto* layer = new cephview::OrtoCephLengthLayer(view->overlay());
    cephview::OrtoCephLengthLayer::Inputs inputs;
    inputs.image = syntheticHead();
    inputs.landmarks = tracedHead();
    inputs.segments = kSegments;
    layer->setInputs(inputs);
    // The labels are a second child of the overlay and get the same segments and texts in the same
    // order, one text for each segment.
    auto* labels = new cephview::OrtoCephLengthLabels(view->overlay());
    QStringList texts;
    for (const std::string& label : ceph::cephLengthLabels(kSegments, 1500, 1200, 0.1, 0.1))
        texts << QString::fromStdString(label);
    labels->setSegments(kSegments, texts);
    return view;
}

// Needs the canvas from lengthTool(), whose overlay holds the length layer.
void measureHalfway(QWidget& widget)
{
    auto& view = static_cast<cephview::OrtoCephCanvas&>(widget);
    auto* layer = view.overlay()->findChild<cephview::OrtoCephLengthLayer*>();
    const QSizeF fit = view.overlay()->size();
    const QPointF first(fit.width() * 0.5, fit.height() * 0.62);
    // Press and release at one point make a click that places the first end. The hover that
    // follows has no second click, so the measurement is still open when the screen is taken.
    layer->gestureChanged(first, first);
    layer->gestureEnded(first, first);
    layer->hoverMoved(QPointF(fit.width() * 0.62, fit.height() * 0.72));
}

std::unique_ptr<QWidget> silhouettes()
{
    auto view = canvas(true);
    auto* layer = new cephview::OrtoCephToothLayer(view->overlay());
    layer->setContours(contours());
    return view;
}

void hoverMolar(QWidget& widget)
{
    auto& view = static_cast<cephview::OrtoCephCanvas&>(widget);
    view.magnify(1.5, QPointF(widget.width() * 0.6, widget.height() * 0.65));
    auto* layer = view.overlay()->findChild<cephview::OrtoCephToothLayer*>();
    const QSizeF fit = view.overlay()->size();
    // Picture pixel (870, 790) lies 15 pixels above the U6 point at (870, 805), so the pointer
    // rests over that tooth rather than on its traced point.
    layer->hoverMoved(QPointF(fit.width() * 870.0 / 1500.0, fit.height() * 790.0 / 1200.0));
}

std::unique_ptr<QWidget> pointTools()
{
    auto panel = std::make_unique<QWidget>();
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ui::Palette::quorBackground());
    panel->setPalette(palette);
    auto* column = new QVBoxLayout(panel.get());
    column->setContentsMargins(18, 8, 8, 8);
    auto* visible = new cephview::OrtoCephPointTools(panel.get());
    // The two bars show opposite states: a count of 7 beside 12 with the three flags on, then 0
    // beside 12 with them off.
    visible->setState({7, 12, true, true, true});
    auto* hidden = new cephview::OrtoCephPointTools(panel.get());
    hidden->setState({0, 12, false, false, false});
    column->addWidget(visible);
    column->addWidget(hidden);
    // The stretch takes the spare height, so the bars stay together at the top instead of
    // spreading apart.
    column->addStretch(1);
    return panel;
}

// One folder serves all the screens and is deleted when the program ends. The static stores below
// ask for their path before they are constructed, so the folder is built first and destroyed last,
// after they are gone.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::filesystem::path scratchPath(const char* name) { return std::filesystem::path(scratch().path().toStdString()) / name; }

// The template screens share this one library, so whatever one of them saves the next would see.
cephview::OrtoCephTemplateLibrary& templates()
{
    static cephview::OrtoCephTemplateLibrary library(scratchPath("orto-ceph-templates.json"));
    // A static initialiser runs once, so later calls return the library without saving the three
    // titles again.
    static const bool filled = [] {
        for (const char* title : {"Контроль лечения", "Скелетный класс", "Мягкие ткани до и после"}) {
            ceph::OrtoCephTemplate templ{core::Uuid::random(), title, {"S", "N"}, {}};
            for (const auto& row : ceph::methodTemplateRows(ceph::OrtoCephMethod::steiner))
                templ.rows.push_back(row);
            (void)library.save(templ, std::nullopt);
        }
        return true;
    }();
    (void)filled;
    return library;
}

std::unique_ptr<QWidget> templateEditor(bool metrics)
{
    auto sheet = std::make_unique<cephview::OrtoCephTemplatesView>(cephview::OrtoCephTemplatesView::Route::create,
                                                                     templates(), std::nullopt,
                                                                     [](const ceph::OrtoCephTemplate&) {}, [] {});
    auto* editor = sheet->editor();
    editor->setTitle(QStringLiteral("Контроль лечения 2"));
    editor->setPointOn(L::Pog, true);
    const auto& slavicek = ceph::methodTemplateRows(ceph::OrtoCephMethod::slavicek);
    editor->setMetricOn(slavicek[0], true);
    // The result is dereferenced without a check, so the slavicek rows must contain the metric
    // "Wits".
    editor->setMetricOn(*std::ranges::find(slavicek, std::string("Wits"), &ceph::OrtoCephTemplate::Row::metricID), true);
    if (metrics) {
        editor->setSection(cephview::OrtoCephTemplateEditor::Section::metrics);
        editor->setAuthor(ceph::OrtoCephMethod::wits);
    }
    return sheet;
}

std::unique_ptr<QWidget> templateSheet()
{
    auto& library = templates();
    // A copy of the first template, which relies on templates() having filled the library.
    auto current = library.templates().front();
    return std::make_unique<cephview::OrtoCephTemplatesView>(cephview::OrtoCephTemplatesView::Route::library, library,
                                                             current, [](const ceph::OrtoCephTemplate&) {}, [] {});
}

// Members are constructed in the order they are declared, and each store is handed earlier ones:
// markups gets the notices, sources gets markups, library gets both stores. Reordering the
// declarations would pass on objects that do not exist yet; destruction runs in reverse.
struct LibraryStores {
    planning::PersistenceNotices notices;
    ceph::CephPointsStore markups;
    ceph::CephSourceStore sources;
    cephview::OrtoCephLibrary library;
    explicit LibraryStores(const std::filesystem::path& root)
        : markups(root / "ceph", notices), sources(root / "ceph-sources", markups),
          library(root / "orto-ceph-library" / "library.json", sources, markups)
    {
    }
};

LibraryStores& emptyLibrary()
{
    // Its own root folder keeps the imports of filledLibrary() out of this library.
    static LibraryStores stores(scratchPath("empty"));
    return stores;
}

LibraryStores& filledLibrary()
{
    static LibraryStores stores(scratchPath("filled"));
    static const bool filled = [] {
        const QImage head = syntheticHead();
        // The names are only titles: the same generated picture is imported under each, and no PDF
        // or TIFF is read.
        for (const char* name : {"Петров И. И. — до лечения.pdf", "Петров И. И. — контроль.png", "ТРГ 2024-05-14.tif"}) {
            QImage grey = head.convertToFormat(QImage::Format_Grayscale8);
            (void)stores.library.importImage({grey, std::pair{0.1, 0.1}, std::nullopt}, name);
        }
        return true;
    }();
    (void)filled;
    return stores;
}

std::unique_ptr<QWidget> libraryView(LibraryStores& stores, bool withCurrent)
{
    std::optional<std::string> current;
    // The second entry is marked current, so the library has to hold at least two; filledLibrary()
    // imports three pictures.
    if (withCurrent && !stores.library.entries().empty())
        current = stores.library.entries()[1].id;
    // The view is built over the stores it is given, which are function statics here and so
    // outlive it.
    return std::make_unique<cephview::OrtoCephLibraryView>(stores.library, current, cephview::OrtoCephLibraryView::Actions{},
                                                          stores.sources.cephSourcesDirectory());
}

std::unique_ptr<QWidget> renameSheet()
{
    return std::make_unique<cephview::OrtoCephLibraryRenameView>(QStringLiteral("Петров И. И. — контроль"),
                                                                 [](const QString&) {}, [] {});
}

std::unique_ptr<QWidget> pdfPicker()
{
    const auto path = scratchPath("Петров ТРГ и заключение.pdf");
    QPdfWriter writer(QString::fromStdString(path.string()));
    QPainter painter(&writer);
    const QImage head = syntheticHead();
    for (int page = 0; page < 4; ++page) {
        // A new writer already stands on its first page, so breaking before page 0 would leave a
        // blank sheet in front.
        if (page > 0)
            writer.newPage();
        // A height of 4/5 of the width keeps the 1500 x 1200 picture in proportion.
        painter.drawImage(QRect(0, 0, writer.width(), writer.width() * 4 / 5), head);
        painter.drawText(200, writer.height() - 400, QStringLiteral("Страница %1").arg(page + 1));
    }
    // Ending the painter completes the PDF on disk, which has to happen before the picker is given
    // the path.
    painter.end();
    // The 4 is the page count and must match the loop above.
    auto picker = std::make_unique<cephview::OrtoCephPDFPagePicker>(cephview::OrtoCephPDFSelection{path, 4},
                                                                     [](int) {}, [] {});
    picker->setPageIndex(1);
    return picker;
}

} // namespace

// The last argument is a step run on the finished widget. These steps cast it back to the canvas
// and look up a particular layer, so each must stay paired with the factory that creates that
// layer.
QUOR_REGISTER_SCREEN("ceph-canvas-zoomed", QSize(1000, 760), [] { return zoomedCanvas(); }, zoomAndHover);
QUOR_REGISTER_SCREEN("ceph-length-tool", QSize(1000, 760), [] { return lengthTool(); }, measureHalfway);
QUOR_REGISTER_SCREEN("ceph-silhouette-grips", QSize(1000, 760), [] { return silhouettes(); }, hoverMolar);
QUOR_REGISTER_SCREEN("ceph-point-tools", QSize(320, 90), [] { return pointTools(); }, {});
QUOR_REGISTER_SCREEN("ceph-template-editor-points", QSize(540, 512), [] { return templateEditor(false); }, {});
QUOR_REGISTER_SCREEN("ceph-template-editor-metrics", QSize(540, 512), [] { return templateEditor(true); }, {});
QUOR_REGISTER_SCREEN("ceph-template-sheet", QSize(540, 512), [] { return templateSheet(); }, {});
QUOR_REGISTER_SCREEN("ceph-library-empty", QSize(760, 590), [] { return libraryView(emptyLibrary(), false); }, {});
// The stores are reached inside the lambda, so the folder and the imports are made when the screen
// is built and not while the screens are being registered.
QUOR_REGISTER_SCREEN("ceph-library-thumbnails", QSize(760, 590), [] { return libraryView(filledLibrary(), true); }, {});
QUOR_REGISTER_SCREEN("ceph-library-rename", QSize(420, 200), [] { return renameSheet(); }, {});
QUOR_REGISTER_SCREEN("ceph-pdf-page-picker", QSize(600, 640), [] { return pdfPicker(); }, {});
