// SPDX-License-Identifier: LicenseRef-Quor
// The root view: library visibility, the tab area and its inset, drops and the
// persistence alerts.
#include "shell/ContentView.h"

#include "ShellTestSupport.h"
#include "library/PersistenceFailure.h"
#include "shell/DetailArea.h"
#include "shell/PatientPill.h"
#include "shell/PersistenceAlerts.h"
#include "shell/SliceWarningBanner.h"
#include "support/TempDir.h"

#include <QtCore/QThread>
#include <thread>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <mutex>

namespace quor::shell {
namespace {

using test::spin;

/// Waits until `done` holds, for at most five seconds.
template <typename Predicate>
bool waitUntil(Predicate done)
{
    for (int i = 0; i < 500 && !done(); ++i)
        spin(10);
    // The condition is asked once more, so one that came true during the last spin still counts.
    // It may run hundreds of times and therefore must not change what it observes.
    return done();
}

TEST(ContentViewTest, PillInsetFollowsTheTabAreaOnlyWhileItIsShownAndMeasured)
{
    // The inset is the tab area's width plus 70, as in 150 + 70 = 220, and the number of tabs does
    // not alter it. A shown library, no tabs or a width of 0 each bring it down to 0, without
    // leaving the 70 behind.
    const struct {
        bool library;
        std::size_t tabs;
        double width;
        double expected;
    } cases[] = {{false, 1, 150, 220}, {false, 3, 400, 470}, {true, 1, 150, 0}, {false, 0, 150, 0}, {false, 1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ContentView::patientPillTrailing(c.library, c.tabs, c.width), c.expected);
}

TEST(ContentViewTest, LibraryTogglesOnEveryRequestAndHidesTheTabArea)
{
    auto store = test::makeStore();
    ModeScreens screens;
    int tabBarsMade = 0;
    // Keeps the callback handed to the tab bar, so the test can act as the bar's library item
    // without building a real one.
    std::function<void()> openLibrary;
    screens.tabBar = [&](library::LibraryStore&, std::function<void()> open) -> QWidget* {
        ++tabBarsMade;
        openLibrary = std::move(open);
        auto* bar = new QWidget;
        // The fixed width makes the inset expected further down exact: 300 + 70 = 370.
        bar->setFixedSize(300, 30);
        return bar;
    };
    ContentView view(*store, screens, test::allSwitchesOn());
    view.resize(1000, 700);
    view.show();
    // With no tab open there is no tab area at all, which differs from the hidden one checked once
    // the library is shown.
    EXPECT_FALSE(view.tabArea());
    EXPECT_EQ(view.detail().pillTrailing(), 0);

    store->openTab("a");
    auto* pill = qobject_cast<PatientPill*>(view.tabArea());
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->label(), QStringLiteral("IVANOV I."));
    EXPECT_EQ(view.detail().pillTrailing(), pill->width() + 70.0);

    store->requestLibraryToggle();
    EXPECT_TRUE(view.isLibraryShown());
    // The tab area is hidden but still exists, so the pill can be clicked again after the library
    // closes.
    EXPECT_FALSE(view.tabArea()->isVisible());
    EXPECT_EQ(view.detail().pillTrailing(), 0);
    store->requestLibraryToggle();
    EXPECT_FALSE(view.isLibraryShown());

    pill->click();
    EXPECT_TRUE(view.isLibraryShown());
    // hideLibrary is the one-way counterpart of the toggle, used here to close what the pill's
    // click opened.
    view.hideLibrary();
    EXPECT_FALSE(view.isLibraryShown());

    // Two tabs: the tab bar takes the pill's place, and its library item toggles the library.
    store->openTab("b");
    // The factory ran for the second tab only; the single tab before it was served by the pill.
    EXPECT_EQ(tabBarsMade, 1);
    EXPECT_FALSE(qobject_cast<PatientPill*>(view.tabArea()));
    EXPECT_EQ(view.detail().pillTrailing(), 370);
    // Calling an empty std::function throws, so the test stops here if the view passed no
    // callback.
    ASSERT_TRUE(openLibrary);
    openLibrary();
    EXPECT_TRUE(view.isLibraryShown());
    openLibrary();
    EXPECT_FALSE(view.isLibraryShown());
}

TEST(ContentViewTest, SidebarIsBuiltOnceInItsPanelByTheFirstShowingAtTheLatest)
{
    auto store = test::makeStore();
    ModeScreens screens;
    // A QPointer turns null when its widget is destroyed, so the last check can tell a sidebar
    // that was kept from one that was deleted.
    std::vector<QPointer<QWidget>> made;
    screens.sidebar = [&](library::LibraryStore&, DetailArea*) -> QWidget* {
        made.emplace_back(new QWidget);
        return made.back();
    };
    ContentView view(*store, screens, test::allSwitchesOn());
    view.resize(1000, 700);
    view.show();

    // Nothing has asked for the sidebar yet, so this first showing has to build it, put it into
    // the panel and give it the panel's full size.
    view.toggleLibrary();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->parentWidget(), view.sidebarPanel());
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_EQ(made[0]->size(), view.sidebarPanel()->size());

