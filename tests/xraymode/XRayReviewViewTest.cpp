// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's widgets at narrow widths (the canvas's zoom bars, the toolbar's
// leading row) and what assistive technology can do with a strip card.
#include "xraymode/PexamorFrameReviewView.h"

#include "XRayTestSupport.h"
#include "support/TempDir.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "xraymode/XRayCaptionPrompt.h"
#include "xraymode/XRayImageCanvas.h"
#include "xraymode/XRayPatientColumn.h"
#include "xraymode/XRayRowScroll.h"
#include "xraymode/XRaySheets.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtGui/QAccessible>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::xraymode {
namespace {

using test::waitUntil;

// Drives the review screen's real widgets with synthetic events and checks what the user would
// see: zoom bars, rendering, toolbar, cards, prompts and export. The fixture owns a temporary
// library, a workspace on it and the review that the views share. Layout is followed by settle(),
// while rendering, import and export finish later and are awaited with waitUntil(). The review is
// built on this service, which reports no runtime and no model, so the tests depend on neither.
PexamorFrameReviewService reviewWithoutRuntime()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return std::nullopt; };
    return service;
}

// A picture larger than the panes, so that fitting shrinks it.
XRayImage largeImage(const std::filesystem::path& folder)
{
    // Shared by the canvas tests: at 1200 x 900 the picture is larger than every canvas they open
    // it in.
    const auto file = test::writeImage(folder / "large.png", test::grayPicture(1200, 900), "PNG");
    auto image = XRayImage::loadFile(file, core::Uuid::random(), "A", xray::XRayDate{});
    // The ASSERT macros need a function returning void, so this helper throws instead; the test
    // framework reports the exception as a failure of the test.
    if (!image)
        throw std::runtime_error(image.error().message);
    return *image;
}

// Handling one event may post others, such as a new layout request, so several passes are made.
// This does not wait for work that finishes in its own time; tests that render use renderSettled()
// for that.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Fixture holding one library, workspace and review per test. Views and columns are created inside
// the test bodies, so they are destroyed before the review they refer to.
class XRayReviewViewTest : public ::testing::Test {
protected:
    XRayReviewViewTest() : workspace(xray::XRayLibrary(dir / "Library")), review(workspace, reviewWithoutRuntime()) {}

    // Writes the pictures into a folder beside the library and imports them through the review, as
    // the screen does. The import reports back through a callback, and the images can be relied on
    // only after that has run.
    void importImages(int count)
    {
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < count; ++i)
            files.push_back(
                test::writeImage(dir / "in" / ("x" + std::to_string(i) + ".png"), test::grayPicture(300, 200), "PNG"));
        bool done = false;
        review.importFiles(std::move(files), [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // The declaration order matters: the workspace is built from a path inside dir, and the review
    // from the workspace. Members are constructed in this order and destroyed in reverse.
    quor::test::TempDir dir;
    XRayWorkspace workspace;
    PexamorFrameReview review;
};

TEST_F(XRayReviewViewTest, TheZoomBandShowsTheFullBarWhereItFitsElseTheCompactOneScrollingWhenNarrowerStill)
{
    XRayImageCanvas canvas(largeImage(dir.path()));
    canvas.show();
    // The compact bar sits in a scrolling row that exists even while the full bar is shown, so one
    // pointer serves all widths.
    auto* compact = canvas.findChild<XRayRowScroll*>();
    ASSERT_NE(compact, nullptr);
    struct Case {
        int width;
        bool comparing;
        bool compactBar;
        bool scrolls;
    };
    // The full bar with its readout needs about 390 pt, without the readout (comparing)
    // about 300; the compact bar about 260.
    for (const Case& c : {Case{700, false, false, false}, Case{360, false, true, false}, Case{360, true, false, false},
                          Case{180, false, true, true}, Case{700, false, false, false}}) {
        // At 360 the comparison alone decides: with the readout about 390 is needed and the
        // compact bar appears, without it about 300 is enough for the full bar. The last case
        // repeats the first to show that widening brings the full bar back.
        XRayImageCanvas::Inputs inputs;
        inputs.comparing = c.comparing;
        canvas.setInputs(inputs);
        canvas.resize(c.width, 300);
        settle();
        EXPECT_EQ(canvas.compactBarShown(), c.compactBar) << c.width << " " << c.comparing;
        // Whether the compact row scrolls is only of interest while it is the bar on show.
        if (c.compactBar) {
            EXPECT_EQ(compact->scrolls(), c.scrolls) << c.width;
        }
    }

    // The compact bar's zoom menu: actual size, then fit again.
    canvas.resize(300, 300);
    settle();
    ASSERT_TRUE(canvas.compactBarShown());
    auto* menu = canvas.findChild<ui::QuorMenuButton*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->help(), QStringLiteral("Масштаб снимка"));
    // The fit zoom is kept for comparison at the end. It has to be clearly below 1, otherwise
    // choosing the actual size would change nothing that could be seen.
    const double fitZoom = canvas.geometryNow().effectiveZoom(canvas.navigation());
    ASSERT_LT(fitZoom, 0.99);
    EXPECT_EQ(menu->accessibleName(),
              QStringLiteral("Масштаб ") + QLocale().toString(std::lround(fitZoom * 100)) + QStringLiteral(" %"));
    // Opens the menu afresh for each choice and takes the items from the list that is then open.
    // Items are triggered by title, after their number and order have been checked.
    const auto choose = [&](const QString& title) {
        menu->setOpen(true);
        ASSERT_NE(menu->openList(), nullptr);
        const auto items = menu->openList()->items();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->options().title, QStringLiteral("Вписать снимок"));
        EXPECT_EQ(items[1]->options().title, QStringLiteral("Реальный размер (1:1)"));
        for (ui::QuorMenuItem* item : items)
            if (item->options().title == title)
                item->trigger();
        settle();
    };
    choose(QStringLiteral("Реальный размер (1:1)"));
    EXPECT_DOUBLE_EQ(canvas.geometryNow().effectiveZoom(canvas.navigation()), 1.0);
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Масштаб ") + QLocale().toString(100) + QStringLiteral(" %"));
    choose(QStringLiteral("Вписать снимок"));
    // Fitting again has to give back exactly the earlier zoom, not one near it.
    EXPECT_DOUBLE_EQ(canvas.geometryNow().effectiveZoom(canvas.navigation()), fitZoom);
}

