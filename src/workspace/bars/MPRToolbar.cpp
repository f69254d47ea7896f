// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MPRToolbar.h"

#include "ui/CancelAsDefault.h"
#include "ui/CoachmarkOverlay.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Glyphs.h"
#include "ui/Motion.h"
#include "ui/NavigationHoldState.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopTransition.h"
#include "ui/QuorPopover.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"
#include "workspace/bars/FiltersPanel.h"
#include "workspace/bars/MPRToolbarRules.h"
#include "workspace/bars/MoreMenuRules.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/bars/ToolbarLabel.h"
#include "workspace/bars/ToolbarSecondRow.h"
#include "workspace/bars/ToothNavigatorGrid.h"
#include "workspace/bars/ToothNumberingPanel.h"
#include "workspace/bars/ToothNumberingRules.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace quor::workspace {

using planning::MeasurementTool;
using ui::Palette;

namespace {

/// The 1 x 26 pt hairline between groups of the main bar, 6 pt clear on each side.
class BarDivider : public QWidget {
public:
    // The fixed width is 6 + 1 + 6 = 13, and paintEvent draws its line at x = 6 on the strength of
    // it. Change the clearance in both places or the line sits off centre.
    explicit BarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(13, 26); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(6, 0, 1, 26), Palette::white(0.12));
    }
};

/// The toolbar's look before it was hidden or shown, fading out over the new one.
class FadeGhost : public QWidget {
public:
    FadeGhost(const QPixmap& look, QWidget* parent) : QWidget(parent), m_look(look)
    {
        // The ghost lies on top of the live toolbar while it fades, so presses must fall through
        // it to the real buttons.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_look);
    }

private:
    QPixmap m_look;
    double m_opacity = 1;
};

/// The numbering button: the "numbersign" symbol, or a small spinner while the
/// numbering runs.
class NumberingButton : public ui::QuorIconButton {
public:
    explicit NumberingButton(QWidget* parent) : ui::QuorIconButton(QStringLiteral("numbersign"), parent) {}
    void setRunning(bool running)
    {
        // refresh calls this on every change of the host's state, so an unchanged value returns
        // early and leaves the spinner and the icon painter as they are.
        if (running == m_running)
            return;
        m_running = running;
        setSpinning(running);
        if (running) {
            setIconPainter([](QPainter& painter, const QRectF& box, const QColor& colour) {
                ui::paintSpinner(painter, box, 0.6, colour, spinnerPhase());
            });
        } else {
            // An empty painter gives the drawing back to the symbol passed to the constructor.
            setIconPainter({});
        }
        update();
    }

private:
    bool m_running = false;
};

ui::QuorIconButton* iconButton(const QString& symbol, const QString& tooltip, const QString& accessibleName,
                               QWidget* parent)
{
    auto* button = new ui::QuorIconButton(symbol, parent);
    button->setHelp(tooltip);
    button->setAccessibleName(accessibleName);
    return button;
}

