// SPDX-License-Identifier: LicenseRef-Quor
// The comparison sides' way to the library store's volumes and textures.
#pragma once

#include "comparisonview/ComparisonTypes.h"

#include <QObject>

namespace quor::library {
class LibraryStore;
}

namespace quor::comparisonview {

/// Volumes and textures of library series through the store's caches (built once however
/// many screens ask); answers arrive on the main thread while `context` lives. A series the
/// library no longer holds fails with the library's sentence for a missing study.
ComparisonVolumeSource libraryVolumeSource(library::LibraryStore& store, QObject* context);

} // namespace quor::comparisonview
