// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/FiltersPanel.h"
#include "workspace/bars/ImplantBar.h"
#include "workspace/bars/ImplantCustomSizeField.h"
#include "workspace/bars/MPRToolbar.h"
#include "workspace/bars/NerveCanalBar.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/bars/ToolbarSecondRow.h"
#include "workspace/bars/ToothNavigatorGrid.h"
#include "workspace/bars/ToothNumberingPanel.h"

#include "ui/QuorControl.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"

#include "ToolbarTestState.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using planning::MeasurementTool;

/// A host that records what the toolbar asks for.
struct RecordingHost {
    // The widgets under test take this host by reference, so a RecordingHost has to be declared
    // before them and outlive them.
    ToolbarHost host;
    // Kept in order of arrival, since several tests depend on which request came first or last.
    std::vector<ToolbarAction> actions;
    explicit RecordingHost(ToolbarState state)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The state is in place before a test builds its widget, so the widget starts from it and
        // needs no change signal to look right.
        host.setState(std::move(state));
        // The handler captures this, so the recorder must stay at its address. ToolbarHost is a
        // QObject and cannot be copied, which keeps the whole struct from being copied too.
        host.setHandler([this](const ToolbarAction& action) { actions.push_back(action); });
    }
    // Drops the values and keeps the order, for tests that compare only which commands were sent.
    std::vector<ToolbarCommand> commands() const
    {
        std::vector<ToolbarCommand> result;
        for (const auto& action : actions)
            result.push_back(action.command);
        return result;
    }
};

// The same ruler button is followed from unreliable to reliable geometry. Its enabled state, help
// text and reaction to a click must all change together.
TEST(MPRToolbarWidget, ToolButtonsFollowTheGeometryRuleAndOnlyEnabledOnesAct)
{
    ToolbarState state;
    state.hasVolume = true; // spacing not reliable
    RecordingHost recording(state);
    MPRToolbar toolbar(recording.host);

    auto* ruler = toolbar.toolButton(MeasurementTool::distance);
    ASSERT_NE(ruler, nullptr);
    EXPECT_FALSE(ruler->isEnabled());
    EXPECT_EQ(ruler->help(), QStringLiteral("Недоступно: DICOM не содержит достоверной геометрии для измерений"));
    EXPECT_TRUE(toolbar.toolButton(MeasurementTool::pan)->isEnabled());
    // Emitting the signal directly goes around Qt's own block on clicking disabled buttons, so the
    // empty list shows that the toolbar checks the rule again before it acts.
    emit ruler->clicked();
    EXPECT_TRUE(recording.actions.empty()) << "a disabled tool never acts";

    recording.host.setState(test::reliableState());
    // The pointer taken before the state change is still used here: the toolbar updates its
    // buttons in place and does not rebuild them.
    EXPECT_TRUE(ruler->isEnabled());
    EXPECT_EQ(ruler->help(), QStringLiteral("Линейка"));
    emit ruler->clicked();
    ASSERT_EQ(recording.actions.size(), 1u);
    EXPECT_EQ(recording.actions[0], (ToolbarAction{ToolbarCommand::selectTool, MeasurementTool::distance}));
}

