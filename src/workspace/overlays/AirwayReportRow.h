// SPDX-License-Identifier: LicenseRef-Quor
// The airway section of the study report: three figures, a note and a picture.
#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace quor::workspace {

/// The airway row of the study report: volume ("12.3 см³"), narrowest cross-section
/// ("87 мм²"), length ("53 мм"), the explanatory note and the snapshot, if any.
struct AirwayReportRow {
    QString volume;
    QString narrowest;
    QString length;
    QString note;
    std::optional<QImage> image;
};

} // namespace quor::workspace
