// SPDX-License-Identifier: LicenseRef-Quor
// The shape in which the library shows one patient's studies.
#pragma once

#include "dicom/DicomStudy.h"

#include <variant>
#include <vector>

namespace quor::library {

/// How one patient's studies are laid out in the library: a single series, a
/// list of single-series studies, one study's series, or the full tree. Holds
/// the shared tree nodes (not copies), in the order they were given. A plain
/// value; main thread, like the nodes it refers to.
class LibraryNode {
public:
    /// Exactly one study with exactly one series.
    struct Single {
        dicom::DicomStudyPtr study;
        dicom::DicomSeriesPtr series;
    };
    /// No study has two or more series (also an empty list).
    struct Studies {
        std::vector<dicom::DicomStudyPtr> studies;
    };
    /// Exactly one study, with two or more series.
    struct Series {
        dicom::DicomStudyPtr study;
        std::vector<dicom::DicomSeriesPtr> series;
    };
    /// Several studies, at least one with two or more series.
    struct Full {
        std::vector<dicom::DicomStudyPtr> studies;
    };
    using Shape = std::variant<Single, Studies, Series, Full>;

    /// A node of one of the four shapes.
    template <typename Alternative>
    explicit LibraryNode(Alternative alternative) : m_shape(std::in_place_type<Alternative>, std::move(alternative))
    {
    }

    /// The shape for a patient's studies.
    static LibraryNode forStudies(const std::vector<dicom::DicomStudyPtr>& studies);

    const Shape& shape() const { return m_shape; }

private:
    Shape m_shape;
};

} // namespace quor::library
