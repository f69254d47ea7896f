// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLibraryView.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "support/TempDir.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quor::cephview {
namespace {

// Runs the library window against a real library in a temporary folder and checks its search,
// selection, keys, errors and thumbnails, then the rename sheet by itself. Entries are imported
// through the library, and a view opened on it reports back through actions that only record:
// opened ids go into a list and closing raises a counter. A view therefore stays usable after
// Escape or Return. The actions point into the fixture, so it must outlive the views it opens.
struct LibraryViewFixture {
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    ceph::CephPointsStore markups{dir / "ceph", notices};
    ceph::CephSourceStore sources{dir / "ceph-sources", markups};
    OrtoCephLibrary library{dir / "orto-ceph-library" / "library.json", sources, markups};
    std::vector<std::string> opened;
    int closed = 0;

    ceph::OrtoCephLibraryEntry add(const char* name)
    {
        // The size matters to the thumbnail test: 300 by 200 is larger than a thumbnail and has a
        // 3:2 shape.
        QImage grey(300, 200, QImage::Format_Grayscale8);
        grey.fill(120);
        auto entry = library.importImage({grey, std::pair{0.1, 0.1}, std::nullopt}, name);
        EXPECT_TRUE(entry);
        return *entry;
    }
    std::unique_ptr<OrtoCephLibraryView> open(std::optional<std::string> current = std::nullopt)
    {
        // The second action is left empty; only opening and closing are recorded.
        return std::make_unique<OrtoCephLibraryView>(
            library, std::move(current),
            OrtoCephLibraryView::Actions{[this](const ceph::OrtoCephLibraryEntry& e) { opened.push_back(e.id); }, {},
                                         [this] { ++closed; }},
            dir / "ceph-sources");
    }
};

TEST(OrtoCephLibraryViewTest, EmptySearchSelectionAndKeys)
{
    LibraryViewFixture f;
    auto empty = f.open();
    EXPECT_EQ(empty->emptyTitle(), QStringLiteral("Пока нет снимков"));
    EXPECT_EQ(empty->countText(), QStringLiteral("Всего: 0"));
    EXPECT_FALSE(empty->selectedEntry());
    QTest::keyClick(empty.get(), Qt::Key_Escape);
    EXPECT_EQ(f.closed, 1);

    const auto first = f.add("/home/a/Петров боковая.png");
    const auto second = f.add("Ёжиков.pdf");
    auto view = f.open(first.id);
    EXPECT_EQ(view->selectedID(), first.id); // the entry open in the screen
    view->setSearchText(QStringLiteral("  ежиков "));  // case and diacritics ignored, blanks cut
    ASSERT_EQ(view->filteredEntries().size(), 1u);
    EXPECT_EQ(view->selectedID(), second.id); // the hidden selection moved to the first visible row
    view->setSearchText(QStringLiteral("боковая"));
    EXPECT_EQ(view->filteredEntries().front().id, first.id); // found by a word of its file name
    view->setSearchText(QStringLiteral("нет такого"));
    // An empty search result has its own title, different from that of an empty library. The count
    // below still gives the whole library, not the hits.
    EXPECT_EQ(view->emptyTitle(), QStringLiteral("Снимки не найдены"));
    EXPECT_EQ(view->countText(), QStringLiteral("Всего: 2"));
    EXPECT_FALSE(view->selectedEntry());
    // Clearing the search brings the rows back and a selection with them, so Return has an entry
    // to open.
    view->setSearchText({});
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(f.opened.size(), 1u);

    // Delete and rename go through the library; failures show under the search field.
    view->setSelectedID(second.id);
    view->confirmDelete(second);
    // Deleting the selected entry moves the selection to the one that remains.
    EXPECT_EQ(view->selectedID(), first.id);
    // The same copy again: its entry is gone, so the library refuses and the view shows that
    // message.
    view->confirmDelete(second);
    EXPECT_EQ(view->errorMessage(), QStringLiteral("Снимок больше не находится в библиотеке ТРГ."));
    view->applyRename(first, QStringLiteral("Контроль"));
    // A change that succeeds clears the message of the earlier failure.
    EXPECT_FALSE(view->errorMessage());
    EXPECT_EQ(f.library.entries().front().title, "Контроль");
    view->confirmDelete(first);
    // With the last entry gone there is nothing to select.
    EXPECT_FALSE(view->selectedID());
}

TEST(OrtoCephLibraryViewTest, ThumbnailsAndTheRenameSheet)
{
    LibraryViewFixture f;
    const auto entry = f.add("a.png");
    const auto png = OrtoCephLibraryThumbnail::thumbnailPNGData(f.dir / "ceph-sources", entry.id);
    ASSERT_TRUE(png);
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(*png, "PNG"));
    // The longer side is brought to 240 and the shape kept: 300 * 0.8 = 240 and 200 * 0.8 = 160.
    EXPECT_EQ(thumbnail.size(), QSize(240, 160));
    // An id with a path in front yields no picture, and neither does a well-formed id that was
    // never imported.
    EXPECT_FALSE(OrtoCephLibraryThumbnail::thumbnailPNGData(f.dir / "ceph-sources", "../" + entry.id));
    EXPECT_FALSE(OrtoCephLibraryThumbnail::thumbnailPNGData(f.dir / "ceph-sources",
                                                            "orto-trg-00000000-0000-4000-8000-000000000009"));

    auto view = f.open();
    QSignalSpy ready(view.get(), &OrtoCephLibraryView::thumbnailReady);
    // The count is looked at first, because wait() only answers for a signal that arrives while it
    // is waiting.
    ASSERT_TRUE(ready.count() > 0 || ready.wait(5000));
    EXPECT_TRUE(view->hasThumbnail(entry.id));

    QString saved;
    int cancelled = 0;
    OrtoCephLibraryRenameView rename(QStringLiteral("Старое"), [&](const QString& t) { saved = t; },
                                     [&] { ++cancelled; });
    rename.setTitle(QStringLiteral(" \n "));
    // A title of blanks and line breaks counts as empty, so Return must not call the save
    // callback.
    EXPECT_FALSE(rename.canSave());
    QTest::keyClick(&rename, Qt::Key_Return);
    EXPECT_TRUE(saved.isEmpty());
    rename.setTitle(QStringLiteral("  Новое  "));
    QTest::keyClick(&rename, Qt::Key_Return);
    // The callback receives the trimmed title.
    EXPECT_EQ(saved, QStringLiteral("Новое"));
    QTest::keyClick(&rename, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
}

} // namespace
} // namespace quor::cephview
