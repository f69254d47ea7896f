// SPDX-License-Identifier: LicenseRef-Quor
// The identity of one undoable markup change.
#pragma once

#include <memory>

namespace quor::workspace {

/// A token without fields: each undoable markup change gets a new one. Its identity
/// ties the undo entry to the change, so a click record can find and remove that entry.
struct MarkupUndoStep {};

using MarkupUndoToken = std::shared_ptr<const MarkupUndoStep>;

inline MarkupUndoToken makeMarkupUndoToken()
{
    return std::make_shared<const MarkupUndoStep>();
}

} // namespace quor::workspace