TEST_F(XRayReviewViewTest, APictureThatCannotBeRenderedShowsTheWarningUntilOneRendersAgain)
{
    // The unprocessed view of this image has no picture, so its rendering fails.
    XRayImage image = largeImage(dir.path());
    image.originalPreview = QImage();
    XRayImageCanvas canvas(std::move(image));
    canvas.resize(500, 400);
    canvas.show();
    auto* warning = canvas.findChild<ui::QuorStatusRow*>();
    ASSERT_NE(warning, nullptr);
    // isVisibleTo() asks whether the row would show within the canvas, so the answer does not hang
    // on the state of the window itself.
    EXPECT_FALSE(warning->isVisibleTo(&canvas));

    XRayImageCanvas::Inputs inputs;
    // The gamma change stays the same in both halves of the test; only originalView is switched,
    // so that alone decides between failure and success.
    inputs.adjustments.gamma = 1.4;
    inputs.originalView = true;
    canvas.setInputs(inputs);
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    EXPECT_TRUE(canvas.renderingFailure());
    EXPECT_TRUE(warning->isVisibleTo(&canvas));
    EXPECT_EQ(warning->note()->accessibleName(), QStringLiteral("Не удалось обработать снимок. Показан исходный вид."));
    EXPECT_EQ(warning->pos(), QPoint(14, 14));

    // Back on the processed view the same adjustments can be rendered, and both the failure flag
    // and the row have to clear without any further action.
    inputs.originalView = false;
    canvas.setInputs(inputs);
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    EXPECT_FALSE(canvas.renderingFailure());
    EXPECT_FALSE(warning->isVisibleTo(&canvas));
}

