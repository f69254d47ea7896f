// SPDX-License-Identifier: LicenseRef-Quor
// The dental workspace's toolbar in each tool, its panels, the navigator and the implant size menu.
#include "ScreenRegistry.h"

#include "ui/Palette.h"
#include "ui/QuorMenuList.h"
#include "workspace/bars/FiltersPanel.h"
#include "workspace/bars/ImplantBar.h"
#include "workspace/bars/MPRToolbar.h"
#include "workspace/bars/MoreMenuRules.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/bars/ToothNavigatorGrid.h"
#include "workspace/bars/ToothNumberingPanel.h"
#include "workspace/bars/ToothNumberingRules.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace quor;
using workspace::ToolbarState;
using planning::MeasurementTool;

/// A pane-coloured page that owns the host its content reads.
class Page : public QWidget {
public:
    // The host is a child of the page and exists before any bar does, so every bar added later can
    // take it by reference and is destroyed with the same page.
    explicit Page(ToolbarState state) : m_host(new workspace::ToolbarHost(this))
    {
        // Set before any content is built: callers construct their bars from host() after this
        // constructor, so a bar finds the full state as it is made.
        m_host->setState(std::move(state));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    }
    workspace::ToolbarHost& host() { return *m_host; }
    // The cast holds because the constructor installs a QVBoxLayout; giving the page another kind
    // of layout would break it. Widgets stack downwards in the order they are added.
    void add(QWidget* widget) { static_cast<QVBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignHCenter); }

protected:
    // Fills the pane colour, then draws a faint vertical line every 64 pixels, which shows through
    // wherever a bar paints translucently. A page 1100 wide gets 18 lines, at 0, 64 and so on up
    // to 1088.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(13, 16, 23));
        painter.setPen(ui::Palette::white(0.05));
        for (int x = 0; x < width(); x += 64)
            painter.drawLine(x, 0, x, height());
    }

private:
    workspace::ToolbarHost* m_host;
};

// The common starting point: a loaded volume with sound geometry, a visible scan, existing markup
// and numbered teeth. It returns by value, so each screen changes its own copy and states just
// what differs.
ToolbarState studyState()
{
    ToolbarState state;
    state.hasVolume = true;
    state.reliablePixelSpacing = true;
    state.reliableSliceGeometry = true;
    state.markupEmpty = false;
    state.scanAvailable = true;
    state.scanVisible = true;
    for (const auto& row : workspace::toothNavigatorRows) {
        for (const int fdi : row) {
            // Skips the wisdom teeth: in FDI numbers the last digit is the place in the quadrant,
            // so 48 % 10 = 8 is left out and 46 % 10 = 6 stays.
            if (fdi % 10 == 8)
                continue;
            teeth::ToothLabel label;
            // Ids differ on each run, so code that needs one must read it back from the state.
            label.id = core::Uuid::random();
            label.fdi = fdi;
            // The conditional covers the whole chain of ||: 36, 46 and 21 count as set by the user
            // and the rest as found by the model, so both sources appear in one state.
            label.source = fdi == 36 || fdi == 46 || fdi == 21 ? teeth::FindingSource::user : teeth::FindingSource::model;
            state.toothLabels.push_back(label);
        }
    }
    return state;
}

// Diameter comes before length. Both are doubles, so swapped arguments would still compile. The
// position stays at its default.
planning::DentalImplant implant(planning::ImplantSafetyState safety, double diameter, double length)
{
    planning::DentalImplant result;
    result.id = core::Uuid::random();
    result.safetyState = safety;
    result.diameter = diameter;
    result.length = length;
    return result;
}

// Takes the state by value and moves it into the page; the toolbar becomes the page's child, so
// the returned pointer owns everything.
std::unique_ptr<QWidget> toolbarPage(ToolbarState state)
{
    auto page = std::make_unique<Page>(std::move(state));
    page->add(new workspace::MPRToolbar(page->host(), page.get()));
    return page;
}

