// SPDX-License-Identifier: LicenseRef-Quor
// The reference of controls the guide shows: the program's keys and pointer gestures.
#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace quor::guide {

/// The pointer motion a gesture row draws in its small looping picture.
enum class GuideGesture { wheel, drag, rightDrag };

struct GuideBinding {
    QString section;
    QString keys;
    QString action;
    std::optional<GuideGesture> gesture;
};

/// One table of the bindings the program has (menus, main window, CT panes), in the
/// order shown. Kept next to the code that binds them: a changed key changes here too.
const std::vector<GuideBinding>& guideBindings();

} // namespace quor::guide
