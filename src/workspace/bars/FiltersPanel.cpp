// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/FiltersPanel.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "workspace/bars/FiltersPanelRules.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToolbarHost.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {

namespace {

using ui::Palette;

// Builds the filter card and keeps it in step with the toolbar state. Control goes round in a
// loop: a chip, slider or segment sends a command to the host, and `refresh` writes the state it
// is given back into the controls. The handlers change no control themselves, so the readouts move
// only when `refresh` is called. The constructor creates the controls, connects them and ends with
// a first `refresh`. This helper only puts the arguments in the order `toolbarLabel` takes.
QLabel* textLabel(const QString& text, double size, QFont::Weight weight, bool monospaced, const QColor& colour,
                  QWidget* parent)
{
    return toolbarLabel(text, size, colour, parent, weight, monospaced);
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = textLabel(text, 13, QFont::DemiBold, true, Palette::quorTextQuaternary(), parent);
    // `font()` gives a copy, so the spacing takes effect only once the font is set back on the
    // label.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    label->setFont(font);
    return label;
}

/// One window/level preset chip.
class WindowChip : public ui::QuorControl {
public:
    WindowChip(WindowPreset preset, QWidget* parent) : ui::QuorControl(parent), m_preset(std::move(preset))
    {
        // Reads the member, not the parameter, which has already been moved from.
        setAccessibleName(m_preset.label);
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Replaces the values a click will send as well as the label; the accessible name has to
    // follow, since it is a separate copy of the text.
    void setPreset(WindowPreset preset)
    {
        m_preset = std::move(preset);
        setAccessibleName(m_preset.label);
        update();
    }
    const WindowPreset& preset() const { return m_preset; }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    QSize sizeHint() const override { return {110, 40}; }

protected:
    void paintFace(QPainter& painter) override
    {
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp and is
        // not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const auto path = ui::roundedRect(box, 11);
        painter.fillPath(path, m_selected ? Palette::withOpacity(Palette::quorAccent(), 0.22) : Palette::white(0.05));
        painter.setPen(QPen(m_selected ? Palette::withOpacity(Palette::quorAccent(), 0.5) : Palette::white(0.07), 1));
        painter.drawPath(path);
        QFont font = ui::uiFont(14);
        // At the hinted 110 x 40 this leaves 109 - 28 = 81 by 39 - 22 = 17 for the text.
        const QRectF textBox = box.adjusted(14, 11, -14, -11);
        // One line, shrinking to 80 % before it would be cut.
        for (double size = 14; size >= 14 * 0.8; size -= 0.5) {
            // Tries 14, 13.5 and so on down to 11.5, as 11 is below the limit of 11.2. If no size
            // fits, 11.5 stays in use.
            font = ui::uiFont(size);
            if (QFontMetricsF(font).horizontalAdvance(m_preset.label) <= textBox.width())
                break;
        }
        painter.setFont(font);
        painter.setPen(m_selected ? Palette::quorText() : Palette::quorTextTertiary());
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, m_preset.label);
    }

private:
    WindowPreset m_preset;
    bool m_selected = false;
};

// Dims and disables a widget together with its children. The opacity effect is created on the
// first call and reused later; the widget owns it. An effect of another type would be replaced, as
// a widget holds one effect at a time.
void setDimmed(QWidget* widget, bool dimmed)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? 0.4 : 1.0);
    widget->setEnabled(!dimmed);
}

} // namespace