// Picks the coachmark anchor of a tool button. Tools without a case of their own share the pan
// target.
ui::CoachTarget coachTarget(MeasurementTool tool)
{
    switch (tool) {
    case MeasurementTool::distance: return ui::CoachTarget::distance;
    case MeasurementTool::angle: return ui::CoachTarget::angle;
    case MeasurementTool::nerve: return ui::CoachTarget::nerve;
    case MeasurementTool::implant: return ui::CoachTarget::implant;
    default: return ui::CoachTarget::pan;
    }
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// m_secondRow takes m_toolsGlass as its parent and m_bubbleText takes m_bubble, so both parents
// must stay declared before them.
MPRToolbar::MPRToolbar(ToolbarHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_stack(new QVBoxLayout(this)), m_collapsed(new ui::QuorGlassBar(14, 10, 100, this)),
      m_mainBar(new ui::QuorGlassBar(14, 10, 200, this)), m_toolsGlass(new ui::QuorGlassBar(14, 10, 100, this)),
      m_remarksGlass(new ui::QuorGlass(14, ui::QuorGlassWeight::small, this)),
      m_secondRow(new ToolbarSecondRow(host, m_toolsGlass)), m_bubble(new ui::QuorGlass(14, ui::QuorGlassWeight::small, this)),
      m_bubbleText(toolbarLabel({}, 13, Palette::quorText(), m_bubble, QFont::Medium))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(8);
    m_stack->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* show = iconButton(QStringLiteral("rectangle.expand.vertical"), QStringLiteral("Показать панель инструментов (Ctrl+Ctrl)"),
                            QStringLiteral("Показать панель инструментов"), m_collapsed);
    // The press only sends a command. The bars swap when the host reports its change and refresh
    // reads the new flag.
    connect(show, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::setToolbarHidden, false); });
    m_collapsed->row()->addWidget(show);
    m_stack->addWidget(m_collapsed, 0, Qt::AlignHCenter);

    // This has to come before the refresh at the end of the constructor, which uses the buttons
    // made here without checking them for null.
    buildMainBar();
    m_stack->addWidget(m_mainBar, 0, Qt::AlignHCenter);

    m_toolsGlass->row()->setSpacing(6);
    // The one second row starts in the tools glass. refreshSecondRow moves it to the remarks glass
    // and back as the current tool asks for it.
    m_toolsGlass->row()->addWidget(m_secondRow);
    auto* remarks = new QHBoxLayout(m_remarksGlass);
    remarks->setContentsMargins(6, 6, 6, 6);
    remarks->setSpacing(6);
    m_stack->addWidget(m_toolsGlass, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_remarksGlass, 0, Qt::AlignHCenter);

    auto* bubble = new QHBoxLayout(m_bubble);
    bubble->setContentsMargins(14, 8, 14, 8);
    bubble->setSpacing(8);
    auto* wand = new QLabel(m_bubble);
    wand->setPixmap(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("wand.and.stars"), 13, Palette::quorAccent(),
                                                          QFont::Normal, devicePixelRatioF())));
    bubble->addWidget(wand);
    bubble->addWidget(m_bubbleText);
    m_stack->addWidget(m_bubble, 0, Qt::AlignHCenter);

    // These five pieces live as long as the toolbar and are watched once. The notes row, the note
    // editor and the banner come and go, so each is watched where it is created.
    for (QWidget* piece : {static_cast<QWidget*>(m_collapsed), static_cast<QWidget*>(m_mainBar),
                           static_cast<QWidget*>(m_toolsGlass), static_cast<QWidget*>(m_remarksGlass), m_bubble})
        watch(piece);

    // The hold is kept here and not in the host's state. refresh joins the two with "or", so
    // either one is enough to show the toolbar as held.
    new ui::NavigationHoldReader(this, [this](bool held) {
        m_hold = held;
        refresh();
    });
    connect(&m_host, &ToolbarHost::changed, this, &MPRToolbar::refresh);
    // The parent's width limits the second row, so its resizes have to reach eventFilter.
    if (parent)
        parent->installEventFilter(this);
    updateSecondRowWidth();
    refresh();
}

MPRToolbar::~MPRToolbar()
{
    // Popovers and dialogs are top-level windows: they go with the toolbar.
    delete m_filtersPopover;
    // These are QPointers: a window that has already gone reads as null, and deleting null does
    // nothing.
    delete m_numberingPopover;
    delete m_navigatorPopover;
    delete m_markupConfirm;
    delete m_implantsConfirm;
    // The fading old look belongs to the toolbar's owner: it goes with the toolbar.
    delete m_fadeGhost;
}

