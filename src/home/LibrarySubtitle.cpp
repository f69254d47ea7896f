// SPDX-License-Identifier: LicenseRef-Quor
#include "home/LibrarySubtitle.h"

#include "desktop/QtText.h"
#include "library/LibraryFormatting.h"

namespace quor::home {

namespace {

using desktop::qText;

} // namespace

// Produces the short texts of the sidebar rows from study and series data. subtitleParts() decides
// which pieces a caption has, leaving date or description unset when there is nothing to show, and
// subtitleText() joins the pieces that are set.
LibrarySubtitleParts subtitleParts(const dicom::DicomStudy& study, const dicom::DicomSeries* series)
{
    LibrarySubtitleParts parts;
    if (!study.date().empty())
        parts.date = qText(library::formatDicomDate(study.date()));
    if (series) {
        if (!series->description().empty() && series->description() != study.description())
            parts.description = qText(series->description());
        parts.count = qText(library::formatSliceCount(series->sliceCount()));
    } else {
        parts.description =
            study.description().empty() ? QStringLiteral("Без описания") : qText(study.description());
        parts.count = qText(library::formatSeriesCount(static_cast<std::int64_t>(study.series().size())));
    }
    return parts;
}

QString subtitleText(const LibrarySubtitleParts& parts)
{
    QString text = parts.date.value_or(QString{});
    // The separator goes in only after existing text: date "A", no description and count "C" give
    // "A · C"; a count alone gives "C".
    if (parts.description)
        text += (text.isEmpty() ? QString{} : QStringLiteral(" · ")) + *parts.description;
    return text + (text.isEmpty() ? QString{} : QStringLiteral(" · ")) + parts.count;
}

QString seriesNumberText(std::int64_t number)
{
    return QString::asprintf("%03lld", static_cast<long long>(number));
}

QString thumbnailLabel(const dicom::DicomStudy& study)
{
    // The emptiness test comes first because front() on an empty list is undefined.
    if (study.series().empty() || study.series().front()->modality().empty())
        return QStringLiteral("?");
    return qText(study.series().front()->modality());
}

} // namespace quor::home
