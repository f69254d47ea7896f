// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/CpuSliceStills.h"

#include "render/CpuFallbackRenderer.h"
#include "volume/Volume.h"

#include <algorithm>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include <tbb/task_group.h>
#pragma pop_macro("emit")

namespace quor::workspace {

/// One image being drawn on the pool. Its task refers to it: a draw is always waited for
/// before it is dropped.
struct CpuSliceStills::Draw {
    tbb::task_group group;
    std::optional<QImage> image;
};

CpuSliceStills::CpuSliceStills() = default;

CpuSliceStills::~CpuSliceStills()
{
    for (Still& still : m_stills)
        if (still.draw)
            still.draw->group.wait();
}

CpuSliceStills& CpuSliceStills::shared()
{
    static CpuSliceStills stills; // main thread only, as the panes
    return stills;
}

std::size_t CpuSliceStills::drawsUnderWay() const
{
    return static_cast<std::size_t>(std::ranges::count_if(m_stills, [](const Still& s) { return s.draw != nullptr; }));
}

std::deque<CpuSliceStills::Still>::iterator CpuSliceStills::find(const std::shared_ptr<const volume::Volume>& volume,
                                                                  const render::MprRequest& request)
{
    return std::ranges::find_if(m_stills, [&](const Still& s) {
        return s.request == request && !s.volume.owner_before(volume) && !volume.owner_before(s.volume);
    });
}

bool CpuSliceStills::finish(Still& still)
{
    if (!still.draw)
        return true;
    // The waiting thread takes part in the draw's rows rather than sleep beside it.
    still.draw->group.wait();
    const std::optional<QImage> drawn = std::move(still.draw->image);
    still.draw.reset();
    if (!drawn)
        return false;
    still.image = *drawn;
    return true;
}

void CpuSliceStills::trim()
{
    // A draw holds its volume until it is done: the draw of an expired volume has ended.
    std::erase_if(m_stills, [](Still& s) {
        if (!s.volume.expired())
            return false;
        finish(s);
        return true;
    });
    while (m_stills.size() > kKept) {
        finish(m_stills.back());
        m_stills.pop_back();
    }
}

std::optional<QImage> CpuSliceStills::image(const std::shared_ptr<const volume::Volume>& volume,
                                            const render::MprRequest& request)
{
    trim();
    const auto found = find(volume, request);
    if (found != m_stills.end()) {
        Still still = std::move(*found);
        m_stills.erase(found);
        if (!finish(still))
            return std::nullopt;
        m_stills.push_front(std::move(still));
        return m_stills.front().image;
    }
    std::optional<QImage> drawn = render::CpuFallbackRenderer::mpr(*volume, request);
    if (!drawn)
        return std::nullopt;
    m_stills.push_front({volume, request, *drawn, nullptr});
    trim();
    return drawn;
}

void CpuSliceStills::prefetch(const std::shared_ptr<const volume::Volume>& volume, const render::MprRequest& request)
{
    if (!volume)
        return;
    trim();
    const auto found = find(volume, request);
    if (found != m_stills.end()) {
        Still still = std::move(*found);
        m_stills.erase(found);
        m_stills.push_front(std::move(still));
        return;
    }
    auto draw = std::make_shared<Draw>();
    draw->group.run([target = draw.get(), volume, request] {
        target->image = render::CpuFallbackRenderer::mpr(*volume, request);
    });
    m_stills.push_front({volume, request, QImage(), std::move(draw)});
    trim();
}

} // namespace quor::workspace
