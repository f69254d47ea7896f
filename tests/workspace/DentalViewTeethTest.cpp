// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"
#include "ui/Accessibility.h"
#include "ui/QuorButton.h"
#include "workspace/model/MPRViewState.h"
#include "workspace/teeth/TeethSheet.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/teeth/ToothNoteEditor.h"
#include "workspace/teeth/ToothNotesPanel.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <filesystem>
#include <fstream>

namespace quor::workspace::test {
namespace {

using planning::MeasurementTool;

const QString kSizeChanged = QStringLiteral("Размеры объёма изменились. Открыт центр зуба.");

teeth::ToothLabel toothAt(std::int64_t fdi, std::vector<double> centre)
{
    teeth::ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = std::move(centre);
    label.source = teeth::FindingSource::user;
    label.confidence = 1.0;
    return label;
}

std::filesystem::path notesFile(const std::string& series)
{
    return teeth::ToothNotesDocument::notesURL(*teeth::FindingsStore::shared().fileURL(series));
}

/// The dental screen on series "A" with teeth 11 and 21 and no notes on disk.
class DentalViewTeeth : public DentalViewFixture {
protected:
    DentalViewTeeth() { (void)teeth::ToothNotesDocument::remove("A", teeth::FindingsStore::shared()); }

    void SetUp() override
    {
        DentalView& screen = openLoaded("A");
        screen.setToothLabels({t11, t21});
        screen.openNotesDocument();
        ASSERT_TRUE(screen.notesDocument());
    }

    /// Lets a view animation run to its end.
    void settle() const { EXPECT_TRUE(waitUntil([this] { return !view->vm().viewAnimTarget; })); }

    /// A view of the current volume that differs from the one shown.
    MPRViewState someOtherView() const
    {
        MPRViewState state = view->vm().currentViewState();
        state.crosshair = {4, 5, 6};
        state.paneZooms[DentalPlane::axial] = 3.0;
        return state;
    }

