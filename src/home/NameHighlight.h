// SPDX-License-Identifier: LicenseRef-Quor
// Where a search term lies in a patient's displayed name.
#pragma once

#include <QtCore/QString>

#include <optional>

namespace quor::home {

/// A run of UTF-16 units of the displayed name.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};

/// The first occurrence of `query` (already trimmed and lower-cased by the
/// caller) in the lower-cased `displayName`, as a range of `displayName` itself.
/// Case- and diacritic-sensitive (ё is not е); a precomposed letter matches its
/// decomposed form. Lower-casing may change a name's length, so the range is
/// mapped back by whole characters and always lies inside `displayName`.
/// Nothing for an empty query or no occurrence.
std::optional<TextRange> highlightRange(const QString& displayName, const QString& query);

} // namespace quor::home
