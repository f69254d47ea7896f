// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/OrthoPaneInputs.h"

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

} // namespace quor::workspace