// The host is held by reference and must outlive the panel. `m_strengthRow` is the parent of the
// strength slider and its readout, so it has to be declared before them: members are initialised
// in declaration order, not in the order written here.
FiltersPanel::FiltersPanel(ToolbarHost& host, QWidget* parent)
    : QWidget(parent), m_host(host),
      m_readout(textLabel({}, 18, QFont::Medium, true, Palette::quorText(), this)),
      m_slab(new ui::QuorSlider(0, 20, 0, this)),
      m_slabReadout(textLabel({}, 16, QFont::Normal, true, Palette::quorText(), this)),
      m_projection(new ui::QuorSegmented({{QStringLiteral("MIP"), static_cast<int>(render::MprSlabMode::mip)},
                                          {QStringLiteral("MinIP"), static_cast<int>(render::MprSlabMode::minip)},
                                          {QStringLiteral("Avg"), static_cast<int>(render::MprSlabMode::average)}},
                                         static_cast<int>(render::MprSlabMode::mip), {14, 18, 32, true, false}, this)),
      m_filter(new ui::QuorSegmented({{QStringLiteral("Выкл"), 0},
                                      {QStringLiteral("Резкость"), 1},
                                      {QStringLiteral("Шумоподавление"), 2}},
                                     0, {14, 14, 32, true, false}, this)),
      m_strengthRow(new QWidget(this)), m_strength(new ui::QuorSlider(0, 1, 0.5, m_strengthRow)),
      m_strengthReadout(textLabel({}, 14, QFont::Normal, true, Palette::quorText(), m_strengthRow))
{
    setFixedWidth(560);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(26, 20, 26, 20);
    header->addWidget(textLabel(QStringLiteral("Фильтры"), 24, QFont::DemiBold, false, Palette::quorText(), this));
    header->addStretch(1);
    header->addWidget(m_readout);
    card->addLayout(header);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    // A plain QWidget does not paint its palette colour unless this is on; without it the line
    // would be invisible.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, Palette::white(0.07));
    rule->setPalette(rulePalette);
    card->addWidget(rule);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(22);
    card->addLayout(body);
    // Adds a titled column to the body and returns it for the caller to fill, so the sections
    // appear in the order of the calls.
    const auto section = [&](const QString& title) {
        auto* column = new QVBoxLayout;
        column->setSpacing(14);
        column->addWidget(sectionTitle(title, this));
        body->addLayout(column);
        return column;
    };

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The number of chips is fixed here from the state at construction; `refresh` changes their
    // contents but adds or removes none.
    for (const auto& preset : FiltersPanelRules::presets(host.state())) {
        auto* chip = new WindowChip(preset, this);
        connect(chip, &ui::QuorControl::clicked, this, [this, chip] {
            // Looked up at the click, not when connecting, because `refresh` can give the chip
            // another preset. The level and width are copied into the command before it is sent,
            // so a refresh during `perform` cannot alter them.
            const auto& chosen = chip->preset();
            m_host.perform(ToolbarCommand::setWindow, ToolbarState::Window{chosen.level, chosen.width});
            m_host.perform(ToolbarCommand::setDockWL, false);
        });
        // Equal stretch shares the row evenly: the body is 560 - 48 = 512 wide, so four chips
        // would get (512 - 3 x 8) / 4 = 122 each.
        chips->addWidget(chip, 1);
        m_chips.push_back(chip);
    }
    section(QStringLiteral("ОКНО / УРОВЕНЬ"))->addLayout(chips);

    auto* slab = section(QStringLiteral("ТОЛЩИНА СРЕЗА"));
    slab->addWidget(m_slab);
    auto* slabRow = new QHBoxLayout;
    slabRow->addWidget(textLabel(QStringLiteral("1 воксель"), 12, QFont::Normal, true, Palette::quorTextQuaternary(), this));
    slabRow->addStretch(1);
    slabRow->addWidget(m_slabReadout);
    slabRow->addStretch(1);
    slabRow->addWidget(textLabel(QStringLiteral("20 мм"), 12, QFont::Normal, true, Palette::quorTextQuaternary(), this));
    slab->addLayout(slabRow);
    connect(m_slab, &ui::QuorSlider::valueChanged, this,
            [this](double value) { m_host.perform(ToolbarCommand::setSlabMM, value); });

    section(QStringLiteral("ПРОЕКЦИЯ"))->addWidget(m_projection);
    // The segments carry the enum values as integers, as set in the initialiser list, so the cast
    // back restores the mode.
    connect(m_projection, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        m_host.perform(ToolbarCommand::setSlabMode, static_cast<render::MprSlabMode>(value.toInt()));
    });

    auto* filter = section(QStringLiteral("ФИЛЬТР"));
    filter->addWidget(m_filter);
    // The number sent is the segment's own value: 0 off, 1 sharpening, 2 noise reduction.
    // `refresh` selects by the same numbers, so labels and values must change together.
    connect(m_filter, &ui::QuorSegmented::selectionChanged, this,
            [this](const QVariant& value) { m_host.perform(ToolbarCommand::setFilterMode, value.toInt()); });
    // The label, slider and readout sit in a widget of their own so that `setDimmed` can fade and
    // disable them in one call.
    auto* strengthRow = new QHBoxLayout(m_strengthRow);
    strengthRow->setContentsMargins(0, 0, 0, 0);
    strengthRow->setSpacing(10);
    strengthRow->addWidget(textLabel(QStringLiteral("Сила"), 13, QFont::Normal, false, Palette::quorTextTertiary(),
                                     m_strengthRow));
    strengthRow->addWidget(m_strength, 1);
    // A fixed width keeps the slider from changing length as the digits of the readout change.
    m_strengthReadout->setFixedWidth(44);
    m_strengthReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strengthRow->addWidget(m_strengthReadout);
    filter->addWidget(m_strengthRow);
    connect(m_strength, &ui::QuorSlider::valueChanged, this,
            [this](double value) { m_host.perform(ToolbarCommand::setFilterStrength, value); });

    // Comes last because it touches every control and the chips. It replaces the starting values
    // from the initialiser list, such as the strength of 0.5, with those of the host.
    refresh(host.state());
}