QUOR_REGISTER_SCREEN("workspace-toolbar-pan", QSize(1100, 300), [] {
    // The tool stays at the default of ToolbarState, since studyState() sets none. Two messages
    // are set at once, hence a taller screen than the other toolbars have.
    auto state = studyState();
    state.autoTraceMessage = "Канал построен по AI: левый и правый. Проверьте и при необходимости поправьте точки";
    state.spacingWarning = "Шаг между срезами неравномерный: расстояния по оси Z могут быть неточными.";
    state.slabMM = 4;
    state.showToothNumbers = true;
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-unreliable", QSize(1100, 200), [] {
    auto state = studyState();
    state.reliablePixelSpacing = false;
    state.markupEmpty = true;
    state.scanAvailable = false;
    // Has to follow studyState(), which fills the list. With teethNumbering set, the bar is drawn
    // while numbering is flagged and no tooth is known yet.
    state.toothLabels.clear();
    state.teethNumbering = true;
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-ruler-axes", QSize(1100, 200), [] {
    auto state = studyState();
    state.tool = MeasurementTool::distance;
    // The number 36 stands in the selection and in both texts below. The texts are written by
    // hand, not derived, so all three have to change together.
    state.selectedToothFDI = 36;
    state.toothAxesLabel = "Оси по зубу 36";
    state.toothAxesHelp = "Окна наклонены по длинной оси зуба 36.";
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-nerve", QSize(1100, 200), [] {
    auto state = studyState();
    state.tool = MeasurementTool::nerve;
    planning::NerveCanal canal;
    canal.side = planning::NerveCanal::Side::right;
    // Six default points, all alike: the canal has a side and a number of points but no real
    // course.
    canal.pointsMM.resize(6);
    state.nerveCanals = {canal};
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-implant", QSize(1100, 200), [] {
    auto state = studyState();
    state.tool = MeasurementTool::implant;
    state.implantDiameter = 3.7;
    // One implant for each graded safety state; the second has the diameter 3.7 that is also set
    // as the current one above.
    state.implants = {implant(planning::ImplantSafetyState::warning(1.5), 4, 10),
                      implant(planning::ImplantSafetyState::danger(0.4), 3.7, 12)};
    // Read back from the list because the id is random. The selected implant is the one in danger.
    state.selectedImplantID = state.implants[1].id;
    planning::ImplantSiteAnalysis site;
    site.severity = 1;
    site.warnings = {"Близко к дну пазухи: 1.2 мм"};
    // Keyed by the first implant, which is not the selected one, so the site warning and the
    // danger state belong to different implants.
    state.implantSiteAnalysis[state.implants[0].id] = site;
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-miniscrew", QSize(1100, 200), [] {
    auto state = studyState();
    state.tool = MeasurementTool::miniscrew;
    // The airway is switched on but has no outcome here, unlike in the airway screen below.
    state.airwayShown = true;
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-airway", QSize(1100, 200), [] {
    auto state = studyState();
    state.airwayShown = true;
    // A finished analysis that found no pharynx: an outcome is present, but it carries no
    // measurement.
    state.airway = std::make_shared<const anatomy::AirwayAnalysis::Outcome>(
        anatomy::AirwayAnalysis::Outcome{anatomy::AirwayAnalysis::Outcome::Kind::noPharynx, std::nullopt});
    state.implants = {implant(planning::ImplantSafetyState::unchecked(), 4, 10)};
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-toolbar-collapsed", QSize(600, 120), [] {
    auto state = studyState();
    state.toolbarHidden = true;
    return toolbarPage(state);
}, {});

QUOR_REGISTER_SCREEN("workspace-filters-panel", QSize(620, 560), [] {
    auto state = studyState();
    // The current, suggested and file windows are equal, so the panel is drawn with the current
    // one matching both of the others.
    state.window = {400, 1500};
    state.suggestedWindow = {400, 1500};
    state.fileWindow = ToolbarState::Window{400, 1500};
    // A fractional thickness shows how the panel writes a value that is not round.
    state.slabMM = 12.34;
    state.filterMode = 1;
    auto page = std::make_unique<Page>(state);
    page->add(new workspace::FiltersPanel(page->host(), page.get()));
    return std::unique_ptr<QWidget>(std::move(page));
}, {});

QUOR_REGISTER_SCREEN("workspace-tooth-navigator", QSize(700, 200), [] {
    auto state = studyState();
    // The state is copied, not moved, because foundNumbers(state) below still reads its labels.
    auto page = std::make_unique<Page>(state);
    page->add(new workspace::ToothNavigatorGrid(QStringLiteral("Перейти к зубу"),
                                                workspace::ToothNumberingRules::foundNumbers(state), 36, true,
                                                [](int) {}, page.get()));
    return std::unique_ptr<QWidget>(std::move(page));
}, {});

QUOR_REGISTER_SCREEN("workspace-implant-size-menu", QSize(400, 300), [] {
    auto state = studyState();
    state.tool = MeasurementTool::implant;
    state.implantDiameter = 3.7;
    auto page = std::make_unique<Page>(state);
    auto* bar = new workspace::ImplantBar(page->host(), page.get());
    // The bar is needed just to fill the menu. As a child outside the layout it would otherwise
    // appear with the page; it stays alive beside the list it filled.
    bar->hide();
    auto* list = new ui::QuorMenuList(std::nullopt, page.get());
    bar->fillSizeMenu(*list, true);
    page->add(list);
    return std::unique_ptr<QWidget>(std::move(page));
}, {});

QUOR_REGISTER_SCREEN("workspace-numbering-panel", QSize(360, 200), [] {
    auto page = std::make_unique<Page>(studyState());
    page->add(new workspace::ToothNumberingPanel(page->host(), page.get()));
    return std::unique_ptr<QWidget>(std::move(page));
}, {});

QUOR_REGISTER_SCREEN("workspace-more-menu", QSize(320, 280), [] {
    auto state = studyState();
    state.airwayShown = true;
    auto page = std::make_unique<Page>(state);
    auto* list = new ui::QuorMenuList(std::nullopt, page.get());
    // The menu is filled from the host, so the state, airwayShown included, has to be in place by
    // now.
    workspace::fillMoreMenu(*list, page->host());
    page->add(list);
    return std::unique_ptr<QWidget>(std::move(page));
}, {});

} // namespace
