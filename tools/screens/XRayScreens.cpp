// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode: the empty review, unfiled images with the inspector, a card side by
// side, the 2 x 2 grid, a narrow window, the canvas alone (marks, loupe, comparison,
// rendering warning), waiting for the exposure, the sensor set-up panel in its states,
// the patient list, the export menu, the notes sheet and the card sheet.
#include "ScreenRegistry.h"

#include "sensor/PexamorSerialLink.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "xraymode/PexamorFrameReviewView.h"
#include "xraymode/XRayImageCanvas.h"
#include "xraymode/XRayModeView.h"
#include "xraymode/XRayPalette.h"
#include "xraymode/XRayReportPage.h"
#include "xraymode/XRaySheets.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtCore/QCoreApplication>
#include <QtGui/QRadialGradient>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace quor;
using namespace quor::xraymode;

/// A stand-in radiograph: dark field, two bright crowns with roots.
QImage radiograph(int seed)
{
    QImage image(576, 846, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the field has to be filled before anything is drawn on
    // it.
    image.fill(QColor(40, 40, 40));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int tooth = 0; tooth < 2; ++tooth) {
        // The seed moves both teeth 9 pixels to the right per step, so images can be told apart:
        // seed 0 puts the centres at 170 and 400, seed 2 at 188 and 418. Up to seed 7 the right
        // crown, 110 pixels to each side, still ends inside the 576 pixel width.
        const double x = 170 + tooth * 230 + seed * 9;
        QRadialGradient crown(QPointF(x, 300), 150);
        crown.setColorAt(0, QColor(235, 235, 235));
        crown.setColorAt(1, QColor(90, 90, 90));
        painter.setBrush(crown);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(x, 300), 110, 150);
        painter.setBrush(QColor(150, 150, 150));
        // The root starts at 380 while the crown reaches down to 450, so the two overlap and no
        // gap shows. Drawn second, it covers that part of the crown.
        painter.drawRoundedRect(QRectF(x - 45, 380, 90, 360), 40, 40);
    }
    return image;
}

XRayImage fileImage(const std::string& title, int seed)
{
    // Encodes the drawn picture as PNG in memory and hands the bytes to XRayImage::fromBytes, so
    // the screens get an image decoded like a file, with no file on disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    radiograph(seed).save(&buffer, "PNG");
    // The bytes are copied into shared, constant storage because the QByteArray ends with this
    // function.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
    return *XRayImage::fromBytes(bytes, "x.png", core::Uuid::random(), title, xrayNow());
}

PexamorFrameReviewService service(bool runtime)
{
    PexamorFrameReviewService s;
    // Captures by value: the service is used long after this call has returned.
    s.isRuntimeAvailable = [runtime] { return runtime; };
    s.modelURL = [] { return std::filesystem::path("/opt/quor/CAI.mdl"); };
    return s;
}

