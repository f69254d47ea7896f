// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/NerveCanalBar.h"

#include "ui/Fonts.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "workspace/bars/NerveCanalBarRules.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToolbarHost.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::workspace {

using planning::NerveCanal;

namespace {

// Lays out the nerve canal controls and connects them to the toolbar host. Control signals become
// host commands, and refresh writes the host's state back into the same widgets, without
// rebuilding them. The bar keeps no canal data; its one piece of own state is m_dragging, which
// tells the host when a slider drag starts and ends. The constructor wires everything first and
// then calls refresh for the initial values.
QLabel* dimmedText(double size, bool monospaced, QWidget* parent)
{
    return toolbarLabel({}, size, ui::Palette::quorTextSecondary(), parent, QFont::Normal, monospaced);
}

} // namespace

NerveCanalBar::NerveCanalBar(ToolbarHost& host, QWidget* parent)
    : QWidget(parent), m_host(host),
      m_side(new ui::QuorSegmented({{QStringLiteral("Левый"), static_cast<int>(NerveCanal::Side::left)},
                                    {QStringLiteral("Правый"), static_cast<int>(NerveCanal::Side::right)}},
                                   static_cast<int>(NerveCanal::Side::right), {12, 10, 22, false, false}, this)),
      m_undoPoint(new ui::QuorIconButton(QStringLiteral("arrow.uturn.backward"), this)),
      m_delete(new ui::QuorIconButton(QStringLiteral("xmark.bin"), this)),
      m_trace(new ui::QuorPanelButton(QStringLiteral("Авторазметка канала"), {}, this)),
      m_count(dimmedText(12, true, this)), m_diameter(new ui::QuorSlider(1, 8, 3, this)),
      m_threshold(new ui::QuorSlider(0, 5, 2, this)), m_diameterReadout(new QLabel(this)),
      m_thresholdReadout(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    QHash<QString, QString> help;
    // The help is keyed by the side's integer value as text, matching the integers given to the
    // options in the initializer list.
    for (const auto side : {NerveCanal::Side::left, NerveCanal::Side::right})
        help.insert(QString::number(static_cast<int>(side)), NerveCanalBarRules::sideHelp(side));
    m_side->setOptionHelp(help);
    connect(m_side, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        m_host.perform(ToolbarCommand::setNerveSide, static_cast<NerveCanal::Side>(value.toInt()));
    });
    row->addWidget(m_side);

    connect(m_undoPoint, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::removeLastCanalPoint); });
    row->addWidget(m_undoPoint);
    m_delete->setDanger(true);
    m_delete->setAccessibleName(QStringLiteral("Удалить разметку канала"));
    // The side is read from the host at the moment of the press, so the command follows the
    // current side and not the one at construction.
    connect(m_delete, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::deleteCanal, m_host.state().nerveSide); });
    row->addWidget(m_delete);

    m_trace->setAI(true);
    m_trace->setHelp(QStringLiteral(
        "Построить левый и правый канал по AI. Сверьте канал со снимком — точки можно подвинуть"));
    connect(m_trace, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::startAutoCanalTrace); });
    row->addWidget(m_trace);
    row->addWidget(m_count);

    row->addWidget(sliderGroup(QStringLiteral("Ø канала"), m_diameter, m_diameterReadout,
                               QStringLiteral("Диаметр канала — ширина трубы. По снимку не мерится: сверьте трубу со "
                                              "стенками канала на срезе")));
    connect(m_diameter, &ui::QuorSlider::valueChanged, this,
            [this](double value) { m_host.perform(ToolbarCommand::setNerveTubeDiameter, value); });
    row->addWidget(sliderGroup(
        QStringLiteral("Порог"), m_threshold, m_thresholdReadout,
        QStringLiteral("Порог расстояния до канала: ближе — «Близко», ближе половины — «Очень близко»; 0 — только заход "
                       "в канал. Измерения не определяют безопасность размещения")));
    connect(m_threshold, &ui::QuorSlider::valueChanged, this,
            [this](double value) { m_host.perform(ToolbarCommand::setNerveSafetyMargin, value); });
    for (auto* slider : {m_diameter, m_threshold}) {
        // The flag goes up before the drag's first value, so that value is not saved.
        connect(slider, &ui::QuorSlider::begin, this, [this] { setDragging(true); });
        // A drag can report its start through both signals. begin sends true, a following
        // editingChanged(true) is dropped by setDragging as a repeat, and editingChanged(false)
        // sends the closing false.
        connect(slider, &ui::QuorSlider::editingChanged, this, [this](bool editing) { setDragging(editing); });
    }
    refresh(m_host.state());
}

QWidget* NerveCanalBar::sliderGroup(const QString& label, ui::QuorSlider* slider, QLabel* readout,
                                    const QString& tooltip)
{
    auto* group = new QWidget(this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* caption = dimmedText(12, false, group);
    caption->setText(label);
    row->addWidget(caption);
    // The slider and the readout were created as children of the bar. Moving them into the group
    // puts them under its layout, and the group itself belongs to the bar.
    slider->setParent(group);
    slider->setFixedWidth(84);
    row->addWidget(slider);
    readout->setParent(group);
    readout->setTextFormat(Qt::RichText);
    // The fixed width keeps the neighbours from shifting as the digits change during a drag.
    readout->setFixedWidth(54);
    readout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(readout);
    ui::hoverTooltip(group, tooltip);
    return group;
}

void NerveCanalBar::setDragging(bool dragging)
{
    // Only changes reach the host, so it sees each start and each end once, however many signals
    // report them.
    if (dragging == m_dragging)
        return;
    // Stored before the host is told, so a nested call with the same value while the command runs
    // stops at the test above.
    m_dragging = dragging;
    m_host.perform(ToolbarCommand::nerveSliderEditingChanged, dragging);
}

// Safe to call repeatedly, also in the middle of a drag: it changes properties of existing widgets
// and leaves m_dragging alone.
void NerveCanalBar::refresh(const ToolbarState& state)
{
    m_side->setSelection(static_cast<int>(state.nerveSide));
    const QString undo = NerveCanalBarRules::undoPointTooltip(state);
    m_undoPoint->setHelp(undo);
    m_undoPoint->setAccessibleName(undo);
    m_delete->setHelp(NerveCanalBarRules::deleteTooltip(state));
    // Busy shows that tracing is running; disabling the button as well keeps a second click from
    // starting another trace meanwhile.
    m_trace->setBusy(state.autoCanalRunning);
    m_trace->setEnabled(!state.autoCanalRunning);
    const auto count = NerveCanalBarRules::pointCountText(state);
    // The label is hidden when the side has no canal, and its text is cleared too, so no count of
    // the other side remains in it.
    m_count->setVisible(count.has_value());
    m_count->setText(count.value_or(QString()));

    const double diameter = NerveCanalBarRules::tubeDiameter(state);
    // Written only when it differs. During a drag the state usually comes back with the slider's
    // own value, say 3.4 for 3.4, and the slider is left alone; if the host holds another value,
    // the slider moves to it.
    if (m_diameter->value() != diameter)
        m_diameter->setValue(diameter);
    if (m_threshold->value() != state.nerveSafetyMargin)
        m_threshold->setValue(state.nerveSafetyMargin);
    m_diameterReadout->setText(ui::readoutText(NerveCanalBarRules::valueText(diameter), QStringLiteral("мм"), 12));
    // The readouts are worded from the state, not from the sliders, so they show the values the
    // host holds.
    m_thresholdReadout->setText(
        ui::readoutText(NerveCanalBarRules::valueText(state.nerveSafetyMargin), QStringLiteral("мм"), 12));
}

} // namespace quor::workspace