// Fills the main bar from left to right. Each button is appended to the row as it is made, so the
// order of the statements is the order on screen, including the call to buildNumberingGroup in the
// middle.
void MPRToolbar::buildMainBar()
{
    auto* row = m_mainBar->row();
    row->setSpacing(6);
    auto* collapse = iconButton(QStringLiteral("rectangle.compress.vertical"),
                                QStringLiteral("Скрыть панель инструментов (Ctrl+Ctrl)"),
                                QStringLiteral("Скрыть панель инструментов"), m_mainBar);
    connect(collapse, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::setToolbarHidden, true); });
    row->addWidget(collapse);
    row->addWidget(new BarDivider(m_mainBar));

    for (const auto tool : MPRToolbarRules::kTools) {
        // The button gets no symbol because the painter below draws the tool's icon. The tool is
        // captured by value, as the loop variable is gone by the time the icon is painted or the
        // button pressed.
        auto* button = new ui::QuorIconButton({}, m_mainBar);
        button->setIconPainter([tool](QPainter& painter, const QRectF& box, const QColor& colour) {
            ui::paintToolIcon(painter, box, tool, 15, colour);
        });
        ui::coachAnchor(button, coachTarget(tool));
        connect(button, &ui::QuorControl::clicked, this, [this, tool] {
            // A disabled button never acts, even when a press slips through.
            if (MPRToolbarRules::toolButton(m_host.state(), tool).enabled)
                m_host.perform(ToolbarCommand::selectTool, tool);
        });
        row->addWidget(button);
        // refresh walks this map to set each tool button's face, and toolButton looks buttons up
        // in it.
        m_tools[tool] = button;
    }
    m_trash = iconButton(QStringLiteral("trash"), QStringLiteral("Удалить всю разметку MPR…"),
                         QStringLiteral("Удалить всю разметку MPR"), m_mainBar);
    m_trash->setDanger(true);
    // The press deletes nothing. It raises a flag, syncConfirmations opens the dialog for that
    // flag, and only the dialog's delete button sends deleteAllMarkup.
    connect(m_trash, &ui::QuorControl::clicked, this, [this] {
        if (MPRToolbarRules::deleteAllEnabled(m_host.state()))
            m_host.perform(ToolbarCommand::setShowDeleteAllMarkupConfirm, true);
    });
    row->addWidget(m_trash);
    row->addWidget(new BarDivider(m_mainBar));

    m_filters = iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Фильтры: окно/уровень · толщина · проекция"),
                           QStringLiteral("Фильтры"), m_mainBar);
    ui::coachAnchor(m_filters, ui::CoachTarget::render);
    // The button flips the flag in the host's current state and does not touch the popover, which
    // syncPopovers opens or closes to match.
    connect(m_filters, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::setDockWL, !m_host.state().dockWL); });
    row->addWidget(m_filters);
    auto* tilt = iconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Сбросить наклон плоскостей"),
                            QStringLiteral("Сбросить наклон плоскостей"), m_mainBar);
    connect(tilt, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::resetToStraightAxes); });
    row->addWidget(tilt);
    auto* reset = iconButton(QStringLiteral("arrow.counterclockwise.circle"), QStringLiteral("Сбросить вид (разметка сохранится)"),
                             QStringLiteral("Сбросить вид"), m_mainBar);
    connect(reset, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::resetView); });
    row->addWidget(reset);
    m_scan = iconButton(QStringLiteral("view.3d"), QStringLiteral("Показать/скрыть интраоральный скан"),
                        QStringLiteral("Интраоральный скан"), m_mainBar);
    connect(m_scan, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::toggleScanVisible); });
    row->addWidget(m_scan);
    row->addWidget(new BarDivider(m_mainBar));

    buildNumberingGroup(m_mainBar);
    m_notes = iconButton(QStringLiteral("note.text"), QStringLiteral("Заметки к зубам"), QStringLiteral("Заметки"), m_mainBar);
    connect(m_notes, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::toggleNotesMode); });
    row->addWidget(m_notes);
    row->addWidget(new BarDivider(m_mainBar));

    // The entries come from a callback that is handed the list to fill, so nothing about the
    // menu's content is fixed here.
    m_more = new ui::QuorIconMenu(QStringLiteral("ellipsis.circle"),
                                  QStringLiteral("Дополнительно: дыхательные пути, экспорт снимка, отчёт"),
                                  ui::ArrowEdge::bottom,
                                  [this](ui::QuorMenuList& list) { fillMoreMenu(list, m_host); },
                                  m_mainBar);
    ui::coachAnchor(m_more, ui::CoachTarget::report);
    row->addWidget(m_more);
}

// Adds the numbering buttons to the main bar's row at the point buildMainBar has reached. `bar` is
// only the parent of the buttons; the layout is taken from m_mainBar, so the two must be the same
// bar.
void MPRToolbar::buildNumberingGroup(QWidget* bar)
{
    auto* row = m_mainBar->row();
    m_numbering = new NumberingButton(bar);
    m_numbering->setHelp(QStringLiteral("Нумерация зубов (FDI)"));
    m_numbering->setAccessibleName(QStringLiteral("Нумерация зубов"));
    connect(m_numbering, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::setDockTeethRun, !m_host.state().dockTeethRun); });
    row->addWidget(m_numbering);
    // The symbol given here is only a start: refresh swaps it between the open and the crossed-out
    // eye.
    m_badges = iconButton(QStringLiteral("eye.slash"), QStringLiteral("Показать/скрыть номера зубов"),
                          QStringLiteral("Номера зубов"), bar);
    connect(m_badges, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::setShowToothNumbers, !m_host.state().showToothNumbers); });
    row->addWidget(m_badges);
    m_navigator = iconButton(QStringLiteral("square.grid.3x3"),
                             QStringLiteral("Перейти к зубу по номеру: оси окон встанут по зубу"),
                             QStringLiteral("Перейти к зубу"), bar);
    connect(m_navigator, &ui::QuorControl::clicked, this,
            [this] { m_host.perform(ToolbarCommand::setDockTeeth, !m_host.state().dockTeeth); });
    row->addWidget(m_navigator);
    m_teethList = iconButton(QStringLiteral("list.number"), QStringLiteral("Список зубов и ручная правка"),
                             QStringLiteral("Список зубов"), bar);
    connect(m_teethList, &ui::QuorControl::clicked, this, [this] { m_host.perform(ToolbarCommand::showTeethSheet); });
    row->addWidget(m_teethList);
}

