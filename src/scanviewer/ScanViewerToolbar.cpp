// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerToolbar.h"

#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerIcons.h"
#include "scanviewer/ScanViewerView.h"
#include "ui/Glass.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorToolButton.h"
#include "ui/SidewaysWheel.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace quor::scanviewer {

namespace {

// Keeps a bar of controls in step with the viewer's state by replacing the whole bar when that
// state changes. sync compares a text key of the state with the key of the last build, and a
// difference runs rebuild, which reads the same values from the view and the scene controller.
// Clicks on the icon buttons are put off through toolbarLater, because their actions can lead to
// the next rebuild. The bar lives in a scroll area, and fitWidth sizes both to the room the view
// offers; rebuild uses the parent's full width until the view calls fitWidth again with its own
// limit.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedSize(13, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The line is 1 wide with 6 free on either side, which fills the fixed width of 13.
        painter.fillRect(QRectF(6, 0, 1, 20), QColor(255, 255, 255, 31));
    }
};

/// Runs `action` after the click has finished, because the action may rebuild the bar
/// that holds the clicked button.
template <typename F> void toolbarLater(QObject* context, F action)
{
    // The context object ties the call to the toolbar: if it is destroyed first, the action does
    // not run.
    QTimer::singleShot(0, context, std::move(action));
}

} // namespace

