// SPDX-License-Identifier: LicenseRef-Quor
// The (group, element) key of a DICOM attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quor::dicom {

/// A DICOM attribute tag. Plain value; equal when both numbers are equal, and
/// hashable (`std::hash<DicomTag>`) so that tags can key sets and maps.
struct DicomTag {
    std::uint16_t group = 0;
    std::uint16_t element = 0;

    constexpr bool operator==(const DicomTag&) const = default;
    /// Orders by group, then element (the order of a data set).
    constexpr auto operator<=>(const DicomTag&) const = default;

    /// Group in the high and element in the low 16 bits.
    constexpr std::uint32_t combined() const { return (std::uint32_t{group} << 16) | element; }
};

/// The delimiters of a sequence's items (group FFFE), which carry no VR.
inline constexpr DicomTag kItem{0xFFFE, 0xE000};
inline constexpr DicomTag kItemDelimitation{0xFFFE, 0xE00D};
inline constexpr DicomTag kSequenceDelimitation{0xFFFE, 0xE0DD};

} // namespace quor::dicom

template <>
struct std::hash<quor::dicom::DicomTag> {
    std::size_t operator()(const quor::dicom::DicomTag& tag) const noexcept
    {
        // Feeds the group and then the element into the hash.
        return std::hash<std::uint32_t>{}(tag.combined());
    }
};