    view.hideLibrary();
    // An explicit build after the first showing must find the existing sidebar, and so must the
    // next toggle: the factory's count stays at 1.
    view.buildSidebar();
    view.toggleLibrary();
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]);
}

TEST(ContentViewTest, PatientPillFallsBackToTheLibraryLabel)
{
    // "^^" has separators but no name parts, so it counts as unnamed just like the empty string.
    for (const std::string name : {"", "^^", "ПЕТРОВ^ПЁТР"}) {
        auto store = test::makeStore({}, name);
        store->openTab("a");
        PatientPill pill(*store);
        const bool named = name == "ПЕТРОВ^ПЁТР";
        EXPECT_EQ(pill.label(), named ? QStringLiteral("ПЕТРОВ П.") : QStringLiteral("Библиотека"));
        // The two full stops are expected: one ends the initial in the label, the other ends the
        // sentence around it.
        EXPECT_EQ(pill.accessibleName(), named ? QStringLiteral("Пациент ПЕТРОВ П.. Открыть библиотеку")
                                               : QStringLiteral("Открыть библиотеку"));
    }
}

TEST(ContentViewTest, PatientPillGrowsToTheNameThatArrivesAfterTheTabOpened)
{
    // The tab opens before its series is selected, so the pill is built with the
    // "Библиотека" label and must widen once the (longer) name is known.
    auto store = test::makeStore({}, "КОНСТАНТИНОПОЛЬСКАЯ^МАРИЯ^ПЕТРОВНА");
    ContentView view(*store, ModeScreens{}, test::allSwitchesOn());
    view.resize(1000, 700);
    view.show();
    store->openTab("a");
    auto* pill = qobject_cast<PatientPill*>(view.tabArea());
    ASSERT_TRUE(pill);
    ASSERT_EQ(pill->label(), QStringLiteral("КОНСТАНТИНОПОЛЬСКАЯ М. П."));
    // The label is already right, but the pill's width and the inset that depends on it are
    // checked only after the event loop has had time to apply the new size.
    spin(20);
    EXPECT_EQ(pill->width(), pill->sizeHint().width());
    EXPECT_EQ(view.detail().pillTrailing(), pill->width() + 70.0);
}

TEST(ContentViewTest, DropsOpenTheFirstLocalItemAndSwitchToScansOnlyWhenOneIsOpen)
{
    // The resolver below holds references to these two. They are declared before the store and so
    // are destroyed after it.
    std::mutex openedMutex;
    std::vector<std::filesystem::path> opened; // under `openedMutex`: the store resolves on a worker
    const auto openedSoFar = [&] {
        const std::lock_guard lock(openedMutex);
        return opened;
    };
    library::LibraryStore::Services services;
    // Records the path and then fails, so the test sees what would be opened without any study
    // being loaded.
    services.resolveSourceNow = [&](const std::filesystem::path& url, const library::LibraryStore::StatusText&) {
        const std::lock_guard lock(openedMutex);
        opened.push_back(url);
        return std::expected<std::filesystem::path, std::string>(std::unexpected(std::string("test")));
    };
    auto store = test::makeStore(std::move(services));
    ModeScreens screens;
    std::vector<std::filesystem::path> scans;
    ScanImportOutcome scanOutcome;
    screens.importScan = [&](const std::filesystem::path& item, std::function<void(ScanImportOutcome)> done) {
        scans.push_back(item);
        // The outcome is read when the import runs, so changing scanOutcome later in the test
        // affects only the imports that follow.
        done(scanOutcome);
    };
    ContentView view(*store, screens, test::allSwitchesOn());
    quor::test::TempDir dir;
    const auto mesh = dir.write("jaw.stl", "solid\n");
    // A DICOM file starts with a 128-byte preamble followed by "DICM"; this is the smallest file
    // that carries that mark.
    const auto study = dir.write("ct/IM1", std::string(128, '\0') + "DICM");

    // An empty drop is refused, while a drop with only a remote address is accepted and has no
    // effect.
    EXPECT_FALSE(view.handleDrop({}));
    EXPECT_TRUE(view.handleDrop({QUrl(QStringLiteral("https://example.org/a.zip"))})); // accepted, nothing opens
    // The remote address is skipped and the folder is the first local item. The mesh behind it is
    // ignored, which is why no scan import is recorded.
    EXPECT_TRUE(view.handleDrop({QUrl(QStringLiteral("https://example.org/a.zip")),
                                 QUrl::fromLocalFile(QString::fromStdString((dir / "ct").string())),
                                 QUrl::fromLocalFile(QString::fromStdString(mesh.string()))}));
    ASSERT_TRUE(waitUntil([&] { return !openedSoFar().empty(); }));
    EXPECT_EQ(openedSoFar(), std::vector{dir / "ct"});
    EXPECT_TRUE(scans.empty());

    view.openIncoming(mesh); // the scan import leaves no scan open: the mode stays
    // The import may start after openIncoming has returned, so the test waits for its record
    // before it looks at the mode.
    ASSERT_TRUE(waitUntil([&] { return scans.size() == 1; }));
    EXPECT_EQ(store->currentMode(), library::ViewerMode::dental);
    scanOutcome.sessionCurrent = true;
    view.openIncoming(mesh);
    ASSERT_TRUE(waitUntil([&] { return store->currentMode() == library::ViewerMode::scanViewer; }));
    // Still the one folder from the drop: neither mesh went through the study resolver.
    EXPECT_EQ(openedSoFar().size(), 1u);
}

