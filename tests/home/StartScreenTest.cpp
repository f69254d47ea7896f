// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreen.h"

#include "HomeTestData.h"
#include "desktop/UserDefaults.h"
#include "home/RecentStudiesRow.h"
#include "home/StartScreenDropZone.h"
#include "library/LibraryStore.h"
#include "ui/Fonts.h"
#include "ui/QuorStatus.h"
#include "support/TempDir.h"

#include <QtCore/QThreadPool>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quor::home {
namespace {

using namespace test;
using library::ViewerMode;

class StartScreenTest : public ::testing::Test {
protected:
    std::unique_ptr<library::LibraryStore> makeStore(int openedStudies)
    {
        std::vector<dicom::DicomStudyPtr> studies;
        for (int i = 0; i < openedStudies; ++i)
            studies.push_back(makeStudy("st" + std::to_string(i), {makeSeries("s" + std::to_string(i), 0)}, i));
        library::LibraryStore::Services services;
        auto patients = std::vector<dicom::DicomPatientPtr>{makePatient("p", "PETROV^PETR", studies)};
        services.loadLibrary = [patients] { return patients; };
        auto store = std::make_unique<library::LibraryStore>(std::move(services));
        store->setPatients(patients);
        return store;
    }

    std::unique_ptr<StartScreen> makeScreen(library::LibraryStore& store, QSize size)
    {
        StartScreenHooks hooks;
        hooks.defaults = &defaults;
        hooks.selectMode = [this](ViewerMode mode) { selected.push_back(mode); };
        auto screen = std::make_unique<StartScreen>(store, hooks);
        screen->resize(size);
        screen->show();
        QApplication::processEvents();
        return screen;
    }

    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    std::vector<ViewerMode> selected;
};

TEST_F(StartScreenTest, ArrangementAndCardCountFollowTheWindowSize)
{
    auto store = makeStore(5);
    const struct {
        QSize size;
        std::size_t cards;
        bool recents;
        bool compact;
    } cases[] = {
        {{1200, 1000}, 4, true, false}, // at most four cards
        {{560, 1000}, 3, true, false},
        {{300, 1000}, 1, true, false},
        {{200, 1000}, 0, false, false}, // narrower than one column: news alone
        {{1200, 560}, 4, false, false}, // too short for both blocks: recents go first
        {{1200, 300}, 4, false, true},  // too short for anything: scrolling compact
    };
    for (const auto& c : cases) {
        auto screen = makeScreen(*store, c.size);
        EXPECT_EQ(screen->recentStudies().size(), c.cards) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(screen->sections().recents, c.recents) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(screen->sections().compact, c.compact) << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(screen->sections().news);
        if (c.recents) {
            EXPECT_EQ(screen->recentRow()->cards().size(), c.cards);
        }
    }
}

TEST_F(StartScreenTest, WithOneRecentStudyTheHeadingUsesTheRoomOfTheCardsThatFit)
{
    auto store = makeStore(1);
    const double line = QFontMetricsF(ui::uiFont(16, QFont::DemiBold)).lineSpacing();
    const int oneLine = static_cast<int>(std::ceil(line));
    const int twoLines = static_cast<int>(std::ceil(2 * line));
    const struct {
        int width;
        int rowWidth; ///< 0: as wide as the heading on one line
        int headingHeight;
    } cases[] = {
        {1200, 0, oneLine},         // the default window: one line, not cut after "Продолжите с тог…"
        {300, 160, twoLines},       // room for one card only: two lines within it
    };
    for (const auto& c : cases) {
        auto screen = makeScreen(*store, {c.width, 800});
        RecentStudiesRow* row = screen->recentRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->width(), c.rowWidth ? c.rowWidth : row->heading()->sizeHint().width()) << c.width;
        EXPECT_EQ(row->heading()->height(), c.headingHeight) << c.width;
        ASSERT_EQ(row->cards().size(), 1u);
        EXPECT_EQ(row->cards().front()->x(), 0) << "the card stays at the row's leading edge";
        EXPECT_EQ(row->cards().front()->width(), 160);
    }
}

TEST_F(StartScreenTest, WithoutOpenedStudiesTheDropZoneIsTallerAndNoRowIsShown)
{
    auto store = makeStore(0);
    auto screen = makeScreen(*store, {1000, 900});
    EXPECT_FALSE(screen->sections().recents);
    EXPECT_EQ(screen->recentRow(), nullptr);
    EXPECT_EQ(screen->dropZone()->height(), 168);
}