QWidget* MPRToolbar::numberingPanel()
{
    return new ToothNumberingPanel(m_host);
}

// Builds the grid for the navigator popover. The found teeth and the selected tooth are read once,
// when the popover opens.
QWidget* MPRToolbar::navigatorPanel()
{
    const auto& state = m_host.state();
    return new ToothNavigatorGrid(QStringLiteral("Перейти к зубу"), ToothNumberingRules::foundNumbers(state),
                                  state.selectedToothFDI, true, [this](int fdi) {
                                      // The flag is cleared first, so the popover is on its way
                                      // out before the view moves. Its closed handler uses
                                      // deleteLater, which keeps the grid alive while this
                                      // callback is still running. The state is then read again to
                                      // choose between going to the tooth and only selecting it.
                                      m_host.perform(ToolbarCommand::setDockTeeth, false);
                                      const bool goTo = ToothNumberingRules::pickGoesToTooth(m_host.state(), fdi);
                                      m_host.perform(goTo ? ToolbarCommand::goToTooth : ToolbarCommand::selectToothByFDI, fdi);
                                  });
}

// Brings every piece in line with the host's state; it runs at the end of the constructor, on each
// change of the host and when the navigation hold flips. It must be cheap to repeat: the steps
// below compare with what is already shown before they create, delete or animate anything.
void MPRToolbar::refresh()
{
    // This is a copy, so the local hold can be merged in without altering the host's state.
    auto state = m_host.state();
    state.navigationHold = state.navigationHold || m_hold;

    // The optional is empty on the first pass, so building the toolbar never fades. Later a flip
    // of the flag, say from false to true, starts one. The call must precede the setVisible lines,
    // because crossFade takes a picture of the old look.
    if (m_shownHidden && *m_shownHidden != state.toolbarHidden && isVisible())
        crossFade();
    m_shownHidden = state.toolbarHidden;
    m_collapsed->setVisible(state.toolbarHidden);
    m_mainBar->setVisible(!state.toolbarHidden);
    for (const auto& [tool, button] : m_tools) {
        const auto face = MPRToolbarRules::toolButton(state, tool);
        button->setEnabled(face.enabled);
        button->setActive(face.active);
        button->setHelp(face.tooltip);
        button->setAccessibleName(face.tooltip);
    }
    m_trash->setEnabled(MPRToolbarRules::deleteAllEnabled(state));
    m_filters->setActive(MPRToolbarRules::filtersActive(state));
    m_scan->setVisible(MPRToolbarRules::scanButtonShown(state));
    m_scan->setActive(state.scanVisible);

    // The cast holds because buildNumberingGroup always puts a NumberingButton in this member.
    static_cast<NumberingButton*>(m_numbering)->setRunning(state.teethNumbering);
    m_numbering->setActive(state.teethNumbering);
    // While numbering runs the button stays lit but cannot be pressed, so its popover flag cannot
    // be flipped from here.
    m_numbering->setEnabled(!state.teethNumbering);
    const bool labels = ToothNumberingRules::labelButtonsShown(state);
    const bool badges = ToothNumberingRules::badgesShown(state);
    m_badges->setVisible(labels);
    m_badges->setSymbol(badges ? QStringLiteral("eye.fill") : QStringLiteral("eye.slash"));
    m_badges->setActive(badges);
    m_badges->setEnabled(!state.notesMode);
    m_navigator->setVisible(labels);
    m_navigator->setActive(state.dockTeeth);
    m_teethList->setVisible(labels);
    m_notes->setActive(state.notesMode);

    refreshSecondRow(state);
    refreshMessages(state);
    // The popovers come after the buttons' visibility is settled, since a popover opens only when
    // its anchor is on screen.
    syncPopovers(state);
    syncConfirmations(state);
    emit framesChanged();
}

