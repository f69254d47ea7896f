// SPDX-License-Identifier: LicenseRef-Quor
// Small mesh files made in code for the reader tests.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/ScanMesh.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
void appendU32(Bytes& out, std::uint32_t value);
void appendU16(Bytes& out, std::uint16_t value);
void appendFloat(Bytes& out, float value);

struct StlTriangle {
    scans::Float3 normal, a, b, c;
};
/// A binary STL with an 80-byte `header` text (zero-padded) and `trailing` extra bytes.
Bytes binarySTL(const std::vector<StlTriangle>& triangles, std::string_view header = {}, std::size_t trailing = 0);

/// A closed tetrahedron with outward faces, as a mesh.
scans::ScanMesh tetrahedron();

/// A flat square grid of `n` x `n` cells of `cell` mm at height z, two triangles per cell.
scans::ScanMesh plate(int n, float cell, float z = 0.0f);
/// A model of `role` with a fresh id holding `mesh`, placed by `transform`.
scans::LoadedScanModel modelOf(scans::ScanMesh mesh, scans::ScanModelRole role, scans::Float4x4 transform = {});
scans::Float4x4 translation(float x, float y, float z);

/// Runs a shell command; returns its exit status and fills `output` with stdout+stderr.
int run(const std::string& command, std::string* output = nullptr);

/// `text` with every run of blanks made one space.
std::string collapseBlanks(std::string_view text);

/// Switches the C and C++ number locale to Russian (decimal comma) for the scope,
/// building the locale into `folder` when the system lacks it. False when that fails.
class DecimalCommaLocale {
public:
    /// The locale is built once per machine into the temporary folder when missing.
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace quor::test
