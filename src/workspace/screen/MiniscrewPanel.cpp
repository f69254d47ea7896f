// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/MiniscrewPanel.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"
#include "ui/Symbols.h"
#include "workspace/screen/DentalView.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/overlays/MiniscrewAxisOverlay.h"
#include "workspace/bars/MiniscrewSizeEditor.h"
#include "workspace/bars/ToolbarLabel.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::workspace {
namespace {

/// A symbol drawn at a fixed size beside a label.
class SymbolMark : public QWidget {
public:
    SymbolMark(QString symbol, QColor colour, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)), m_colour(colour)
    {
        // The box is larger than the 13-unit symbol painted into it, which leaves a small margin
        // around the glyph inside the warning row.
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ui::Symbols::paint(painter, QRectF(rect()), m_symbol, 13, m_colour);
    }

private:
    QString m_symbol;
    QColor m_colour;
};

/// The size button: the plate of the panel's menu buttons with the size in monospaced digits.
class SizeButton : public ui::QuorControl {
public:
    explicit SizeButton(QWidget* parent) : ui::QuorControl(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Размер минивинта"));
    }
    void setTitle(const QString& title)
    {
        // The panel sets the title on each refresh, so an unchanged text returns here and costs
        // neither a relayout nor a repaint.
        if (title == m_title)
            return;
        m_title = title;
        // The size policy is fixed, so the layout takes the width straight from sizeHint().
        // Without this call a longer title would be drawn into the old width.
        updateGeometry();
        update();
    }
    const QString& title() const { return m_title; }
    QSize sizeHint() const override
    {
        const double width = QFontMetricsF(font()).horizontalAdvance(m_title);
        // The text is centred, so 24 leaves 12 on each side. Rounding up keeps a fractional
        // advance from cutting the last digit: 41.3 + 24 = 65.3 becomes 66.
        return {static_cast<int>(std::ceil(width + 24)), 30};
    }

protected:
    void paintFace(QPainter& painter) override
    {
        // The half-pixel inset puts the one-pixel outline on pixel centres and keeps all of it
        // inside the widget; a 66 wide button gets a plate from 0.5 to 65.5.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Opacity rises linearly with the hover progress: 0 gives 0.6, 0.5 gives 0.8 and 1 gives
        // the full fill.
        const QColor fill = ui::Palette::withOpacity(ui::Palette::quorFill(), 0.6 + 0.4 * hoverProgress());
        painter.fillPath(ui::roundedRect(plate, 11), fill);
        painter.setPen(QPen(ui::Palette::quorStroke(), 1));
        painter.drawPath(ui::roundedRect(plate, 11));
        painter.setFont(font());
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_title);
    }

private:
    QString m_title;
};

ui::QuorMenuItem::Options menuItem(const QString& title, const QString& icon)
{
    ui::QuorMenuItem::Options options;
    options.title = title;
    options.icon = icon;
    return options;
}

ui::QuorButton* compactButton(const QString& title, QWidget* parent)
{
    auto* button = new ui::QuorButton(title, ui::QuorButtonKind::ghost, parent);
    button->setCompact(true);
    button->setAccessibleName(title);
    return button;
}

} // namespace

