// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRecord.h"

#include "core/TextCase.h"

#include <algorithm>

namespace quor::scans {

// Provides the helpers behind the scan records: matrix conversion, path checks and sort orders.
// matrixOf and transformArray mirror each other column by column, so 16 numbers survive a round
// trip, while any other length comes back as the 16 numbers of the identity. sortInModelOrder
// relies on fileOrderLess, which must stay a consistent strict order for the sort to work.
Float4x4 matrixOf(const TransformArray& array)
{
    Float4x4 m;
    if (array.size() != 16)
        return m;
    for (std::size_t c = 0; c < 4; ++c)
        m.columns[c] = {array[4 * c], array[4 * c + 1], array[4 * c + 2], array[4 * c + 3]};
    return m;
}

TransformArray transformArray(const Float4x4& matrix)
{
    TransformArray out;
    out.reserve(16);
    for (const Float4& c : matrix.columns)
        out.insert(out.end(), {c.x, c.y, c.z, c.w});
    return out;
}

Float4x4 multiply(const Float4x4& a, const Float4x4& b)
{
    Float4x4 out;
    // Each column of the product is `a` applied to that column of `b`, so the result applies `b`
    // first and `a` second.
    for (std::size_t c = 0; c < 4; ++c)
        out.columns[c] = a * b.columns[c];
    return out;
}

Float4x4 uniformScale(float s)
{
    Float4x4 m;
    m.columns[0].x = s;
    m.columns[1].y = s;
    m.columns[2].z = s;
    return m;
}

std::string_view kindText(ScanRecordKind kind)
{
    return kind == ScanRecordKind::exocadHTML ? "exocadHTML" : "nativeMesh";
}

core::SystemTime wholeSeconds(core::SystemTime time)
{
    // floor rounds towards the past on both sides of the epoch: half a second before it becomes
    // -1, not 0.
    return std::chrono::floor<std::chrono::seconds>(time);
}

bool isSingleComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool isContainedRelativePath(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    // The `<=` admits the empty part after a trailing slash. Only a whole part equal to ".." is
    // refused: "a/../b" fails, while "a..b" passes.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.size() - start : slash - start);
        if (part == ".." || part.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

void sortInRecordOrder(std::vector<ScanRecord>& records)
{
    std::ranges::stable_sort(records, [](const ScanRecord& a, const ScanRecord& b) { return a.createdAt > b.createdAt; });
}

bool fileOrderLess(std::string_view a, std::string_view b)
{
    const auto left = core::utf8Characters(a);
    const auto right = core::utf8Characters(b);
    std::size_t i = 0, j = 0;
    const auto isDigit = [](const core::Utf8Character& c) { return c.codePoint && *c.codePoint >= '0' && *c.codePoint <= '9'; };
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            // Digit runs compare by value: skip leading zeros, then the longer run is larger.
            std::size_t ie = i, je = j;
            while (ie < left.size() && isDigit(left[ie])) ++ie;
            while (je < right.size() && isDigit(right[je])) ++je;
            // At least one digit is kept, so "000" compares as "0". Comparing lengths before
            // digits puts "scan9" ahead of "scan10" and cannot overflow, however long the run is.
            std::size_t is = i, js = j;
            while (is + 1 < ie && *left[is].codePoint == '0') ++is;
            while (js + 1 < je && *right[js].codePoint == '0') ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            for (; is < ie; ++is, ++js)
                if (*left[is].codePoint != *right[js].codePoint)
                    return *left[is].codePoint < *right[js].codePoint;
            // Runs of equal value, such as "07" and "7", count as equal here, and the comparison
            // goes on behind them.
            i = ie;
            j = je;
            continue;
        }
        // A character without a code point is ordered by its first byte, so it still has a fixed
        // place.
        const char32_t l = left[i].codePoint ? core::lowerCased(*left[i].codePoint) : static_cast<unsigned char>(left[i].bytes[0]);
        const char32_t r = right[j].codePoint ? core::lowerCased(*right[j].codePoint) : static_cast<unsigned char>(right[j].bytes[0]);
        if (l != r)
            return l < r;
        ++i;
        ++j;
    }
    // At least one name is used up here; the one with fewer characters left comes first, as "scan"
    // before "scan2".
    if (left.size() - i != right.size() - j)
        return left.size() - i < right.size() - j;
    // Equal but for letter case: fall back to plain order so the sort is total.
    return a < b;
}

bool hashOrderLess(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return a.filename().string() < b.filename().string();
}

void sortInModelOrder(std::vector<ScanModelRecord>& models)
{
    std::ranges::stable_sort(models, [](const ScanModelRecord& a, const ScanModelRecord& b) {
        return fileOrderLess(a.relativePath, b.relativePath);
    });
}

} // namespace quor::scans