TEST(ContentViewTest, AScanThatIsNotTakenSaysWhyAndOneAlreadyStoredIsAskedAboutInTheScanViewer)
{
    auto store = test::makeStore();
    ModeScreens screens;
    // The import dereferences this, so it must be set before each openIncoming.
    std::optional<ScanImportOutcome> outcome;
    int imports = 0;
    screens.importScan = [&](const std::filesystem::path&, std::function<void(ScanImportOutcome)> done) {
        ++imports;
        done(*outcome);
    };
    ContentView view(*store, screens, test::allSwitchesOn());
    quor::test::TempDir dir;
    const auto mesh = dir.write("jaw.stl", "solid\n");

    // With no scan open and no duplicate held, the scan viewer has nothing to show. The reason
    // therefore goes to the store's error and the mode stays as it was.
    outcome = ScanImportOutcome{.failure = "Файл повреждён."};
    view.openIncoming(mesh);
    ASSERT_TRUE(waitUntil([&] { return imports == 1; }));
    EXPECT_EQ(store->lastError(), "Файл повреждён.");
    EXPECT_EQ(store->currentMode(), library::ViewerMode::dental);

    // Clears the previous error, since the check after the duplicate expects none and would
    // otherwise see the old one.
    store->setLastError(std::nullopt);
    // A held duplicate is enough to switch to the scan viewer, even though no scan is open and
    // nothing failed.
    outcome = ScanImportOutcome{.duplicateHeld = true, .failure = std::nullopt};
    view.openIncoming(mesh);
    ASSERT_TRUE(waitUntil([&] { return store->currentMode() == library::ViewerMode::scanViewer; }));
    EXPECT_FALSE(store->lastError());

    // A scan open before stays open: the scan viewer shows it with the new one's failure.
    outcome = ScanImportOutcome{.sessionCurrent = true, .failure = "Файл повреждён."};
    view.openIncoming(mesh);
    // The mode is already scanViewer and cannot signal that this import ran, so the count of
    // imports is awaited instead.
    ASSERT_TRUE(waitUntil([&] { return imports == 3; }));
    EXPECT_EQ(store->currentMode(), library::ViewerMode::scanViewer);
    EXPECT_FALSE(store->lastError());
}

TEST(ContentViewTest, OnlyFileDragsAreTakenAndLightTheWindow)
{
    auto store = test::makeStore();
    ModeScreens screens;
    ContentView view(*store, screens, test::allSwitchesOn());
    view.resize(800, 600);
    view.show();
    QMimeData text;
    text.setText(QStringLiteral("Иванов"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/ct.zip"))});
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/ct"))});
    const struct {
        QMimeData* data;
        // The accepted drag comes last, so the refused ones are checked on an unlit window and the
        // leave event afterwards has something to clear. A remote address does not light the
        // window, although handleDrop accepts one.
        bool taken;
    } drags[] = {{&text, false}, {&remote, false}, {&file, true}};
    for (const auto& drag : drags) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, drag.data, Qt::LeftButton, Qt::NoModifier);
        // Starting from ignored means that an accepted event can only be the work of the view's
        // handler.
        enter.ignore();
        QApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), drag.taken);
        EXPECT_EQ(view.isDropTargeted(), drag.taken);
        EXPECT_EQ(view.detail().fileHovering(), drag.taken);
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isDropTargeted());
    EXPECT_FALSE(view.detail().fileHovering());
}