TEST_F(StartScreenTest, OtherModesMenuFollowsTheXRaySwitchAndCephTurnsItsSwitchOn)
{
    auto store = makeStore(0);
    auto screen = makeScreen(*store, {800, 600});
    EXPECT_EQ(screen->otherModeTitles(),
              (std::vector<QString>{QStringLiteral("Cephview"), QStringLiteral("Сравнение исследований"),
                                    QStringLiteral("ScanView")}));
    defaults.setValue(QStringLiteral("showXRayMode"), true);
    EXPECT_EQ(screen->otherModeTitles().size(), 4u);
    EXPECT_EQ(screen->otherModeTitles().back(), QStringLiteral("Рентген"));

    screen->chooseOtherMode(QStringLiteral("Cephview"));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("showCephMode")));
    screen->chooseOtherMode(QStringLiteral("ScanView"));
    EXPECT_EQ(selected, (std::vector<ViewerMode>{ViewerMode::ceph, ViewerMode::scanViewer}));
}

TEST_F(StartScreenTest, CardsOfferTheModeMenuOnlyWithTwoModes)
{
    auto store = makeStore(2);
    defaults.setValue(QStringLiteral("showPanoMode"), false);
    defaults.setValue(QStringLiteral("showAnatomyMode"), false);
    auto plain = makeScreen(*store, {900, 1000});
    ASSERT_TRUE(plain->recentRow());
    EXPECT_EQ(plain->recentRow()->cards().front()->modeButton(), nullptr);

    defaults.setValue(QStringLiteral("showAnatomyMode"), true);
    auto withMenu = makeScreen(*store, {900, 1000});
    ASSERT_TRUE(withMenu->recentRow());
    EXPECT_NE(withMenu->recentRow()->cards().front()->modeButton(), nullptr);
    // The newest study comes first; opening it in a mode switches the mode first.
    const RecentStudy& first = withMenu->recentRow()->cards().front()->recent();
    EXPECT_EQ(first.id(), "st0");
    withMenu->openRecentStudy(first, ViewerMode::anatomy);
    EXPECT_EQ(selected, std::vector<ViewerMode>{ViewerMode::anatomy});
    EXPECT_TRUE(store->lastError()); // a stub without a library folder cannot open: reported by the store
}

TEST_F(StartScreenTest, AStoreFailureReplacesTheContentUntilItIsCleared)
{
    auto store = makeStore(2);
    auto screen = makeScreen(*store, {900, 1000});
    ASSERT_TRUE(screen->recentRow());
    EXPECT_TRUE(screen->recentRow()->isVisible());
    const auto noteShown = [&screen] {
        const auto notes = screen->findChildren<ui::QuorStatusNote*>();
        return std::any_of(notes.begin(), notes.end(), [](const QWidget* note) { return note->isVisible(); });
    };
    EXPECT_FALSE(noteShown());

    store->setLastError(std::string("Библиотека недоступна"));
    EXPECT_TRUE(noteShown());
    EXPECT_FALSE(screen->recentRow()->isVisible());

    store->setLastError(std::nullopt);
    EXPECT_FALSE(noteShown());
    EXPECT_TRUE(screen->recentRow()->isVisible());
}

TEST_F(StartScreenTest, AFailureLongerThanOneLineShowsEveryLine)
{
    // The note is at most 520 pt wide in a window more than twice as wide: the sentence
    // wraps there, and the note must be as tall as its lines (the end of it is what to do).
    auto store = makeStore(0);
    auto screen = makeScreen(*store, {1200, 800});
    store->setLastError(std::string("Архив не открылся: Файл не похож на ZIP-архив. Попробуйте распаковать его "
                                    "вручную и открыть папку."));
    QApplication::processEvents();
    const ui::QuorStatusNote* shown = nullptr;
    for (const ui::QuorStatusNote* note : screen->findChildren<ui::QuorStatusNote*>())
        if (note->isVisible())
            shown = note;
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->width(), 520);
    EXPECT_GT(shown->heightForWidth(shown->width()), QFontMetricsF(ui::uiFont(13)).height() * 1.5) << "two lines";
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
}