// Members are initialised in the header's declaration order, not in the order written here.
// m_warningRow and m_main must stay declared before the widgets that take them as parents. The two
// menu lambdas only run when a menu is built, so they may use members that are set up later.
MiniscrewPanel::MiniscrewPanel(DentalView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_warningRow(new QWidget(this)),
      m_warning(toolbarLabel(QStringLiteral("План сохранён для другой геометрии КЛКТ"), 12, ui::Palette::quorWarning(),
                             m_warningRow, QFont::Medium)),
      m_main(new QWidget(this)),
      m_screwMenu(new ui::QuorMenuButton(
          QStringLiteral("Минивинт"), 30, {}, ui::ArrowEdge::bottom,
          [this](ui::QuorMenuList& list) {
              DentalView* screen = &m_view;
              list.addItem(menuItem(QStringLiteral("Новый минивинт"), QStringLiteral("plus")),
                           [screen] { screen->startNewMiniscrew(); });
              // Each build of the list reads the model afresh, so the entries match the screws of
              // that moment. refresh() asks an open menu to reload for the same reason.
              const MiniscrewPanelRules::State s = state();
              const auto selected = MiniscrewPanelRules::selectedIndex(s);
              for (std::size_t i = 0; i < s.screws.size(); ++i) {
                  // A copy, because the entry's action runs after this builder has returned and
                  // its local state is gone. The crosshair therefore goes to the entry point the
                  // screw had when the list was built.
                  const planning::OrthodonticMiniscrew screw = s.screws[i];
                  ui::QuorMenuItem::Options item = menuItem(MiniscrewPanelRules::screwTitle(i), {});
                  item.selected = selected == i;
                  list.addItem(item,
                               [screen, screw] {
                                   screen->selectMiniscrew(screw.id);
                                   screen->vm().finishViewAnimation();
                                   screen->animateCrosshair(screw.entryMM);
                               });
              }
          },
          m_main)),
      m_sizeButton(new SizeButton(m_main)), m_hint(toolbarLabel({}, 12, ui::Palette::quorTextSecondary(), m_main)),
      m_cancel(compactButton(QStringLiteral("Отменить"), m_main)), m_axis(new MiniscrewAxisToggle(m_main)),
      m_review(compactButton(QStringLiteral("Проверить траекторию"), m_main)),
      m_actions(new ui::QuorMenuButton(
          QStringLiteral("Действия"), 30, {}, ui::ArrowEdge::bottom,
          [this](ui::QuorMenuList& list) {
              DentalView* screen = &m_view;
              const auto screw = screen->selectedMiniscrew();
              // With no selected screw the list stays empty. refresh() also hides the button and
              // closes its menu in that case.
              if (!screw)
                  return;
              list.addItem(menuItem(QStringLiteral("Задать направление"), QStringLiteral("scope")),
                           [screen, s = *screw] { screen->retargetMiniscrew(s); });
              ui::QuorMenuItem::Options remove = menuItem(QStringLiteral("Удалить минивинт"), QStringLiteral("trash"));
              remove.destructive = true;
              list.addItem(remove,
                           [screen, id = screw->id] { screen->deleteMiniscrew(id); });
          },
          m_main))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* warningRow = new QHBoxLayout(m_warningRow);
    warningRow->setContentsMargins(4, 0, 4, 0);
    warningRow->setSpacing(6);
    warningRow->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), ui::Palette::quorWarning(), m_warningRow));
    warningRow->addWidget(m_warning);
    outer->addWidget(m_warningRow);

    auto* row = new QHBoxLayout(m_main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_screwMenu);
    // Set on the widget itself, because sizeHint() measures and paintFace() draws with font().
    m_sizeButton->setFont(ui::uiFont(13, QFont::Medium, true));
    row->addWidget(m_sizeButton);
    row->addWidget(m_hint);
    row->addWidget(m_cancel);
    row->addWidget(m_axis);
    row->addWidget(m_review);
    row->addWidget(m_actions);
    outer->addWidget(m_main);

    // The click only raises the model's flag. The popover opens when the flag's change signal runs
    // refresh(), which ends in syncSizeEditor().
    connect(m_sizeButton, &ui::QuorControl::clicked, this, [this] { m_view.vm().setEditingMiniscrewSize(true); });
    connect(m_cancel, &ui::QuorControl::clicked, this, [this] { m_view.cancelMiniscrewPlacement(); });
    connect(m_axis, &CapsuleToggle::toggled, this, [this](bool on) { m_view.vm().setShowsMiniscrewAxis(on); });
    connect(m_review, &ui::QuorControl::clicked, this, [this] {
        // The selection is read at the click, not when connecting, so the review gets the current
        // screw, and nothing opens if there is none.
        if (const auto screw = m_view.selectedMiniscrew())
            m_view.openMiniscrewReview(*screw);
    });
    // Must stay last: it runs refresh(), which touches the child widgets created above.
    followModel(&m_view.vm());
}

MiniscrewPanel::~MiniscrewPanel()
{
    if (!m_popover)
        return;
    // The popover outlives the panel only as a closing window; it reports nothing back.
    disconnect(m_popover, nullptr, this, nullptr);
    // With the connection gone, closing can't run the lambda set in syncSizeEditor(), so the
    // model's editing flag is left as it is.
    m_popover->close();
}