TEST(ContentViewTest, PersistenceFailuresFromAnyThreadQueueBehindTheAlertOnScreen)
{
    auto store = test::makeStore();
    ModeScreens screens;
    ContentView view(*store, screens, test::allSwitchesOn());
    std::vector<QString> shown;
    std::function<void()> dismiss;
    // Stands in for the alert window: it keeps the dismissal callback instead of calling it, so an
    // alert stays on screen until the test dismisses it.
    view.persistenceAlerts().setPresenter([&](const QString& message, std::function<void()> dismissed) {
        shown.push_back(message);
        dismiss = std::move(dismissed);
    });
    std::thread worker([] {
        library::postPersistenceFailure("Не удалось сохранить заметки к зубам. Проверьте доступ к диску.");
        // An empty message still raises an alert, which shows a general sentence in place of the
        // missing text.
        library::postPersistenceFailure("");
    });
    worker.join();
    // The posts come from another thread and are picked up while the test spins. A count of 1
    // means both arrived, because the alert on screen is not counted as waiting.
    ASSERT_TRUE(waitUntil([&] { return view.persistenceAlerts().waiting() == 1; }));
    EXPECT_EQ(shown, std::vector{QStringLiteral("Не удалось сохранить заметки к зубам. Проверьте доступ к диску.")});
    // Dismissing the first alert presents the second, which also replaces `dismiss`; the next call
    // therefore closes the second one.
    dismiss();
    EXPECT_EQ(shown.back(), QStringLiteral("Не удалось сохранить данные."));
    dismiss();
    EXPECT_FALSE(view.persistenceAlerts().shown());
}

TEST(ContentViewTest, SliceWarningBannerFollowsTheStoreAndItsCloseButtonClearsIt)
{
    auto store = test::makeStore();
    ModeScreens screens;
    ContentView view(*store, screens, test::allSwitchesOn());
    view.resize(900, 600);
    view.show();
    EXPECT_FALSE(view.banner()->isVisible());
    store->setSliceWarning("Срезы расположены неравномерно.");
    EXPECT_TRUE(view.banner()->isVisible());
    EXPECT_EQ(view.banner()->text(), QStringLiteral("Срезы расположены неравномерно."));
    // The banner keeps 24 pixels free on both sides, 900 − 2 × 24 = 852, and starts 8 pixels below
    // the top.
    EXPECT_EQ(view.banner()->geometry(), QRect(24, 8, 852, view.banner()->height()));
    view.toggleLibrary();
    // Stacking follows the children's order: the banner stays above the library.
    EXPECT_GT(view.children().indexOf(view.banner()), view.children().indexOf(view.sidebarPanel()));
    // The button clears the warning in the store rather than just hiding the banner, so the two
    // cannot disagree.
    view.banner()->closeButton()->click();
    EXPECT_FALSE(store->sliceWarning());
    EXPECT_FALSE(view.banner()->isVisible());
}

TEST(ContentViewTest, AnOpenThatFailsOverAnOpenStudySaysWhyInABannerBelowTheSliceWarning)
{
    auto store = test::makeStore();
    ModeScreens screens;
    ContentView view(*store, screens, test::allSwitchesOn());
    view.resize(900, 600);
    view.show();
    SliceWarningBanner* failure = view.failureBanner();

    // No study open: the start screen shows the error in place of its content.
    store->setLastError("В выбранной папке не найдено файлов КТ.");
    EXPECT_FALSE(failure->isVisible());
    // The error outlives the opening of a tab; with a study now on screen, the banner takes over
    // showing it.
    store->openTab("a");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), QStringLiteral("В выбранной папке не найдено файлов КТ."));
    // Without a slice warning the failure banner takes that banner's usual place at the top.
    EXPECT_EQ(failure->geometry(), QRect(24, 8, 852, failure->height()));

    store->setSliceWarning("Срезы расположены неравномерно.");
    EXPECT_TRUE(view.banner()->isVisible());
    // QRect::bottom() is y + height − 1, so adding 1 gives the first free row and 8 is the gap. A
    // slice banner 40 high ends at 47 and puts this one at 56.
    EXPECT_EQ(failure->y(), view.banner()->geometry().bottom() + 1 + 8);
    EXPECT_FALSE(failure->geometry().intersects(view.banner()->geometry()));

    // The comparison screen shows the failure beside the side that asked.
    store->setCurrentMode(library::ViewerMode::comparison);
    EXPECT_FALSE(failure->isVisible());
    // Leaving the comparison brings the same message back, so the mode only hid it and the store
    // kept the error.
    store->setCurrentMode(library::ViewerMode::dental);
    EXPECT_TRUE(failure->isVisible());

    // Each banner clears its own message: closing the failure leaves the slice warning in the
    // store.
    failure->closeButton()->click();
    EXPECT_FALSE(store->lastError());
    EXPECT_FALSE(failure->isVisible());
    EXPECT_EQ(store->sliceWarning(), "Срезы расположены неравномерно.");
}

} // namespace
} // namespace quor::shell