// The toolbar never deletes on the first click. It asks for a flag, the test raises that flag as
// the workspace would, and the dialog opened by the state change then sends the answer.
TEST(MPRToolbarWidget, DeleteAllMarkupAsksFirstAndRunsOnlyOnDelete)
{
    auto state = test::reliableState();
    RecordingHost recording(state);
    MPRToolbar toolbar(recording.host);
    auto* trash = toolbar.button(QStringLiteral("Удалить всю разметку MPR"));
    ASSERT_NE(trash, nullptr);
    EXPECT_FALSE(trash->isEnabled());

    state.markupEmpty = false;
    recording.host.setState(state);
    EXPECT_TRUE(trash->isEnabled());
    emit trash->clicked();
    EXPECT_EQ(recording.actions.back(), (ToolbarAction{ToolbarCommand::setShowDeleteAllMarkupConfirm, true}));

    // Both answers run through the same steps, and each pass opens its own dialog by raising the
    // flag again.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "Удалить" : "Отмена");
        // Clearing the list here leaves only what the answer itself sends, without the request
        // from the trash button or from the previous pass.
        recording.actions.clear();
        state.showDeleteAllMarkupConfirm = true;
        recording.host.setState(state);
        QMessageBox* dialog = toolbar.openConfirmation();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(), QStringLiteral("Удалить всю разметку MPR?"));
        EXPECT_EQ(dialog->informativeText(), QStringLiteral("Будут удалены измерения, каналы, импланты и минивинты. "
                                                            "Действие можно отменить сочетанием Ctrl+Z."));
        QAbstractButton* chosen = nullptr;
        for (auto* button : dialog->buttons()) {
            // The button is picked by its caption, so the test does not depend on the order in
            // which the message box lists its buttons.
            if (button->text() == (confirm ? QStringLiteral("Удалить") : QStringLiteral("Отмена")))
                chosen = button;
        }
        ASSERT_NE(chosen, nullptr);
        chosen->click();
        // Either answer first takes the flag back. Cancel ends there with one command, while
        // Delete adds deleteAllMarkup as the second, so the confirmation is already withdrawn when
        // the markup goes.
        std::vector<ToolbarCommand> expected{ToolbarCommand::setShowDeleteAllMarkupConfirm};
        if (confirm)
            expected.push_back(ToolbarCommand::deleteAllMarkup);
        EXPECT_EQ(recording.commands(), expected);
        // The flag must drop before the next pass. The host ignores a state equal to its current
        // one, so raising a flag that was never lowered would open no second dialog.
        state.showDeleteAllMarkupConfirm = false;
        recording.host.setState(state);
    }
}

// A drag produces many values but should count as one edit. The editing flag brackets the values,
// so the receiver can tell the intermediate ones from the end of the drag.
TEST(MPRToolbarWidget, NerveSliderDragSavesOnlyOnRelease)
{
    auto state = test::reliableState();
    state.tool = MeasurementTool::nerve;
    RecordingHost recording(state);
    NerveCanalBar bar(recording.host);
    // The bar stands alone without a parent layout, so it is given its preferred size to let the
    // slider have a real width before the mouse positions are used.
    bar.resize(bar.sizeHint());
    bar.show();
    auto* slider = bar.diameterSlider();
    EXPECT_DOUBLE_EQ(slider->value(), 3.0);

    // The points are in the slider's own coordinates. Pressing at 10 and moving to 40 and then 60
    // gives two separate moves, each able to send a diameter.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, 8));
    QTest::mouseMove(slider, QPoint(40, 8));
    QTest::mouseMove(slider, QPoint(60, 8));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(60, 8));

    const auto commands = recording.commands();
    // Four is the smallest valid sequence: flag up, two diameters, flag down. More is allowed,
    // because the press or the release may send a value too.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(recording.actions.front(), (ToolbarAction{ToolbarCommand::nerveSliderEditingChanged, true}))
        << "the drag flag is up before the first value";
    EXPECT_EQ(recording.actions.back(), (ToolbarAction{ToolbarCommand::nerveSliderEditingChanged, false}));
    // Exactly two flag changes mean that the moves in between neither repeat the flag nor drop it
    // early.
    EXPECT_EQ(std::ranges::count(commands, ToolbarCommand::nerveSliderEditingChanged), 2);
    EXPECT_GE(std::ranges::count(commands, ToolbarCommand::setNerveTubeDiameter), 2);
}

