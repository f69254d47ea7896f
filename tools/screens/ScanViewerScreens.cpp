// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer over a scan library in a scratch folder: the empty state, the scene with the
// section plane and objects panel, the orthodontic panel, the articulator, the occlusion result,
// the two sheets and the questions drawn over the window.
#include "ScreenRegistry.h"

#include "dicom/DicomPatient.h"
#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanViewerView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <cmath>
#include <fstream>

namespace quor::screens {
namespace {

/// A U-shaped jaw of bumpy tubes along an arch 50 mm wide and 40 mm deep, as binary STL.
void writeJaw(const std::filesystem::path& path, float centreZ, float side)
{
    // The tube is a grid of 160 rings along the arch with 28 points each. The arch runs from (25,
    // 40) through the front at (0, 0) to (-25, 40) as t goes from 0 to pi.
    constexpr int along = 160, around = 28;
    auto at = [&](int i, int j) {
        const double t = M_PI * i / (along - 1);
        const double cx = 25 * std::cos(t), cy = 40 - 40 * std::sin(t);
        // The derivative of the centre line, scaled to length 1. Turned by a quarter, as (ty,
        // -tx), it points across the tube, so each ring stands square to the arch. Its length
        // stays between 25 and 40, so the division never meets zero.
        double tx = -25 * std::sin(t), ty = -40 * std::cos(t);
        const double length = std::hypot(tx, ty);
        tx /= length;
        ty /= length;
        const double a = 2 * M_PI * j / around;
        // The radius swells from 4.0 to 5.12 at eight evenly spaced places, the two ends included.
        // The max cuts off the negative half of the cosine, leaving plain tube between the bumps.
        const double r = 4.0 * (1 + 0.28 * std::max(0.0, std::cos(14 * t)));
        // Height is squeezed to 80 percent, so a bump reaches at most 4.096 from the centre. With
        // side -1 and a negated centre the result is the mirror image of the other jaw in the
        // plane z = 0.
        return std::array<float, 3>{static_cast<float>(cx + ty * r * std::cos(a)),
                                    static_cast<float>(cy - tx * r * std::cos(a)),
                                    static_cast<float>(centreZ + side * r * std::sin(a) * 0.8)};
    };
    std::ofstream out(path, std::ios::binary);
    // Binary STL opens with 80 free bytes. Blanks keep the file from starting with "solid", the
    // word that begins a text STL.
    const std::string header(80, ' ');
    out.write(header.data(), 80);
    // Readers rely on this count, so it must equal what the loops below write: 159 steps times 28
    // quads times 2 triangles, 8904 in all.
    const auto count = static_cast<std::uint32_t>((along - 1) * around * 2);
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto triangle = [&out](const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
        // The normal is left at zero, the usual way to leave it to the reader to work out from the
        // corner order. With it a triangle takes 12 + 36 + 2 = 50 bytes, with no padding allowed
        // between them.
        const float normal[3] = {0, 0, 0};
        out.write(reinterpret_cast<const char*>(normal), 12);
        for (const auto* v : {&a, &b, &c})
            out.write(reinterpret_cast<const char*>(v->data()), 12);
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    };
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j < around; ++j) {
            // The four corners of one quad, cut in two along a to c. The modulo joins the last
            // point of a ring to the first and closes the tube round its girth, while i does not
            // wrap, so the two ends of the arch stay open.
            const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, (j + 1) % around), d = at(i, (j + 1) % around);
            triangle(a, b, c);
            triangle(a, c, d);
        }
}

/// A plate with texture coordinates, its material and a checker image, as an OBJ scan.
void writeTexturedPlate(const std::filesystem::path& folder)
{
    QImage checker(256, 256, QImage::Format_RGB32);
    // Squares of 32 pixels, eight by eight. The corner at (0, 0) has an even sum and is light, and
    // its neighbour at x = 32 is the darker red.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            checker.setPixel(x, y, ((x / 32 + y / 32) % 2) ? qRgb(230, 120, 110) : qRgb(250, 240, 225));
    checker.save(QString::fromStdString((folder / "plate.png").string()));
    // The image is named without a folder because it lies beside the material file, as the
    // material does beside the OBJ. All three must stay in the same folder.
    std::ofstream(folder / "plate.mtl") << "newmtl skin\nmap_Kd plate.png\n";
    std::ofstream obj(folder / "plate.obj");
    obj << "mtllib plate.mtl\nusemtl skin\n";
    // A 40 by 40 plate at z = 14. The upper jaw's bumps end at about 8.5, so the plate lies above
    // the jaws and covers them in a view from the top.
    obj << "v -20 -12 14\nv 20 -12 14\nv 20 28 14\nv -20 28 14\n";
    obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    // OBJ counts from 1, and each corner is a vertex index and a texture index. The two triangles
    // share the diagonal from 1 to 3 and spread the image once over the plate.
    obj << "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
}