    teeth::ToothLabel t11 = toothAt(11, {6, 8, 10});
    teeth::ToothLabel t21 = toothAt(21, {14, 8, 10});
};

// ---- going to a tooth and pinning views ---------------------------------------------------

TEST_F(DentalViewTeeth, GoingToAToothBringsBackToolbarCrosshairAndPanelAndAsksForTheEditorsFocus)
{
    view->setToolbarHidden(true);
    view->setHideCrosshair(true);
    view->setNotesCollapsed(true);
    const core::Uuid focusBefore = view->noteFocusRequest();
    view->goToTooth(t21, *view->vm().volume(), std::nullopt);
    settle();
    EXPECT_FALSE(view->mprToolbarHidden());
    EXPECT_FALSE(view->hideCrosshair());
    EXPECT_FALSE(view->notesCollapsed());
    EXPECT_NE(view->noteFocusRequest(), focusBefore);
    ASSERT_TRUE(view->vm().selectedTooth());
    EXPECT_EQ(view->vm().selectedTooth()->labelID, t21.id);
    EXPECT_EQ(view->vm().selectedTooth()->fdi, 21);
    // No pin: the tooth-aligned view centred on the tooth, no size message.
    EXPECT_EQ(view->vm().crosshairMM(), core::Vec3(14, 8, 10));
    EXPECT_NE(view->vm().autoTraceMessage(), kSizeChanged);
}

TEST_F(DentalViewTeeth, AFittingPinIsRestoredAsStoredAndAPinOfAnotherGridFallsBackToTheToothCentre)
{
    const volume::Volume& volume = *view->vm().volume();
    const MPRViewState pinned = someOtherView();
    view->vm().applyViewState(pinned);
    const teeth::ToothNoteSlice slice = view->captureNoteSlice(volume);
    view->resetView();
    ASSERT_NE(view->vm().currentViewState(), pinned);

    view->goToTooth(t11, volume, slice);
    settle();
    EXPECT_EQ(view->vm().currentViewState(), pinned);
    EXPECT_EQ(view->vm().selectedTooth(), (MPRSelectedTooth{t11.id, 11, MPRToothView::Alignment::none}));
    EXPECT_FALSE(view->vm().autoTraceMessage().has_value());

    // The same pin on a volume with one more slice: the tooth's centre, and the reason.
    volume::Volume taller = volume;
    taller.slices += 1;
    view->goToTooth(t11, taller, slice);
    settle();
    EXPECT_EQ(view->vm().crosshairMM(), core::Vec3(6, 8, 10));
    EXPECT_EQ(view->vm().selectedTooth()->labelID, t11.id);
    EXPECT_EQ(view->vm().autoTraceMessage(), kSizeChanged);
}

TEST_F(DentalViewTeeth, APinTakenDuringAViewAnimationIsItsTarget)
{
    ui::Accessibility::instance().setReduceMotion(false);
    const MPRViewState target = someOtherView();
    view->animateView(target, 5.0);
    ASSERT_TRUE(view->vm().viewAnimTarget);
    const teeth::ToothNoteSlice slice = view->captureNoteSlice(*view->vm().volume());
    EXPECT_EQ(slice.crosshair, (teeth::ToothNoteSlice::Triple{4, 5, 6}));
    EXPECT_EQ(slice.zooms.at("axial"), 3.0);
    EXPECT_EQ(slice.geometry, planning::VolumeGeometryFingerprint::of(*view->vm().volume()));
}

// ---- notes mode ---------------------------------------------------------------------------

TEST_F(DentalViewTeeth, NotesModeTakesThePanToolDropsAHalfMadeMeasurementAndNumbersOnlyWithoutLabels)
{
    view->setTool(MeasurementTool::distance);
    planning::Measurement half;
    half.points = {{1, 1}};
    view->setInProgressMeasurement(half);
    view->vm().setInProgressPlane(DentalPlane::axial);
    view->setNotesCollapsed(true);

    view->toggleNotesMode();
    EXPECT_TRUE(view->notesMode());
    EXPECT_EQ(view->vm().tool(), MeasurementTool::pan);
    EXPECT_FALSE(view->vm().inProgress());
    EXPECT_FALSE(view->vm().inProgressPlane());
    EXPECT_FALSE(view->notesCollapsed());
    EXPECT_FALSE(view->teethNumbering()); // the series has labels

    view->toggleNotesMode();
    EXPECT_FALSE(view->notesMode());
    EXPECT_EQ(view->vm().tool(), MeasurementTool::pan); // the tool is not given back

    view->setToothLabels({});
    view->toggleNotesMode();
    EXPECT_TRUE(view->teethNumbering());
    work.release("seg");
    EXPECT_TRUE(waitUntil([&] { return !view->teethNumbering(); }));
}

TEST_F(DentalViewTeeth, PickedBadgesAndNumbersGoToTheToothInNotesModeAndSelectItOtherwise)
{
    const MPRViewState pinned = someOtherView();
    view->vm().applyViewState(pinned);
    view->notesDocument()->upsert("скол", t21, std::nullopt);
    view->notesDocument()->setSlice(view->captureNoteSlice(*view->vm().volume()), view->notesDocument()->notes()[0].id);
    view->resetView();

    view->setHideCrosshair(true);
    view->pickTooth(t21.id); // outside notes mode: the usual selection
    EXPECT_EQ(view->vm().selectedTooth()->labelID, t21.id);
    EXPECT_TRUE(view->hideCrosshair());

    view->toggleNotesMode();
    view->performToolbarAction({ToolbarCommand::goToTooth, 11});
    EXPECT_EQ(view->vm().selectedTooth()->labelID, t11.id);
    EXPECT_FALSE(view->hideCrosshair());
    // A picked tooth goes to the tooth itself, not to its note's pinned view.
    view->pickTooth(t21.id);
    settle();
    EXPECT_EQ(view->vm().crosshairMM(), core::Vec3(14, 8, 10));
    EXPECT_EQ(view->notedToothIDs(), (std::set<core::Uuid, teeth::UuidLess>{t21.id}));
    // A badge whose label went away meanwhile takes the selection path, which finds no
    // tooth: no navigation, no focus taken from the user, the view stays where it is.
    view->setToothLabels({t11});
    const core::Uuid focus = view->noteFocusRequest();
    view->pickTooth(t21.id);
    EXPECT_EQ(view->noteFocusRequest(), focus);
    EXPECT_FALSE(view->vm().viewAnimTarget);
    EXPECT_EQ(view->vm().crosshairMM(), core::Vec3(14, 8, 10));
}

// ---- the notes panel in the dock ---------------------------------------------------------------

TEST_F(DentalViewTeeth, AnUnreadableNotesFileShowsTheRetryRowUntilTheFileIsRepaired)
{
    (void)teeth::ToothNotesDocument::remove("B", teeth::FindingsStore::shared());
    std::filesystem::create_directories(notesFile("B").parent_path());
    std::ofstream(notesFile("B")) << "{не заметки";
    // A screen whose volume never comes opens no notes.
    view = std::make_unique<DentalView>(byID.at("C"), *store, &undo, &defaults);
    view->startVolumeLoad();
    EXPECT_FALSE(view->notesDocument());
    openLoaded("B");
    EXPECT_FALSE(view->notesDocument());

    std::unique_ptr<QWidget> dock(view->notesPanel(view->vm().volume(), nullptr));
    const auto retryButton = [&]() -> ui::QuorButton* {
        for (auto* button : dock->findChildren<ui::QuorButton*>())
            if (button->isVisibleTo(dock.get()) && button->title() == QStringLiteral("Повторить"))
                return button;
        return nullptr;
    };
    ASSERT_FALSE(dock->findChild<ToothNotesPanel*>());
    ASSERT_TRUE(retryButton());
    emit retryButton()->clicked(); // still unreadable: the file stays as it is
    EXPECT_FALSE(view->notesDocument());
    EXPECT_EQ(quor::test::TempDir::read(notesFile("B")), "{не заметки");

    std::ofstream(notesFile("B"), std::ios::trunc) << "[]";
    emit retryButton()->clicked();
    ASSERT_TRUE(view->notesDocument());
    EXPECT_TRUE(dock->findChild<ToothNotesPanel*>());
    (void)teeth::ToothNotesDocument::remove("B", teeth::FindingsStore::shared());
}

// ---- the toolbar note ------------------------------------------------------------------------

TEST_F(DentalViewTeeth, TheToolbarOffersTheChipOfTheSelectedToothsNoteAndItsEditorOnlyWhileItIsOnScreen)
{
    view->selectTooth(t21.id);
    EXPECT_FALSE(view->toolbarState().selectedToothHasNote);
    view->notesDocument()->upsert("трещина", t21, std::nullopt);
    EXPECT_EQ(view->selectedToothNote()->text, "трещина");
    ToolbarState state = view->toolbarState();
    EXPECT_TRUE(state.noteChipShown);
    EXPECT_FALSE(state.noteEditorShown);

    const auto editorOnScreen = [&] { return view->toolbarHost().state().noteEditorShown; };
    view->setToolbarNoteEditorID(t21.id); // the chip was clicked
    ASSERT_TRUE(waitUntil(editorOnScreen));
    view->selectTooth(t11.id); // another tooth: the editor leaves and stays closed
    EXPECT_TRUE(waitUntil([&] { return !view->toolbarNoteEditorID(); }));
    view->selectTooth(t21.id);
    EXPECT_FALSE(view->toolbarState().noteEditorShown);
    EXPECT_TRUE(view->toolbarState().noteChipShown);

    view->setToolbarNoteEditorID(t21.id);
    ASSERT_TRUE(waitUntil(editorOnScreen));
    view->toggleNotesMode();
    EXPECT_TRUE(waitUntil([&] { return !view->toolbarNoteEditorID(); }));
    view->toggleNotesMode();
    // A note whose tooth has lost its label has no chip.
    view->setToothLabels({t11});
    EXPECT_TRUE(view->toolbarState().selectedToothHasNote);
    EXPECT_FALSE(view->toolbarState().noteChipShown);
}

TEST_F(DentalViewTeeth, ASentenceTypedIntoTheNotesPanelIsStoredWholeAndThePanelKeepsItsFullSize)
{
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->toggleNotesMode();
    ToothNotesPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = view->findChild<ToothNotesPanel*>()) != nullptr; }));
    // Every row gets the height it needs at its width (a wrapped prompt two lines), and
    // the panel lies whole inside the toolbar and the screen.
    const auto fullSize = [&] {
        QCoreApplication::processEvents();
        if (!panel->isVisible())
            return false;
        for (const QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                return false;
        const QRect inView(panel->mapTo(view.get(), QPoint(0, 0)), panel->size());
        const QRect inToolbar(panel->mapTo(panel->parentWidget(), QPoint(0, 0)), panel->size());
        return panel->parentWidget()->rect().contains(inToolbar) && view->rect().contains(inView);
    };
    EXPECT_TRUE(waitUntil(fullSize)) << "opened squashed";
    view->pickTooth(t21.id); // a tooth's number clicked in notes mode opens its note
    settle();
    ASSERT_TRUE(waitUntil([&] { return panel->editor() && panel->editor()->hasFocus(); }));
    EXPECT_TRUE(waitUntil(fullSize)) << "squashed with the editor";

    // Typed key by key: each one changes the notes document, which must leave the
    // editor in its place with the focus.
    const QString sentence = QStringLiteral("Скол эмали, контроль через 6 мес.");
    for (const QChar c : sentence) {
        // As a keyboard layout delivers it: a key event carrying the character (QTest's
        // own key clicks know only ASCII).
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // The window's own focus: tests beside this one on the same display may take the
        // active window for a moment, which empties the application's focus but not the window's.
        QWidget* focus = view->QWidget::window()->focusWidget();
        ASSERT_EQ(focus, panel->editor()) << "the note field lost the focus before " << QString(c).toStdString();
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->QWidget::window()->focusWidget(), panel->editor());
    EXPECT_TRUE(waitUntil(fullSize)) << "squashed after typing";
    ASSERT_NE(view->notesDocument()->note(t21.id), nullptr);
    EXPECT_EQ(view->notesDocument()->note(t21.id)->text, sentence.toStdString());

    view.reset(); // the notes reach the disk when the screen closes
    const auto stored = teeth::decodeToothNotes(quor::test::TempDir::read(notesFile("A")));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().text, sentence.toStdString());
}