// Shows at most one of three rows under the main bar: the tooth notes, the tool's options or the
// remarks. The notes row is made and deleted on demand, while the other two share one
// ToolbarSecondRow that moves between two glasses. The note editor is handled at the end by a
// condition of its own.
void MPRToolbar::refreshSecondRow(const ToolbarState& state)
{
    const auto kind = state.toolbarHidden ? SecondRowKind::none : MPRToolbarRules::secondRow(state);
    if (kind == SecondRowKind::toothNotes && !m_notesRow && m_host.toothNotesBar) {
        m_notesRow = m_host.toothNotesBar(this);
        if (m_notesRow) {
            // Inserted before the tools glass, the notes row lands directly under the main bar.
            // Appending it would put it below the message bubble.
            m_stack->insertWidget(m_stack->indexOf(m_toolsGlass), m_notesRow, 0, Qt::AlignHCenter);
            watch(m_notesRow);
            m_notesRow->show();
        }
    } else if (kind != SecondRowKind::toothNotes && m_notesRow) {
        delete m_notesRow;
    }

    if (kind == SecondRowKind::toolOptions || kind == SecondRowKind::remarks) {
        m_secondRow->refresh(state);
        auto* target = kind == SecondRowKind::toolOptions ? static_cast<QWidget*>(m_toolsGlass) : m_remarksGlass;
        if (m_secondRow->parentWidget() != target) {
            // Adding the row to the other glass's layout also changes its parent. Qt hides a
            // widget when its parent changes, hence the explicit show, and the two glasses may
            // have different insets, hence the new width.
            target->layout()->addWidget(m_secondRow);
            m_secondRow->show();
            updateSecondRowWidth();
        }
    }
    // The row going away leaves before the other pops in: the pop grows towards the frame
    // laid out when it starts, and a stack still holding the old row put the new one over
    // the main bar, where it stayed.
    const bool options = kind == SecondRowKind::toolOptions;
    const bool remarks = kind == SecondRowKind::remarks;
    if (!options)
        showPiece(m_toolsGlass, false);
    if (!remarks)
        showPiece(m_remarksGlass, false);
    showPiece(m_toolsGlass, options);
    showPiece(m_remarksGlass, remarks);
    // With the nerve tool the option row is at least as wide as the main bar's row.
    const bool nerve = kind == SecondRowKind::toolOptions && state.tool == MeasurementTool::nerve;
    // rowWidth leaves out 20 of the row's size hint and they are added back here: a hint of 640
    // gives a row width of 620 and a minimum of 640. For other tools the minimum drops to 0, so
    // the glass can shrink again.
    m_toolsGlass->setMinimumWidth(nerve ? static_cast<int>(rowWidth()) + 20 : 0);

    // The editor gives way to notes mode and to a hidden toolbar even while the host still asks
    // for it. It is deleted then and made anew by the host's factory when the condition holds
    // again.
    const bool editor = !state.toolbarHidden && !state.notesMode && state.noteEditorShown;
    if (editor && !m_noteEditor && m_host.noteEditor) {
        m_noteEditor = m_host.noteEditor(this);
        if (m_noteEditor) {
            m_stack->insertWidget(m_stack->indexOf(m_bubble), m_noteEditor, 0, Qt::AlignHCenter);
            watch(m_noteEditor);
            m_noteEditor->show();
        }
    } else if (!editor && m_noteEditor) {
        delete m_noteEditor;
    }
}

