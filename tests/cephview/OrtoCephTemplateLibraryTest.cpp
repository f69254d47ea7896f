// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephTemplateLibrary.h"

#include "ceph/OrtoCephTemplateList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::cephview {
namespace {

using Kind = OrtoCephTemplateFailure::Kind;
using ceph::OrtoCephTemplate;

OrtoCephTemplate make(std::string title, std::set<std::string> points = {"S"})
{
    return {core::Uuid::random(), std::move(title), std::move(points), {}};
}

struct TemplateLibraryFixture {
    quor::test::TempDir dir;
    std::filesystem::path file = dir / "support" / "orto-ceph-templates.json";
    OrtoCephTemplateLibrary library{file};
};

TEST(OrtoCephTemplateLibraryTest, SaveChecksInOrder)
{
    TemplateLibraryFixture f;
    const std::string sixtyFour(64, 'x');
    EXPECT_TRUE(f.library.save(make(sixtyFour), std::nullopt));
    EXPECT_EQ(f.library.save(make(sixtyFour + "y"), std::nullopt).error().kind, Kind::incomplete);
    EXPECT_EQ(f.library.save(make(""), std::nullopt).error().kind, Kind::incomplete);
    // No landmark: an unknown metric row and no points; one valid point code makes it savable.
    OrtoCephTemplate unknown = make("Неизвестный", {});
    unknown.rows.push_back({"Steiner", "NoSuchMetric", 1.0, 1.0, std::nullopt, false});
    EXPECT_EQ(f.library.save(unknown, std::nullopt).error().kind, Kind::incomplete);
    unknown.pointIDs = {"N"};
    EXPECT_TRUE(f.library.save(unknown, std::nullopt));

    const OrtoCephTemplate mine = make("моя схема");
    ASSERT_TRUE(f.library.save(mine, std::nullopt));
    EXPECT_EQ(f.library.save(make("Моя схема"), std::nullopt).error().message(), "Шаблон с таким названием уже есть.");
    // Re-saving under its own title works; a second editor with the old version is refused.
    OrtoCephTemplate changed = mine;
    changed.pointIDs.insert("N");
    ASSERT_TRUE(f.library.save(changed, mine));
    OrtoCephTemplate stale = mine;
    stale.title = "";
    EXPECT_EQ(f.library.save(stale, mine).error().kind, Kind::changed); // changed wins over incomplete
    EXPECT_EQ(f.library.save(make("Новый"), mine).error().kind, Kind::changed);
    EXPECT_EQ(f.library.readFile()->size(), 3u);

    // Removal: only the exact version that the file holds.
    EXPECT_EQ(f.library.remove(mine).error().kind, Kind::changed);
    ASSERT_TRUE(f.library.remove(changed));
    EXPECT_EQ(f.library.remove(changed).error().kind, Kind::changed);
    EXPECT_TRUE(std::filesystem::exists(f.file.string() + ".backup"));
}

TEST(OrtoCephTemplateLibraryTest, FileOrderFormAndDamage)
{
    TemplateLibraryFixture f;
    for (const char* title : {"b", "A", "a10", "a2"})
        ASSERT_TRUE(f.library.save(make(title), std::nullopt));
    std::vector<std::string> titles;
    for (const auto& templ : f.library.templates())
        titles.push_back(templ.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "a2", "a10", "b"}));
    const std::string text = quor::test::TempDir::read(f.file);
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.find('\n'), std::string::npos); // compact
    EXPECT_NE(text.find(f.library.templates().front().id.toString()), std::string::npos); // upper-case UUIDs

    // One template without "rows" makes the whole file unreadable; nothing is written.
    const std::string damaged = R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"x","pointIDs":[]}])";
    f.dir.write("support/orto-ceph-templates.json", damaged);
    OrtoCephTemplateLibrary reopened(f.file);
    EXPECT_TRUE(reopened.templates().empty());
    EXPECT_EQ(reopened.loadError(), "Не удалось прочитать список шаблонов.");
    EXPECT_EQ(reopened.save(make("c"), std::nullopt).error().kind, Kind::read);
    EXPECT_EQ(quor::test::TempDir::read(f.file), damaged);

    // A norm JSON cannot carry fails the write and changes nothing.
    TemplateLibraryFixture g;
    OrtoCephTemplate nan = make("NaN");
    nan.rows.push_back({"Steiner", "SNA", std::nan(""), 1.0, std::nullopt, false});
    EXPECT_EQ(g.library.save(nan, std::nullopt).error().kind, Kind::write);
    EXPECT_FALSE(std::filesystem::exists(g.file));
}

} // namespace
} // namespace quor::cephview
