// SPDX-License-Identifier: LicenseRef-Quor
// The slices last drawn on the CPU, and those being drawn on the task pool.
#pragma once

#include "render/MprRequest.h"

#include <QtGui/QImage>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

/// The slices last drawn on the CPU with what they were drawn from. The panes are rebuilt
/// on every change of the workspace (each step of a crosshair drag) and a CPU slice takes
/// longer than a frame, so a pane whose slice did not change gets the very image it shows.
/// A pane whose slice changed starts its draw on the task pool when it takes its inputs
/// (`prefetch`), and takes the image when it is painted: the slices of a frame are then
/// drawn while the window is still being prepared for its repaint, one after the other on
/// the whole pool, so that the first pane painted has its slice while the next is drawn. The volume is held weakly (strongly only by a draw
/// under way): a dropped volume is neither kept alive nor mistaken for a new one at its
/// address. Main thread only; the draws run on the pool.
class CpuSliceStills {
public:
    CpuSliceStills();
    ~CpuSliceStills();
    CpuSliceStills(const CpuSliceStills&) = delete;
    CpuSliceStills& operator=(const CpuSliceStills&) = delete;

    /// The stills of the slice panes.
    static CpuSliceStills& shared();

    /// The image of `request` from `volume`: the one kept, the one under way once it is
    /// drawn, else drawn on the spot. None when the renderer draws none (nothing is kept).
    std::optional<QImage> image(const std::shared_ptr<const volume::Volume>& volume, const render::MprRequest& request);
    /// Starts drawing the image of `request` on the task pool, unless it is kept or under way.
    void prefetch(const std::shared_ptr<const volume::Volume>& volume, const render::MprRequest& request);

    /// Images kept or under way.
    std::size_t size() const { return m_stills.size(); }
    /// Draws started and not yet taken.
    std::size_t drawsUnderWay() const;

    /// The three grid panes and the enlarged one, with room to spare.
    static constexpr std::size_t kKept = 6;

private:
    struct Draw;
    struct Still {
        std::weak_ptr<const volume::Volume> volume;
        render::MprRequest request;
        QImage image;
        std::shared_ptr<Draw> draw; ///< under way; null once taken
    };

    std::deque<Still>::iterator find(const std::shared_ptr<const volume::Volume>& volume,
                                     const render::MprRequest& request);
    /// Starts `draw` on the pool; it starts the draw queued behind it as it ends.
    static void start(Draw& draw, std::shared_ptr<const volume::Volume> volume, const render::MprRequest& request);
    /// Waits for `draw`, after the draws queued before it.
    static void wait(Draw& draw);
    /// Waits for the draw of `still` and keeps its image; false when it drew none.
    static bool finish(Still& still);
    /// Drops the stills beyond `kKept` and those of dropped volumes.
    void trim();

    std::deque<Still> m_stills; // the most recently used first
    std::weak_ptr<Draw> m_lastDraw; ///< the draw started or queued last
};

} // namespace quor::workspace
