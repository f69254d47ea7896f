// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryNode.h"

#include <algorithm>

namespace quor::library {

LibraryNode LibraryNode::forStudies(const std::vector<dicom::DicomStudyPtr>& studies)
{
    const bool anyMultiSeries =
        std::ranges::any_of(studies, [](const dicom::DicomStudyPtr& study) { return study->series().size() >= 2; });
    if (!anyMultiSeries) {
        // A lone study without series must not become `Single`, since `front()` on its empty list
        // is undefined; it falls through to `Studies`, as does an empty input.
        if (studies.size() == 1 && !studies.front()->series().empty())
            return LibraryNode(Single{studies.front(), studies.front()->series().front()});
        return LibraryNode(Studies{studies});
    }
    // At this point some study has two or more series, so a lone study must be that one.
    if (studies.size() == 1)
        return LibraryNode(Series{studies.front(), studies.front()->series()});
    return LibraryNode(Full{studies});
}

} // namespace quor::library