// The size menu is filled into a bare list, so the custom field can be tried without opening a
// real popup. The dismiss callback only counts how often the menu would close.
TEST(MPRToolbarWidget, CustomImplantSizeInTheMenuAppliesAndCloses)
{
    auto state = test::reliableState();
    state.tool = MeasurementTool::implant;
    RecordingHost recording(state);
    ImplantBar bar(recording.host);
    ui::QuorMenuList list;
    int dismissed = 0;
    list.setDismiss([&] { ++dismissed; });
    // With true the menu offers diameters, as the setImplantDiameter request at the end confirms.
    bar.fillSizeMenu(list, true);

    ASSERT_EQ(list.items().size(), 3u);
    EXPECT_EQ(list.items()[1]->options().title, QStringLiteral("4.0 мм"));
    EXPECT_EQ(list.items()[1]->options().selected, true);
    auto* field = list.findChild<ImplantCustomSizeField*>();
    ASSERT_NE(field, nullptr);
    // The field starts from the current diameter, the same 4.0 that is marked as selected in the
    // list.
    EXPECT_EQ(field->text(), QStringLiteral("4.0"));

    field->setText(QStringLiteral("abc"));
    // Text that is not a number is refused as a whole: apply() returns false, the menu stays open
    // for a correction and no request goes out.
    EXPECT_FALSE(field->apply());
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(recording.actions.empty());

    // A decimal comma is accepted like a point, so "4,5" arrives as 4.5. Pressing Return takes the
    // same route as a valid apply and closes the menu once.
    field->setText(QStringLiteral("4,5"));
    emit field->editor()->returnPressed();
    EXPECT_EQ(dismissed, 1);
    ASSERT_EQ(recording.actions.size(), 1u);
    EXPECT_EQ(recording.actions[0], (ToolbarAction{ToolbarCommand::setImplantDiameter, 4.5}));

    // Without implants the bar's flip, delete-all and export are off.
    EXPECT_FALSE(bar.flipButton()->isEnabled());
    EXPECT_FALSE(bar.deleteAllButton()->isEnabled());
    EXPECT_EQ(bar.countLabel()->text(), QStringLiteral("0 шт."));
}

TEST(MPRToolbarWidget, NavigatorPickClosesThePopoverBeforeMoving)
{
    auto state = test::reliableState();
    state.toothLabels = test::labels({11, 36});
    state.dockTeeth = true;
    RecordingHost recording(state);
    std::vector<int> picked;
    // The grid gets the labelled teeth 11 and 36 with 36 as the current one. Other teeth still
    // have cells, but those are disabled and their accessible name says that they are not
    // labelled.
    ToothNavigatorGrid grid(QStringLiteral("Перейти к зубу"), {11, 36}, 36, true, [&](int fdi) { picked.push_back(fdi); });
    EXPECT_FALSE(grid.cell(18)->isEnabled());
    EXPECT_EQ(grid.cell(18)->accessibleName(), QStringLiteral("Зуб 18, не размечен"));
    // Calling pick() directly skips the disabled cell, so the grid itself has to refuse a tooth
    // that is not in its set.
    grid.pick(18);
    EXPECT_TRUE(picked.empty());
    int dismissed = 0;
    // The callback is installed after the refused pick, so the single dismissal counted below
    // belongs to the click on tooth 36.
    grid.setDismissMenu([&] { ++dismissed; });
    emit grid.cell(36)->clicked();
    EXPECT_EQ(picked, std::vector<int>{36});
    EXPECT_EQ(dismissed, 1);
    EXPECT_NE(grid.findChild<QLabel*>(), nullptr);
}

// Renumbering would overwrite labels set by hand, so the panel warns when there are any. The first
// panel, built without added labels, shows that the note is not a permanent part of it.
TEST(MPRToolbarWidget, NumberingPanelWarnsBeforeReplacingHandEditsAndClosesBeforeStarting)
{
    auto state = test::reliableState();
    RecordingHost plain(state);
    ToothNumberingPanel fresh(plain.host);
    EXPECT_EQ(fresh.findChild<ui::QuorStatusNote*>(), nullptr);

    state.toothLabels = test::labels({11, 12});
    for (const int fdi : {21, 22, 23})
        state.toothLabels.push_back(test::label(fdi, teeth::FindingSource::user));
    RecordingHost edited(state);
    ToothNumberingPanel panel(edited.host);
    ASSERT_NE(panel.findChild<ui::QuorStatusNote*>(), nullptr);
    auto* start = panel.findChild<ui::QuorPanelButton*>();
    ASSERT_NE(start, nullptr);
    emit start->clicked();
    // Comparing the whole list fixes the order and rules out extra requests: the panel's flag is
    // cleared first, and only then does the numbering start.
    EXPECT_EQ(edited.actions, (std::vector<ToolbarAction>{{ToolbarCommand::setDockTeethRun, false},
                                                          {ToolbarCommand::startTeethNumbering, {}}}));
}

