// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonToolbar.h"

#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "ui/Fonts.h"
#include "ui/NavigationHoldState.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quor::comparisonview {

namespace {

/// 1 x 20 pt of hairline with 6 pt clear on each side.
class Divider final : public QWidget {
public:
    // The width is 6 + 1 + 6 = 13, so the line that paintEvent draws at x = 6 sits in the middle.
    // A fixed size keeps the row layout from stretching the gap.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(13, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(6, 0, 1, 20), ui::Palette::quorStroke());
    }
};

// Vector lengths are compared with a small limit instead of exact zero, so rounding left over from
// moving the overlay and moving it back still counts as no alignment. A shift of 0.0000005 mm is
// zero here, one of 0.001 mm is not.
bool isZero(const SuperimpositionState::Transform& t)
{
    return t.translationMM.length() <= 1e-6 && t.rotationDeg.length() <= 1e-6;
}

} // namespace

// The link state is tested first, so the transform matters only while linked: a zero transform
// means the link goes by image centres, a non-zero one means it goes by the alignment.
std::string linkButtonTooltip(bool linked, bool transformIsZero)
{
    if (!linked)
        return "Связать навигацию: второй снимок встанет в то же место";
    if (transformIsZero)
        return "Навигация связана по центрам снимков — для точного совпадения совместите снимки. Нажмите, чтобы "
               "отвязать";
    return "Навигация связана по совмещению: оба снимка показывают одно место. Нажмите, чтобы отвязать";
}

// Builds the whole list from the present state on each call and changes nothing. refresh() draws
// from it, and press() calls it again to judge a click by the state of that moment. The key ties
// the parts together: refresh() compares key sequences, m_buttons is indexed by key and perform()
// branches on it, so a new button needs a unique key here and a branch there.
std::vector<ComparisonToolbarItem> comparisonToolbarItems(const ComparisonView& view, bool hold)
{
    const ComparisonWorkspace& ws = view.workspace();
    const SuperimpositionState& sup = ws.superimposition();
    // Readiness is asked per side for the series the workspace names now. Each reset button
    // depends on its own side only, while window, swap, link, superimpose and export wait for
    // both.
    const bool leftReady = ws.primaryMPR().hasLoaded(ws.primarySeriesID());
    const bool rightReady = ws.secondaryMPR().hasLoaded(ws.secondarySeriesID());
    const bool bothReady = leftReady && rightReady;
    // When set, this message does two jobs in the ruler item: it replaces the tooltip and it
    // disables the button, so the user reads the reason on the button itself.
    const auto unavailable = ws.measurementUnavailableMessage();
    // A hold is OR-ed into the pan item and masks the ruler item, so with the ruler chosen and the
    // hold on, pan lights up and the ruler goes dark although ws.tool() is still the ruler.
    // Releasing the hold brings the ruler's highlight back without any tool change.
    std::vector<ComparisonToolbarItem> items = {
        {"pan", "hand.point.up.left", "", "Навигация — или удерживайте Shift при линейке",
         hold || ws.tool() == ComparisonTool::pan, false, true},
        {"ruler", "ruler", "", unavailable.value_or("Линейка"), !hold && ws.tool() == ComparisonTool::ruler, false,
         !unavailable},
        {"divider1", "", "", "", false, false, true},
        {"clearLeft", "trash", "L", "Удалить все измерения слева", false, true, !ws.primaryMPR().measurements().empty()},
        {"clearRight", "trash", "R", "Удалить все измерения справа", false, true,
         !ws.secondaryMPR().measurements().empty()},
        {"divider2", "", "", "", false, false, true},
        {"window", "slider.horizontal.3", "", "Яркость и контраст", false, false, bothReady},
        {"resetLeft", "arrow.counterclockwise.circle", "L", "Сбросить вид левого исследования", false, false, leftReady},
        {"resetRight", "arrow.counterclockwise.circle", "R", "Сбросить вид правого исследования", false, false,
         rightReady},
        {"swap", "arrow.left.arrow.right", "", "Поменять исследования местами", false, false, bothReady},
        {"link", "link", "", linkButtonTooltip(ws.isNavigationLinked(), isZero(sup.transform())),
         ws.isNavigationLinked(), false, bothReady},
        {"divider3", "", "", "", false, false, true},
        {"superimpose", "square.stack.3d.down.right", "", "Наложить исследования друг на друга", sup.isEnabled(), false,
         bothReady},
    };
    // These two exist only while superimposition is on. The list then has 17 entries instead of
    // 15, and the changed key sequence makes refresh() rebuild the row.
    if (sup.isEnabled()) {
        items.push_back({"volume", "cube", "", "Показать объём вместо большого среза", sup.shows3D(), false, true});
        items.push_back({"settings", "slider.horizontal.below.square.filled.and.square", "", "Настройки наложения",
                         view.showsSuperimpositionControls(), false, true});
    }
    // Added after the optional pair so that export stays last in both forms of the row.
    items.push_back({"divider4", "", "", "", false, false, true});
    items.push_back({"export", "square.and.arrow.up", "", "Экспорт сравнения PNG", false, false, bothReady});
    return items;
}