void FiltersPanel::refresh(const ToolbarState& state)
{
    m_readout->setText(FiltersPanelRules::windowReadout(state.window));
    const auto presets = FiltersPanelRules::presets(state);
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t i = 0; i < m_chips.size() && i < presets.size(); ++i) {
        // The cast needs no check as long as `m_chips` holds only the `WindowChip` objects the
        // constructor puts there.
        auto* chip = static_cast<WindowChip*>(m_chips[i]);
        // The preset goes in before the selection, and both use the same entry, so the highlight
        // matches the label shown.
        chip->setPreset(presets[i]);
        chip->setSelected(FiltersPanelRules::chipSelected(state.window, presets[i]));
    }
    // Set only when it differs, so a state that merely returns the value just dragged leaves the
    // slider alone.
    if (m_slab->value() != state.slabMM)
        m_slab->setValue(state.slabMM);
    m_slabReadout->setText(FiltersPanelRules::slabReadout(state.slabMM));
    m_projection->setSelection(static_cast<int>(state.slabMode));
    // The selected mode stays visible while dimmed; only the choice is blocked.
    setDimmed(m_projection, !FiltersPanelRules::projectionEnabled(state));
    m_filter->setSelection(state.filterMode);
    if (m_strength->value() != state.filterStrength)
        m_strength->setValue(state.filterStrength);
    m_strengthReadout->setText(FiltersPanelRules::strengthReadout(state));
    // Acts on the whole row, so the strength keeps its value on display while it cannot be
    // changed.
    setDimmed(m_strengthRow, !FiltersPanelRules::strengthEnabled(state));
}

void FiltersPanel::paintEvent(QPaintEvent*)
{
    // Only the card's background and outline are drawn here; Qt paints the child widgets
    // afterwards, on top. The fill is 55 % opaque, so what lies behind the panel shows through.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto path = ui::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22);
    painter.fillPath(path, Palette::withOpacity(Palette::quorPanel(), 0.55));
    painter.setPen(QPen(Palette::white(0.12), 1));
    painter.drawPath(path);
}

} // namespace quor::workspace
