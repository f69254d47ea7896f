// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewToolbar.h"

#include "cephview/CephView.h"
#include "cephview/CephViewWidgets.h"
#include "desktop/QtText.h"
#include "ui/Glass.h"
#include "ui/Glyphs.h"
#include "ui/Palette.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorToolButton.h"

#include <QtWidgets/QHBoxLayout>

#include <variant>

namespace quor::cephview {

namespace {

using volume::Volume;

using desktop::qText;

/// The sizes of the two variants.
struct PillMetrics {
    // The height of a normal tool. A tool built as `small` is 30 high in both variants, so only
    // the full pill shows the difference.
    double toolHeight;
    double iconSize;
    double minWidth;
    // Kept apart from `toolHeight`: in the compact pill both are 30, in the full one the menus are
    // 36 beside tools of 40.
    double menuHeight;
};

// Read once, in `build()`. The variant is fixed at construction, so nothing resizes the elements
// later.
PillMetrics pillMetrics(bool compact)
{
    return compact ? PillMetrics{30, 15, 40, 30} : PillMetrics{40, 18, 46, 36};
}

// Without an icon the entry is text only, as in the source menu. `selected` is left at its
// default, which is why the analysis methods fill their options themselves.
ui::QuorMenuItem::Options menuItem(const QString& title, const QString& icon = {})
{
    ui::QuorMenuItem::Options options;
    options.title = title;
    options.icon = icon;
    return options;
}

// These two are menu buttons with no icon in the item list, so their label is all they have to
// show. Each other label is cleared in the compact pill.
bool hasLabelInCompact(const std::string& id)
{
    return id == "source" || id == "analysis";
}

} // namespace

// Used for the "analysis" item's label and again by `refresh()`, so the button follows a change of
// analysis after it was built.
QString cephAnalysisMenuTitle(const CephView& view, bool compact)
{
    const ceph::OrtoCephAnalysis analysis = view.analysis();
    if (compact)
        return qText(analysis.shortTitle());
    const std::string title = analysis.title();
    // A title of 23 characters is shown whole. One of 30 becomes its first 23 and "…", 24 in all,
    // so the cut form is no longer than the limit that triggers it.
    if (ceph::cephTitleLength(title) >= 24)
        return qText(title).left(23) + QStringLiteral("…");
    return qText(title);
}

// Changes nothing in the view, so it can be called as often as needed. `build()` takes icons,
// labels and help from the list, `refresh()` takes `shown`, `enabled`, `active` and `busy`. A new
// element needs an entry here and a widget registered in `build()` under the same id. The order on
// screen comes from the order of calls in `build()`, not from this list.
std::vector<CephToolbarItem> cephToolbarItems(const CephView& view, bool compact)
{
    const CephViewState& s = view.state();
    // Changing the source or the analysis is held back while an image is being built or the AI is
    // placing points, since either would change what that work is based on.
    const bool idle = !s.building && !s.aiBusy;
    const bool scale = view.hasMillimetreScale();
    const bool fits = view.markupFitsImage();
    const bool ready = view.finalImageReady();
    std::vector<CephToolbarItem> items;
    // Must stay first: `refresh()` takes the source menu's title from the front of the list, and
    // the lookup in `build()` falls back to it.
    items.push_back({"source", {}, view.isImportedImage() ? QStringLiteral("Открытая ТРГ") : QStringLiteral("Из КЛКТ"),
                     QStringLiteral("Выбрать источник: создать ТРГ из КЛКТ или открыть готовый снимок"), true, idle});
    items.push_back({"library", QStringLiteral("photo.stack"), QStringLiteral("Библиотека ТРГ"),
                     QStringLiteral("Загруженные ТРГ с сохранёнными точками и масштабом"), true, idle});
    // The view direction can be chosen only for an image made from the volume; an opened picture
    // has a fixed one.
    items.push_back({"axis", {}, {}, {}, true, !view.isImportedImage()});
    items.push_back({"mirror", QStringLiteral("arrow.left.arrow.right"), {}, QStringLiteral("Зеркало (лево↔право)"),
                     true, true, s.flip});
    items.push_back({"analysis", {}, cephAnalysisMenuTitle(view, compact),
                     QStringLiteral("Анализ «") + qText(view.analysis().title()) +
                         QStringLiteral("»: точки и показатели"),
                     true, scale && idle});
    items.push_back({"points", QStringLiteral("smallcircle.filled.circle"), QStringLiteral("Точки"),
                     QStringLiteral("Цефалометрические точки"), true, scale, s.pointsMode});
    // Measuring needs millimetres as well as markup that fits the image, while "points" asks for
    // the scale alone.
    items.push_back({"length", QStringLiteral("ruler"), QStringLiteral("Длина"),
                     QStringLiteral("Измерить расстояние: два клика по снимку. Конец отрезка можно перетащить"), true,
                     scale && fits, s.lengthMode});
    items.push_back({"silhouette", {}, QStringLiteral("Силуэты"),
                     QStringLiteral("Подогнать силуэты U1, L1, U6, L6 к зубам: перетащить, повернуть, изменить "
                                    "размер. Точки зуба идут вместе с силуэтом"),
                     true, scale && fits, s.toothMode});
    // Shown only in length mode and once at least one segment exists, so it is never visible with
    // nothing to clear.
    items.push_back({"clearLengths", QStringLiteral("xmark.circle"), {}, QStringLiteral("Убрать все отрезки"),
                     s.lengthMode && !s.lengths.empty(), true});
    // Shown only in points mode. It needs the final image and fitting markup, but not the
    // millimetre scale.
    CephToolbarItem ai{"ai", {}, QStringLiteral("Расставить"),
                       QStringLiteral("AI расставит точки, которых ещё нет. Поставленные вручную не меняются. "
                                      "Каждую точку сверьте со снимком"),
                       s.pointsMode, !s.aiBusy && ready && fits};
    // Set by name because `busy` is the last field, after `active`, which this item leaves false.
    ai.busy = s.aiBusy;
    items.push_back(ai);
    items.push_back({"metrics", QStringLiteral("sum"), QStringLiteral("Расчёты"),
                     QStringLiteral("Таблица цефалометрических показателей"), true, scale, s.showMetrics});
    items.push_back({"constructions", QStringLiteral("squareshape.split.2x2.dotted"), {},
                     QStringLiteral("Показать линии построений (SN, FH, MP, оси резцов, E-line) и контуры U1, L1, "
                                    "U6, L6"),
                     true, true, s.showConstructions});
    items.push_back({"exportImage", QStringLiteral("square.and.arrow.down"), {},
                     QStringLiteral("Экспорт PNG со шкалой мм"), true, ready && scale});
    // The strictest condition of the list: beyond what the PNG export needs, at least one point of
    // the analysis must be placed and the markup must fit the image.
    items.push_back({"exportReport", QStringLiteral("doc.text"), {},
                     QStringLiteral("PDF-отчёт: снимок с построениями + таблица показателей"), true,
                     ready && scale && view.hasAnalysisPoint() && fits});
    // The spinner stands for image work only: a build, or a slice that is still a draft. AI work
    // shows on the "ai" button through its own `busy`.
    items.push_back({"busy", {}, {}, {}, s.building || s.sliceIsDraft, true});
    // Done last, over the finished list, so each entry above can state its full label whatever the
    // variant.
    if (compact)
        for (CephToolbarItem& item : items)
            if (!hasLabelInCompact(item.id))
                item.label.clear();
    return items;
}

// The order matters: `refresh()` uses the two menus and the axis control without a null check, so
// `build()` must have made them. The view is held by reference and used by the button actions, so
// it must outlive the pill's use.
CephViewToolbar::CephViewToolbar(CephView& view, bool compact, QWidget* parent)
    : QWidget(parent), m_view(view), m_compact(compact)
{
    build();
    refresh();
    connect(&m_view, &CephView::changed, this, &CephViewToolbar::refresh);
}

// Gives null for an unknown id, and also for a widget that was destroyed, because the map holds
// `QPointer`s that clear themselves.
QWidget* CephViewToolbar::element(const std::string& id) const
{
    const auto it = m_elements.find(id);
    return it == m_elements.end() ? nullptr : it->second.data();
}

// Runs once, from the constructor. It makes the widgets in the order they stand in the row and
// registers them by id; visibility and enabled state are left to `refresh()`.
void CephViewToolbar::build()
{
    const PillMetrics metrics = pillMetrics(m_compact);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(m_compact ? 4 : 6);
    // The compact pill has no dividers and relies on its spacing of 4 alone.
    const auto divider = [&] {
        if (!m_compact)
            row->addWidget(new ui::QuorGroupDivider(this), 0, Qt::AlignVCenter);
    };
    // Makes one button from its item, wires it and registers it. `small` replaces the height and
    // the icon size but keeps the variant's minimum width.
    const auto tool = [&](const CephToolbarItem& item, auto action, bool small = false) {
        ui::QuorToolButton::Options options;
        options.icon = item.icon;
        options.label = item.label;
        options.height = small ? 30 : metrics.toolHeight;
        options.iconSize = small ? 14 : metrics.iconSize;
        options.minWidth = metrics.minWidth;
        options.ai = item.id == "ai";
        // This item has an empty icon name. Its picture is a drawn outline, given in a 1 × 1
        // rectangle, which stands for no pixel size of its own.
        if (item.id == "silhouette")
            options.iconShape = ui::toothShape(QRectF(0, 0, 1, 1));
        auto* button = new ui::QuorToolButton(options, this);
        button->setHelp(item.help);
        // With `this` as the context object, the connection ends when the pill is destroyed, and
        // the action's captured pointer is not used after that.
        connect(button, &ui::QuorToolButton::clicked, this, action);
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_elements[item.id] = button;
    };
    // A snapshot for construction only. It must live until the end of `build()`, since `item`
    // returns references into it.
    const std::vector<CephToolbarItem> items = cephToolbarItems(m_view, m_compact);
    // An unknown id yields the first item instead of failing. The list always has "source", so
    // there is always something to refer to, but a misspelt id shows up as a button with the
    // source's label and help.
    const auto item = [&](const std::string& id) -> const CephToolbarItem& {
        for (const CephToolbarItem& candidate : items)
            if (candidate.id == id)
                return candidate;
        return items.front();
    };

    // The pill stands at the top of the screen: its menus open below it, as the other top bars'
    // do; placed above, they had no room, were pushed down over the pill and covered their button.
    m_sourceMenu = new ui::QuorMenuButton(item("source").label, metrics.menuHeight, item("source").help,
                                          ui::ArrowEdge::bottom, [this](ui::QuorMenuList& list) {
                                              list.addItem(menuItem(QStringLiteral("Создать из КЛКТ")),
                                                           [this] { m_view.createFromCBCT(); });
                                              list.addItem(menuItem(QStringLiteral("Открыть ТРГ…")),
                                                           [this] { m_view.openCephFile(); });
                                              list.addItem(menuItem(QStringLiteral("Библиотека ТРГ…")),
                                                           [this] { m_view.openLibrary(); });
                                              auto* recalibrate = list.addItem(menuItem(QStringLiteral("Перекалибровать…")),
                                                                               [this] { m_view.beginRecalibration(); });
                                              // Worked out when the list is filled, not in
                                              // `refresh()`. Recalibrating applies to an opened
                                              // picture that already has a scale, and not while a
                                              // recalibration is running.
                                              recalibrate->setEnabled(m_view.isImportedImage() &&
                                                                      m_view.hasMillimetreScale() &&
                                                                      !m_view.state().recalibrating);
                                          },
                                          this);
    row->addWidget(m_sourceMenu, 0, Qt::AlignVCenter);
    // Registered like the tools, so `refresh()` shows and enables it. The tool-only states, active
    // and busy, do not reach it.
    m_elements["source"] = m_sourceMenu;
    tool(item("library"), [this] { m_view.openLibrary(); });
    divider();

    // The option values 0 and 1 are the link to the view's axis: 0 is lateral, 1 frontal. The same
    // pairing is repeated in the help keys, the handler below and `refresh()`, so all must change
    // together.
    m_axis = new ui::QuorSegmented({{QStringLiteral("Боковая"), 0}, {QStringLiteral("Прямая"), 1}}, 0,
                                   ui::QuorSegmentedStyle{m_compact ? 11.0 : 12.0, 10, m_compact ? 24.0 : 28.0},
                                   this);
    m_axis->setOptionHelp({{QStringLiteral("0"), QStringLiteral("Боковая ТРГ — изображение головы в профиль")},
                           {QStringLiteral("1"), QStringLiteral("Прямая ТРГ — изображение головы спереди")}});
    connect(m_axis, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        m_view.setAxis(value.toInt() == 1 ? Volume::CephAxis::frontal : Volume::CephAxis::lateral);
    });
    row->addWidget(m_axis, 0, Qt::AlignVCenter);
    m_elements["axis"] = m_axis;
    divider();