TEST_F(XRayReviewViewTest, AltAndTheWheelSizeTheLoupeWhicheverAxisTheWheelArrivesOn)
{
    XRayImageCanvas canvas(largeImage(dir.path()));
    canvas.resize(500, 400);
    canvas.show();
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    // Sends a plain mouse wheel step: no pixel delta and no scroll phase, with 120 units to a
    // notch. sendEvent() delivers at once, so the diameter can be read on the next line.
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(250, 200), canvas.mapToGlobal(QPointF(250, 200)), QPoint(), angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    const double start = canvas.loupeDiameter();
    const struct {
        const char* what;
        QPoint angle;
        double change;
    } cases[] = {
        {"a notch up, as the other desktops send it", {0, 120}, 12},
        {"a notch up turned sideways, as X11 sends Alt + wheel", {120, 0}, 12},
        {"a notch down turned sideways", {-120, 0}, -12},
    };
    // The expected diameter is carried from case to case: 12 above the start, then 24, then back
    // to 12. A step that was ignored or counted twice would therefore also upset the cases after
    // it.
    double expected = start;
    for (const auto& c : cases) {
        const auto zoom = canvas.navigation();
        wheel(c.angle, Qt::AltModifier);
        expected += c.change;
        EXPECT_DOUBLE_EQ(canvas.loupeDiameter(), expected) << c.what;
        EXPECT_EQ(canvas.navigation(), zoom) << c.what << ": the picture keeps its zoom";
    }
    wheel({0, 120}, Qt::NoModifier); // without Alt the wheel zooms and the loupe keeps its size
    EXPECT_DOUBLE_EQ(canvas.loupeDiameter(), expected);
}