std::vector<dicom::DicomPatientPtr> patients()
{
    auto series = [](const char* id, const char* description) {
        return std::make_shared<dicom::DicomSeries>(id, description, "CT", 1);
    };
    auto study = [](const char* id, const char* description, const char* date, std::vector<dicom::DicomSeriesPtr> s) {
        return std::make_shared<dicom::DicomStudy>(id, description, date, std::move(s));
    };
    // The second study has an empty description, so the list also has an entry that can be told
    // only by its date and series.
    return {std::make_shared<dicom::DicomPatient>(
                "p1", "p1", "ИВАНОВ^ИВАН^ИВАНОВИЧ",
                std::vector<dicom::DicomStudyPtr>{study("s1", "КЛКТ челюстей", "20240115", {series("1.1", "0.2 мм")}),
                                                  study("s2", "", "20231002", {series("1.2", "Стандарт")})}),
            std::make_shared<dicom::DicomPatient>(
                "p2", "p2", "ПЕТРОВА^АННА",
                std::vector<dicom::DicomStudyPtr>{study("s3", "Контроль", "20240301", {series("2.1", "0.3 мм")})})};
}

/// The window with its own scan library and CT store, both in a scratch folder.
class Holder : public QWidget {
public:
    explicit Holder(bool withScan, bool touching = false, bool textured = false)
        : m_library(std::filesystem::path(m_dir.path().toStdString()) / "Scans"),
          m_cts([] {
              library::LibraryStore::Services services;
              services.loadLibrary = [] { return patients(); };
              return services;
          }())
    {
        // The stores are members and already built here. The view exists before the import starts,
        // so it is there when the scan opens.
        m_view = new scanviewer::ScanViewerView(m_cts, m_library, this);
        if (withScan) {
            // The source is a sibling of the library's "Scans" folder, so the files being imported
            // do not lie inside the library itself.
            const std::filesystem::path source = std::filesystem::path(m_dir.path().toStdString()) / "Иванов";
            std::filesystem::create_directories(source);
            // With 4.4 the bumps of the two jaws stay about 0.6 mm apart. With 3.85 they reach
            // about 0.25 mm past the middle plane from each side, so the surfaces overlap there by
            // about 0.5 mm and give the occlusion analysis contacts to find.
            const float gap = touching ? 3.85f : 4.4f;
            writeJaw(source / "upper_jaw.stl", gap, 1);
            writeJaw(source / "lower_jaw.stl", -gap, -1);
            if (textured)
                writeTexturedPlate(source);
            m_library.importScan(source, false, std::string("Контрольные модели"));
        }
    }
    scanviewer::ScanViewerView& view() { return *m_view; }
    /// Waits for the import and its opening, then lets the window settle.
    void ready()
    {
        QElapsedTimer timer;
        timer.start();
        // The import is finished only when there is a session and loading has ended, so both are
        // tested. Events have to be processed here for the results to arrive. After 15 seconds the
        // wait gives up without an error, and the steps that follow then run without a session.
        while ((!m_library.currentSession() || m_library.isLoading()) && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(400);
    }
    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        // Runs for the full time even when nothing is pending. It is a loop and not a sleep so
        // that timers, queued results and repaints get their turn on this thread.
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    /// Draws the window's dialog on screen over the window, as the sheet or question appears.
    void showDialogInside()
    {
        // The view is refreshed and given 100 ms before it is asked for its dialog. If it presents
        // none, the window is left as it is.
        m_view->refreshNow();
        settle(100);
        QWidget* dialog = m_view->presentedDialog();
        if (!dialog)
            return;
        dialog->hide();
        // A dialog is a window of its own and would not be part of a picture of this one.
        // Qt::Widget makes it an ordinary child. Changing the parent also hides it, which is why
        // show() is needed below.
        dialog->setParent(this, Qt::Widget);
        const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSize());
        // Centred across the window and 60 pixels down: a 700 wide dialog in a 1200 wide window
        // starts at x = 250.
        dialog->setGeometry((width() - size.width()) / 2, 60, size.width(), size.height());
        // A child widget does not paint its own background by default, so without this the scene
        // would show through the sheet.
        dialog->setAutoFillBackground(true);
        dialog->show();
        // The view fills the whole window as a sibling, so the dialog has to be put above it.
        dialog->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_view->setGeometry(rect()); }

private:
    // Declared first so that both stores can build on the folder and it outlives them.
    QTemporaryDir m_dir;
    scanlibrary::ScanLibraryStore m_library;
    library::LibraryStore m_cts;
    scanviewer::ScanViewerView* m_view;
};