void MPRToolbar::refreshMessages(const ToolbarState& state)
{
    // The text goes in first: the pop-in grows towards the frame laid out when the
    // bubble appears, so a bubble shown before its text kept the empty text's width.
    m_bubbleText->setText(QString::fromStdString(state.autoTraceMessage.value_or(std::string())));
    showPiece(m_bubble, !state.toolbarHidden && state.autoTraceMessage.has_value());

    const bool banner = !state.toolbarHidden && MPRToolbarRules::showsSpacingWarning(state);
    // The banner takes its text at creation, so a new text needs a new banner. The text it was
    // built with is kept in a property: if the state still carries the same warning the banner
    // stays and does not pop in again, and if the words differ it is replaced.
    if (m_banner && (!banner || m_banner->property("quorText").toString() !=
                                    QString::fromStdString(state.spacingWarning.value_or(std::string())))) {
        delete m_banner;
        m_banner = nullptr;
    }
    if (banner && !m_banner) {
        ui::QuorBanner::Options options;
        options.icon = QStringLiteral("exclamationmark.triangle.fill");
        options.tint = Palette::quorWarning();
        // This relies on showsSpacingWarning being true only when spacingWarning holds a value.
        options.text = QString::fromStdString(*state.spacingWarning);
        options.maxWidth = 520;
        options.closeHelp = QStringLiteral("Закрыть предупреждение");
        auto* created = new ui::QuorBanner(options, this);
        created->setProperty("quorText", options.text);
        created->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        connect(created, &ui::QuorBanner::closeRequested, this,
                [this] { m_host.perform(ToolbarCommand::dismissSpacingWarning); });
        m_stack->addWidget(created, 0, Qt::AlignHCenter);
        watch(created);
        m_banner = created;
        created->show();
        // As in showPiece, the layout is settled before the pop starts, and nothing is animated
        // while the toolbar itself is off screen.
        if (isVisible()) {
            m_stack->activate();
            ui::popIn(created, QPointF(0.5, 0));
        }
    }
}

void MPRToolbar::syncPopovers(const ToolbarState& state)
{
    // Makes one popover match its flag. `make` is called only when a popover is really opened, so
    // each opening gets a fresh panel.
    const auto sync = [this](QPointer<ui::QuorPopover>& popover, bool wanted, QWidget* anchor,
                             QWidget* (MPRToolbar::*make)(), ToolbarCommand close) {
        // If the anchor is not visible yet, the flag is left standing and a later refresh opens
        // the popover.
        if (wanted && !popover && anchor->isVisible()) {
            popover = new ui::QuorPopover((this->*make)(), ui::ArrowEdge::bottom);
            // The handler keeps the raw pointer because the member may be cleared, or already hold
            // a newer popover, by the time the signal arrives.
            connect(popover, &ui::QuorPopover::closed, this, [this, close, raw = popover.data()] {
                raw->deleteLater();
                // The popover's own dismissal clears its flag.
                if (close == ToolbarCommand::setDockWL ? m_host.state().dockWL
                    : close == ToolbarCommand::setDockTeeth ? m_host.state().dockTeeth
                                                            : m_host.state().dockTeethRun)
                    m_host.perform(close, false);
            });
            popover->showAt(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
        } else if (!wanted && popover) {
            popover->close();
            // The closed popover lives on until deleteLater takes effect. Clearing the member at
            // once lets the next refresh open a new one without waiting for that.
            popover.clear();
        }
    };
    // A hidden toolbar closes its popovers even if their flags are set. The closed handler then
    // finds the flag still set and clears it, so the popover does not come back by itself with the
    // toolbar.
    const bool shown = !state.toolbarHidden;
    sync(m_filtersPopover, shown && state.dockWL, m_filters, &MPRToolbar::filtersPanel, ToolbarCommand::setDockWL);
    sync(m_numberingPopover, shown && state.dockTeethRun, m_numbering, &MPRToolbar::numberingPanel,
         ToolbarCommand::setDockTeethRun);
    sync(m_navigatorPopover, shown && state.dockTeeth, m_navigator, &MPRToolbar::navigatorPanel,
         ToolbarCommand::setDockTeeth);
    // The filters panel is handed each new state while it is open, including the locally merged
    // hold. The cast yields null for any other content, which is then left alone.
    if (m_filtersPopover) {
        if (auto* panel = qobject_cast<FiltersPanel*>(m_filtersPopover->content()))
            panel->refresh(state);
    }
}

QWidget* MPRToolbar::filtersPanel()
{
    return new FiltersPanel(m_host);
}

// Opens and closes the two delete confirmations to match their flags. Unlike the popovers they do
// not depend on the toolbar being shown.
void MPRToolbar::syncConfirmations(const ToolbarState& state)
{
    const auto sync = [this](QPointer<QMessageBox>& dialog, bool wanted, const QString& title, const QString& message,
                             ToolbarCommand confirm, ToolbarCommand flag) {
        if (wanted && !dialog) {
            // The title also leads the dialog: window titles of sheets are not shown everywhere.
            dialog = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window());
            dialog->setInformativeText(message);
            dialog->setWindowModality(Qt::WindowModal);
            // Qt deletes the dialog once it closes, and the QPointer then turns null, so the next
            // request builds a new one.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto* remove = dialog->addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
            ui::addCancelAsDefault(*dialog);
            connect(dialog, &QMessageBox::finished, this, [this, remove, confirm, flag, raw = dialog.data()] {
                // The answer is read before the flag is cleared, because clearing it can lead back
                // into this method, which closes the dialog and lets go of it. Cancel, Escape and
                // a close from here all leave some other button, or none, as the clicked one, so
                // nothing is deleted.
                const bool confirmed = raw->clickedButton() == remove;
                m_host.perform(flag, false);
                if (confirmed)
                    m_host.perform(confirm);
            });
            // open returns at once, unlike exec, so refresh can finish; the answer arrives through
            // the finished signal.
            dialog->open();
        } else if (!wanted && dialog) {
            dialog->close();
            dialog.clear();
        }
    };
    sync(m_markupConfirm, state.showDeleteAllMarkupConfirm, QStringLiteral("Удалить всю разметку MPR?"),
         QStringLiteral("Будут удалены измерения, каналы, импланты и минивинты. Действие можно отменить сочетанием Ctrl+Z."),
         ToolbarCommand::deleteAllMarkup, ToolbarCommand::setShowDeleteAllMarkupConfirm);
    sync(m_implantsConfirm, state.showDeleteAllImplantsConfirm, QStringLiteral("Удалить все импланты?"), QString(),
         ToolbarCommand::removeAllImplants, ToolbarCommand::setShowDeleteAllImplantsConfirm);
}

