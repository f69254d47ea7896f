// SPDX-License-Identifier: LicenseRef-Quor
// The closed set of the 50 cephalometric landmarks and their texts.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quor::ceph {

/// One cephalometric landmark. Declaration order is the catalogue order used
/// wherever landmarks are listed, iterated or sorted; files store the code
/// (`cephLandmarkCode`), never the position.
enum class CephLandmark : unsigned char {
    S, Sp, Cl, N, SOr, RO, Cr, Te, Or, Po, Ba, Pt, Cd, DC, Ar, Rt, Go, Mt, Me, Gn, Pog, Pm, D, B, A, ANS, PNS, Co,
    Xi, Ad, U1E, U1V, U1A, L1E, L1V, L1A, U4, L4, U6, L6, U6D, L6D, Ns, Prn, Sl, Cm, Sn, Ls, Li, PogS,
};

inline constexpr std::size_t kCephLandmarkCount = 50;

/// Every landmark in catalogue order.
const std::array<CephLandmark, kCephLandmarkCount>& allCephLandmarks();

/// Position in catalogue order (0...49).
constexpr std::size_t cephLandmarkIndex(CephLandmark landmark) { return static_cast<std::size_t>(landmark); }

/// The code: the case name, case-sensitive ("Pog" and "PogS" differ).
std::string_view cephLandmarkCode(CephLandmark landmark);

/// The landmark whose code equals `code` byte for byte; none for any other text
/// (lower case, blanks or the display label "Pog'" included).
std::optional<CephLandmark> cephLandmarkFromCode(std::string_view code);

/// Russian display title and placement hint of the point list and the canvas.
std::string_view cephLandmarkTitle(CephLandmark landmark);
std::string_view cephLandmarkHint(CephLandmark landmark);

/// The code as texts show it: "PogS" as "Pog'" and "Ns" as "N'", every other
/// landmark by its code. Files never store it.
std::string_view cephDisplayCode(CephLandmark landmark);

/// Orders landmarks by catalogue position, for sorted maps and sets.
struct CephLandmarkLess {
    constexpr bool operator()(CephLandmark a, CephLandmark b) const { return a < b; }
};

} // namespace quor::ceph
