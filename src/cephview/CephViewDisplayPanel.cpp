// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewDisplayPanel.h"

#include "cephview/CephView.h"
#include "cephview/CephViewWidgets.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorSlider.h"
#include "ui/QuorToolButton.h"
#include "volume/CephRuler.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::cephview {

// Picks the widest arrangement that fits. A screen under 1000 is stacked whatever room there is;
// otherwise, with 900 available, a row needing 950 with the info text and 800 without it gives the
// row without info. An exact fit counts as fitting.
CephDisplayLayout cephDisplayLayout(double screenWidth, double available, double rowWithInfoWidth, double rowWidth)
{
    if (screenWidth < 1000.0)
        return CephDisplayLayout::stacked;
    if (rowWithInfoWidth <= available)
        return CephDisplayLayout::rowWithInfo;
    if (rowWidth <= available)
        return CephDisplayLayout::row;
    return CephDisplayLayout::stacked;
}

// Truncates towards zero, so 3.7 shows as 3° and -3.7 as -3°. Going through an integer also turns
// -0.6 into 0° with no minus sign, and a non-finite angle is replaced by 0 first because
// converting it to an integer is undefined.
QString cephTiltLabel(double degrees)
{
    const double whole = std::trunc(degrees);
    return QString::number(static_cast<long long>(std::isfinite(whole) ? whole : 0.0)) + QStringLiteral("°");
}

// An imported picture shows its file name, or a fixed label when the name is absent or empty; a
// volume shows columns × rows × slices, such as 512×512×300. With neither, the text is empty. The
// record is read unchecked, so isImportedImage() has to imply that there is one.
QString cephImageInfo(const CephView& view)
{
    const CephViewState& s = view.state();
    if (view.isImportedImage()) {
        const auto& name = s.sourceRecord->originalName;
        return name && !name->empty() ? QString::fromStdString(*name) : QStringLiteral("ТРГ");
    }
    if (s.volume)
        return QStringLiteral("%1×%2×%3").arg(s.volume->cols).arg(s.volume->rows).arg(s.volume->slices);
    return {};
}

QString cephSlabTitle(double slabMM)
{
    return QString::fromStdString(volume::CephRuler::label(slabMM));
}

// Builds each control once; relayout() later only moves and resizes them. User input goes straight
// to the view, and the view's changed signal comes back through refresh(), so the panel keeps no
// display values of its own. The controls and groups must all exist before the closing relayout()
// and refresh(), which use them without null checks.
CephViewDisplayPanel::CephViewDisplayPanel(CephView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    m_style = new ui::QuorMenuButton(
        {}, 36, QStringLiteral("Способ отображения ТРГ"), ui::ArrowEdge::top,
        [this](ui::QuorMenuList& list) {
            for (int i = 0; i < static_cast<int>(cephStyles().size()); ++i) {
                ui::QuorMenuItem::Options options;
                options.title = QString::fromStdString(cephStyles()[static_cast<std::size_t>(i)].name);
                options.selected = m_view.state().styleIndex == i;
                // The index is captured by value, as the loop variable no longer exists when the
                // item is clicked.
                list.addItem(options, [this, i] { m_view.selectStyle(i); });
            }
        },
        this);
    m_slab = new ui::QuorMenuButton(
        {}, 36,
        QStringLiteral("Область проекции: «Полный объём» показывает всю голову, центральный слой исключает "
                       "боковые структуры"),
        ui::ArrowEdge::top,
        [this](ui::QuorMenuList& list) {
            for (const CephSlabOption& option : cephSlabOptions()) {
                ui::QuorMenuItem::Options options;
                options.title = QString::fromUtf8(option.title);
                options.selected = m_view.state().slabMM == option.mm;
                list.addItem(options, [this, mm = option.mm] { m_view.selectSlab(mm); });
            }
        },
        this);
    m_brightness = new ui::QuorSlider(-1.0, 1.0, 0.0, this);
    m_contrast = new ui::QuorSlider(0.4, 3.0, 1.0, this);
    m_yaw = new ui::QuorSlider(-20.0, 20.0, 0.0, this);
    m_roll = new ui::QuorSlider(-20.0, 20.0, 0.0, this);
    const QColor valueColour = ui::Palette::quorText();
    m_yawValue = cephLabel({}, 12, QFont::Normal, valueColour, this, true);
    m_rollValue = cephLabel({}, 12, QFont::Normal, valueColour, this, true);
    // A fixed width keeps the row from shifting as the angle text grows from "0°" to "-20°".
    for (QLabel* value : {m_yawValue, m_rollValue})
        value->setFixedWidth(34);
    connect(m_brightness, &ui::QuorSlider::valueChanged, this, [this](double v) { m_view.setBrightness(v); });
    connect(m_contrast, &ui::QuorSlider::valueChanged, this, [this](double v) { m_view.setContrast(v); });
    // While the thumb moves, the angle is passed with false; the editingChanged handlers below
    // pass the final value with true.
    connect(m_yaw, &ui::QuorSlider::valueChanged, this, [this](double v) { m_view.setYaw(v, false); });
    connect(m_roll, &ui::QuorSlider::valueChanged, this, [this](double v) { m_view.setRoll(v, false); });
    // Turn and tilt project once, when the drag ends.
    connect(m_yaw, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
        if (!editing)
            m_view.setYaw(m_yaw->value(), true);
    });
    connect(m_roll, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
        if (!editing)
            m_view.setRoll(m_roll->value(), true);
    });
    m_brightnessGroup = group(QStringLiteral("Яркость"), m_brightness, nullptr);
    m_contrastGroup = group(QStringLiteral("Контраст"), m_contrast, nullptr);
    m_yawGroup = group(QStringLiteral("Поворот"), m_yaw, m_yawValue);
    m_rollGroup = group(QStringLiteral("Наклон"), m_roll, m_rollValue);
    ui::QuorToolButton::Options reset;
    reset.icon = QStringLiteral("arrow.uturn.backward");
    reset.height = 40;
    reset.iconSize = 18;
    reset.minWidth = 46;
    m_reset = new ui::QuorToolButton(reset, this);
    m_reset->setHelp(QStringLiteral("Сбросить тон и наклон"));
    connect(m_reset, &ui::QuorToolButton::clicked, this, [this] { m_view.resetToneAndTilt(); });
    m_info = cephLabel({}, 12, QFont::Normal, ui::Palette::quorTextQuaternary(), this);
    connect(&m_view, &CephView::changed, this, &CephViewDisplayPanel::refresh);
    relayout(CephDisplayLayout::stacked);
    refresh();
}

