// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer's rules and sentences as plain functions: what the centre shows, the
// model unit question, the deletion text, the articulator's slider steps and the result
// sentences of its jobs. Numbers are written with a decimal point whatever the locale.
#pragma once

#include "core/RigidFit.h"
#include "core/Uuid.h"
#include "scans/LoadedScanModel.h"
#include "scans/ScanRecord.h"
#include "scans/ScanRegistrationSummary.h"
#include "scanscene/ScanSceneController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanviewer {

/// `value` with `decimals` digits after a decimal point (C rounding), whatever the locale.
std::string fixed(double value, int decimals);

using scanscene::roleDisplayName;

/// What the centre of the window shows, in this order of precedence.
enum class ScanCentre { empty, exocad, ct, scene };
struct CentreInputs {
    bool scanOpen = false;
    bool hasHTML = false;          ///< the open session has an exocad page
    bool visibleCT = false;        ///< a CT prepared for the open scan
    bool registrationActive = false;
    bool registrationPending = false;
    bool scanOnlyChosen = false;   ///< the user chose scan-only display for this record
    bool orthodonticShown = false;
    bool articulatorActive = false;
};
/// Registration (active or pending) always shows a prepared CT; otherwise scan-only display
/// (chosen, orthodontic panel, articulator) hides it.
bool showsCTWithScan(const CentreInputs& in);
ScanCentre decideCentre(const CentreInputs& in);

using core::ScanRegistrationResult;
using scans::registrationQualitySummary;

/// The question about the models' unit: the largest extent in file units and the factor
/// proposed to make millimetres (10 or 1000).
struct ScanUnitPrompt {
    core::Uuid id;
    float dimension = 0.0f;
    float suggestedScale = 1.0f;
};
/// Asks only for mesh scans whose models are all unscaled (first column's length within
/// 0.01 of 1): 0.2 < d < 20 gives ×10, 0 < d <= 0.2 gives ×1000, anything else nothing.
std::optional<ScanUnitPrompt> checkModelUnits(scans::ScanRecordKind kind,
                                              const std::vector<scans::LoadedScanModel>& models);
std::string unitPromptMessage(float dimension);
/// "Считать сантиметрами (×10)" for 10, "Считать метрами (×1000)" for any other factor.
std::string unitScaleButtonTitle(float suggestedScale);

/// The deletion question's message for a record with `attachments` CT links.
std::string deleteRecordMessage(std::size_t attachments);

/// The articulator slider's value: to the nearest 0.5 mm (halves away from zero), within 0 to 40.
double articulatorSliderValue(double value);
std::string articulatorStatus(float opening);

std::string confirmedBiteText(float rms, float coverage);
std::string biteProposalMessage(float coverage, float rms, float maximum);

/// The occlusion job's sentence: overlap, contacts, or none found.
std::string occlusionSentence(float minimumDistance, double contactAreaMM2, double evaluatedAreaMM2);

/// The suggested file name of an exported model: the role's raw text and ".stl".
std::string stlFileName(scans::ScanModelRole role);
/// The picture's information strip: the non-empty patient, date and title joined by " · ".
std::string infoStripText(const scans::ScanRecord& record);

/// The library sheet's third row line, e.g. "15.01.2024 · 3D-модели · КТ: 2"; without a date
/// "3D-модели · КТ: 2".
std::string scanRowDetails(const scans::ScanRecord& record);

} // namespace quor::scanviewer

namespace quor::scanviewer {
/// The library sheet's search: the trimmed, lower-cased query as a plain substring of the
/// lower-cased patient name, title or stored study date (no transliteration); all records
/// for an empty query. Store order is kept.
std::vector<scans::ScanRecord> filteredScanRecords(const std::vector<scans::ScanRecord>& records,
                                                   std::string_view query);
} // namespace quor::scanviewer
