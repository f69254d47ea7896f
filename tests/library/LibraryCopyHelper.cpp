// SPDX-License-Identifier: LicenseRef-Quor
// A child process that copies one study into a library, or deletes one, until it is
// killed (kill-safety tests of the library). Arguments: library folder, source folder;
// or "--delete", library folder, study folder.
#include "library/StudyLibrary.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc == 4 && std::string_view(argv[1]) == "--delete")
        return quor::library::StudyLibrary::deleteStudyFolder(argv[3], argv[2]) ? 0 : 1;
    if (argc != 3)
        return 2;
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(argv[2]))
        sources.push_back(entry.path());
    std::ranges::sort(sources);
    std::vector<quor::dicom::DicomFilePtr> files;
    for (const auto& source : sources)
        files.push_back(std::make_shared<const quor::dicom::DicomFile>(source, quor::dicom::DicomMetadata{},
                                                                        quor::core::ByteBuffer{}, std::nullopt, false, ""));
    auto series = std::make_shared<quor::dicom::DicomSeries>("1.2.3", "", "CT", 1, files);
    auto study = std::make_shared<quor::dicom::DicomStudy>("9.9", "", "20240315",
                                                           std::vector<quor::dicom::DicomSeriesPtr>{series});
    auto patient = std::make_shared<quor::dicom::DicomPatient>("id", "P", "A",
                                                               std::vector<quor::dicom::DicomStudyPtr>{study});
    const quor::library::StudyLibrary library{fs::path(argv[1])};
    return library.archiveNow({patient}, argv[2]).empty() ? 0 : 1;
}
