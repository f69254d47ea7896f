// SPDX-License-Identifier: LicenseRef-Quor
#include "core/IsoDate.h"

#include <cstdio>

namespace quor::core {

// Converts time points to UTC text and back. The parser moves one position through the text from
// left to right; readDigits and expect advance it only on success, and the first mismatch ends the
// parse. Formatting drops fractions and writes UTC, so a parsed fraction or offset does not
// survive a round trip.
std::string formatIsoDate(SystemTime time)
{
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: half a second before the epoch becomes
    // second -1, which is day -1 at 23:59:59, so the clock fields never turn negative.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{days};
    const hh_mm_ss clock{seconds - days};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
}

namespace {

// Reads exactly `count` digits at `pos`; advances `pos` on success.
std::optional<int> readDigits(std::string_view text, std::size_t& pos, std::size_t count)
{
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c)
{
    // The size test comes first, so text that ends early is not indexed past its end.
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<SystemTime> parseIsoDate(std::string_view text)
{
    using namespace std::chrono;
    std::size_t pos = 0;
    const auto y = readDigits(text, pos, 4);
    if (!y || !expect(text, pos, '-'))
        return std::nullopt;
    const auto mo = readDigits(text, pos, 2);
    if (!mo || !expect(text, pos, '-'))
        return std::nullopt;
    const auto d = readDigits(text, pos, 2);
    if (!d || !expect(text, pos, 'T'))
        return std::nullopt;
    const auto h = readDigits(text, pos, 2);
    if (!h || !expect(text, pos, ':'))
        return std::nullopt;
    const auto mi = readDigits(text, pos, 2);
    if (!mi || !expect(text, pos, ':'))
        return std::nullopt;
    const auto s = readDigits(text, pos, 2);
    if (!s)
        return std::nullopt;

    long long fractionNanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // The first digit counts tenths of a second: ".25" gives 200,000,000 + 50,000,000 ns.
        // After nine digits the scale is 0, so further digits are consumed but add nothing.
        long long scale = 100'000'000;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fractionNanos += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point needs at least one digit after it.
        if (pos == start)
            return std::nullopt;
    }

    int offsetMinutes = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        const auto oh = readDigits(text, pos, 2);
        if (!oh)
            return std::nullopt;
        if (pos < text.size() && text[pos] == ':')
            ++pos;
        const auto om = readDigits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        offsetMinutes = sign * (*oh * 60 + *om);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Second 60 passes at any minute and carries over: 23:59:60Z becomes 00:00:00 of the next day.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    // Local time is ahead of UTC for a positive offset, hence the subtraction: 12:00:00+02:00 is
    // 10:00:00Z.
    const sys_seconds result = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} - minutes{offsetMinutes};
    // The clock counts nanoseconds in 64 bits (about 1678 to 2262): a date outside would overflow.
    constexpr auto earliest = ceil<seconds>(SystemTime::min().time_since_epoch()).count() + 1;
    // The spare second leaves room for the fraction, which is added only after this range check.
    constexpr auto latest = floor<seconds>(SystemTime::max().time_since_epoch()).count() - 1;
    const auto count = result.time_since_epoch().count();
    if (count < earliest || count > latest)
        return std::nullopt;
    return time_point_cast<SystemTime::duration>(result) + nanoseconds{fractionNanos};
}

} // namespace quor::core
