// SPDX-License-Identifier: LicenseRef-Quor
// The texts of the sidebar's rows: the caption under a study, the series
// number, the tile's modality.
#pragma once

#include "dicom/DicomStudy.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace quor::home {

/// The pieces of the caption of a single-study or study row, joined by " · ".
struct LibrarySubtitleParts {
    std::optional<QString> date;
    std::optional<QString> description;
    QString count;
    bool operator==(const LibrarySubtitleParts&) const = default;
};

/// The caption of a study, bound to one of its series or not. With a series:
/// its description when it is not the study's own, and its slice phrase (of its
/// files, or of the manifest's count while none are loaded). Without: the
/// study's description or "Без описания", and its series phrase.
LibrarySubtitleParts subtitleParts(const dicom::DicomStudy& study, const dicom::DicomSeries* series);

/// The caption as one line (for accessibility and tests).
QString subtitleText(const LibrarySubtitleParts& parts);

/// A series number padded to at least three digits ("007", "1234").
QString seriesNumberText(std::int64_t number);

/// What a study's tile shows: its first series' modality, or "?".
QString thumbnailLabel(const dicom::DicomStudy& study);

} // namespace quor::home