// Wraps a title, a slider and an optional value label in one widget, so that relayout() can move
// them together and refresh() can disable them with a single call. The slider and value are
// reparented from the panel to the box; value is null for brightness and contrast.
QWidget* CephViewDisplayPanel::group(const QString& title, ui::QuorSlider* slider, QLabel* value)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* label = cephLabel(title, 12, QFont::Medium, ui::Palette::quorTextTertiary(), box);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(label, 0, Qt::AlignVCenter);
    slider->setParent(box);
    row->addWidget(slider, 0, Qt::AlignVCenter);
    if (value) {
        value->setParent(box);
        row->addWidget(value, 0, Qt::AlignVCenter);
    }
    return box;
}

// Copies the view's state into the controls and runs on each changed signal, including those
// caused by the panel's own sliders. Style, slab, turn and tilt are disabled for an imported
// picture, while brightness and contrast stay usable.
void CephViewDisplayPanel::refresh()
{
    const CephViewState& s = m_view.state();
    const bool imported = m_view.isImportedImage();
    // The clamp keeps the lookup within the first four styles, so an index of -1 shows the first
    // name.
    m_style->setTitle(QString::fromStdString(cephStyles()[static_cast<std::size_t>(std::clamp(s.styleIndex, 0, 3))].name));
    m_slab->setTitle(cephSlabTitle(s.slabMM));
    m_style->setEnabled(!imported);
    m_slab->setEnabled(!imported);
    m_yawGroup->setEnabled(!imported);
    m_rollGroup->setEnabled(!imported);
    m_reset->setEnabled(!s.building);
    // Only values set elsewhere move the thumbs; a drag's own value is already there.
    if (m_brightness->value() != s.brightness)
        m_brightness->setValue(s.brightness);
    if (m_contrast->value() != s.contrast)
        m_contrast->setValue(s.contrast);
    if (m_yaw->value() != s.yaw)
        m_yaw->setValue(s.yaw);
    if (m_roll->value() != s.roll)
        m_roll->setValue(s.roll);
    m_yawValue->setText(cephTiltLabel(s.yaw));
    m_rollValue->setText(cephTiltLabel(s.roll));
    const QString info = cephImageInfo(m_view);
    m_info->setFont(ui::uiFont(12, QFont::Normal, !imported && s.volume));
    m_info->setText(info);
}