// The second row is tested without the toolbar around it. It covers the click on a remark, the
// planning switch and what the switch does once the geometry is no longer reliable.
TEST(MPRToolbarWidget, ClearanceRemarkSelectsItsImplantAndThePlanningSwitchFlipsTools)
{
    auto state = test::reliableState();
    state.tool = MeasurementTool::implant;
    // Two implants have something to report, at 1.5 with a warning and at 0.4 with danger, but the
    // row shows one canal reading for both.
    state.implants = {test::implantWith(planning::ImplantSafetyState::warning(1.5)),
                      test::implantWith(planning::ImplantSafetyState::danger(0.4))};
    RecordingHost recording(state);
    ToolbarSecondRow row(recording.host);
    row.show();
    ASSERT_NE(row.implantBar(), nullptr);
    EXPECT_EQ(row.nerveCanalBar(), nullptr);
    const auto readings = row.tail()->findChildren<ui::QuorReading*>();
    ASSERT_EQ(readings.size(), 1);
    QTest::mouseClick(readings[0], Qt::LeftButton);
    ASSERT_EQ(recording.actions.size(), 1u);
    // The click selects the second implant, so the reading stands for the worst case and not for
    // the first implant in the list.
    EXPECT_EQ(recording.actions[0], (ToolbarAction{ToolbarCommand::selectImplant, state.implants[1].id}));

    EXPECT_EQ(row.planningSwitch()->help(), QStringLiteral("Планирование минивинта"));
    emit row.planningSwitch()->clicked();
    EXPECT_EQ(recording.actions.back(), (ToolbarAction{ToolbarCommand::selectTool, MeasurementTool::miniscrew}));

    // Unreliable geometry disables the switch and a stray press does nothing.
    state.reliableSliceGeometry = false;
    recording.host.setState(state);
    // The test hands the new state to the row itself, so the check does not depend on who passes
    // changes on in the running toolbar.
    row.refresh(recording.host.state());
    EXPECT_FALSE(row.planningSwitch()->isEnabled());
    recording.actions.clear();
    // As with the ruler, the direct signal bypasses the disabled button, so the row's own check
    // has to stop the request.
    emit row.planningSwitch()->clicked();
    EXPECT_TRUE(recording.actions.empty());
}

TEST(MPRToolbarWidget, FiltersChipAppliesItsWindowThenCloses)
{
    auto state = test::reliableState();
    state.dockWL = true;
    RecordingHost recording(state);
    FiltersPanel panel(recording.host);
    // The header puts the width before the level, while the Window value sent by a chip has them
    // the other way round.
    EXPECT_EQ(panel.header()->text(), QStringLiteral("W 1500 · L 400"));
    EXPECT_EQ(panel.slabReadout()->text(), QStringLiteral("1.0 мм"));
    // In the starting state, with the slab at 1.0 мм, neither the projection nor the strength can
    // be changed.
    EXPECT_FALSE(panel.projectionPicker()->isEnabled());
    EXPECT_FALSE(panel.strengthRow()->isEnabled());
    ASSERT_EQ(panel.chips().size(), 4u);
    emit panel.chips()[2]->clicked(); // "Лёгкие"
    ASSERT_EQ(recording.actions.size(), 2u);
    // A width cannot be negative, so -600 is the level and 1500 the width. The window is applied
    // before the flag closes the panel, so the panel is still open when it sends its choice.
    EXPECT_EQ(recording.actions[0], (ToolbarAction{ToolbarCommand::setWindow, ToolbarState::Window{-600, 1500}}));
    EXPECT_EQ(recording.actions[1], (ToolbarAction{ToolbarCommand::setDockWL, false}));
}

