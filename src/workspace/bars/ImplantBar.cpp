// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantBar.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "workspace/bars/ImplantBarRules.h"
#include "workspace/bars/ImplantCustomSizeField.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToolbarHost.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::workspace {

namespace {

ui::QuorIconButton* implantIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new ui::QuorIconButton(symbol, parent);
    button->setHelp(help);
    // The button is built from a symbol alone, so the help text also serves as the name that
    // assistive tools read.
    button->setAccessibleName(help);
    return button;
}

} // namespace

// The menu titles already read the host's state in the initialiser list. This relies on m_host
// being declared before the buttons in the class, because members are initialised in declaration
// order. The widgets created here are children of the bar, so Qt deletes them with it.
ImplantBar::ImplantBar(ToolbarHost& host, QWidget* parent)
    : QWidget(parent), m_host(host),
      m_diameterMenu(new ui::QuorMenuButton(ImplantBarRules::diameterTitle(host.state()), 30,
                                            QStringLiteral("Диаметр (применится к выделенному или к новым)"),
                                            ui::ArrowEdge::bottom,
                                            [this](ui::QuorMenuList& list) { fillSizeMenu(list, true); }, this)),
      m_lengthMenu(new ui::QuorMenuButton(ImplantBarRules::lengthTitle(host.state()), 30,
                                          QStringLiteral("Длина (применится к выделенному или к новым)"),
                                          ui::ArrowEdge::bottom,
                                          [this](ui::QuorMenuList& list) { fillSizeMenu(list, false); }, this)),
      m_flip(implantIconButton(QStringLiteral("arrow.up.arrow.down"),
                        QStringLiteral("Перевернуть выбранный имплант: коронка ↔ верхушка"), this)),
      m_count(toolbarLabel({}, 12, ui::Palette::quorTextSecondary(), this, QFont::Normal, true)),
      m_deleteAll(implantIconButton(QStringLiteral("trash"), QStringLiteral("Удалить все импланты"), this)),
      m_export(implantIconButton(QStringLiteral("camera.on.rectangle"), QStringLiteral("Экспорт PNG с имплантами"), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_diameterMenu);
    row->addWidget(m_lengthMenu);
    row->addWidget(m_flip);
    row->addWidget(m_count);
    m_deleteAll->setDanger(true);
    row->addWidget(m_deleteAll);
    row->addWidget(m_export);

    // The selection is read at the moment of the click rather than captured, so the command goes
    // to the implant selected then. With none selected the click does nothing, whatever enabled
    // state the last refresh left on the button.
    connect(m_flip, &ui::QuorControl::clicked, this, [this] {
        if (const auto id = m_host.state().selectedImplantID)
            m_host.perform(ToolbarCommand::flipImplant, *id);
    });
    // This only asks the host to show the confirmation; no implant is removed by the click itself.
    connect(m_deleteAll, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::setShowDeleteAllImplantsConfirm, true); });
    connect(m_export, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::exportImplantsPNG); });
    // The count label starts with empty text and the buttons have no enabled rule applied yet, so
    // this first refresh must come after all the widgets exist.
    refresh(m_host.state());
}

// Serves both menus: the flag picks the current size, the command, the presets, the item format
// and the typed range. These choices have to stay in step, or a length could be sent as a
// diameter. State is read from the host on each call, so the marked preset and the prefilled text
// reflect the sizes at that time.
void ImplantBar::fillSizeMenu(ui::QuorMenuList& list, bool diameter) const
{
    const auto& state = m_host.state();
    const double current = diameter ? state.implantDiameter : state.implantLength;
    const auto command = diameter ? ToolbarCommand::setImplantDiameter : ToolbarCommand::setImplantLength;
    // The two preset arrays have different lengths and therefore different types, so they are
    // copied into vectors to give both branches one type for the loop.
    const auto presets = diameter ? std::vector<double>(ImplantBarRules::kDiameterPresets.begin(),
                                                        ImplantBarRules::kDiameterPresets.end())
                                  : std::vector<double>(ImplantBarRules::kLengthPresets.begin(),
                                                        ImplantBarRules::kLengthPresets.end());
    // The callbacks capture this pointer and not the bar, so they depend only on the host being
    // alive when an item is chosen.
    ToolbarHost* host = &m_host;
    for (const double preset : presets) {
        ui::QuorMenuItem::Options item;
        item.title = diameter ? ImplantBarRules::diameterItem(preset) : ImplantBarRules::lengthItem(preset);
        // A stored size of 4.2 marks no preset at all; it then shows only in the menu title and in
        // the typed field.
        item.selected = ImplantBarRules::presetSelected(current, preset);
        list.addItem(item, [host, command, preset] { host->perform(command, preset); });
    }
    list.addDivider();
    // These bounds limit typed sizes only; a preset is handed to the host as it stands.
    const ImplantCustomSizeField::Range range =
        diameter ? ImplantCustomSizeField::Range{ImplantBarRules::kDiameterMin, ImplantBarRules::kDiameterMax}
                 : ImplantCustomSizeField::Range{ImplantBarRules::kLengthMin, ImplantBarRules::kLengthMax};
    // The field is prefilled with one decimal for lengths too, although lengthTitle shows none.
    // Applying the text unchanged sends the rounded figure: a stored 4.26 is offered, and sent
    // back, as 4.3.
    auto* field = new ImplantCustomSizeField(diameter ? QStringLiteral("Свой диаметр") : QStringLiteral("Своя длина"),
                                             range, [host, command](double value) { host->perform(command, value); },
                                             QString::number(current, 'f', 1));
    // The callback holds a plain pointer to the list, so it must not be called once the list is
    // gone. The field calls it from apply(), before handing on the value.
    const ui::QuorMenuList* menu = &list;
    field->setDismissMenu([menu] { menu->dismiss(); });
    list.addWidget(field);
}

// Works from the state passed in, whereas the click handlers and fillSizeMenu ask the host again.
// A caller should therefore pass the host's current state, or the titles and enabled buttons will
// disagree with what a click does.
void ImplantBar::refresh(const ToolbarState& state)
{
    m_diameterMenu->setTitle(ImplantBarRules::diameterTitle(state));
    m_lengthMenu->setTitle(ImplantBarRules::lengthTitle(state));
    m_flip->setEnabled(ImplantBarRules::flipEnabled(state));
    m_count->setText(ImplantBarRules::countText(state));
    m_deleteAll->setEnabled(ImplantBarRules::deleteAllEnabled(state));
    m_export->setEnabled(ImplantBarRules::exportEnabled(state));
}

} // namespace quor::workspace
