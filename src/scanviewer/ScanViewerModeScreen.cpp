// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerModeScreen.h"

#include "scanlibrary/ScanLibraryStore.h"
#include "scanviewer/ScanViewerView.h"

namespace quor::scanviewer {

// Hands the caller a newly allocated viewer, or null when the context carries no store to build it
// over.
QWidget* makeScanViewerModeScreen(const shell::ModeScreenContext& context)
{
    if (!context.store)
        return nullptr;
    return new ScanViewerView(*context.store, scanlibrary::ScanLibraryStore::shared());
}

} // namespace quor::scanviewer