// Moves the panel from its previous model to this one. Only the signals come from the argument:
// refresh() and state() read m_view.vm(), so the view has to return the new model already when
// this is called.
void MiniscrewPanel::followModel(DentalViewModel* model)
{
    // A handle whose sender has already been destroyed is no problem here: disconnect() just
    // returns false for it.
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    const auto refreshNow = [this] { refresh(); };
    m_modelConnections.push_back(connect(model, &DentalViewModel::miniscrewsChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::selectedMiniscrewIDChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::miniscrewSizeChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::miniscrewEntryMMChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::miniscrewGeometryMismatchChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::showsMiniscrewAxisChanged, this, refreshNow));
    m_modelConnections.push_back(connect(model, &DentalViewModel::editingMiniscrewSizeChanged, this, refreshNow));
    // The new model sends no signal for values it already holds, so the first display has to be
    // asked for.
    refresh();
}

MiniscrewPanelRules::State MiniscrewPanel::state() const
{
    const DentalViewModel& model = m_view.vm();
    // Filled by position, so this order has to follow the fields of State.
    return {model.miniscrewGeometryMismatch(), model.miniscrews(), model.selectedMiniscrewID(), model.miniscrewSize(),
            model.miniscrewEntryMM()};
}

MiniscrewSizeEditor* MiniscrewPanel::sizeEditor() const
{
    return m_popover ? qobject_cast<MiniscrewSizeEditor*>(m_popover->content()) : nullptr;
}

// Rebuilds the whole row from the model instead of applying single changes. One action may emit
// several of the connected signals and run this several times, so it must give the same result
// when repeated.
void MiniscrewPanel::refresh()
{
    const MiniscrewPanelRules::State s = state();
    m_warningRow->setVisible(s.geometryMismatch);
    m_main->setVisible(!s.geometryMismatch);
    m_screwMenu->setTitle(MiniscrewPanelRules::menuTitle(s));
    m_screwMenu->reloadOpenMenu();
    // The cast holds because the constructor creates a SizeButton here; the header can only name
    // its base, as the class is local to this file.
    static_cast<SizeButton*>(m_sizeButton)->setTitle(MiniscrewPanelRules::sizeText(MiniscrewPanelRules::shownSize(s), QLocale()));
    const auto context = MiniscrewPanelRules::context(s);
    using Context = MiniscrewPanelRules::Context;
    m_hint->setVisible(context != Context::screwSelected);
    // Anything but a pending placement gets the entry hint, including a selected screw, for which
    // the label is hidden anyway.
    m_hint->setText(context == Context::placementPending ? QStringLiteral("Укажите направление к кончику")
                                                         : QStringLiteral("Укажите точку входа на срезе"));
    m_cancel->setVisible(context == Context::placementPending);
    m_axis->setVisible(context == Context::screwSelected);
    m_axis->setOn(m_view.vm().showsMiniscrewAxis());
    m_review->setVisible(context == Context::screwSelected);
    m_actions->setVisible(context == Context::screwSelected);
    if (context != Context::screwSelected && m_actions->isOpen())
        m_actions->setOpen(false);
    syncSizeEditor();
}

void MiniscrewPanel::syncSizeEditor()
{
    // The flag alone is not enough: on a geometry mismatch the size button is hidden, and in a
    // hidden panel the popover has nothing to point at. During construction the panel isn't
    // visible yet, so the first refresh opens nothing.
    const bool wanted = m_view.vm().editingMiniscrewSize() && !m_view.vm().miniscrewGeometryMismatch() && isVisible();
    if (!wanted) {
        if (m_popover)
            m_popover->close();
        return;
    }
    // An open editor is kept. Its own edits change the model and come back through refresh(), and
    // rebuilding it then would interrupt the user.
    if (m_popover)
        return;
    DentalView* screen = &m_view;
    auto* editor = new MiniscrewSizeEditor(
        MiniscrewPanelRules::shownSize(state()),
        [screen](MiniscrewSizeEditor::Size size) { screen->resizeMiniscrew(size.diameter, size.length); });
    m_popover = new ui::QuorPopover(editor, ui::ArrowEdge::bottom);
    connect(m_popover, &ui::QuorPopover::closed, this, [this] {
        // Covers a popover dismissed by the user, which would otherwise leave the flag set and
        // open it again at the next refresh. If the flag is already off, there is nothing to write
        // back.
        if (m_view.vm().editingMiniscrewSize())
            m_view.vm().setEditingMiniscrewSize(false);
    });
    // The popover is placed in screen coordinates, so the button's origin is mapped to global
    // while its size is used as it is.
    m_popover->showAt(QRect(m_sizeButton->mapToGlobal(QPoint(0, 0)), m_sizeButton->size()));
}

} // namespace quor::workspace