/// A review screen over a workspace in a scratch folder, with `count` unfiled images.
struct ReviewScreen : QWidget {
    // Builds the chain in order: the workspace over the folder, the review over the workspace, the
    // view over the review. The folder is a member, so it exists before this body asks for its
    // path.
    explicit ReviewScreen(int count, bool runtime = false)
    {
        workspace = new XRayWorkspace(xray::XRayLibrary(std::filesystem::path(folder.path().toStdString())), this);
        // Titles count from 1 and seeds from 0, so the first image is "Снимок 1" with seed 0. With
        // a count of 0 the workspace stays empty.
        for (int i = 0; i < count; ++i)
            workspace->addImage(fileImage("Снимок " + std::to_string(i + 1), i));
        review = new PexamorFrameReview(*workspace, service(runtime), this);
        view = new PexamorFrameReviewView(*review, {}, PexamorReviewDialogs{}, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    // QTemporaryDir makes a folder of its own for each screen and removes it when destroyed, so
    // screens do not see each other's images.
    QTemporaryDir folder;
    XRayWorkspace* workspace = nullptr;
    PexamorFrameReview* review = nullptr;
    PexamorFrameReviewView* view = nullptr;
};

QUOR_REGISTER_SCREEN("xray-review-empty", QSize(1200, 760), [] { return std::make_unique<ReviewScreen>(0); }, {});

QUOR_REGISTER_SCREEN("xray-review-unfiled", QSize(1200, 760), [] {
    auto screen = std::make_unique<ReviewScreen>(3);
    // Relies on an image being selected once some were added, so the count must not be 0. The id
    // is a copy and stays valid while the calls below change the workspace.
    const core::Uuid id = screen->workspace->selectedImage()->id;
    xray::XRayMarkup markup;
    // Mark coordinates are shares of the picture, not pixels: this ruler runs across the middle
    // half of the width, from 144 to 432 of 576 pixels.
    markup.marks.push_back({xray::XRayRuler{{0.25, 0.5}, {0.75, 0.5}}});
    markup.marks.push_back({xray::XRayCaption{{0.3, 0.2}, "16"}});
    screen->workspace->setImageMarkup(id, markup);
    screen->workspace->setImageNotes(id, {{16, 17}, "Кариес на дистальной поверхности."});
    return screen;
}, {});

QUOR_REGISTER_SCREEN("xray-review-side-by-side", QSize(1200, 760), [] {
    auto screen = std::make_unique<ReviewScreen>(2);
    // Comparison takes two images, hence the count of 2 above.
    screen->workspace->setCompareID(screen->workspace->images().front().id);
    return screen;
}, {});

QUOR_REGISTER_SCREEN("xray-review-grid", QSize(1200, 760), [] {
    // Four images, one for each cell of the 2 x 2 grid.
    auto screen = std::make_unique<ReviewScreen>(4);
    screen->workspace->setShowGrid(true);
    return screen;
}, {});

// A narrow window: the toolbar's leading row scrolls sideways; the single canvas shows
// the compact zoom bar, the two canvases side by side scroll theirs.
QUOR_REGISTER_SCREEN("xray-review-narrow", QSize(640, 620), [] { return std::make_unique<ReviewScreen>(2); }, {});

QUOR_REGISTER_SCREEN("xray-review-narrow-side-by-side", QSize(780, 620), [] {
    auto screen = std::make_unique<ReviewScreen>(2);
    screen->workspace->setCompareID(screen->workspace->images().front().id);
    return screen;
}, {});

QUOR_REGISTER_SCREEN("xray-review-waiting", QSize(1200, 760), [] {
    auto screen = std::make_unique<ReviewScreen>(1, true);
    // The same id goes into the state and along with the progress report below, which ties the
    // report to this capture.
    const core::Uuid request = core::Uuid::random();
    // The request is put in place before any progress is posted, so the report finds a capture
    // under way.
    screen->review->edit([&](PexamorReviewState& s) {
        s.captureRequest = request;
        s.captureTaskActive = true;
    });
    screen->review->setReviewBusy(true);
    // The deadline is set on the serial link's own monotonic clock, 42.3 s ahead. The extra 300 ms
    // keep the time left at 42 whole seconds or more until the screen is drawn.
    screen->review->postCaptureProgress(
        {sensor::PexamorCaptureProgress::Kind::waiting, sensor::PexamorSerialLink::monotonicMilliseconds() + 42'300},
        request);
    return screen;
}, {});

// The canvas alone: fitted with every kind of mark (a calibrated ruler), zoomed with the
// loupe, as the right half of a comparison, and with the rendering warning.
std::unique_ptr<QWidget> canvasScreen(XRayImage image, XRayImageCanvas::Inputs inputs)
{
    auto canvas = std::make_unique<XRayImageCanvas>(std::move(image));
    canvas->setInputs(std::move(inputs));
    return canvas;
}

xray::XRayMarkup everyMarkKind()
{
    xray::XRayMarkup markup;
    // The ruler spans 0.6 of the width. On the 576 pixel image that is 345.6 pixels, and with the
    // pixel size of 0.05 set below it comes to 17.28 in that size's unit.
    markup.marks.push_back({xray::XRayRuler{{0.2, 0.82}, {0.8, 0.82}}});
    // With seed 0 the rectangle lies within the left crown's extent and the ellipse within the
    // right one's, so both are drawn over bright ground.
    markup.marks.push_back({xray::XRayRectangle{{0.18, 0.2}, {0.42, 0.5}}});
    markup.marks.push_back({xray::XRayEllipse{{0.58, 0.2}, {0.84, 0.5}}});
    markup.marks.push_back({xray::XRayFreehand{{{0.3, 0.6}, {0.35, 0.66}, {0.42, 0.63}, {0.5, 0.7}, {0.6, 0.64}}}});
    markup.marks.push_back({xray::XRayCaption{{0.45, 0.1}, "Кариес 16"}});
    // Without a pixel size the ruler would have no calibration to take its length from.
    markup.calibratedPixelSize = xray::XRayPixelSize{0.05, 0.05};
    return markup;
}

QUOR_REGISTER_SCREEN("xray-canvas-marks", QSize(620, 700), [] {
    XRayImageCanvas::Inputs inputs;
    inputs.markup = everyMarkKind();
    return canvasScreen(fileImage("Z1 09-05-03", 0), inputs);
}, {});

QUOR_REGISTER_SCREEN("xray-canvas-loupe", QSize(620, 700), [] {
    XRayImageCanvas::Inputs inputs;
    inputs.adjustments.contrast = 1.3;
    return canvasScreen(fileImage("Z1 09-05-03", 0), inputs);
}, [](QWidget& widget) {
    // Zoomed twice, then Option held over a crown: the loupe shows there.
    auto& canvas = static_cast<XRayImageCanvas&>(widget);
    // This second function receives the widget that the first one returned, so the cast to
    // XRayImageCanvas holds.
    canvas.zoomBy(1.3);
    canvas.zoomBy(1.3);
    const QPointF at(260, 300);
    // The wheel turns by nothing: both deltas are empty, and the event serves to bring the Alt
    // modifier and the pointer position to the canvas without a real keyboard or mouse. The global
    // point is derived from the local one so that the two agree.
    QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(), Qt::NoButton, Qt::AltModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack; a posted event
    // would have to be on the heap.
    QCoreApplication::sendEvent(&canvas, &wheel);
});

QUOR_REGISTER_SCREEN("xray-canvas-compared", QSize(420, 700), [] {
    XRayImageCanvas::Inputs inputs;
    inputs.comparing = true;
    // The long title on a canvas only 420 pixels wide shows how the caption copes with little
    // room.
    return canvasScreen(fileImage("Снимок премоляров верхней челюсти справа, контроль после лечения", 1), inputs);
}, {});

QUOR_REGISTER_SCREEN("xray-canvas-warning", QSize(620, 700), [] {
    // An unprocessed view whose picture cannot be rendered.
    XRayImage image = fileImage("Z1 09-05-03", 0);
    // Emptied after decoding: the image itself stays valid, but the unprocessed picture that
    // originalView asks for below is null. The warning needs both.
    image.originalPreview = QImage();
    XRayImageCanvas::Inputs inputs;
    inputs.originalView = true;
    inputs.adjustments.gamma = 1.4;
    return canvasScreen(std::move(image), inputs);
}, {});

std::unique_ptr<QWidget> setupPanel(XRaySetupView view, bool runtime)
{
    auto holder = std::make_unique<QWidget>();
    // Applied to the holder before its children are made; Qt passes a parent's palette on to them.
    applyDarkPalette(holder.get());
    holder->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);
    // The panel asks a function for its view. The lambda holds its own copy, because the parameter
    // is gone once this function returns.
    layout->addWidget(new XRaySetupPanel([view] { return view; }, {}, holder.get()));
    auto* hairline = new QWidget(holder.get());
    // One pixel high with the layout's 14 pixel spacing on both sides, so the panel and the note
    // stand 29 pixels apart.
    hairline->setFixedHeight(1);
    layout->addWidget(hairline);
    layout->addWidget(new ui::QuorStatusNote(runtime ? ui::QuorStatus::good : ui::QuorStatus::warn,
                                             runtime ? QStringLiteral("CAI.mdl загружен")
                                                     : QStringLiteral("Модуль коррекции недоступен в этой сборке"),
                                             12, holder.get()));
    // Takes up the height left over, which keeps the rows together at the top.
    layout->addStretch(1);
    return holder;
}

// A set-up view with one connected bridge, already selected, and a sensor that reports the given
// detector firmware.
XRaySetupView identified(std::string detector)
{
    XRaySetupView view;
    const sensor::PexamorBridge bridge{"0001A2B3C4D5", "/dev/ttyUSB0", 1};
    view.bridges = {bridge};
    view.selected = bridge;
    view.identity = sensor::PexamorIdentity{std::move(detector), "0123456789ABCDEF01234567", "6.6.0"};
    // Compared through view.identity because detector was moved into it on the line above. Only
    // the exact text "8.1.2" passes: "8.1.3" gives false here and for the calibration too.
    view.firmwareSupported = view.identity->detectorFirmware == "8.1.2";
    view.calibrationMatches = view.firmwareSupported;
    return view;
}

// An empty view: no bridge, no selection and no identity. The missing runtime turns the note below
// the panel into a warning.
QUOR_REGISTER_SCREEN("xray-setup-no-bridge", QSize(338, 440), [] { return setupPanel({}, false); }, {});
QUOR_REGISTER_SCREEN("xray-setup-ready", QSize(338, 440), [] { return setupPanel(identified("8.1.2"), true); }, {});
QUOR_REGISTER_SCREEN("xray-setup-firmware", QSize(338, 440), [] {
    // Firmware and calibration both come out as not matching, while the runtime is there, so the
    // panel reports trouble above a good status note.
    auto view = identified("8.1.3");
    view.calibrationError =
        "Не удалось загрузить калибровку. В архиве нет файлов калибровки с серийным номером этого датчика.";
    return setupPanel(view, true);
}, {});

QUOR_REGISTER_SCREEN("xray-patients", QSize(400, 420), [] {
    std::vector<xray::XRayPatient> patients;
    for (const char* name : {"Иванов Пётр Сергеевич", "Петрова Анна", "Сидоров Илья"}) {
        xray::XRayPatient patient;
        patient.id = core::Uuid::random();
        patient.name = name;
        // Uses the list's size before the patient is added: 0 + 23 gives A-0123, then come A-0124
        // and A-0125.
        patient.chartNumber = "A-01" + std::to_string(patients.size() + 23);
        patients.push_back(patient);
    }
    // The second patient is passed as the current one, so the list must hold at least two.
    auto list = std::make_unique<XRayPatientLibraryView>(patients, patients[1], true, XRayPatientLibraryView::Callbacks{});
    applyDarkPalette(list.get());
    list->setAutoFillBackground(true);
    return list;
}, {});

QUOR_REGISTER_SCREEN("xray-export-menu", QSize(400, 420), [] {
    auto menu = std::make_unique<ui::QuorMenuList>(std::nullopt);
    auto screen = std::make_unique<ReviewScreen>(1);
    // The view fills the menu, so a whole review screen is built although only the menu is to be
    // seen.
    screen->view->fillExportMenu(*menu);
    menu->setAutoFillBackground(true);
    applyDarkPalette(menu.get());
    auto holder = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(holder.get());
    menu->setParent(holder.get());
    layout->addWidget(menu.release());
    // The review screen stays alive under the holder because the menu's entries come from its
    // view. It gets its parent before release(), so it is never without an owner, and hide() keeps
    // it from appearing with the holder.
    screen->setParent(holder.get());
    screen.release()->hide();
    return holder;
}, {});

QUOR_REGISTER_SCREEN("xray-notes-sheet", QSize(400, 420), [] {
    auto sheet = std::make_unique<XRayImageNotesEditor>(xray::XRayImageNotes{{16, 17}, "Кариес"}, [](xray::XRayImageNotes) {});
    // Qt::Widget clears the window flags, so the sheet is drawn as a plain widget and not as a
    // window of its own.
    sheet->setWindowFlags(Qt::Widget);
    return sheet;
}, {});

QUOR_REGISTER_SCREEN("xray-notes-invalid", QSize(400, 420), [] {
    auto sheet = std::make_unique<XRayImageNotesEditor>(xray::XRayImageNotes{}, [](xray::XRayImageNotes) {});
    // Entered through the field, as typing would do. 16 is an FDI number but 19 is not, as places
    // in a quadrant of permanent teeth end at 8, so one wrong entry stands beside a right one.
    sheet->teethField()->setText(QStringLiteral("16, 19"));
    sheet->setWindowFlags(Qt::Widget);
    return sheet;
}, {});

QUOR_REGISTER_SCREEN("xray-card-sheet", QSize(400, 420), [] {
    xray::XRayPatient patient;
    patient.id = core::Uuid::random();
    // The patient has an id and nothing else, and the save callback does nothing, so the sheet
    // stays as first opened.
    auto sheet = std::make_unique<XRayPatientEditor>(patient, true, true,
                                                     [](const xray::XRayPatient&, bool, XRayWorkspace::Done) {});
    sheet->setWindowFlags(Qt::Widget);
    return sheet;
}, {});

QUOR_REGISTER_SCREEN("xray-card-sheet-failure", QSize(400, 460), [] {
    xray::XRayPatient patient;
    patient.id = core::Uuid::random();
    patient.name = "Иванов Пётр Сергеевич";
    auto sheet = std::make_unique<XRayPatientEditor>(
        patient, false, false, [](const xray::XRayPatient&, bool, XRayWorkspace::Done done) {
            // Answers at once with an error and stores nothing, as a library that cannot be
            // reached would.
            done("Не удалось обратиться к файлам библиотеки.");
        });
    sheet->setWindowFlags(Qt::Widget);
    // Starts the save before the sheet is handed over, so the failure message can already be in
    // the picture. The name filled in above gives the card something to save.
    sheet->save();
    return sheet;
}, {});

} // namespace

namespace {

/// One report page drawn at its A4 size.
class ReportPageScreen : public QWidget {
public:
    explicit ReportPageScreen(report::ReportPageList pages) : m_pages(std::move(pages)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::gray);
        // Draws the first page alone, unscaled from the top left corner; with no pages the grey
        // ground remains.
        if (!m_pages.empty())
            m_pages.front()->paint(painter);
    }

private:
    // Kept for the widget's whole life, since each repaint draws from the page again.
    report::ReportPageList m_pages;
};

// 595 x 842 is A4 in points at 72 to the inch, so the page needs no scaling to fill the screen.
QUOR_REGISTER_SCREEN("xray-report-page", QSize(595, 842), [] {
    XRayExportItem item;
    item.image = fileImage("Z1 09-05-03", 0);
    item.notes = {{11, 21}, "Кариес на дистальной поверхности 11 зуба, рекомендовано лечение."};
    item.markup.marks.push_back({xray::XRayRuler{{0.25, 0.5}, {0.75, 0.5}}});
    xray::XRayPatient card;
    card.name = "Иванов Пётр Сергеевич";
    card.chartNumber = "A-0123";
    card.birthDate = xray::XRayDate{-300'000'000};
    // The same item twice makes a report of two images, though ReportPageScreen shows just its
    // first page.
    const std::vector<XRayExportItem> items{item, item};
    // The pictures are rendered first because the page builder takes them ready-made, together
    // with the items they came from.
    const auto pictures = renderReportPictures(items);
    return std::make_unique<ReportPageScreen>(makeXRayReportPages(items, *pictures, card));
}, {});

} // namespace

namespace {

QUOR_REGISTER_SCREEN("xray-delete-confirmation", QSize(520, 220), [] {
    // The model alone: a review view would present the confirmation itself.
    auto* workspace = new XRayWorkspace(xray::XRayLibrary(std::filesystem::temp_directory_path() / "quor-xray-screens"));
    workspace->addImage(fileImage("Z1 09-05-03", 0));
    auto* review = new PexamorFrameReview(*workspace, service(false), workspace);
    // Must come before the box is made: the confirmation is built from the deletion that the
    // review holds as pending.
    review->requestDeletion(workspace->images().front().id);
    auto box = makeDeletionConfirmation(*review, nullptr);
    box->setWindowFlags(Qt::Widget);
    // The workspace was made without a parent and owns the review, so hanging it on the box keeps
    // both alive while the box is in use and removes them with it.
    workspace->setParent(box.get());
    return std::unique_ptr<QWidget>(box.release());
}, {});

} // namespace
