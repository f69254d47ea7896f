// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quor::test {

// Makes the byte buffers, meshes and models that reader tests take as input, and provides helpers
// for shell commands and the number locale. The append functions write little-endian values one
// byte at a time, whatever the host's byte order, and binarySTL is put together from them.
// DecimalCommaLocale relies on run to build a missing locale. It changes state of the whole
// process, so code running beside it sees the change until its destructor has run.
Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

void appendU32(Bytes& out, std::uint32_t value)
{
    // The lowest byte goes first: 258, which is 0x0102, becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendFloat(Bytes& out, float value)
{
    // The bit pattern is copied unchanged, so NaN and negative zero survive: 1.0f is 0x3F800000
    // and is written as 00 00 80 3F.
    appendU32(out, std::bit_cast<std::uint32_t>(value));
}

Bytes binarySTL(const std::vector<StlTriangle>& triangles, std::string_view header, std::size_t trailing)
{
    Bytes out(80, 0);
    // A header longer than 80 bytes is cut, and a shorter one leaves the zeros already in place.
    std::copy_n(header.begin(), std::min<std::size_t>(header.size(), 80), out.begin());
    appendU32(out, static_cast<std::uint32_t>(triangles.size()));
    for (const StlTriangle& t : triangles) {
        for (const scans::Float3& p : {t.normal, t.a, t.b, t.c}) {
            appendFloat(out, p.x);
            appendFloat(out, p.y);
            appendFloat(out, p.z);
        }
        // The two-byte attribute field brings a record to 12 floats + 2 = 50 bytes. Two triangles
        // without trailing bytes thus give 80 + 4 + 100 = 184 bytes.
        appendU16(out, 0);
    }
    out.resize(out.size() + trailing, 0xAB);
    return out;
}

scans::ScanMesh tetrahedron()
{
    // The corners run counter-clockwise seen from outside. For 0, 2, 1 the edges (0, 10, 0) and
    // (10, 0, 0) have the cross product (0, 0, -100), which points down and out of the base.
    auto mesh = scans::ScanMesh::build({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, {}, std::nullopt, std::nullopt,
                                       {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    return *mesh;
}

int run(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    // The output is drained before pclose, because a child that fills the pipe would block while
    // the parent waited for it. A read of 0 bytes ends the loop.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // This is the wait status from pclose: 0 means success, but on Linux an exit code of 1 arrives
    // as 256. Compare it with 0 rather than with particular exit codes.
    return status;
}

std::string collapseBlanks(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Only the space character is folded, so tabs and line breaks stay. A leading run also
        // shrinks to one space rather than vanishing.
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    return out;
}

namespace {

/// glibc keeps a small allocation for every locale it loads through LOCPATH; it is the
/// C library's, not ours, so the leak checker is told to look away while locales change.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
    // Disabling and enabling must be paired. Tying them to an object's lifetime keeps the pair
    // intact through the early returns in the code that uses it.
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};

} // namespace

// Tries the installed locale first and builds one only if that fails. The early returns leave
// m_active false, so callers have to ask active() before relying on a comma.
DecimalCommaLocale::DecimalCommaLocale()
{
    [[maybe_unused]] const LeakCheckPause pause;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quor-test-locales";
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) {
        const std::string made = (folder / "ru_RU.UTF-8").string();
        std::filesystem::create_directories(folder);
        // A failing status is not final: localedef may write the locale and still report warnings,
        // and a parallel test run may have made it meanwhile. Hence the second look for the
        // result.
        if (!std::filesystem::exists(made) && run("localedef -i ru_RU -f UTF-8 '" + made + "'") != 0 && !std::filesystem::exists(made))
            return;
        // glibc looks for locales in LOCPATH, so it has to be set before setlocale is tried again.
        setenv("LOCPATH", folder.c_str(), 1);
        if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
            return;
    }
    try {
        // The std::locale constructor throws when the name is unknown. Returning from the catch
        // still completes this object, so the destructor runs later and puts the C locale back.
        std::locale::global(std::locale("ru_RU.UTF-8"));
    } catch (const std::runtime_error&) {
        return;
    }
    // The decimal point now in force is what counts, not the success of the calls above.
    m_active = std::localeconv()->decimal_point[0] == ',';
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Goes back to "C" and the classic locale, not to whatever was set before, and drops LOCPATH
    // altogether. Nested scopes would therefore lose the outer one's locale when the inner one
    // ends.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    unsetenv("LOCPATH");
}

scans::ScanMesh plate(int n, float cell, float z)
{
    std::vector<scans::Float3> vertices;
    std::vector<std::uint32_t> indices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            vertices.push_back({static_cast<float>(i) * cell, static_cast<float>(j) * cell, z});
    // Vertices are stored row by row with n + 1 in each row. For n = 2, at(1, 1) is 1 * 3 + 1 = 4,
    // the middle vertex.
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and run
    // counter-clockwise seen from +z when the cell size is positive. For n = 1 the indices are 0,
    // 1, 3, 0, 3, 2.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return *scans::ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

scans::LoadedScanModel modelOf(scans::ScanMesh mesh, scans::ScanModelRole role, scans::Float4x4 transform)
{
    scans::LoadedScanModel model;
    model.id = core::Uuid::random();
    model.record.role = role;
    model.mesh = std::make_shared<const scans::ScanMesh>(std::move(mesh));
    model.transform = transform;
    return model;
}

scans::Float4x4 translation(float x, float y, float z)
{
    scans::Float4x4 m;
    // Column 3 holds the offset; the other columns keep what a default Float4x4 has.
    m.columns[3] = {x, y, z, 1};
    return m;
}

} // namespace quor::test