/// The wheels and pads of a clinic's desks: a high-resolution wheel's small steps zoom
/// as far as the notch they add up to, a touchpad's two-finger scroll moves a zoomed
/// film without zooming it, and a pinch zooms by its own amount about the fingers.
TEST_F(XRayReviewViewTest, HighResolutionWheelsTouchpadsAndPinchesMoveTheFilmAsFarAsTheHand)
{
    // The point lies off the canvas centre, so the zoom steps move the picture's offset as well as
    // its scale.
    const QPointF at(300, 180);
    const auto wheel = [&](XRayImageCanvas& canvas, QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        QWheelEvent event(at, canvas.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    // Both canvases need their size and their first finished rendering before they are sent any
    // input.
    const auto shown = [&](XRayImageCanvas& canvas) {
        canvas.resize(500, 400);
        canvas.show();
        return waitUntil([&] { return canvas.renderSettled(); });
    };

    XRayImageCanvas notch(largeImage(dir.path()));
    XRayImageCanvas fine(largeImage(dir.path()));
    ASSERT_TRUE(shown(notch) && shown(fine));
    // One canvas gets a full notch of 120, the other eight steps of 15, which add up to the same
    // 120. Rounding small steps away, or treating each as a notch, would make the two zooms
    // differ.
    wheel(notch, {}, {0, 120}, Qt::NoScrollPhase);
    for (int step = 0; step < 8; ++step)
        wheel(fine, {}, {0, 15}, Qt::NoScrollPhase);
    // Until the user zooms, the zoom is an empty optional meaning fit, so it is checked before
    // being read.
    ASSERT_TRUE(notch.navigation().zoom && fine.navigation().zoom);
    EXPECT_NEAR(*fine.navigation().zoom, *notch.navigation().zoom, 1e-9);

    // A touchpad scroll over the zoomed film, with its phases: it moves, the zoom stays.
    const double zoomed = *fine.navigation().zoom;
    const core::Vec2 before = fine.navigation().offset;
    // The begin and end events carry no movement. The two updates of -6 add up to -12, and the
    // offset has to follow them one to one.
    wheel(fine, {}, {}, Qt::ScrollBegin);
    wheel(fine, {0, -6}, {0, -6}, Qt::ScrollUpdate);
    wheel(fine, {0, -6}, {0, -6}, Qt::ScrollUpdate);
    wheel(fine, {}, {}, Qt::ScrollEnd);
    EXPECT_DOUBLE_EQ(*fine.navigation().zoom, zoomed);
    EXPECT_NEAR(fine.navigation().offset.y, before.y - 12, 1e-9);

    // A pinch of a quarter: the zoom grows by a quarter.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              fine.mapToGlobal(at), 0.25, QPointF());
    QCoreApplication::sendEvent(&fine, &pinch);
    ASSERT_TRUE(fine.navigation().zoom);
    // The gesture value is an increase relative to the present zoom: 1 + 0.25 = 1.25 times.
    EXPECT_NEAR(*fine.navigation().zoom, zoomed * 1.25, 1e-9);
}

TEST_F(XRayReviewViewTest, ASliderDragRendersOnceAtATimeAndEndsWithTheLatestAdjustments)
{
    XRayImageCanvas canvas(largeImage(dir.path()));
    canvas.resize(500, 400);
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    // The canvas renders once on its own after construction, so runs are counted from here.
    const int before = canvas.renderRuns();
    XRayImageCanvas::Inputs inputs;
    // The loop never goes back to the event loop, so all 30 requests are made in one go, as in a
    // fast drag. The last one asks for a brightness of 0.30.
    for (int step = 1; step <= 30; ++step) {
        inputs.adjustments.brightness = 0.01 * step;
        inputs.adjustments.sharpness = 0.5;
        canvas.setInputs(inputs);
    }
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    // The first request runs; the 29 made while it ran fold into one run of the last.
    EXPECT_EQ(canvas.renderRuns() - before, 2);
    // Folding requests together must not lose the final one: what was rendered last has to equal
    // the inputs given last.
    EXPECT_EQ(canvas.renderedAdjustments(), inputs.adjustments);
    EXPECT_FALSE(canvas.renderingFailure());
}

TEST_F(XRayReviewViewTest, ANarrowWindowScrollsTheLeadingRowAndKeepsTheTrailingGroupInPlace)
{
    importImages(1);
    PexamorFrameReviewView view(review, {}, PexamorReviewDialogs{});
    view.show();
    // Found by its title among all panel buttons; the button stands for the trailing group, which
    // must stay whole at any of the widths tried.
    ui::QuorPanelButton* sensor = nullptr;
    for (auto* button : view.findChildren<ui::QuorPanelButton*>())
        if (button->title() == QStringLiteral("Датчик"))
            sensor = button;
    ASSERT_NE(sensor, nullptr);
    // The wide size comes twice, to show that the row stops scrolling once there is room again.
    for (const int width : {1400, 640, 1400}) {
        view.resize(width, 700);
        settle();
        // The 1000 only separates the test's own widths, 1400 and 640; it is not the width at
        // which the row starts to scroll.
        const bool narrow = width < 1000;
        EXPECT_EQ(view.leadingRow()->scrolls(), narrow) << width;
        EXPECT_EQ(view.leadingRow()->widget()->width(), view.leadingRow()->widget()->sizeHint().width())
            << "the row is never squeezed";
        // The button's corner is mapped into the view's coordinates, because its own position is
        // relative to its parent. Being contained in the view means that no part of it is cut off.
        const QRect shown(sensor->mapTo(&view, QPoint()), sensor->size());
        EXPECT_TRUE(view.rect().contains(shown)) << width;
        EXPECT_EQ(sensor->width(), sensor->sizeHint().width());
    }
}

TEST_F(XRayReviewViewTest, TheTitleStartsPastThePatientPillThatCoversTheCorner)
{
    // The window draws its patient pill over the screen's top-leading corner: the title
    // "Рентген" sat under it, half hidden. The window's style sheets reach the title too.
    QWidget window;
    window.setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created with new because adding it to the layout makes it a child of the window, which
    // deletes it.
    auto* view = new PexamorFrameReviewView(review, {}, PexamorReviewDialogs{});
    layout->addWidget(view);
    window.resize(1200, 700);
    window.show();
    settle();
    // Measures where the text itself begins: the label's place in the view plus the inset of its
    // contents. The room for the pill may come from either, so the label's position alone would
    // not tell.
    const auto textLeft = [&] {
        return view->title()->mapTo(view, QPoint()).x() + view->title()->contentsRect().left();
    };
    EXPECT_EQ(view->title()->text(), QStringLiteral("Рентген"));
    EXPECT_EQ(textLeft(), 14); // no pill
    struct Case {
        double pillTrailing;
        int textLeft;
    };
    // A pill ending at 189.4 puts the text at 202, a whole pixel at least 12 past it. Width 0
    // brings the text back to 14, and a pill ending at 1.0 lies well inside that margin and moves
    // nothing.
    for (const Case c : {Case{189.4, 202}, Case{0, 14}, Case{1.0, 14}}) {
        view->setPillTrailing(c.pillTrailing);
        settle();
        EXPECT_EQ(textLeft(), c.textLeft) << c.pillTrailing;
        EXPECT_GE(textLeft(), static_cast<int>(c.pillTrailing)) << c.pillTrailing;
    }
}

TEST_F(XRayReviewViewTest, AStripCardIsASelectableButtonWhoseDeleteActionAsksForConfirmationUnlessBusy)
{
    importImages(2);
    XRayPatientColumn column(review);
    // The strip lists the newest image first, and that is the one selected after an import.
    const auto cards = column.cards();
    ASSERT_EQ(cards.size(), 2);
    // The interfaces belong to Qt's accessibility cache, so the test does not delete them.
    QAccessibleInterface* newest = QAccessible::queryAccessibleInterface(cards[0]);
    QAccessibleInterface* oldest = QAccessible::queryAccessibleInterface(cards[1]);
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->actionInterface(), nullptr);
    EXPECT_EQ(newest->role(), QAccessible::Button);
    EXPECT_TRUE(newest->state().selected);
    EXPECT_FALSE(oldest->state().selected);
    EXPECT_TRUE(oldest->actionInterface()->actionNames().contains(QStringLiteral("Удалить снимок")));
    // The description is read from the workspace's present state: marking the older image for
    // comparison changes its card at once and leaves the other card's description alone.
    workspace.setCompareID(cards[1]->imageID());
    EXPECT_EQ(oldest->text(QAccessible::Description), QStringLiteral("Снимок для сравнения"));
    EXPECT_NE(newest->text(QAccessible::Description), QStringLiteral("Снимок для сравнения"));

    // Pressing selects; the deletion action only sets the image pending deletion.
    oldest->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(workspace.selectedID(), cards[1]->imageID());
    EXPECT_TRUE(oldest->state().selected);

    // While the review is busy the action is still listed but has no effect. The same call made
    // after the busy state ends is the control that shows it works.
    review.setReviewBusy(true);
    oldest->actionInterface()->doAction(QStringLiteral("Удалить снимок"));
    EXPECT_FALSE(review.state().imagePendingDeletion.has_value());
    review.setReviewBusy(false);
    oldest->actionInterface()->doAction(QStringLiteral("Удалить снимок"));
    // Only the id waiting for confirmation is set; the count below shows that both images are
    // still in the workspace.
    EXPECT_EQ(review.state().imagePendingDeletion, cards[1]->imageID());
    EXPECT_EQ(workspace.images().size(), 2U);
}

/// A habitual Return (or Escape) on the deletion question keeps the film: only a click on
/// "Удалить снимок" deletes.
TEST_F(XRayReviewViewTest, ReturnAndEscapeOnTheDeletionQuestionKeepTheFilm)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // A fresh box for each key, since clickedButton() keeps the outcome of the box it belongs
        // to.
        const auto box = makeDeletionConfirmation(review, nullptr);
        box->show();
        // The key goes to a window that is already on screen; sent earlier, it might not reach the
        // button that would take it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), key);
        // Escape has to count as pressing the cancel button, not as closing the box with no button
        // chosen.
        ASSERT_NE(box->clickedButton(), nullptr) << key;
        EXPECT_EQ(box->buttonRole(box->clickedButton()), QMessageBox::RejectRole) << key;
        EXPECT_EQ(box->clickedButton()->text(), QStringLiteral("Отмена")) << key;
    }
}