// Measures the room a single row would need, with and without the info text, and rebuilds the
// layout only when the resulting arrangement differs from the current one. Repeated calls during a
// resize are therefore cheap.
void CephViewDisplayPanel::arrange(double screenWidth, double available)
{
    // A group asks for its title and value beside the width its slider has now, which the
    // arrangement before set: that width is taken out, so that the same room gives the
    // same arrangement whatever came before.
    const auto besideSlider = [](const QWidget* group, const QWidget* slider) {
        // This is the width a layout gives the slider: its hint held between its minimum and
        // maximum, which setFixedWidth() makes equal. A group of 150 with a slider of 86 leaves
        // 64, and the same group at 174 with a slider of 110 leaves 64 too.
        const QSize laidOut = slider->sizeHint().expandedTo(slider->minimumSize()).boundedTo(slider->maximumSize());
        return group->sizeHint().width() - laidOut.width();
    };
    const double titles = besideSlider(m_brightnessGroup, m_brightness) + besideSlider(m_contrastGroup, m_contrast) +
                          besideSlider(m_yawGroup, m_yaw) + besideSlider(m_rollGroup, m_roll);
    const auto rowWidth = [&](double slider, bool info) {
        const double labels = titles + 4 * slider;
        // Mirrors the row built in relayout(): three dividers at 17, the reset button's minimum
        // width of 46 and ten gaps of 8, 177 in all, plus the menus, the group titles and four
        // sliders. A control added to the row or a changed spacing has to be counted here too, or
        // the row is chosen when it does not fit.
        double width = m_style->sizeHint().width() + m_slab->sizeHint().width() + 3 * 17 + labels + 46 + 8 * 10;
        if (info)
            width += m_info->sizeHint().width() + 8;
        return width;
    };
    // 110 and 72 are the slider widths relayout() sets for the two row forms and must stay equal
    // to them. The narrower sliders alone save 4 × 38 = 152.
    const CephDisplayLayout wanted = cephDisplayLayout(screenWidth, available, rowWidth(110, true), rowWidth(72, false));
    if (!m_arranged || wanted != m_layout)
        relayout(wanted);
}

// Drops the old layout and its dividers, then places the same controls again, either in one line
// or in three lines for the stacked form. Sizes that depend on the arrangement are set anew each
// time, because the controls still carry those of the previous one.
void CephViewDisplayPanel::relayout(CephDisplayLayout layout)
{
    m_arranged = true;
    m_layout = layout;
    // The dividers of the previous arrangement go; the controls stay.
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (qobject_cast<ui::QuorGroupDivider*>(child))
            delete child;
    // A widget holds one layout at a time, so the old one must go before a new one is created on
    // this. Deleting it leaves the controls alive, as they belong to the panel and not to the
    // layout. The this-> is needed because the parameter hides the method's name.
    delete this->layout();
    const bool row = layout != CephDisplayLayout::stacked;
    const double sliderWidth = layout == CephDisplayLayout::rowWithInfo ? 110 : 72;
    const double menuHeight = row ? 36 : 30;
    m_style->setFixedHeight(static_cast<int>(menuHeight));
    m_slab->setFixedHeight(static_cast<int>(menuHeight));
    // Starts from the button's current options, so the icon and minimum width survive and only the
    // two sizes change.
    ui::QuorToolButton::Options reset = m_reset->options();
    reset.height = row ? 40 : 30;
    reset.iconSize = row ? 18 : 15;
    m_reset->setOptions(reset);
    if (row) {
        for (ui::QuorSlider* slider : {m_brightness, m_contrast, m_yaw, m_roll})
            slider->setFixedWidth(static_cast<int>(sliderWidth));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(m_style, 0, Qt::AlignVCenter);
        line->addWidget(m_slab, 0, Qt::AlignVCenter);
        line->addWidget(new ui::QuorGroupDivider(this), 0, Qt::AlignVCenter);
        line->addWidget(m_brightnessGroup, 0, Qt::AlignVCenter);
        line->addWidget(m_contrastGroup, 0, Qt::AlignVCenter);
        line->addWidget(new ui::QuorGroupDivider(this), 0, Qt::AlignVCenter);
        line->addWidget(m_yawGroup, 0, Qt::AlignVCenter);
        line->addWidget(m_rollGroup, 0, Qt::AlignVCenter);
        line->addWidget(new ui::QuorGroupDivider(this), 0, Qt::AlignVCenter);
        line->addWidget(m_reset, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(m_info, 0, Qt::AlignVCenter);
        // The info label is in the row in both forms and is merely hidden in the narrower one.
        m_info->setVisible(layout == CephDisplayLayout::rowWithInfo);
        return;
    }
    // The stacked form sets its own slider widths: tone sliders get 86, while turn and tilt get 72
    // because their line also holds the value labels and the reset button.
    m_brightness->setFixedWidth(86);
    m_contrast->setFixedWidth(86);
    m_yaw->setFixedWidth(72);
    m_roll->setFixedWidth(72);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(m_style, 0, Qt::AlignVCenter);
    first->addWidget(m_slab, 0, Qt::AlignVCenter);
    first->addStretch(1);
    first->addWidget(m_info, 0, Qt::AlignVCenter);
    // Has to be shown explicitly, as a previous row without info may have left it hidden.
    m_info->setVisible(true);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(m_brightnessGroup, 0, Qt::AlignVCenter);
    second->addWidget(m_contrastGroup, 0, Qt::AlignVCenter);
    second->addStretch(1);
    auto* third = new QHBoxLayout;
    third->setSpacing(8);
    third->addWidget(m_yawGroup, 0, Qt::AlignVCenter);
    third->addWidget(m_rollGroup, 0, Qt::AlignVCenter);
    third->addWidget(m_reset, 0, Qt::AlignVCenter);
    third->addStretch(1);
    // addLayout() hands the three lines to the column, so deleting the column at the next
    // relayout() deletes them as well.
    column->addLayout(first);
    column->addLayout(second);
    column->addLayout(third);
}

} // namespace quor::cephview