// The set of visible pieces is read through pieceFrames(), which is also how the surroundings
// learn which areas the toolbar covers. The test changes the state step by step and compares the
// whole set each time.
TEST(MPRToolbarWidget, PiecesAndTheirFramesFollowTheState)
{
    auto state = test::reliableState();
    state.tool = MeasurementTool::implant;
    RecordingHost recording(state);
    // The host supplies the tooth-notes row through this factory, so the toolbar needs to know
    // nothing about its contents and a plain label is enough here.
    recording.host.toothNotesBar = [](QWidget* parent) { return new QLabel(QStringLiteral("notes"), parent); };
    QWidget root;
    root.resize(1200, 400);
    auto* toolbar = new MPRToolbar(recording.host, &root);
    toolbar->setGeometry(0, 10, 1200, 300);
    root.show();
    const auto keys = [&] {
        std::vector<int> result;
        for (const auto& [key, frame] : toolbar->pieceFrames(&root)) {
            // A hidden piece must be missing from the result and not appear with an empty frame,
            // otherwise it would show up in the key lists below.
            EXPECT_FALSE(frame.isEmpty());
            result.push_back(key);
        }
        return result;
    };
    EXPECT_EQ(keys(), (std::vector<int>{MPRToolbar::mainBar, MPRToolbar::secondRow}));
    // The frames are relative to the widget passed in. The toolbar sits at y = 10 in the root, so
    // a top below 10 would mean that its own offset was left out.
    EXPECT_GE(toolbar->pieceFrames(&root)[MPRToolbar::mainBar].top(), 10);

    // Notes mode replaces the implant tool's option row by the tooth-notes row.
    state.notesMode = true;
    state.autoTraceMessage = "Готовлю отчёт: модель размечает зубы…";
    recording.host.setState(state);
    EXPECT_EQ(keys(), (std::vector<int>{MPRToolbar::mainBar, MPRToolbar::messageBubble, MPRToolbar::toothNotesRow}));

    state.toolbarHidden = true;
    // Notes mode and the message are still set, but hiding the toolbar outranks both and leaves
    // only the collapsed bar.
    recording.host.setState(state);
    EXPECT_EQ(keys(), std::vector<int>{MPRToolbar::collapsedBar});
    auto* show = toolbar->button(QStringLiteral("Показать панель инструментов"));
    ASSERT_NE(show, nullptr);
    emit show->clicked();
    EXPECT_EQ(recording.actions.back(), (ToolbarAction{ToolbarCommand::setToolbarHidden, false}));
}

// The canal bar with both implant remarks, as when the canal is traced beside an implant,
// at the default 1200-point window: the remarks go under the bar instead of squeezing its
// captions and readouts. A window wide enough keeps one line and asks for no more height.
TEST(MPRToolbarWidget, ANarrowWindowPutsTheRemarksUnderTheCanalBarInsteadOfSqueezingIt)
{
    auto state = test::reliableState();
    state.tool = MeasurementTool::nerve;
    // The implant causes two separate remarks: the negative distance to the canal and, through the
    // analysis below, the surroundings warning. Together they make the row too long for the
    // default window.
    state.implants = {test::implantWith(planning::ImplantSafetyState::danger(-3.0))};
    planning::ImplantSiteAnalysis site;
    site.severity = 2;
    site.warnings = {"Выходит из кости больше чем на 5 мм"};
    // The analysis is stored under the implant's id, so it has to use the id of the implant placed
    // in the state above.
    state.implantSiteAnalysis[state.implants[0].id] = site;
    RecordingHost recording(state);

    int oneLine = 0;
    {
        QWidget probe; // no window to measure against: one line at its preferred width
        // The temporary toolbar is destroyed at the end of this statement, before its parent, so
        // the probe no longer holds it as a child when it goes out of scope.
        oneLine = MPRToolbar(recording.host, &probe).sizeHint().width();
    }
    // If one line fitted into 1200, the narrow case below would have no reason to wrap and would
    // prove nothing, so the test stops here.
    ASSERT_GT(oneLine, 1200) << "the case of the default window";
    for (const int window : {1200, oneLine + 100}) {
        // Placed as the workspace places it (at its size hint, at most as wide as the window)
        // whenever its pieces report new frames.
        QWidget root;
        root.resize(window, 400);
        auto* toolbar = new MPRToolbar(recording.host, &root);
        const auto place = [toolbar, window] {
            // The hint is read anew on each call, because wrapping changes the height and a stored
            // hint would leave the toolbar too low for its second line.
            const QSize hint = toolbar->sizeHint();
            toolbar->setGeometry(0, 10, std::min(window, hint.width()), hint.height());
        };
        QObject::connect(toolbar, &MPRToolbar::framesChanged, &root, place);
        root.show();
        place();
        // Placing the toolbar can cause new frames and with them another placement. Several rounds
        // of events let this settle before anything is measured.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        auto* row = toolbar->findChild<ToolbarSecondRow*>();
        ASSERT_TRUE(row && row->nerveCanalBar() && row->tail());
        ASSERT_EQ(row->tail()->findChildren<ui::QuorReading*>().size(), 2) << "both remarks";
        const QWidget* glass = row->parentWidget();
        const NerveCanalBar* bar = row->nerveCanalBar();
        const QWidget* tail = row->tail();
        // The bar, the remarks and the glass sit at different levels of the widget tree, so their
        // rectangles can be compared only after mapping them all to the root.
        const auto frameOf = [&root](const QWidget* widget) { return QRect(widget->mapTo(&root, QPoint(0, 0)), widget->size()); };
        const QRect barFrame = frameOf(bar);
        const QRect tailFrame = frameOf(tail);
        const QRect glassFrame = frameOf(glass);
        EXPECT_GE(bar->width(), bar->sizeHint().width()) << "window " << window << ": the canal bar was squeezed";
        EXPECT_GE(tail->width(), tail->sizeHint().width()) << "window " << window;
        EXPECT_FALSE(barFrame.intersects(tailFrame)) << "window " << window;
        if (window == 1200) {
            EXPECT_TRUE(row->isWrapped());
            // QRect::bottom() is the last row inside the rectangle, so remarks placed directly
            // below the bar start one row further down.
            EXPECT_GE(tailFrame.top(), barFrame.bottom()) << "the remarks go under the bar";
        } else {
            EXPECT_FALSE(row->isWrapped());
            // The two pieces may differ in height, and centring them on whole pixels can shift one
            // of them by a row.
            EXPECT_NEAR(tailFrame.center().y(), barFrame.center().y(), 1) << "one line while it fits";
            EXPECT_LE(glassFrame.height(), std::max(bar->height(), tail->height()) + 8) << "no second line's height";
        }
        // Everything stays inside the window and inside the glass that holds the row (which
        // clips what lies outside it), and the toolbar holds the whole glass.
        EXPECT_TRUE(QRect(QPoint(0, 0), root.size()).contains(glassFrame)) << "window " << window;
        EXPECT_TRUE(glassFrame.contains(barFrame.united(tailFrame))) << "window " << window;
        EXPECT_LE(glassFrame.bottom(), toolbar->geometry().bottom()) << "window " << window;
    }
}

