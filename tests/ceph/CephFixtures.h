// SPDX-License-Identifier: LicenseRef-Quor
// A plausible lateral tracing for the metric tests, in millimetres on a
// 1500 × 1500 image of 0.1 mm pixels.
#pragma once

#include "ceph/CephMetricEngine.h"

#include <initializer_list>
#include <utility>

namespace quor::ceph::test {

inline constexpr CephImageScale kFaceScale{1500, 1500, 0.1, 0.1};

/// Millimetre points → image fractions on `scale`.
inline CephPoints pointsFromMM(std::initializer_list<std::pair<CephLandmark, Vec2>> mm,
                               const CephImageScale& scale = kFaceScale)
{
    CephPoints points;
    for (const auto& [landmark, p] : mm)
        points[landmark] = {p.x / (scale.width * scale.pixelMMX), p.y / (scale.height * scale.pixelMMY)};
    return points;
}

/// Every landmark of a face looking to the right (anterior is +x, y down).
inline CephPoints plausibleFace()
{
    using L = CephLandmark;
    return pointsFromMM({
        {L::S, {50, 50}},    {L::Sp, {45, 52}},   {L::Cl, {55, 46}},   {L::N, {115, 45}},   {L::SOr, {108, 42}},
        {L::RO, {95, 48}},   {L::Cr, {85, 52}},   {L::Te, {75, 58}},   {L::Or, {100, 65}},  {L::Po, {30, 66}},
        {L::Ba, {40, 85}},   {L::Pt, {60, 60}},   {L::Cd, {44, 66}},   {L::DC, {47, 70}},   {L::Ar, {45, 75}},
        {L::Rt, {48, 100}},  {L::Go, {50, 108}},  {L::Mt, {60, 115}},  {L::Me, {105, 125}}, {L::Gn, {110, 122}},
        {L::Pog, {112, 115}}, {L::Pm, {110, 112}}, {L::D, {102, 115}}, {L::B, {108, 105}},  {L::A, {112, 80}},
        {L::ANS, {118, 75}}, {L::PNS, {70, 77}},  {L::Co, {42, 62}},   {L::Xi, {55, 88}},   {L::Ad, {60, 75}},
        {L::U1E, {114, 95}}, {L::U1V, {116, 90}}, {L::U1A, {105, 75}}, {L::L1E, {112, 94}}, {L::L1V, {113, 98}},
        {L::L1A, {100, 112}}, {L::U4, {98, 94}},  {L::L4, {99, 95.5}}, {L::U6, {85, 93}},   {L::L6, {86, 95}},
        {L::U6D, {80, 93}},  {L::L6D, {81, 96}},  {L::Ns, {122, 43}},  {L::Prn, {140, 70}}, {L::Sl, {132, 80}},
        {L::Cm, {130, 82}},  {L::Sn, {125, 83}},  {L::Ls, {127, 92}},  {L::Li, {124, 104}}, {L::PogS, {120, 122}},
    });
}

} // namespace quor::ceph::test
