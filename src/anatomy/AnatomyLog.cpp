// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AnatomyLog.h"

#include "platform/AppPaths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace quor::anatomy {
namespace {

// Appends UTC-stamped lines to a log file and keeps its size bounded. A message gets its stamp and
// newline first, then is written under one process-wide mutex shared by all log files. When an
// append takes the file past kAnatomyLogLimit, the file is read back, cut to its newest lines and
// replaced through a temporary file. File errors are swallowed, so callers never learn whether a
// line was stored.
std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

std::string isoTimestamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool writeWhole(const std::filesystem::path& file, std::string_view bytes)
{
    // The temporary sits beside the target so the rename stays on one filesystem and swaps the
    // file in a single step. The inner scope closes the stream, flushing it, before that rename.
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

// The caller must hold logLock(), since the size check and the rewrite span several file
// operations.
void appendLocked(const std::filesystem::path& file, const std::string& line)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        std::ofstream(file, std::ios::binary) << line;
        return;
    }
    // Opening with in and out keeps the existing contents but needs the file to exist, hence the
    // branch above. If it cannot be opened, it is replaced by one holding just this line.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) {
        writeWhole(file, line);
        return;
    }
    out.seekp(0, std::ios::end);
    const auto offset = static_cast<std::size_t>(std::max<std::streamoff>(0, out.tellp()));
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.close();
    if (offset + line.size() <= kAnatomyLogLimit)
        return;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    writeWhole(file, trimAnatomyLog(contents));
}

} // namespace

std::string trimAnatomyLog(std::string_view contents)
{
    if (contents.size() <= kAnatomyLogLimit)
        return std::string(contents);
    // The cut may fall inside a line, so everything through the first newline goes. If
    // kAnatomyLogKeep were 8, "aaaa\nbbbb\ncc\n" would give the tail "bbbb\ncc\n" and return
    // "cc\n": a line starting exactly at the cut is dropped too.
    std::string_view tail = contents.substr(contents.size() - std::min(contents.size(), kAnatomyLogKeep));
    const std::size_t feed = tail.find('\n');
    if (feed == std::string_view::npos)
        return {};
    return std::string(tail.substr(feed + 1));
}

void appendAnatomyLogLine(const std::filesystem::path& file, std::string_view message, bool echo)
{
    std::string line = isoTimestamp();
    line += ' ';
    line += message;
    line += '\n';
    // Held until return, so the stderr echo keeps the same line order as the file.
    std::lock_guard guard(logLock());
    try {
        appendLocked(file, line);
    } catch (...) {
        // Logging never disturbs the caller.
    }
    if (echo)
        std::fwrite(line.data(), 1, line.size(), stderr);
}

void anatomyLog(std::string_view message)
{
    try {
        const std::filesystem::path folder = platform::AppPaths::applicationSupportFolder();
        if (folder.empty())
            return;
        // The error is ignored: without the folder the append fails quietly, yet the line still
        // reaches stderr.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        appendAnatomyLogLine(folder / "anatomy.log", message, true);
    } catch (...) {
        // Never throws.
    }
}

} // namespace quor::anatomy
