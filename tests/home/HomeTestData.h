// SPDX-License-Identifier: LicenseRef-Quor
// Small DICOM trees and files for the start-screen tests.
#pragma once

#include "dicom/DicomPatient.h"
#include "dicom/DicomWriter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::home::test {

/// A series of `count` in-memory files with `bitsAllocated` and `urlPrefix` + index as URLs.
inline dicom::DicomSeriesPtr makeSeries(const std::string& id, std::size_t count, int bitsAllocated = 16,
                                        const std::string& modality = "CT")
{
    std::vector<dicom::DicomFilePtr> files;
    for (std::size_t i = 0; i < count; ++i) {
        dicom::DicomMetadata metadata;
        metadata.pixelFormat.bitsAllocated = bitsAllocated;
        files.push_back(std::make_shared<const dicom::DicomFile>(id + "/" + std::to_string(i) + ".dcm", metadata,
                                                                 core::ByteBuffer{}, std::nullopt, false,
                                                                 std::string(dicom::explicitVRLittleEndianUID)));
    }
    return std::make_shared<dicom::DicomSeries>(id, "", modality, 1, std::move(files));
}

inline dicom::DicomStudyPtr makeStudy(const std::string& id, std::vector<dicom::DicomSeriesPtr> series,
                                      std::optional<int> openedMinutesAgo, std::string date = "20240315")
{
    std::optional<dicom::DicomStudy::TimePoint> opened;
    if (openedMinutesAgo)
        opened = dicom::DicomStudy::TimePoint{} + std::chrono::hours(1000) - std::chrono::minutes(*openedMinutesAgo);
    return std::make_shared<dicom::DicomStudy>(id, "", std::move(date), std::move(series), std::nullopt, opened);
}

inline dicom::DicomPatientPtr makePatient(const std::string& id, const std::string& name,
                                          std::vector<dicom::DicomStudyPtr> studies, std::string patientID = "P-1")
{
    return std::make_shared<dicom::DicomPatient>(id, std::move(patientID), name, std::move(studies));
}

/// A Part-10 CT file of 2 x 2 16-bit pixels whose pixel data element holds
/// `pixelBytes` bytes (at least 8; the extra bytes follow the image).
std::vector<std::uint8_t> ctFile(std::size_t pixelBytes);

} // namespace quor::home::test
