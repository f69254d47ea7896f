// SPDX-License-Identifier: LicenseRef-Quor
// Named keys of the DICOM attributes the parser reads into DicomMetadata.
#pragma once

#include <cstdint>

namespace quor::dicom::tags {

/// Group in the high and element in the low 16 bits, as `DicomTag::combined` gives it,
/// so the keys serve as `case` labels.
constexpr std::uint32_t key(std::uint16_t group, std::uint16_t element)
{
    // The cast widens `group` before the shift. A bare `std::uint16_t` would be promoted to signed
    // `int`, and a group such as 0xFFFE shifted by 16 would not fit there. For example,
    // `key(0x0028, 0x0010)` gives 0x00280010.
    return (std::uint32_t{group} << 16) | element;
}

// The keys stand in ascending tag order, so a new one has an obvious place. Two constants with the
// same numbers would compile here, but used as labels of one `switch` they are rejected as
// duplicate cases.
inline constexpr std::uint32_t specificCharacterSet = key(0x0008, 0x0005);
inline constexpr std::uint32_t imageType = key(0x0008, 0x0008);
inline constexpr std::uint32_t sopInstanceUID = key(0x0008, 0x0018);
inline constexpr std::uint32_t studyDate = key(0x0008, 0x0020);
inline constexpr std::uint32_t modality = key(0x0008, 0x0060);
inline constexpr std::uint32_t studyDescription = key(0x0008, 0x1030);
inline constexpr std::uint32_t seriesDescription = key(0x0008, 0x103E);
inline constexpr std::uint32_t patientName = key(0x0010, 0x0010);
inline constexpr std::uint32_t patientID = key(0x0010, 0x0020);
inline constexpr std::uint32_t patientSex = key(0x0010, 0x0040);
inline constexpr std::uint32_t sliceThickness = key(0x0018, 0x0050);
inline constexpr std::uint32_t radiographicMagnification = key(0x0018, 0x1114);
// Spacing at the detector, unlike `pixelSpacing`, so the two keys must not be swapped. With a
// magnification factor of 2, a detector spacing of 0.2 mm corresponds to 0.1 mm in the object.
inline constexpr std::uint32_t imagerPixelSpacing = key(0x0018, 0x1164);
inline constexpr std::uint32_t studyInstanceUID = key(0x0020, 0x000D);
inline constexpr std::uint32_t seriesInstanceUID = key(0x0020, 0x000E);
inline constexpr std::uint32_t seriesNumber = key(0x0020, 0x0011);
inline constexpr std::uint32_t instanceNumber = key(0x0020, 0x0013);
inline constexpr std::uint32_t imagePositionPatient = key(0x0020, 0x0032);
// Six direction cosines in one value, joined by backslashes: three for the row direction, then
// three for the column direction.
inline constexpr std::uint32_t imageOrientationPatient = key(0x0020, 0x0037);
inline constexpr std::uint32_t sliceLocation = key(0x0020, 0x1041);
inline constexpr std::uint32_t samplesPerPixel = key(0x0028, 0x0002);
inline constexpr std::uint32_t photometricInterpretation = key(0x0028, 0x0004);
inline constexpr std::uint32_t numberOfFrames = key(0x0028, 0x0008);
inline constexpr std::uint32_t rows = key(0x0028, 0x0010);
inline constexpr std::uint32_t columns = key(0x0028, 0x0011);
inline constexpr std::uint32_t pixelSpacing = key(0x0028, 0x0030);
inline constexpr std::uint32_t bitsAllocated = key(0x0028, 0x0100);
inline constexpr std::uint32_t bitsStored = key(0x0028, 0x0101);
inline constexpr std::uint32_t highBit = key(0x0028, 0x0102);
inline constexpr std::uint32_t pixelRepresentation = key(0x0028, 0x0103);
inline constexpr std::uint32_t pixelSpacingCalibrationType = key(0x0028, 0x0A02);
inline constexpr std::uint32_t windowCenter = key(0x0028, 0x1050);
inline constexpr std::uint32_t windowWidth = key(0x0028, 0x1051);
// Applied together with `rescaleSlope`: output = stored value * slope + intercept. With slope 1
// and intercept -1024, a stored 1064 becomes 40.
inline constexpr std::uint32_t rescaleIntercept = key(0x0028, 0x1052);
inline constexpr std::uint32_t rescaleSlope = key(0x0028, 0x1053);
inline constexpr std::uint32_t presentationLutShape = key(0x2050, 0x0020);

} // namespace quor::dicom::tags
