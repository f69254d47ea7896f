// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report: its sheet while loading, through the crosshair and along a tooth with the
// tooth menu open, the export sheet with all and with no series ticked, and its two kinds of page.
#include "ScreenRegistry.h"

#include "report/ToothReportBuilder.h"
#include "report/ToothReportPDFSheet.h"
#include "report/ToothReportPages.h"
#include "report/ToothReportSheet.h"
#include "workspace/bars/ToothNavigatorGrid.h"

#include "desktop/UserDefaults.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>

namespace quor::screens {
namespace {

using report::ToothReportData;

/// A grey slice-like picture whose bright ring moves with the offset.
QImage slice(int side, double offset)
{
    // QImage leaves its pixels undefined on construction, so the fill has to come before any
    // drawing.
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(18);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(side * 0.5, side * 0.5), side * 0.45);
    glow.setColorAt(0, QColor(80, 80, 80));
    glow.setColorAt(1, QColor(18, 18, 18));
    painter.fillRect(image.rect(), glow);
    painter.setPen(QPen(QColor(230, 230, 230), side * 0.04));
    // The offset shifts the ring's centre down by offset / 60 of the side and widens it by
    // |offset| / 80. At offset 8 the horizontal radius is 0.16 + 0.1 = 0.26, a true circle; at 0
    // it is a narrow upright ellipse. Offsets 8 and -8 have the same width but sit on opposite
    // sides of the middle, so they remain distinguishable.
    painter.drawEllipse(QPointF(side * 0.5, side * (0.5 + offset / 60)), side * (0.16 + std::abs(offset) / 80),
                        side * 0.26);
    return image;
}

report::ToothReportSource source()
{
    report::ToothReportSource source;
    source.patientLine = QStringLiteral("Иванова^Анна · ID PT-00417 · 2024-03-05");
    source.seriesShortID = QStringLiteral("1A2B3C4D");
    source.warnings = {{QStringLiteral("orientation-unconfirmed"),
                        QStringLiteral("Ориентация DICOM не подтверждена: анатомические направления и названия "
                                       "плоскостей необходимо проверить вручную."),
                        report::ReportData::Warning::Severity::warning}};
    // Within each plane the three vectors are axis-aligned, of unit length and perpendicular to
    // each other, which the dot product in the slice callback relies on to give a plain distance.
    source.planes[0] = {{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    source.planes[1] = {{}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    source.planes[2] = {{}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    // Only the centre's distance along the plane normal reaches the picture: moving the centre
    // within its plane changes nothing, stepping along n moves the ring. The last argument is
    // ignored, and the optional always holds an image, so no slice is ever reported as
    // unavailable.
    source.slice = [](const planning::PlaneAxes& axes, const core::Vec3& center, int side, double) {
        return std::optional<QImage>(slice(side, center.dot(axes.n)));
    };
    return source;
}

/// The report the program's own builder makes of `request`, waited for here: it renders
/// one slice per turn of the event loop.
ToothReportData builtReport(const report::ToothReportRequest& request)
{
    // The context, loop and result live on this stack frame and the callback writes to them by
    // reference, so the function must not return before the callback has run.
    QObject context;
    QEventLoop loop;
    ToothReportData result;
    report::ToothReportBuilder::start(&context, request, source(), std::make_shared<report::ToothReportCancel>(),
                                      [&](ToothReportData data) {
                                          result = std::move(data);
                                          loop.quit();
                                      });
    // The callback has to arrive from inside exec(): a quit() made before exec() starts is
    // forgotten and the loop would then wait forever. Building over several turns of the event
    // loop is what makes this work.
    loop.exec();
    return result;
}

// The three directions are mutually perpendicular unit vectors. The centre is not set here;
// teeth() fills it in for each tooth, while built() uses the frame as it is.
teeth::ToothFrame molar()
{
    teeth::ToothFrame frame;
    frame.fdi = 36;
    frame.axis = {0, 0, 1};
    frame.mesiodistal = {0, 1, 0};
    frame.buccolingual = {1, 0, 0};
    frame.lengthMM = 21.5;
    frame.widthMM = 7.3;
    frame.archFromNeighbours = true;
    frame.buccalKnown = true;
    return frame;
}

teeth::ReportTeeth teeth()
{
    teeth::ReportTeeth result;
    for (const int fdi : {31, 32, 33, 34, 35, 36, 37, 41, 42, 43, 44, 45, 46, 47, 11, 12, 13, 21, 22, 23, 24, 26}) {
        teeth::ToothFrame frame = molar();
        frame.fdi = fdi;
        // Tooth 36 sits at the origin and the others lie along x at 40 + fdi, from 51 for tooth 11
        // to 87 for tooth 47, so no other tooth competes with it for the same spot.
        frame.center = {fdi == 36 ? 0.0 : 40.0 + fdi, 0, 0};
        result.frames.push_back(frame);
    }
    std::sort(result.frames.begin(), result.frames.end(),
              [](const auto& a, const auto& b) { return a.fdi < b.fdi; });
    return result;
}

// One settings object serves every screen and, being static, outlives the sheets that are given a
// reference to it. The clinic and doctor are written again on each call, so a change to them by an
// earlier screen does not carry over; other keys in the temporary file do persist.
desktop::UserDefaults& defaults()
{
    static desktop::UserDefaults settings(QDir::temp().filePath(QStringLiteral("quor-tooth-report-screens.ini")));
    settings.setValue(QStringLiteral("reportClinic"), QStringLiteral("Клиника «Улыбка»"));
    settings.setValue(QStringLiteral("reportDoctor"), QStringLiteral("Петров П. П."));
    return settings;
}

report::ToothReportSheet::ToothGrid grid()
{
    return [](std::set<int> found, int selected, std::function<void(int)> onPick, std::function<void()> dismiss) {
        auto* navigator = new workspace::ToothNavigatorGrid(std::nullopt, std::move(found), selected, false,
                                                            std::move(onPick));
        navigator->setDismissMenu(std::move(dismiss));
        return static_cast<QWidget*>(navigator);
    };
}

/// A sheet whose services answer at once (or, for the teeth, never).
std::unique_ptr<report::ToothReportSheet> sheet(std::optional<teeth::ReportTeeth> found)
{
    // `found` is captured by copy because the sheet may call the loader after this function has
    // returned. With nullopt `done` is dropped uncalled, which is different from passing an empty
    // list: that is an answer.
    report::ToothReportSheet::TeethLoader loader = [found](std::function<void(teeth::ReportTeeth)> done) {
        if (found)
            done(*found);
    };
    report::ToothReportSheet::BuildService build =
        [](const report::ToothReportRequest& request, std::shared_ptr<const report::ToothReportCancel>,
           std::function<void(ToothReportData)> done) {
            // The call blocks in builtReport()'s nested event loop and then answers before
            // returning. The fixed time keeps the picture the same from run to run.
            ToothReportData data = builtReport(request);
            data.generatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
            done(std::move(data));
        };
    return std::make_unique<report::ToothReportSheet>(core::Vec3{}, loader, build, grid(), defaults());
}

/// The sheet with its tooth menu open: the popover is a window of its own, so the
/// picture puts its grab over the sheet's.
class SheetWithMenu : public QWidget {
public:
    SheetWithMenu()
    {
        m_stack = new QStackedLayout(this);
        // release() gives up the unique_ptr because the stacked layout makes the sheet a child of
        // this widget, which then deletes it. The Qt::Widget flag lets it sit inside the page
        // instead of as a separate window.
        m_sheet = sheet(teeth()).release();
        m_sheet->setWindowFlags(Qt::Widget);
        m_stack->addWidget(m_sheet);
        m_picture = new QLabel;
        m_stack->addWidget(m_picture);
    }
    // Needs the widget laid out on screen, since it grabs the sheet and uses global positions.
    // Without a menu button it returns early and the live sheet stays visible.
    void compose()
    {
        auto* menu = m_sheet->findChild<ui::QuorMenuButton*>();
        if (!menu)
            return;
        menu->setOpen(true);
        // Lets the popover show and lay itself out before anything is grabbed.
        QApplication::processEvents();
        QPixmap picture = m_sheet->grab();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* popover = qobject_cast<ui::QuorPopover*>(top); popover && popover->isVisible()) {
                QPainter painter(&picture);
                // The popover's global corner is converted to sheet coordinates: with the sheet at
                // (100, 100) and the popover at (340, 160), the grab lands at (240, 60).
                painter.drawPixmap(m_sheet->mapFromGlobal(popover->geometry().topLeft()), popover->grab());
            }
        menu->setOpen(false);
        m_picture->setPixmap(picture);
        // Index 1 is the label, because the constructor adds the sheet first.
        m_stack->setCurrentIndex(1);
    }

private:
    QStackedLayout* m_stack;
    report::ToothReportSheet* m_sheet;
    QLabel* m_picture;
};

ToothReportData built(bool tooth)
{
    report::ToothReportRequest request{{}, report::ToothReportText::crosshairLabel(), 10, 36, std::nullopt};
    if (tooth) {
        request.label = report::ToothReportText::toothLabel(36);
        request.fovMM = 30;
        // The label's 36 and the fdi in molar() must name the same tooth.
        request.tooth = molar();
    }
    ToothReportData data = builtReport(request);
    data.generatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    data.clinicName = QStringLiteral("Клиника «Улыбка»");
    return data;
}

std::unique_ptr<QWidget> exportSheet(bool ticked)
{
    auto result = std::make_unique<report::ToothReportPDFSheet>(built(true), defaults());
    if (!ticked)
        for (std::size_t i = 0; i < 3; ++i)
            result->setIncluded(i, false);
    return result;
}

class PageView : public QWidget {
public:
    explicit PageView(std::shared_ptr<const report::ReportPageView> page) : m_page(std::move(page)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_page->paint(painter);
    }

private:
    // Shared ownership keeps the page alive after the list in page() is gone.
    std::shared_ptr<const report::ReportPageView> m_page;
};

std::unique_ptr<QWidget> page(std::size_t index)
{
    const auto pages = report::toothReportPages(built(true));
    // An index past the end falls back to the last page: with two pages, index 2 shows page 1.
    return std::make_unique<PageView>(pages.at(std::min(index, pages.size() - 1)));
}

QUOR_REGISTER_SCREEN("tooth-report-loading", QSize(1000, 760), [] { return sheet(std::nullopt); }, {});
QUOR_REGISTER_SCREEN("tooth-report-crosshair", QSize(1000, 760), [] { return sheet(teeth::ReportTeeth::empty()); },
                     {});
// The cast holds because the factory beside it creates exactly this type.
QUOR_REGISTER_SCREEN("tooth-report-tooth-menu", QSize(1000, 760), [] { return std::make_unique<SheetWithMenu>(); },
                     [](QWidget& widget) { static_cast<SheetWithMenu&>(widget).compose(); });
QUOR_REGISTER_SCREEN("tooth-report-export", QSize(960, 740), [] { return exportSheet(true); }, {});
QUOR_REGISTER_SCREEN("tooth-report-export-none", QSize(960, 740), [] { return exportSheet(false); }, {});
QUOR_REGISTER_SCREEN("tooth-report-page-info", QSize(595, 842), [] { return page(0); }, {});
QUOR_REGISTER_SCREEN("tooth-report-page-grid", QSize(595, 842), [] { return page(2); }, {});

} // namespace
} // namespace quor::screens
