// SPDX-License-Identifier: LicenseRef-Quor
// The header record of one parsed DICOM file.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Vec3.h"
#include "dicom/PixelFormat.h"

namespace quor::dicom {

/// Two doubles in file order, as DICOM stores pixel spacings: the spacing
/// between rows first, then the spacing between columns.
using Spacing2 = std::array<double, 2>;

/// The parsed header fields of one DICOM file: 38 fields, all mutable. The
/// defaults are what the reader stores when the file lacks the attribute or its
/// value is unusable. Strings are UTF-8 and cleaned (no surrounding blanks, line
/// breaks, control characters, nor NUL bytes anywhere). Lengths and positions are
/// millimetres in the patient coordinate system of the file (LPS).
///
/// Invariants the reader keeps: `framePositions` is empty or holds exactly
/// `numberOfFrames` entries; `frameRescaleSlopes` and `frameRescaleIntercepts` are
/// both empty or both hold exactly `numberOfFrames` finite entries; every stored
/// pixel spacing and magnification is finite and positive; `windowCenter` and
/// `windowWidth`, when present, are finite; `rescaleSlope` and `rescaleIntercept`
/// are finite.
struct DicomMetadata {
    std::string patientName;       ///< (0010,0010), decoded with the file's character set
    std::string patientID;         ///< (0010,0020), decoded with the file's character set
    std::string patientSex;        ///< (0010,0040)
    std::string studyInstanceUID;  ///< (0020,000D)
    std::string seriesInstanceUID; ///< (0020,000E)
    std::string sopInstanceUID;    ///< (0008,0018)
    std::string studyDescription;  ///< (0008,1030), decoded with the file's character set
    std::string seriesDescription; ///< (0008,103E), decoded with the file's character set
    std::string imageType;         ///< (0008,0008): all values, still separated by backslashes
    std::string studyDate;         ///< (0008,0020) as stored (normally YYYYMMDD)
    std::string modality;          ///< (0008,0060)
    std::int64_t seriesNumber = 0;   ///< (0020,0011)
    std::int64_t instanceNumber = 0; ///< (0020,0013)
    std::int64_t numberOfFrames = 1; ///< (0028,0008); never below 1
    core::Vec3 imagePosition{0.0, 0.0, 0.0};       ///< (0020,0032) or the first frame's position from functional groups
    core::Vec3 imageOrientationRow{1.0, 0.0, 0.0}; ///< first three values of (0020,0037) or of functional groups
    core::Vec3 imageOrientationCol{0.0, 1.0, 0.0}; ///< last three values of the same
    bool hasImagePositionPatient = false;          ///< `imagePosition` came from the file
    bool hasImageOrientationPatient = false;       ///< the orientation vectors came from the file
    Spacing2 pixelSpacing{1.0, 1.0};               ///< (0028,0030) or functional groups: row spacing, column spacing
    bool hasPixelSpacing = false;                  ///< `pixelSpacing` came from the file
    std::optional<Spacing2> imagerPixelSpacing;    ///< (0018,1164)
    std::optional<double> radiographicMagnification; ///< (0018,1114)
    std::string pixelSpacingCalibrationType;       ///< (0028,0A02), upper-cased
    double sliceThickness = 1.0;                   ///< (0018,0050) or functional groups
    bool hasSliceThickness = false;                ///< `sliceThickness` came from the file
    double sliceLocation = 0.0;                    ///< (0020,1041)
    std::vector<core::Vec3> framePositions;        ///< one position per frame, from per-frame functional groups
    PixelFormat pixelFormat;
    std::optional<int> highBit;                    ///< (0028,0102)
    std::string photometricInterpretation;         ///< (0028,0004), upper-cased
    double rescaleSlope = 1.0;                     ///< (0028,1053) or the shared functional groups
    double rescaleIntercept = 0.0;                 ///< (0028,1052) or the shared functional groups
    std::vector<double> frameRescaleSlopes;        ///< one slope per frame, from per-frame functional groups
    std::vector<double> frameRescaleIntercepts;    ///< one intercept per frame, from per-frame functional groups
    std::optional<double> windowCenter;            ///< first value of (0028,1050)
    std::optional<double> windowWidth;             ///< first value of (0028,1051)
    bool isMonochrome1 = false;                    ///< `photometricInterpretation` is "MONOCHROME1"
    std::string presentationLutShape;              ///< (2050,0020), upper-cased: "IDENTITY", "INVERSE" or empty

    bool operator==(const DicomMetadata&) const = default;
};

/// The slope that turns stored values into the values to show or measure. A slope of 0
/// would put every pixel on the intercept: no density and no film could be read, and the
/// picture would be one flat grey. Writers that put it there mean "no rescale", so it is
/// read like a slope that is missing. Every reader of pixel values (volumes, films) takes
/// the slope through here, so one file never reads two ways.
inline double usableRescaleSlope(double slope)
{
    return std::isfinite(slope) && slope != 0.0 ? slope : 1.0;
}

} // namespace quor::dicom