// No bar is built here. m_bar stays null until the first sync, and fitWidth, barWidth and
// controlHelps each allow for that.
ScanViewerToolbar::ScanViewerToolbar(ScanViewerView& window, QWidget* parent)
    : QWidget(parent), m_window(window), m_scroll(new QScrollArea(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps the size fitWidth gives it; a resizable widget would be fitted to the viewport
    // and there would be nothing to scroll.
    m_scroll->setWidgetResizable(false);
    // The selector reaches the viewport and the bar's own level, so that what lies behind the
    // toolbar shows through.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // A bar wider than its room scrolls without indicators; a mouse wheel over it moved
    // nothing, and its last tools could be reached only by a touchpad's sideways swipe.
    ui::scrollSidewaysByWheel(*m_scroll);
}

// Lists the values that rebuild bases its choices on. A new condition there needs its value here
// as well, or the bar keeps its old look until something else in the key changes.
QString ScanViewerToolbar::stateKey() const
{
    const auto& s = m_window.state();
    const auto& c = m_window.m_controller;
    const auto* session = m_window.session();
    QStringList parts;
    // Objects enter as present or absent and the articulator's opening as above 0.01 or not.
    // Moving the slider from 5 to 6 therefore leaves the key alone, while moving it from 0 to 5
    // rebuilds the bar.
    parts << QString::number(session != nullptr) << QString::number(m_window.isMeshScan())
          << QString::number(m_window.showsCTWithScan()) << QString::number(m_window.visibleDisplayedCT().has_value())
          << QString::number(static_cast<int>(c.tool())) << QString::number(c.clippingEnabled())
          << QString::number(c.registrationActive()) << QString::number(c.isCalculatingMeasurement())
          << QString::number(static_cast<int>(c.quality())) << QString::number(s.showObjectPanel)
          << QString::number(s.showOrthodonticAnalysis) << QString::number(s.isAnalysingOcclusion)
          << QString::number(s.articulatorActive) << QString::number(s.articulatorOpening > 0.01)
          << QString::number(s.pendingRegistration.has_value()) << QString::number(s.cbctPreparationTask != nullptr)
          << QString::number(s.isAligningBite) << QString::number(m_window.canAlignBite())
          << QString::number(m_window.hasUpperAndLowerJaw())
          << QString::number(session && !session->measurements().empty())
          << QString::number(m_window.store().selectedSeries() != nullptr);
    return parts.join(QLatin1Char(','));
}

bool ScanViewerToolbar::sync()
{
    const QString key = stateKey();
    // The key alone is not enough: without a bar there is nothing to keep, whatever the key says.
    if (key == m_key && m_bar)
        return false;
    m_key = key;
    rebuild();
    return true;
}

QWidget* ScanViewerToolbar::separator()
{
    // The separator is a child of the current bar and goes away with it, so rebuild must have set
    // m_bar before this is called.
    return new Separator(m_bar);
}

// Builds the bar from left to right in three parts: the CT switch, the controls of the present
// centre, and the tail. Widgets are created as children of m_bar in the order they are added to
// the row, which controlHelps relies on.
void ScanViewerToolbar::rebuild()
{
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new ui::QuorGlassBar(14, 10, 100);
    QHBoxLayout* row = m_bar->row();
    row->setSpacing(0);
    // These references name objects that outlive this call, so the handlers below may capture them
    // by reference; plain locals such as `i` and `tool` are captured by value.
    ScanViewerView& w = m_window;
    const auto& s = w.state();
    ScanSceneController& c = w.m_controller;
    const bool mesh = w.isMeshScan();
    const bool ct = w.showsCTWithScan();

    // Returns the button so that a caller can replace its symbol with a painter, as the occlusion
    // and registration buttons do with an empty symbol.
    auto icon = [this, row](const QString& symbol, const QString& help, std::function<void()> action,
                            bool active = false, bool enabled = true, bool danger = false) {
        auto* button = new ui::QuorIconButton(symbol, m_bar);
        button->setHelp(help);
        button->setActive(active);
        button->setDanger(danger);
        button->setEnabled(enabled);
        // The action is copied into the delayed call, so it remains usable even if the button is
        // gone by the time it runs.
        connect(button, &ui::QuorControl::clicked, this, [this, action = std::move(action)] { toolbarLater(this, action); });
        row->addWidget(button);
        return button;
    };
    // `pick` receives the index 0 to 5 of the chosen view, and each caller casts it to the enum
    // its own target takes.
    auto viewMenu = [this, row](std::function<void(int)> pick) {
        auto* menu = new ui::QuorIconMenu(
            QStringLiteral("cube.transparent"), QStringLiteral("Ракурс"), ui::ArrowEdge::bottom,
            [pick](ui::QuorMenuList& list) {
                for (int i = 0; i < 6; ++i) {
                    const auto view = static_cast<scans::ScanStandardView>(i);
                    ui::QuorMenuItem::Options options;
                    options.title = QString::fromUtf8(standardViewTitle(view));
                    list.addItem(options, [pick, i] { pick(i); });
                }
            },
            m_bar);
        row->addWidget(menu);
    };

    // 1. The CT display switch.
    if (mesh && w.visibleDisplayedCT() && !c.registrationActive() && !s.pendingRegistration) {
        // The switch is left out during a registration because showsCTWithScan then shows the CT
        // regardless and setShowsCTWithScan ignores the call.
        ui::QuorToolButton::Options options;
        options.icon = ct ? QStringLiteral("cube") : QStringLiteral("cube.transparent");
        options.label = ct ? QStringLiteral("Только скан") : QStringLiteral("КТ + скан");
        options.height = 30;
        options.iconSize = 15;
        options.minWidth = 46;
        auto* button = new ui::QuorToolButton(options, m_bar);
        button->setHelp(ct ? QStringLiteral("Показать скан и его инструменты")
                           : QStringLiteral("Показать КТ вместе со сканом"));
        // The articulator and the orthodontic panel already force the scan-only display, so the
        // switch would change nothing visible while either is on.
        button->setEnabled(!s.articulatorActive && !s.showOrthodonticAnalysis && !s.isAnalysingOcclusion
                           && !s.isAligningBite && !c.isCalculatingMeasurement());
        // The click asks for the opposite of what was shown at build time. That stays right
        // because showsCTWithScan is part of the key, so a change there makes a new button.
        connect(button, &ui::QuorControl::clicked, this, [this, ct] { toolbarLater(this, [this, ct] { m_window.setShowsCTWithScan(!ct); }); });
        row->addWidget(button);
        row->addWidget(separator());
    }

    // 2. What the centre shows.
    if (mesh && ct) {
        // The menu's titles come from ScanStandardView while the index is cast to AnatomicalView,
        // so the first six values of both enums must stand for the same views in the same order.
        viewMenu([&w](int i) { w.requestCTView(static_cast<view3d::AnatomicalView>(i)); });
        icon(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Сбросить камеру"),
             [&w] { w.requestCTView(view3d::AnatomicalView::anterior); });
        icon(QStringLiteral("sidebar.right"), QStringLiteral("Объекты"), [&w] { w.flipObjectPanel(); },
             s.showObjectPanel);
    } else if (mesh) {
        const struct {
            ScanTool tool;
            const char* symbol;
            const char* help;
        } tools[] = {
            {ScanTool::navigate, "hand.draw",
             "Навигация: перетаскивание — вращение, два пальца — перемещение, щипок — масштаб"},
            {ScanTool::ruler, "ruler", "Линейка"},
            {ScanTool::surface, "point.topleft.down.to.point.bottomright.curvepath", "Расстояние по поверхности"},
            {ScanTool::angle, "angle", "Угол по трём точкам"},
            {ScanTool::interSurface, "arrow.left.and.right", "Расстояние между поверхностями"},
        };
        for (const auto& t : tools) {
            // Copied out of the table entry, because the table ends with this block and the click
            // comes later.
            const ScanTool tool = t.tool;
            icon(QString::fromUtf8(t.symbol), QString::fromUtf8(t.help), [&w, tool] { w.selectTool(tool); },
                 c.tool() == tool);
        }
        icon(QStringLiteral("square.grid.3x3"), QStringLiteral("Ортодонтический анализ моделей"),
             [&w] { w.toggleOrthodonticAnalysis(); }, s.showOrthodonticAnalysis,
             !c.registrationActive() && !s.articulatorActive);
        icon(QStringLiteral("scissors"), QStringLiteral("Плоскость сечения"), [&w] { w.toggleSectionPlane(); },
             c.clippingEnabled());
        row->addWidget(separator());
        viewMenu([&w](int i) { w.showSceneView(static_cast<scans::ScanStandardView>(i)); });
        icon(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Сбросить камеру"),
             [&w] { w.showSceneView(scans::ScanStandardView::anterior); });
        icon(QStringLiteral("sidebar.right"), QStringLiteral("Объекты"), [&w] { w.toggleObjectPanel(); },
             s.showObjectPanel);
        auto* quality = new ui::QuorIconMenu(
            QStringLiteral("speedometer"), QStringLiteral("Качество отображения: сглаживание краёв модели"),
            ui::ArrowEdge::bottom,
            [&c](ui::QuorMenuList& list) {
                for (auto q : {ScanDisplayQuality::full, ScanDisplayQuality::medium, ScanDisplayQuality::fast}) {
                    ui::QuorMenuItem::Options options;
                    options.title = QString::fromUtf8(qualityTitle(q));
                    options.selected = c.quality() == q;
                    list.addItem(options, [&c, q] { c.setQuality(q); });
                }
            },
            m_bar);
        row->addWidget(quality);
        row->addWidget(separator());
        // Disabled once the opening passes 0.01, the same limit that stateKey uses, so crossing it
        // refreshes the button.
        auto* occlusion = icon({}, QStringLiteral("Анализ окклюзии"), [&w] { w.analyseOcclusion(); }, false,
                               !s.isAnalysingOcclusion && !(s.articulatorOpening > 0.01));
        occlusion->setIconPainter(&paintOcclusionJawsIcon);
        icon(QStringLiteral("arrow.up.and.down"), QStringLiteral("Виртуальный окклюдатор"),
             [&w] { w.toggleArticulator(); }, s.articulatorActive,
             w.hasUpperAndLowerJaw() && !c.registrationActive());
        // The button is absent when there is no bite to align and merely disabled while an
        // alignment is running or the articulator is on.
        if (w.canAlignBite())
            icon(QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Проверить и совместить прикусные сканы"),
                 [&w] { w.proposeBiteAlignment(); }, false, !s.isAligningBite && !s.articulatorActive);
        const auto* session = w.session();
        // The trailing values are active, enabled and danger: the button is never shown as active
        // and needs at least one measurement.
        icon(QStringLiteral("trash"), QStringLiteral("Удалить все измерения"), [&w] { w.askClearMeasurements(); },
             false, session && !session->measurements().empty(), true);
    } else {
        // Reached for any scan that is not a mesh. The scene tools, the section plane and the
        // measurements are therefore not offered here.
        viewMenu([&w](int i) { w.showSceneView(static_cast<scans::ScanStandardView>(i)); });
        icon(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Сбросить вид"), [&w] { w.reloadExocadPage(); });
        icon(QStringLiteral("sidebar.right"), QStringLiteral("Объекты"), [&w] { w.flipObjectPanel(); },
             s.showObjectPanel);
    }

    // 3. The common tail.
    if (!c.registrationActive() && !s.pendingRegistration) {
        // The whole tail disappears while a registration is active or waits for an answer, so
        // neither an attachment nor an export can be started from here in the meantime.
        row->addWidget(separator());
        icon(QStringLiteral("link"), QStringLiteral("Прикрепить к КТ"), [&w] { w.openAttach(); });
        if (mesh) {
            // Needs a series selected in the library store. The cbctPreparationTask test keeps a
            // second click from starting another preparation while one is under way.
            auto* registration = icon({}, QStringLiteral("Совместить с текущим КТ по четырём точкам"),
                                      [&w] { w.startCTRegistration(); }, false,
                                      w.store().selectedSeries() != nullptr && !s.articulatorActive
                                          && !s.cbctPreparationTask && !s.isAnalysingOcclusion && !s.isAligningBite);
            registration->setIconPainter(
                [](QPainter& painter, const QRectF& box, const QColor&) { paintRegistrationIcon(painter, box); });
        }
        if (!(mesh && ct))
            icon(QStringLiteral("square.and.arrow.up"), QStringLiteral("Экспорт PNG"), [&w] { w.exportPNG(); });
        if (mesh)
            icon(QStringLiteral("shippingbox.and.arrow.backward"), QStringLiteral("Экспорт STL"),
                 [&w] { w.exportSTL(); });
    }
    m_bar->adjustSize();
    // The scroll area takes ownership of the bar and destroys the widget it held before. A rebuild
    // must therefore not run inside a handler of one of the old bar's buttons.
    m_scroll->setWidget(m_bar);
    // A widget given to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    m_bar->show();
    fitWidth(parentWidget() ? parentWidget()->width() : m_bar->width());
}

// For a bar of 900, 800 available gives a viewport 772 wide, and 900 or more gives the bar in
// full. The bar itself keeps its 900 in both cases; just the viewport and this widget shrink.
void ScanViewerToolbar::fitWidth(int available)
{
    if (!m_bar)
        return;
    const QSize bar = m_bar->sizeHint().expandedTo(m_bar->minimumSizeHint());
    m_bar->resize(bar);
    // The bar alone when it fits; otherwise a sideways scroll with 14 points on each side.
    const int width = bar.width() <= available ? bar.width() : std::max(0, available - 28);
    m_scroll->setGeometry(0, 0, width, bar.height());
    resize(width, bar.height());
}

// Taken from the size hint and not from the widget's width, so the view can compare the two to
// learn whether the bar scrolls. It is 0 before the first build.
int ScanViewerToolbar::barWidth() const
{
    return m_bar ? m_bar->sizeHint().expandedTo(m_bar->minimumSizeHint()).width() : 0;
}

QStringList ScanViewerToolbar::controlHelps() const
{
    QStringList helps;
    if (!m_bar)
        return helps;
    // Direct children are enough, since rebuild makes the bar the parent of its controls. Their
    // order is that of creation, so raising or lowering a control would change the list.
    for (auto* control : m_bar->findChildren<ui::QuorControl*>(QString(), Qt::FindDirectChildrenOnly))
        helps << control->help();
    return helps;
}

} // namespace quor::scanviewer
