// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's one status line: the capture's phase with its countdown, or the
// last failure, library failure, running work, notice or readiness.
#pragma once

#include "ui/QuorStatus.h"
#include "xraymode/PexamorFrameReview.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace quor::xraymode {

struct PexamorStatusNote {
    ui::QuorStatus status = ui::QuorStatus::unknown;
    QString text;
    bool operator==(const PexamorStatusNote&) const = default;
};

/// The note for the screen now; `nowMs` is the monotonic clock in milliseconds (for
/// the countdown). Nothing when no note applies.
std::optional<PexamorStatusNote> captureStatusLine(const PexamorFrameReview& review, std::int64_t nowMs);

} // namespace quor::xraymode
