// SPDX-License-Identifier: LicenseRef-Quor
// The image-source store's operations that handle the picture itself (PNG).
#pragma once

#include "ceph/CephSourceStore.h"
#include "cephview/CephImport.h"

namespace quor::cephview {

/// Stores an imported picture under `ownerKey` as PNG with its scale; the new record.
std::expected<ceph::CephSourceRecord, CephImageSourceError>
storeImportedCephSource(ceph::CephSourceStore& store, const CephImportedImage& image, std::string_view fileName,
                        std::string_view ownerKey);

/// Copies an imported source whose PNG decodes to a new owner key.
std::expected<ceph::CephSourceRecord, CephImageSourceError> copyCephSource(ceph::CephSourceStore& store,
                                                                           std::string_view from, std::string_view to);

/// The stored picture of a source; `unsupportedImage` when it is missing or does not decode.
std::expected<QImage, CephImageSourceError> loadCephSourcePicture(const ceph::CephSourceStore& store,
                                                                  std::string_view ownerKey,
                                                                  const ceph::CephSourceRecord& record);

} // namespace quor::cephview