// Fades a picture of the old look out while the toolbar, already in its new look, fades in. It
// must run before refresh changes the visibility of any piece.
void MPRToolbar::crossFade()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // A fade still running ends where it is: the ghost shows what is on screen now.
    const QPixmap look = grab();
    delete m_fadeGhost;
    // The ghost is a child of the toolbar's parent, not of the toolbar. As a child it would fade
    // in with the toolbar's own opacity effect and be clipped to the toolbar's new size.
    auto* ghost = new FadeGhost(look, owner);
    ghost->setGeometry(geometry());
    ghost->show();
    ghost->raise();
    m_fadeGhost = ghost;
    // When a fade is interrupted the effect is still installed and is used again. After a finished
    // fade the pointer is null, because the widget deletes an effect that is taken off it.
    if (!m_fadeEffect) {
        m_fadeEffect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fadeEffect);
    }
    m_fadeEffect->setOpacity(0);
    // The earlier tween must go, or its callback would keep setting opacities against the new one.
    delete m_fade;
    m_fade = new ui::Tween(0, this);
    connect(m_fade, &ui::Tween::changed, this, [this, tween = m_fade.data()] {
        // The two opacities always add up to 1: at p = 0.25 the ghost is drawn at 0.75 and the
        // toolbar at 0.25. The clamp keeps both in range.
        const double p = std::clamp(tween->value(), 0.0, 1.0);
        if (m_fadeGhost)
            static_cast<FadeGhost*>(m_fadeGhost.data())->setOpacity(1 - p);
        if (m_fadeEffect)
            m_fadeEffect->setOpacity(p);
        if (p < 1)
            return;
        // Done: nothing of the fade stays behind (an effect left on would render the
        // toolbar off screen on every repaint).
        delete m_fadeGhost;
        setGraphicsEffect(nullptr);
        // The tween is in the middle of its own signal here, so it is deleted later and not on the
        // spot.
        tween->deleteLater();
    });
    m_fade->animateTo(1, ui::Curve::easeInOut(0.18));
}

bool MPRToolbar::isCrossFading() const
{
    return m_fadeGhost || m_fadeEffect;
}

// Shows or hides a piece, animating only a real appearance. A refresh that finds the piece already
// shown does not pop it again, and pieces set up before the toolbar is on screen appear without
// motion.
void MPRToolbar::showPiece(QWidget* piece, bool shown)
{
    // Rows that come in under the main bar pop in from their top edge.
    const bool appears = shown && piece->isHidden() && isVisible();
    piece->setVisible(shown);
    if (!appears)
        return;
    // The pop grows towards the piece's laid-out frame: place it first.
    m_stack->activate();
    ui::popIn(piece, QPointF(0.5, 0));
}

void MPRToolbar::watch(QWidget* piece)
{
    piece->installEventFilter(this);
}

