// SPDX-License-Identifier: LicenseRef-Quor
// Keeping floating widgets above their siblings without repainting them.
#pragma once

#include <initializer_list>

class QWidget;

namespace quor::comparisonview {

/// Raises `widgets` (siblings, the last one topmost; null ones are skipped) only when they
/// are not already the topmost children of their parent in this order. Raising a widget
/// that is not the last child repaints it whole, and raising two in turn every refresh
/// moved each below the other on every call: each frame repainted both in full.
void raiseInOrder(std::initializer_list<QWidget*> widgets);

} // namespace quor::comparisonview
