// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/OrthoPaneInputs.h"

#include <cmath>
#include <cstdio>

namespace quor::workspace {

OrthoPaneInputs exportPaneInputs(OrthoPaneInputs in, bool showToothNumbers)
{
    in.forExport = true;
    in.showToothLabels = showToothNumbers;
    in.liveVolume = nullptr;
    in.liveOverlayVolume = nullptr;
    in.toolbarFramesInRoot.clear();
    in.selectedMiniscrewID.reset();
    in.miniscrewEntryMM.reset();
    in.miniscrewAxisSection.reset();
    in.alignedToothID.reset();
    in.notedToothIDs.clear();
    in.onToothPick = nullptr;
    return in;
}

std::string sliceOffsetLabel(double millimetres)
{
    // A crosshair a hair's breadth off the centre would print as "-0.0": what rounds to
    // zero is shown as zero.
    if (std::fabs(millimetres) < 0.05)
        millimetres = 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "%.1f мм", millimetres);
    return text;
}

} // namespace quor::workspace
