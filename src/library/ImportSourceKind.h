// SPDX-License-Identifier: LicenseRef-Quor
// What kind of thing the user opened.
#pragma once

namespace quor::library {

/// The classification of an opened path, in this order.
enum class ImportSourceKind { folder, zip, rar, sevenZip, dicomFile, vendorVolume, unsupported };

} // namespace quor::library