// ---- the teeth sheet and the notes on disk ------------------------------------------------------

TEST_F(DentalViewTeeth, TheTeethSheetEditsTheLabelsAndStoresEachChangeUntilItIsClosed)
{
    EXPECT_FALSE(view->teethSheet());
    view->performToolbarAction({ToolbarCommand::showTeethSheet, {}});
    TeethSheet* sheet = view->teethSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->model().setFdi(t11.id, QStringLiteral("12")), FdiEditResult::changed);
    EXPECT_EQ(view->toothLabels().at(0).fdi, 12);
    EXPECT_EQ(teeth::FindingsStore::shared().load("A").toothLabels, view->toothLabels());
    emit sheet->dismissed();
    EXPECT_FALSE(view->showTeethSheet());
    EXPECT_FALSE(view->teethSheet());
}

TEST_F(DentalViewTeeth, NotesTypedInABurstAreOnDiskWhenTheScreenCloses)
{
    const auto document = view->notesDocument();
    const QString typed = QStringLiteral("пломба на 21");
    for (qsizetype length = 1; length <= typed.size(); ++length)
        document->upsert(typed.left(length).toStdString(), t21, std::nullopt);
    view.reset();
    const auto stored = teeth::decodeToothNotes(quor::test::TempDir::read(notesFile("A")));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().text, "пломба на 21");
}

} // namespace
} // namespace quor::workspace::test
