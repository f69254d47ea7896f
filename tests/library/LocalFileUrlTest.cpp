// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LocalFileUrl.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

TEST(LocalFileUrlTest, ADroppedURLGivesThePathsBytes)
{
    const struct {
        QByteArray url; // as a file manager writes it into the dropped data
        std::optional<fs::path> path;
    } cases[] = {
        {"file:///tmp/%E9t%E9/%C8%E2%E0%ED%EE%E2.stl", fs::path("/tmp/\xE9t\xE9/\xC8\xE2\xE0\xED\xEE\xE2.stl")},
        {"file:///tmp/%D0%A1%D0%BA%D0%B0%D0%BD%20%231%25.stl", fs::path("/tmp/Скан #1%.stl")},
        {"file://localhost/tmp/a.zip", fs::path("/tmp/a.zip")},
        {"file:///tmp/a.stl?x#y", fs::path("/tmp/a.stl")},
        {"file://server/share/a.zip", fs::path("//server/share/a.zip")},
        {"https://example.org/a.zip", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localFilePath(QUrl::fromEncoded(c.url)), c.path) << c.url.toStdString();
    // What Qt itself makes of a path it was given as text comes back unchanged.
    EXPECT_EQ(localFilePath(QUrl::fromLocalFile(QStringLiteral("/tmp/Снимок 1.dcm"))), fs::path("/tmp/Снимок 1.dcm"));
}

} // namespace
} // namespace quor::library