void MPRToolbar::updateSecondRowWidth()
{
    // The toolbar takes the width its pieces ask for, so its own width cannot say whether
    // the row fits: the window's width can.
    const QWidget* window = parentWidget();
    if (!window) {
        m_secondRow->setAvailableWidth(std::nullopt);
        return;
    }
    const QLayout* glass = m_secondRow->parentWidget() ? m_secondRow->parentWidget()->layout() : nullptr;
    const QMargins insets = glass ? glass->contentsMargins() : QMargins();
    // For example, a parent 1200 wide and the remarks glass with its insets of 6 leave the row
    // 1200 - 6 - 6 = 1188.
    m_secondRow->setAvailableWidth(window->width() - insets.left() - insets.right());
}

// Listens to the parent for its width and to the watched pieces for their frames. It only
// observes: events are passed to the base class and not consumed here.
bool MPRToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            updateSecondRowWidth();
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        emit framesChanged();
        // The row width is announced when the main bar resizes, which is how a button that appears
        // or goes, such as the scan toggle, becomes known outside.
        if (watched == m_mainBar && event->type() == QEvent::Resize)
            emit rowWidthChanged(rowWidth());
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MPRToolbar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A piece whose content grew (the notes panel once its rows are built) asks for a
    // new layout; the toolbar sits in no layout of its own, so its owner must give it
    // the new size, or the pieces are squeezed into the old one.
    if (event->type() == QEvent::LayoutRequest)
        emit framesChanged();
    // When the toolbar shrinks in the same pass that changes its second row (a wide implant
    // row giving way to the miniscrew panel), the stack's next pass may still centre the
    // main bar by a size it kept from before, off to the right where the toolbar clips its
    // last buttons. A pass after every resize lays the pieces out by their sizes now.
    if (event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { m_stack->invalidate(); }, Qt::QueuedConnection);
    return handled;
}

// The notes row, the note editor and the banner may be null here, as they exist only while shown.
// The second row stands for either glass, and the remarks glass is returned even when neither is
// visible, so callers must check visibility.
QWidget* MPRToolbar::piece(PieceKey key) const
{
    switch (key) {
    case collapsedBar: return m_collapsed;
    case mainBar: return m_mainBar;
    case secondRow: return m_toolsGlass->isVisible() ? static_cast<QWidget*>(m_toolsGlass) : m_remarksGlass;
    case messageBubble: return m_bubble;
    case spacingBanner: return m_banner;
    case toothNotesRow: return m_notesRow;
    case noteEditor: return m_noteEditor;
    }
    return nullptr;
}

std::map<int, QRectF> MPRToolbar::pieceFrames(const QWidget* root) const
{
    std::map<int, QRectF> frames;
    for (const auto key : {collapsedBar, mainBar, secondRow, messageBubble, spacingBanner, toothNotesRow, noteEditor}) {
        const QWidget* widget = piece(key);
        if (!widget || !widget->isVisible())
            continue;
        // `root` has to be an ancestor of the toolbar, as mapTo requires. Pieces off screen get no
        // entry at all, not an empty rectangle.
        frames[key] = QRectF(widget->mapTo(root, QPoint(0, 0)), QSizeF(widget->size()));
    }
    return frames;
}

double MPRToolbar::rowWidth() const
{
    // The size hint is used, not the current width, so the value follows the visible buttons even
    // before the bar has been laid out.
    return m_mainBar->row()->sizeHint().width() - 20;
}

ui::QuorIconButton* MPRToolbar::toolButton(MeasurementTool tool) const
{
    const auto found = m_tools.find(tool);
    return found == m_tools.end() ? nullptr : found->second;
}

// Returns the first match among all nested icon buttons, hidden ones included. Tool buttons take
// their tooltip as accessible name on every refresh, so their names can change with the state;
// toolButton finds them by tool instead.
ui::QuorIconButton* MPRToolbar::button(const QString& accessibleName) const
{
    for (auto* candidate : findChildren<ui::QuorIconButton*>()) {
        if (candidate->accessibleName() == accessibleName)
            return candidate;
    }
    return nullptr;
}

// If several are open, the order of this list decides: filters, then numbering, then navigator.
ui::QuorPopover* MPRToolbar::openPopover() const
{
    for (const auto& popover : {m_filtersPopover, m_numberingPopover, m_navigatorPopover}) {
        if (popover)
            return popover;
    }
    return nullptr;
}

QMessageBox* MPRToolbar::openConfirmation() const
{
    // The markup dialog comes first if both are open, and the result is null when neither is.
    return m_markupConfirm ? m_markupConfirm.data() : m_implantsConfirm.data();
}

} // namespace quor::workspace