    tool(item("mirror"), [this] { m_view.toggleFlip(); });
    divider();

    m_analysisMenu = new ui::QuorMenuButton(
        item("analysis").label, metrics.menuHeight, item("analysis").help, ui::ArrowEdge::bottom,
        [this](ui::QuorMenuList& list) {
            // The analysis is a variant. When it holds something other than a built-in method,
            // this is null and no method in the menu is marked.
            const auto* current = std::get_if<ceph::OrtoCephMethod>(&m_view.state().analysis);
            for (const ceph::OrtoCephMethod method : ceph::allOrtoCephMethods()) {
                ui::QuorMenuItem::Options options;
                options.title = qText(std::string(ceph::methodTitle(method)));
                options.selected = current && *current == method;
                // `method` is captured by value: the loop variable is gone by the time the entry
                // is chosen.
                list.addItem(options, [this, method] { m_view.applyAnalysis(method); });
            }
            list.addDivider();
            list.addItem(menuItem(QStringLiteral("Создать шаблон…"), QStringLiteral("plus")),
                         [this] { m_view.requestTemplateSheet(true); });
            list.addItem(menuItem(QStringLiteral("Свои шаблоны…"), QStringLiteral("list.bullet")),
                         [this] { m_view.requestTemplateSheet(false); });
        },
        this);
    row->addWidget(m_analysisMenu, 0, Qt::AlignVCenter);
    m_elements["analysis"] = m_analysisMenu;
    tool(item("points"), [this] { m_view.togglePointsMode(); });
    tool(item("length"), [this] { m_view.toggleLengthMode(); });
    tool(item("silhouette"), [this] { m_view.toggleToothMode(); });
    tool(item("clearLengths"), [this] { m_view.clearLengths(); });
    tool(item("ai"), [this] { m_view.startAIPlacement(); });
    tool(item("metrics"), [this] { m_view.toggleMetrics(); });
    tool(item("constructions"), [this] { m_view.toggleConstructions(); }, true);
    divider();
    // The exports leave the pill as signals, so whoever hosts it does the work, unlike the other
    // tools, which call the view directly.
    tool(item("exportImage"), [this] { emit exportImageRequested(); });
    tool(item("exportReport"), [this] { emit exportReportRequested(); });
    auto* spinner = new CephSpinner(16, ui::Palette::quorAccent(), this);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    // Under this id `refresh()` shows and hides the spinner, and that in turn starts and stops its
    // timer.
    m_elements["busy"] = spinner;
}