// The view creates the toolbar inside its own constructor, and the refresh() below already reads
// the view's workspace. The view must therefore have its workspace bound before it gets here, and
// it must outlive the toolbar, which keeps a plain reference.
ComparisonToolbar::ComparisonToolbar(ComparisonView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ui::NavigationHoldState& hold = ui::NavigationHoldState::shared();
    hold.install();
    // The hold lives in a shared object outside the workspace, so the view's own refresh does not
    // hear of it. This connection is what moves the highlight between pan and ruler when the hold
    // begins or ends.
    connect(&hold, &ui::NavigationHoldState::isHeldChanged, this, [this] { refresh(); });
    refresh();
}

// Gives null for an unknown key and for a divider, since refresh() registers only items with a
// symbol. A returned pointer is good only until the next rebuild of the row.
ui::QuorIconButton* ComparisonToolbar::button(const std::string& key) const
{
    const auto found = m_buttons.find(key);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Works in two passes: the widgets are recreated only if the key sequence changed, then the state
// of each item is pushed into its button. A click on superimpose arrives here through the view's
// zero-delay timer, after the button's signal has returned; calling this directly from perform()
// would delete the button while it is still emitting.
void ComparisonToolbar::refresh()
{
    std::vector<ComparisonToolbarItem> items = comparisonToolbarItems(m_view, ui::NavigationHoldState::shared().isHeld());
    std::vector<std::string> keys;
    std::vector<std::string> oldKeys;
    for (const auto& item : items)
        keys.push_back(item.key);
    for (const auto& item : m_items)
        oldKeys.push_back(item.key);
    // Only keys are compared, so a change of highlight, tooltip or availability keeps the existing
    // buttons. On the first run m_items is empty and the sequences differ, which builds the row.
    const bool rebuilt = keys != oldKeys;
    if (rebuilt) {
        // The set of items changed (the superimposition group comes or goes): build the row anew.
        for (QWidget* widget : m_widgets)
            delete widget;
        // Both containers still hold pointers to the widgets just deleted, so they are emptied
        // before new ones are entered.
        m_widgets.clear();
        m_buttons.clear();
        for (const auto& item : items) {
            if (item.symbol.empty()) {
                m_widgets.push_back(new Divider(this));
            } else {
                auto* button = new ui::QuorIconButton({}, this);
                const QString symbol = QString::fromStdString(item.symbol);
                const QString letter = QString::fromStdString(item.letter);
                // Symbol and letter are captured by value because the painter runs long after this
                // loop iteration has ended.
                button->setIconPainter([symbol, letter](QPainter& painter, const QRectF& box, const QColor& colour) {
                    if (letter.isEmpty()) {
                        ui::Symbols::paint(painter, box, symbol, 15, colour, QFont::Medium);
                        return;
                    }
                    // Symbol and letter are centred as one group with a gap of 2 between them.
                    // With a side of 18 and a letter 8 wide the total is 28, so the symbol starts
                    // 14 left of the box centre and the letter 6 right of it.
                    const double side = ui::Symbols::side(15);
                    const QFont font = ui::uiFont(11, QFont::Bold);
                    const double letterWidth = QFontMetricsF(font).horizontalAdvance(letter);
                    const double total = side + 2 + letterWidth;
                    const double left = box.center().x() - total / 2;
                    ui::Symbols::paint(painter, QRectF(left, box.center().y() - side / 2, side, side), symbol, 15, colour,
                                       QFont::Medium);
                    painter.setFont(font);
                    painter.setPen(colour);
                    painter.drawText(QRectF(left + side + 2, box.top(), letterWidth + 1, box.height()), Qt::AlignVCenter,
                                     letter);
                });
                // The letter is drawn by the painter above, so the width it needs has to be added
                // to the button by hand.
                if (!letter.isEmpty())
                    button->setMinimumWidth(button->sizeHint().width() + 12);
                // The handler keeps its own copy of the key, and the click goes through press(),
                // which checks the state again instead of relying on what was last drawn.
                const std::string key = item.key;
                connect(button, &ui::QuorIconButton::clicked, this, [this, key] { press(key); });
                m_buttons[item.key] = button;
                m_widgets.push_back(button);
            }
            layout()->addWidget(m_widgets.back());
            // Shown now, not by the layout later: the bar takes its size from the row at once.
            m_widgets.back()->show();
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ComparisonToolbarItem& item = items[i];
        // The local variable hides the method of the same name, hence `this->`. Dividers have no
        // entry and are skipped.
        ui::QuorIconButton* button = this->button(item.key);
        if (!button)
            continue;
        button->setActive(item.active);
        button->setDanger(item.danger);
        button->setEnabled(item.enabled);
        // The screen refreshes on every change it shows (each scroll step): texts are handed
        // over only when they change.
        if (rebuilt || item.tooltip != m_items[i].tooltip) {
            button->setHelp(QString::fromStdString(item.tooltip));
            button->setAccessibleName(QString::fromStdString(item.tooltip));
        }
    }
    // Stored last, because the loop above compares new tooltips with the previous ones by index.
    // That index is valid only when the keys match; after a rebuild `rebuilt` short-circuits the
    // comparison.
    m_items = std::move(items);
    // The view lays out the bar right after this refresh and reads its size hint, so the row must
    // have its new size by then.
    adjustSize();
}

// An unknown key or a disabled item does nothing. The items are computed afresh, so a side that
// has begun loading since the last redraw already blocks its buttons.
void ComparisonToolbar::press(const std::string& key)
{
    const auto items = comparisonToolbarItems(m_view, ui::NavigationHoldState::shared().isHeld());
    const auto found = std::ranges::find(items, key, &ComparisonToolbarItem::key);
    if (found == items.end() || !found->enabled)
        return;
    perform(key);
}

// Does not check availability; press() has done that. Toggles read the current value and write its
// opposite, and the highlight follows later through the signals that lead to refresh(). A key
// without a branch, such as a divider's, falls through without effect.
void ComparisonToolbar::perform(const std::string& key)
{
    ComparisonWorkspace& ws = m_view.workspace();
    SuperimpositionState& sup = ws.superimposition();
    if (key == "pan")
        ws.setTool(ComparisonTool::pan);
    else if (key == "ruler")
        ws.setTool(ComparisonTool::ruler);
    else if (key == "clearLeft")
        m_view.requestMeasurementClear(ComparisonSide::primary);
    else if (key == "clearRight")
        m_view.requestMeasurementClear(ComparisonSide::secondary);
    else if (key == "window")
        m_view.setShowWindowControls(!m_view.showsWindowControls());
    else if (key == "resetLeft")
        ws.resetView(ComparisonSide::primary);
    else if (key == "resetRight")
        ws.resetView(ComparisonSide::secondary);
    else if (key == "swap")
        m_view.swapComparisonSides();
    else if (key == "link")
        ws.setNavigationLinked(!ws.isNavigationLinked());
    else if (key == "superimpose")
        sup.setEnabled(!sup.isEnabled());
    else if (key == "volume")
        sup.setShows3D(!sup.shows3D());
    else if (key == "settings")
        m_view.setShowSuperimpositionControls(!m_view.showsSuperimpositionControls());
    else if (key == "export")
        m_view.exportComparison();
}

} // namespace quor::comparisonview