/// Above 200 % the picture shows its pixels as sharp squares; up to 200 % it is smoothed.
TEST_F(XRayReviewViewTest, ZoomAbove200PercentShowsSharpPixels)
{
    // The picture holds only black and white, so any grey on screen can come only from smoothing
    // between neighbouring pixels.
    QImage checker(8, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    auto loaded = XRayImage::loadFile(test::writeImage(dir / "checker.png", checker, "PNG"), core::Uuid::random(), "C",
                                      xray::XRayDate{});
    ASSERT_TRUE(loaded) << loaded.error().message;
    XRayImageCanvas canvas(std::move(*loaded));
    canvas.resize(400, 400);
    canvas.show();
    ASSERT_TRUE(waitUntil([&] { return canvas.renderSettled(); }));
    // The share of grey between black and white over the middle of the picture.
    const auto blendedShare = [&](double zoom) {
        // zoomBy() multiplies the present zoom. Starting from actual size makes the argument the
        // absolute zoom, whatever the previous call left behind.
        canvas.actualSize();
        canvas.zoomBy(zoom);
        settle();
        const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        // The 4 pixel inset leaves out the blend along the picture's outer edge, and the
        // intersection keeps the lower 100 pixels of the canvas out of the count.
        const QRect middle = canvas.imageRect().toRect().adjusted(4, 4, -4, -4).intersected(QRect(0, 0, 400, 300));
        int blended = 0;
        // Greys from 17 to 238 count as blended; values nearer to black or white are accepted as
        // pure, which allows for small rounding in the drawing.
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                if (const int v = qGray(shot.pixel(x, y)); v > 16 && v < 239)
                    ++blended;
        return static_cast<double>(blended) / (middle.width() * middle.height());
    };
    // Zoom 24 is allowed because the fit of so small a picture lies above 8 and raises the upper
    // limit. There the squares are sharp; 2.0 is exactly 200 %, the last zoom that is still
    // smoothed.
    EXPECT_LT(blendedShare(24.0), 0.02);
    EXPECT_GT(blendedShare(2.0), 0.2);
}

/// The hint under the teeth field keeps its line while hidden, so the comment field stays
/// where the pointer is going.
TEST_F(XRayReviewViewTest, TheTeethHintComingAndGoingLeavesTheCommentInPlace)
{
    XRayImageNotesEditor editor(xray::XRayImageNotes{{16}, "x"}, [](xray::XRayImageNotes) {});
    editor.show();
    settle();
    // Each later state is compared with this first geometry, not with the one before it, so small
    // shifts cannot add up unnoticed.
    const QRect comment = editor.commentField()->geometry();
    // The texts go from a single number through a list and plain letters to an empty field, so the
    // hint is tried on accepted and unreadable input alike.
    for (const char* teeth : {"19", "16, 17", "abc", ""}) {
        SCOPED_TRACE(teeth);
        editor.teethField()->setText(QString::fromUtf8(teeth));
        settle();
        EXPECT_EQ(editor.commentField()->geometry(), comment);
    }
}

/// Digits typed into the card's birth date make the date saved, whatever the locale's
/// short date format.
TEST_F(XRayReviewViewTest, ABirthDateTypedInDigitsIsSaved)
{
    // A default-constructed QLocale copies the current default, which is put back at the end
    // because it is shared by the whole process.
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        xray::XRayPatient patient;
        patient.name = "Иванов";
        // Zero seconds since 2001 is 1 January 2001, so the saved date can match the expected one
        // only if the typing took effect.
        patient.birthDate = xray::XRayDate{0};
        std::optional<xray::XRayPatient> saved;
        // The editor is created after the default locale is set, so its date field takes on that
        // locale. The callback stands in for saving and reports success by passing no error.
        XRayPatientEditor editor(patient, false, false,
                                 [&](const xray::XRayPatient& p, bool, XRayWorkspace::Done done) {
                                     saved = p;
                                     done(std::nullopt);
                                 });
        editor.show();
        auto* date = editor.findChild<QDateEdit*>();
        ASSERT_NE(date, nullptr);
        date->setFocus();
        // Typing starts in the day section and moves on by itself: 01 is the day, 02 the month,
        // 1985 the year. The result is 1 February under the American locale too, although its
        // short format puts the month first.
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, QStringLiteral("01021985"));
        editor.save();
        ASSERT_TRUE(saved && saved->birthDate);
        // 978,307,200 is the number of seconds from 1970 to the start of 2001. Midnight on 1
        // February 1985 is -502,243,200 since 2001, which gives 476,064,000 since 1970. Reading it
        // in UTC keeps the machine's time zone from moving the day.
        const QDate day = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(saved->birthDate->secondsSince2001) + 978'307'200,
                                                        QTimeZone::utc())
                              .date();
        EXPECT_EQ(day, QDate(1985, 2, 1));
    }
    QLocale::setDefault(before);
}