// The fade is watched from outside: the old look is an extra child of the root, so two direct
// children mean a fade in progress and one means that only the toolbar is left.
TEST(MPRToolbarWidget, HidingAndShowingCrossFadeTheOldLookIntoTheNewOne)
{
    RecordingHost recording(test::reliableState());
    QWidget root;
    root.resize(1200, 400);
    auto* toolbar = new MPRToolbar(recording.host, &root);
    toolbar->setGeometry(0, 10, 1200, 300);
    root.show();
    // The window must be exposed first, so that the initial look is finished and the next change
    // is a real switch between two visible looks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_FALSE(toolbar->isCrossFading()) << "the first look comes without a fade";
    const auto directChildren = [&] { return root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(); };
    const auto opacity = [&] {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(toolbar->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };

    auto state = test::reliableState();
    state.toolbarHidden = true;
    QElapsedTimer clock;
    // The clock starts before the state change, so the measured time includes the whole fade and
    // can only come out longer than it.
    clock.start();
    recording.host.setState(state);
    // The frames are the new ones at once, so the panes take the freed clicks; the new look
    // fades in under the old one fading out.
    EXPECT_TRUE(toolbar->pieceFrames(&root).contains(MPRToolbar::collapsedBar));
    EXPECT_FALSE(toolbar->pieceFrames(&root).contains(MPRToolbar::mainBar));
    EXPECT_TRUE(toolbar->isCrossFading());
    EXPECT_LT(opacity(), 0.5);
    EXPECT_EQ(directChildren(), 2) << "the old look over the toolbar";
    // qWaitFor() keeps processing events, which the animation needs in order to advance. The 3000
    // ms limit is only there to end a fade that never finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isCrossFading(); }, 3000));
    // A lower bound only, which load cannot break: the frame clock counts its first frame as a
    // nominal one however soon it comes, so the fade may end a frame or two before 0.18 s.
    EXPECT_GE(clock.elapsed(), 140) << "a 0.18 s fade";
    EXPECT_EQ(toolbar->graphicsEffect(), nullptr) << "nothing of the fade stays";
    EXPECT_EQ(directChildren(), 1);

    // Shown and hidden again mid-fade: one ghost at a time, ending on the last state.
    state.toolbarHidden = false;
    recording.host.setState(state);
    state.toolbarHidden = true;
    // No events are processed between the two switches, so the second one arrives while the fade
    // of the first is still running.
    recording.host.setState(state);
    // Still two children: the ghost of the interrupted fade has to be gone before the next one is
    // added, or old looks would stack up.
    EXPECT_EQ(directChildren(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isCrossFading(); }, 3000));
    EXPECT_EQ(directChildren(), 1);
    EXPECT_TRUE(toolbar->piece(MPRToolbar::collapsedBar)->isVisible());
    // The main bar still exists as a widget and is only hidden, so it can be asked for its
    // visibility here.
    EXPECT_FALSE(toolbar->piece(MPRToolbar::mainBar)->isVisible());

    // A toolbar that goes mid-fade (the study closed) takes its old look with it.
    state.toolbarHidden = false;
    recording.host.setState(state);
    EXPECT_EQ(directChildren(), 2);
    // The old look is a child of the root and not of the toolbar, so Qt does not delete it along
    // with the toolbar. The toolbar has to remove it itself, and at once, since the count is read
    // without processing events.
    delete toolbar;
    EXPECT_EQ(directChildren(), 0);
}