Holder& holder(QWidget& widget)
{
    // The cast is unchecked. It holds because each step below is registered together with a
    // factory that makes a Holder; keep it so when adding a screen.
    return static_cast<Holder&>(widget);
}

void sceneWithPlane(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    h.view().toggleSectionPlane();
    h.view().sceneController().setClippingAxis(scanviewer::ScanClipAxis::x);
    h.view().sceneController().setClippingFraction(0.62f);
    h.settle(300);
}

void orthodontic(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    auto& view = h.view();
    view.toggleOrthodonticAnalysis();
    const auto& models = view.session()->models();
    // Looks up the upper jaw's id by role, since ids are assigned on import. It needs a session
    // with an upper model, so it must come after ready().
    const auto upper = std::ranges::find(models, scans::ScanModelRole::upper, [](const auto& m) { return m.record.role; })->id;
    // A pick belongs to the selected tooth, so the selection comes first. Tooth 11 gets two picks
    // about 8.5 mm apart and tooth 21 just one, which shows a finished and a started measurement
    // together.
    view.selectOrthodonticTooth(11);
    view.handleOrthodonticPick({upper, {0.5f, -3.5f, 6.0f}});
    view.handleOrthodonticPick({upper, {8.9f, -2.0f, 6.0f}});
    view.selectOrthodonticTooth(21);
    view.handleOrthodonticPick({upper, {-0.5f, -3.5f, 6.0f}});
    view.showSceneView(scans::ScanStandardView::bottom);
    h.settle(300);
}

void articulator(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    h.view().toggleArticulator();
    h.view().setArticulatorOpening(8.0);
    h.view().showSceneView(scans::ScanStandardView::rightProfile);
    h.settle(300);
}

void occlusion(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    // The upper jaw hidden: the lower one takes the map, seen from above.
    auto* session = h.view().session();
    for (auto& model : session->mutableModels())
        if (model.record.role == scans::ScanModelRole::upper)
            model.isVisible = false;
    // The loop writes to the models directly, so the session has to be told of the change before
    // the analysis looks at which models are visible.
    session->modelsEdited();
    h.view().analyseOcclusion();
    QElapsedTimer timer;
    timer.start();
    // The analysis finishes through the event loop, so the flag is polled while events run, for 15
    // seconds at most. The camera is turned only afterwards.
    while (h.view().state().isAnalysingOcclusion && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    h.view().showSceneView(scans::ScanStandardView::top);
    h.settle(300);
}

void librarySheet(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    h.view().openLibrary();
    h.showDialogInside();
}

void attachSheet(QWidget& w)
{
    auto& h = holder(w);
    h.ready();
    h.view().openAttach();
    h.showDialogInside();
}

} // namespace

// No scan is imported, so there is no session to wait for. A step that called ready() here would
// sit out its full 15 seconds.
QUOR_REGISTER_SCREEN("scanview-empty", QSize(1200, 800), [] { return std::make_unique<Holder>(false); }, {});
QUOR_REGISTER_SCREEN("scanview-scene-section", QSize(1200, 800), [] { return std::make_unique<Holder>(true); },
                     sceneWithPlane);
QUOR_REGISTER_SCREEN("scanview-orthodontic", QSize(1200, 900), [] { return std::make_unique<Holder>(true); },
                     orthodontic);
QUOR_REGISTER_SCREEN("scanview-articulator", QSize(1200, 800), [] { return std::make_unique<Holder>(true); },
                     articulator);
// The second argument brings the jaws into contact, which the other screens leave off.
QUOR_REGISTER_SCREEN("scanview-occlusion", QSize(1200, 800), [] { return std::make_unique<Holder>(true, true); },
                     occlusion);
// The third argument adds the plate to the source folder, so it is imported along with the two
// jaws, which stay apart here.
QUOR_REGISTER_SCREEN("scanview-textured", QSize(1200, 800),
                     [] { return std::make_unique<Holder>(true, false, true); },
                     [](QWidget& w) {
                         holder(w).ready();
                         holder(w).view().showSceneView(scans::ScanStandardView::top);
                         holder(w).settle(300);
                     });
QUOR_REGISTER_SCREEN("scanview-library-sheet", QSize(1200, 800), [] { return std::make_unique<Holder>(true); },
                     librarySheet);
QUOR_REGISTER_SCREEN("scanview-attach-sheet", QSize(1200, 800), [] { return std::make_unique<Holder>(true); },
                     attachSheet);

} // namespace quor::screens