// The zone keeps its resting picture between paints: it must follow the size and come
// back unchanged after a hover.
/// The largest difference of one colour channel between two images of one size.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// The resting picture is drawn on a worker once the zone has its size; until it is
// ready the zone draws itself directly. Blending the picture rounds a few edge pixels
// by one level.
TEST(StartScreenDropZoneTest, ItsRestingPictureFromAWorkerLooksLikeADirectPaint)
{
    StartScreenDropZone zone(168);
    zone.resize(720, 168);
    const QImage first = zone.grab().toImage(); // most often drawn directly: the picture is on its way
    QThreadPool::globalInstance()->waitForDone();
    const QImage kept = zone.grab().toImage();
    ASSERT_EQ(kept.size(), first.size());
    EXPECT_LE(largestChannelDifference(kept, first), 1);
    EXPECT_EQ(zone.grab().toImage(), kept);
}

TEST(StartScreenDropZoneTest, PaintsLikeANewZoneAfterAResizeAndAfterAHover)
{
    StartScreenDropZone fresh(132);
    fresh.resize(500, 132);
    const QImage expected = fresh.grab().toImage();

    StartScreenDropZone zone(168);
    zone.resize(720, 168);
    zone.grab();
    QThreadPool::globalInstance()->waitForDone();
    const QImage wide = zone.grab().toImage(); // drawn from the picture kept for this size
    zone.setZoneHeight(132);
    zone.resize(500, 132);
    EXPECT_NE(wide.size(), expected.size());
    const QImage resized = zone.grab().toImage();
    ASSERT_EQ(resized.size(), expected.size());
    EXPECT_LE(largestChannelDifference(resized, expected), 1);

    zone.setFileHovering(true);
    QTest::qWait(700); // the panel eases in 0.16 s, the icon's spring settles well within
    EXPECT_NE(zone.grab().toImage(), expected);
    zone.setFileHovering(false);
    QTest::qWait(700);
    QThreadPool::globalInstance()->waitForDone();
    const QImage rested = zone.grab().toImage();
    ASSERT_EQ(rested.size(), expected.size());
    EXPECT_LE(largestChannelDifference(rested, expected), 1);
}

// The sentence wraps in its column (at most 720 wide) and keeps 14 points below it;
// only the word "поддержку" is a link, and a click on it reports the support address.
TEST(StartScreenSupportNoticeTest, WrapsInItsColumnAndOnlyTheLastWordLinks)
{
    StartScreenSupportNotice notice;
    notice.resize(1100, notice.heightForWidth(1100));
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
    const int wide = notice.heightForWidth(1100);
    EXPECT_EQ(notice.heightForWidth(2000), wide); // the column stops at 720
    EXPECT_GT(notice.heightForWidth(400), wide);
    EXPECT_GT(wide, 14 + 2 * QFontMetrics(notice.font()).height() - 2); // two lines at 720

    // Along the last line's middle, the link takes one run at the line's end.
    const double lastLineMiddle = wide - 14 - QFontMetricsF(notice.font()).height() / 2;
    std::vector<int> linked;
    for (int x = 0; x < notice.width(); ++x)
        if (notice.isOnLink(QPointF(x, lastLineMiddle)))
            linked.push_back(x);
    ASSERT_FALSE(linked.empty());
    EXPECT_EQ(linked.back() - linked.front() + 1, static_cast<int>(linked.size()));
    EXPECT_GT(linked.front(), 550);
    EXPECT_FALSE(notice.isOnLink(QPointF(linked.front(), 5))); // same x on the first line

    QStringList opened;
    QObject::connect(&notice, &StartScreenSupportNotice::linkActivated,
                     [&](const QString& address) { opened << address; });
    const QPoint onLink(linked[linked.size() / 2], static_cast<int>(lastLineMiddle));
    QTest::mouseClick(&notice, Qt::LeftButton, {}, QPoint(linked.front() - 40, onLink.y()));
    EXPECT_TRUE(opened.isEmpty());
    // The move goes straight to the widget: a real pointer elsewhere on the virtual display
    // can send a leave event at any moment, which rightly resets the cursor.
    QMouseEvent move(QEvent::MouseMove, QPointF(onLink), notice.mapToGlobal(QPointF(onLink)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&notice, &move);
    EXPECT_EQ(notice.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&notice, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(StartScreenSupportNotice::supportAddress)});
}

} // namespace
} // namespace quor::home
