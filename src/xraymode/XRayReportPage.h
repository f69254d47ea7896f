// SPDX-License-Identifier: LicenseRef-Quor
// A4 report pages of X-ray images: one image per page with the patient, the image
// line, the picture with its marks, the teeth and comment, and the page counter.
#pragma once

#include "report/ReportPageView.h"
#include "xraymode/XRayPatientExport.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace quor::xraymode {

class XRayReportPage final : public report::ReportPageView {
public:
    /// The page of one item: its title, date and notes with its rendered picture.
    XRayReportPage(std::optional<xray::XRayPatient> patient, const XRayExportItem& item, QImage image, qint64 number,
                   qint64 count);
    void paint(QPainter& painter) const override;
    /// "2 / 5".
    QString counterText() const;
    /// The teeth line ("Зубы FDI · 11, 21"), empty without teeth.
    QString teethLine() const;
    /// The patient details row texts ("Карта № …", "Дата рождения …"), each only when known.
    QStringList detailTexts() const;

private:
    std::optional<xray::XRayPatient> m_patient;
    QString m_title;
    xray::XRayDate m_date;
    xray::XRayImageNotes m_notes;
    QImage m_image;
    qint64 m_number;
    qint64 m_count;
};

/// The rendered pictures of the items (adjustments and marks, from the processed
/// preview), in order; the first failure's sentence otherwise. Any thread.
std::expected<std::vector<QImage>, std::string> renderReportPictures(const std::vector<XRayExportItem>& items);

/// One page per item, numbered in order.
report::ReportPageList makeXRayReportPages(const std::vector<XRayExportItem>& items,
                                           const std::vector<QImage>& pictures,
                                           const std::optional<xray::XRayPatient>& patient);

} // namespace quor::xraymode
