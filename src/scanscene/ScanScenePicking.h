// SPDX-License-Identifier: LicenseRef-Quor
// Hit tests of the scan scene on the CPU: the models through a triangle index each (with the
// section plane, the first surface on the kept side, inside faces included), and the marker
// nodes by their categories.
#pragma once

#include "scanscene/ScanSceneCamera.h"
#include "scanscene/ScanSceneNodes.h"
#include "scans/ScanTriangleIndex.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::scanscene {

/// The triangle index of each model in the model's own frame: the one the model carries
/// when it was read with one, else made on first use and kept while the model's mesh stays
/// (a move of the model needs no new index).
class ScanModelIndexCache {
public:
    const scans::ScanTriangleIndex& indexFor(const scans::LoadedScanModel& model);

private:
    struct Entry {
        const void* source = nullptr;
        std::size_t count = 0;
        std::shared_ptr<const scans::ScanTriangleIndex> index;
    };
    std::map<core::Uuid, Entry> m_entries;
};

/// What a press hit among the pickable things (category 1): a model with the point in its
/// own frame, or a node that belongs to no model (a registration marker).
struct ScanHit {
    std::optional<core::Uuid> modelID;
    Float3 world;
    Float3 local;
    float t = 0.0f;
};

/// The nearest pickable hit along the ray. Without a section plane the nearest surface
/// facing the ray; with one the nearest hit of any side on the kept half.
std::optional<ScanHit> hitTestModels(const std::vector<scans::LoadedScanModel>& models,
                                     const std::vector<ScanSceneNode>& nodes, Float3 origin, Float3 direction,
                                     const std::optional<std::pair<Float3, Float3>>& clip, const ScanCamera& camera,
                                     ScanModelIndexCache& cache);

/// The group of the nearest node of a category along the ray, or nothing.
std::optional<std::string> hitTestNodes(const std::vector<ScanSceneNode>& nodes, std::uint32_t categoryMask,
                                        Float3 origin, Float3 direction, const ScanCamera& camera);

} // namespace quor::scanscene