/// The caption prompt: the field's placeholder, "Добавить" (Return in the field) hands
/// the text over, "Отмена" hands nothing.
TEST_F(XRayReviewViewTest, TheCaptionPromptAddsOnReturnOrItsButtonAndNothingOnCancel)
{
    for (const char* way : {"return", "button", "cancel"}) {
        SCOPED_TRACE(way);
        XRayCaptionPrompt prompt(nullptr);
        EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Текст на снимке"));
        EXPECT_EQ(prompt.field()->placeholderText(), QStringLiteral("Подпись"));
        EXPECT_EQ(prompt.addButton()->title(), QStringLiteral("Добавить"));
        EXPECT_EQ(prompt.cancelButton()->title(), QStringLiteral("Отмена"));
        // Stays empty unless the signal arrives, which tells a cancelled prompt from one that
        // handed over an empty text.
        std::optional<QString> added;
        QObject::connect(&prompt, &XRayCaptionPrompt::added, [&](const QString& text) { added = text; });
        // Shown without exec(), so the test keeps control and can send the keys and clicks itself.
        prompt.show();
        QTest::keyClicks(prompt.field(), QStringLiteral(" caries "));
        const std::string w = way;
        if (w == "return")
            QTest::keyClick(prompt.field(), Qt::Key_Return);
        else if (w == "button")
            QTest::mouseClick(prompt.addButton(), Qt::LeftButton);
        else
            QTest::mouseClick(prompt.cancelButton(), Qt::LeftButton);
        // The text arrives with its outer spaces: the prompt passes on what was typed, and
        // trimming is left to captionText().
        EXPECT_EQ(added, w == "cancel" ? std::nullopt : std::optional(QStringLiteral(" caries ")));
        EXPECT_EQ(prompt.result(), w == "cancel" ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_FALSE(prompt.isVisible());
    }
}

// The save panel on Linux keeps a typed name as it is: a film exported as "Иванов 12.05.2026"
// landed without its extension, and no viewer knew what it was.
TEST_F(XRayReviewViewTest, AnExportTypedWithoutItsExtensionIsWrittenWithIt)
{
    importImages(1);
    const std::filesystem::path out = dir / "Экспорт";
    std::filesystem::create_directories(out);
    std::filesystem::path typed;
    PexamorReviewDialogs dialogs;
    // The stub captures the path by reference, so each case can change the answer after the view
    // has taken its copy of the dialogs.
    dialogs.saveFile = [&typed](QWidget*, const QString&, const QString&) { return typed; };
    PexamorFrameReviewView view(review, {}, dialogs);
    struct Case {
        XRayExportKind kind;
        std::string typed;
        std::string written;
    };
    // In the first name ".2026" looks like an extension to std::filesystem, so ".png" has to be
    // added after it, not put in its place. An extension typed in capitals is accepted as it
    // stands. For the source kind the ending follows the imported file, here a PNG.
    const Case cases[] = {
        {XRayExportKind::viewPNG, "Иванов 12.05.2026", "Иванов 12.05.2026.png"},
        {XRayExportKind::source, "Исходный", "Исходный.png"},
        {XRayExportKind::viewPNG, "Вид.PNG", "Вид.PNG"},
        {XRayExportKind::source, "Снимок 36", "Снимок 36.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typed = out / c.typed;
        view.exportImage(workspace.images().front().id, c.kind);
        // Writing goes on after exportImage() returns; the notice and the file are there to check
        // once the review is no longer busy.
        ASSERT_TRUE(waitUntil([&] { return !review.isBusy(); }));
        EXPECT_EQ(review.state().notice.value_or(""), "Сохранено: " + c.written) << review.state().failure.value_or("");
        EXPECT_TRUE(std::filesystem::is_regular_file(out / c.written));
    }
    // The complete listing also shows that nothing was left under a name as typed, without its
    // extension. Directory order is unspecified, hence the sort before comparing.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Вид.PNG", "Иванов 12.05.2026.png", "Исходный.png", "Снимок 36.png"}));
}

// A film export that cannot be written (the stick pulled out, a full disk) says why, as the
// other exports do, and nothing of it is left where the folder was.
TEST_F(XRayReviewViewTest, AnExportThatCannotBeWrittenSaysWhy)
{
    importImages(1);
    // This folder is never created, so every path inside it fails to open, much as if the drive
    // had been removed.
    const std::filesystem::path stick = dir / "Флешка";
    PexamorReviewDialogs dialogs;
    dialogs.saveFile = [&stick](QWidget*, const QString&, const QString&) { return stick / "Снимок.png"; };
    PexamorFrameReviewView view(review, {}, dialogs);
    // A rendered view and a copy of the source have to fail with the same message, which names the
    // file and the reason.
    for (const XRayExportKind kind : {XRayExportKind::viewPNG, XRayExportKind::source}) {
        SCOPED_TRACE(static_cast<int>(kind));
        view.exportImage(workspace.images().front().id, kind);
        ASSERT_TRUE(waitUntil([&] { return !review.isBusy(); }));
        EXPECT_EQ(review.state().failure.value_or(""),
                  "Не удалось записать файл «Снимок.png»: файл или папка не найдены.");
        EXPECT_FALSE(review.state().notice);
        // The export must not create the missing folder to get its file written; that would leave
        // a folder where the drive used to be.
        EXPECT_FALSE(std::filesystem::exists(stick));
    }
}

} // namespace
} // namespace quor::xraymode