// The text and the bubble become visible in the same state change, so the width must be worked out
// for the new text and not for the earlier empty one.
TEST(MPRToolbarWidget, MessageBubbleAppearsWideEnoughForItsText)
{
    RecordingHost recording(test::reliableState());
    QWidget root;
    root.resize(1200, 400);
    auto* toolbar = new MPRToolbar(recording.host, &root);
    toolbar->setGeometry(0, 10, 1200, 300);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    // The bubble appears together with its text and pops in towards its frame.
    auto state = test::reliableState();
    const QString message = QStringLiteral("Оси зуба 21 по разметке не определены: показан прямой вид");
    state.autoTraceMessage = message.toStdString();
    recording.host.setState(state);
    QLabel* text = nullptr;
    // The label is found by its text, which also shows that the Cyrillic message survives the way
    // through std::string unchanged.
    for (auto* label : toolbar->findChildren<QLabel*>())
        if (label->text() == message)
            text = label;
    ASSERT_NE(text, nullptr);
    // Past the pop-in's end, the bubble holds the whole sentence.
    QTest::qWait(700);
    const QRectF bubble = toolbar->pieceFrames(&root)[MPRToolbar::messageBubble];
    EXPECT_GE(bubble.width(), text->fontMetrics().horizontalAdvance(message));
    // The label is measured as well as the bubble, because a bubble of the right width could still
    // hold a label that cuts the sentence off.
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(message));
}

// The dockWL flag alone decides whether the popover is open. The test plays the workspace, and
// covers a popover closed by the user as well as one closed by the state.
TEST(MPRToolbarWidget, FiltersPopoverFollowsItsFlagAndItsDismissalClearsIt)
{
    auto state = test::reliableState();
    RecordingHost recording(state);
    QWidget root;
    auto* toolbar = new MPRToolbar(recording.host, &root);
    root.resize(1200, 300);
    root.show();
    emit toolbar->button(QStringLiteral("Фильтры"))->clicked();
    EXPECT_EQ(recording.actions.back(), (ToolbarAction{ToolbarCommand::setDockWL, true}));
    EXPECT_EQ(toolbar->openPopover(), nullptr) << "the toolbar only asks; the workspace sets the flag";

    state.dockWL = true;
    recording.host.setState(state);
    auto* popover = toolbar->openPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_NE(qobject_cast<FiltersPanel*>(popover->content()), nullptr);
    recording.actions.clear();
    // The flag in the state is still true at this moment, so the toolbar has to report the
    // closing; otherwise the state would go on claiming that the panel is open.
    popover->close(); // a click outside
    EXPECT_EQ(recording.actions, (std::vector<ToolbarAction>{{ToolbarCommand::setDockWL, false}}));

    // Closing from the workspace's side sends nothing back.
    recording.host.setState(test::reliableState());
    state.dockWL = true;
    // The flag went down just before this, which makes raising it a real change. The host would
    // have ignored a repeated true and no popover would open.
    recording.host.setState(state);
    ASSERT_NE(toolbar->openPopover(), nullptr);
    recording.actions.clear();
    recording.host.setState(test::reliableState());
    EXPECT_EQ(toolbar->openPopover(), nullptr);
    // A request sent back here would ask the workspace for what it has just done, so the toolbar
    // must tell its own closing from the user's.
    EXPECT_TRUE(recording.actions.empty());
}

} // namespace
} // namespace quor::workspace
