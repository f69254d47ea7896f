// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/CpuSliceStills.h"

#include "render/CpuFallbackRenderer.h"
#include "volume/Volume.h"

#include <algorithm>
#include <mutex>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include <tbb/task_group.h>
#pragma pop_macro("emit")

namespace quor::workspace {

/// One image being drawn on the pool. Its task refers to it, and to the draw queued behind
/// it: a draw is waited for (after the one before it) before it is dropped.
struct CpuSliceStills::Draw {
    tbb::task_group group;
    std::optional<QImage> image;
    /// The draw started before this one and still under way when this one was asked for:
    /// this one starts when it ends. Kept until this one is waited for.
    std::shared_ptr<Draw> before;
    Draw* next = nullptr; ///< the draw to start when this one ends (under `drawQueue`)
    bool ended = false;   ///< under `drawQueue`
    /// What a queued draw is made from, until it starts.
    std::shared_ptr<const volume::Volume> volume;
    render::MprRequest request;
};

namespace {

/// Guards the links between draws, which their tasks follow as they end.
std::mutex& drawQueue()
{
    static std::mutex queue;
    return queue;
}

} // namespace

CpuSliceStills::CpuSliceStills() = default;

CpuSliceStills::~CpuSliceStills()
{
    // The oldest first: a draw queued behind another is started by it.
    for (auto it = m_stills.rbegin(); it != m_stills.rend(); ++it)
        try {
            finish(*it);
        } catch (...) { // NOLINT(bugprone-empty-catch): a draw that failed leaves nothing to keep
        }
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

void CpuSliceStills::wait(Draw& draw)
{
    // The draw before starts this one as it ends: waiting for this one alone could return
    // before it was started. The waiting thread takes part in the rows rather than sleep.
    if (draw.before) {
        wait(*draw.before);
        draw.before.reset();
    }
    draw.group.wait();
}

void CpuSliceStills::start(Draw& draw, std::shared_ptr<const volume::Volume> volume, const render::MprRequest& request)
{
    draw.group.run([target = &draw, volume = std::move(volume), request] {
        target->image = render::CpuFallbackRenderer::mpr(*volume, request);
        const std::lock_guard lock(drawQueue());
        target->ended = true;
        if (Draw* next = target->next)
            start(*next, std::move(next->volume), next->request);
    });
}

bool CpuSliceStills::finish(Still& still)
{
    if (!still.draw)
        return true;
    wait(*still.draw);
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
    // The draws go one after the other, each on the whole pool: the first pane painted then
    // has its slice while the next one's is drawn, rather than both at the end.
    auto draw = std::make_shared<Draw>();
    {
        const std::lock_guard lock(drawQueue());
        const std::shared_ptr<Draw> last = m_lastDraw.lock();
        if (last && !last->ended) {
            draw->before = last;
            draw->volume = volume;
            draw->request = request;
            last->next = draw.get();
        } else {
            start(*draw, volume, request);
        }
    }
    m_lastDraw = draw;
    m_stills.push_front({volume, request, QImage(), std::move(draw)});
    trim();
}

} // namespace quor::workspace