// Copies the current state onto the existing widgets and creates none. Tool labels and help stay
// as built; only the two menus get new texts.
void CephViewToolbar::refresh()
{
    for (const CephToolbarItem& item : cephToolbarItems(m_view, m_compact)) {
        QWidget* widget = element(item.id);
        // An item whose widget is missing or already destroyed is passed over, and the rest are
        // still updated.
        if (!widget)
            continue;
        widget->setVisible(item.shown);
        widget->setEnabled(item.enabled);
        // The menus, the axis control and the spinner fail this cast: they have no active or busy
        // state to set.
        if (auto* button = qobject_cast<ui::QuorToolButton*>(widget)) {
            button->setActive(item.active);
            button->setBusy(item.busy);
        }
    }
    // Switches the title between an opened picture and one made from the volume. It relies on
    // "source" being the first item.
    m_sourceMenu->setTitle(cephToolbarItems(m_view, m_compact).front().label);
    m_analysisMenu->setTitle(cephAnalysisMenuTitle(m_view, m_compact));
    // The help carries the full analysis title, which the button itself may show shortened.
    m_analysisMenu->setMenuHelp(QStringLiteral("Анализ «") + qText(m_view.analysis().title()) +
                                QStringLiteral("»: точки и показатели"));
    // Brings the control in line with the view, also when the axis was changed elsewhere.
    m_axis->setSelection(m_view.state().axis == Volume::CephAxis::frontal ? 1 : 0);
    // Showing or hiding a button only queues a new layout; the screen places the pill in this
    // same pass by its size hint, which must already count the buttons shown now.
    updateGeometry();
}

} // namespace quor::cephview
