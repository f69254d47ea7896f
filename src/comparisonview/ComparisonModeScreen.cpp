// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonModeScreen.h"

#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "shell/DetailArea.h"
#include "library/LibraryStore.h"
#include "shell/KeepAliveHost.h"

#include <QUndoStack>

namespace quor::comparisonview {

// Joins a view made anew on each call to a workspace that outlives it. The workspace hangs as a
// child on a keeper object and is found again there by type, so its undo stack, created with it
// and owned by it, carries over to the next view.
ComparisonWorkspace& detailComparisonWorkspace(QObject& detail)
{
    auto* workspace = detail.findChild<ComparisonWorkspace*>(QString(), Qt::FindDirectChildrenOnly);
    if (!workspace) {
        workspace = new ComparisonWorkspace(&detail);
        workspace->setUndoStack(new QUndoStack(workspace));
    }
    return *workspace;
}

QWidget* makeComparisonModeScreen(const shell::ModeScreenContext& context)
{
    if (!context.store)
        return nullptr;
    // Without a detail area the store keeps the workspace. The casts give both branches one common
    // type.
    QObject& keeper = context.detail ? static_cast<QObject&>(*context.detail) : static_cast<QObject&>(*context.store);
    ComparisonWorkspace& workspace = detailComparisonWorkspace(keeper);
    auto* view = new ComparisonView(*context.store, workspace);
    shell::KeepAliveHost::setOverlayUndoStack(view, workspace.undoStack());
    return view;
}

} // namespace quor::comparisonview
