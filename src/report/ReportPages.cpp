// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportPages.h"

#include "report/ReportBlocks.h"
#include "report/ReportPageChrome.h"
#include "report/ReportPalette.h"

#include <cstdio>

namespace quor::report {

namespace {

// Builds a study report in two stages: the data first becomes flows of blocks, one for each part
// of the report, and the flows are then split into page-high pieces and framed. The small helpers
// here give the parts a common look for text, cards and tables. Framing waits until every flow has
// been split, because each page shows the total page count. The functions keep no state between
// calls, so the result depends on the data passed in and on the layout settings.
BlockPtr text(const QString& value, double size, QColor colour, QFont::Weight weight = QFont::Normal)
{
    return std::make_shared<TextBlock>(value, reportFont(size, weight), colour);
}

BlockPtr footnote(const QString& value)
{
    return text(value, 8, ReportPalette::muted());
}

/// A label 86 pt wide and its value beside it.
BlockPtr infoRow(const QString& label, const QString& value)
{
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{text(label, 9, ReportPalette::muted()), 86.0},
                                  {text(value, 10, ReportPalette::ink(), QFont::Medium), {}}},
        8.0, HStack::Align::top);
}

// The title is simply the first line of the stack, so it stands as far from the first row as the
// rows stand from each other.
BlockPtr infoCard(const QString& title, const std::vector<std::pair<QString, QString>>& rows)
{
    std::vector<BlockPtr> lines{text(title, 9, ReportPalette::accent(), QFont::Bold)};
    for (const auto& [label, value] : rows)
        lines.push_back(infoRow(label, value));
    return std::make_shared<VStack>(std::move(lines), 6.0);
}

BlockPtr table(QStringList headers, std::vector<double> widths, std::vector<BlockPtr> rows)
{
    return std::make_shared<ReportTable>(std::move(headers), std::move(widths), std::move(rows));
}

QString diameterText(double tubeRadiusMM)
{
    char buffer[32];
    // The data holds a radius but the table shows a diameter: a radius of 1.25 prints as "2.5 мм".
    // The size limit makes snprintf cut an overlong number instead of running past the buffer.
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.0 * tubeRadiusMM);
    return QString::fromLatin1(buffer) + QStringLiteral(" мм");
}

BlockPtr signatureLine(const QString& doctor)
{
    // A missing name becomes a space, so the block keeps its three parts and leaves a place above
    // the rule to sign by hand.
    auto block = std::make_shared<VStack>(
        std::vector<BlockPtr>{
            text(doctor.isEmpty() ? QStringLiteral(" ") : doctor, 11, ReportPalette::ink(), QFont::Medium),
            std::make_shared<BoxBlock>(1.0, ReportPalette::withOpacity(ReportPalette::ink(), 0.6)),
            text(QStringLiteral("Автор"), 8, ReportPalette::muted())},
        4.0);
    // The empty second column takes up part of the row, so the signature rule does not run across
    // the whole page.
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{block, {}}, {std::make_shared<BoxBlock>(1.0), {}}}, 40.0, HStack::Align::bottom);
}

} // namespace

// The cards, the snapshot heading and the snapshot block are added for every report; the
// description and the warnings only when there is something to show.
ReportFlow reportCoverContent(const ReportData& data)
{
    const ReportData::PatientInfo& p = data.patient;
    const ReportData::ScanInfo& s = data.scan;
    ReportFlow flow{{}, 18.0};
    auto patient = infoCard(QStringLiteral("ПАЦИЕНТ"), {{QStringLiteral("Имя"), p.name},
                                                        {QStringLiteral("ID"), p.id},
                                                        {QStringLiteral("Дата снимка"), p.studyDate},
                                                        {QStringLiteral("Модальность"), p.modality}});
    auto scan = infoCard(QStringLiteral("СКАН"),
                         {{QStringLiteral("Размер"), s.dims},
                          {QStringLiteral("Воксель"), s.voxelMM},
                          {QStringLiteral("FOV"), s.fovMM},
                          {QStringLiteral("Ориентация"), s.orientationOK
                                                             ? QStringLiteral("по DICOM, IPP/IOP согласованы")
                                                             : QStringLiteral("не определена: IPP/IOP нет или несогласованы")}});
    flow.items.push_back({std::make_shared<HStack>(std::vector<HStack::Item>{{patient, {}}, {scan, {}}}, 24.0,
                                                   HStack::Align::top)});
    // A lone dash counts as no description, just like an empty string, so neither produces a row.
    if (!p.studyDescription.isEmpty() && p.studyDescription != QStringLiteral("—"))
        flow.items.push_back({infoRow(QStringLiteral("Описание"), p.studyDescription)});
    if (!data.warnings.empty())
        flow.items.push_back({warningsBlock(data.warnings)});
    // The flag is set on section titles and on the spacer above the signature, the items that
    // belong with what comes after them.
    flow.items.push_back({sectionTitle(QStringLiteral("Снимки")), true});
    flow.items.push_back({snapshotBlock(data.snapshots)});
    return flow;
}

// Each section checks its own data and adds its title together with its table, so no title stands
// without one. With no data at all the flow is empty, which is why reportPages tests the same four
// conditions before calling this.
ReportFlow reportFindingsContent(const ReportData& data)
{
    ReportFlow flow{{}, 18.0};
    if (!data.measurements.empty()) {
        // Column widths are shares of the table width and add up to 1. The same list goes to the
        // rows and to the table, which keeps the cells under their headers; the sections below
        // follow the same pattern.
        const std::vector<double> widths{0.4, 0.3, 0.3};
        std::vector<BlockPtr> rows;
        for (const auto& m : data.measurements)
            rows.push_back(reportRow({m.plane, m.kind, m.value}, widths));
        flow.items.push_back({sectionTitle(QStringLiteral("Измерения")), true});
        flow.items.push_back(
            {table({QStringLiteral("Плоскость"), QStringLiteral("Тип"), QStringLiteral("Значение")}, widths,
                   std::move(rows))});
    }
    if (!data.implants.empty()) {
        const std::vector<double> widths{0.06, 0.2, 0.16, 0.26, 0.32};
        std::vector<BlockPtr> rows;
        for (const auto& implant : data.implants)
            rows.push_back(implantTableRow(implant, widths));
        flow.items.push_back({sectionTitle(QStringLiteral("Виртуальные модели имплантов")), true});
        flow.items.push_back({table({QStringLiteral("№"), QStringLiteral("Позиция"), QStringLiteral("Размер"),
                                     QStringLiteral("До НЧК"), QStringLiteral("Окружение модели")},
                                    widths, std::move(rows))});
        // Added inside the implant branch, so the note appears only when the table it explains
        // does.
        flow.items.push_back({footnote(QStringLiteral(
            "Позиция — по зубам, найденным моделью AI. Окружение модели оценено по плотности снимка и разметке зубов "
            "моделью AI; оба способа могут ошибаться. Порог расстояния до НЧК задаётся у канала. Измерения не "
            "определяют безопасность размещения."))});
    }
    if (!data.nerves.empty()) {
        const std::vector<double> widths{0.3, 0.2, 0.3, 0.2};
        std::vector<BlockPtr> rows;
        for (const auto& nerve : data.nerves)
            rows.push_back(reportRow({nerve.side, QString::number(nerve.points),
                                      nerve.finalized ? QStringLiteral("финализирован") : QStringLiteral("черновик"),
                                      diameterText(nerve.tubeRadiusMM)},
                                     widths));
        flow.items.push_back({sectionTitle(QStringLiteral("Нижнечелюстной канал")), true});
        flow.items.push_back({table({QStringLiteral("Сторона"), QStringLiteral("Точек"), QStringLiteral("Статус"),
                                     QStringLiteral("Диаметр")},
                                    widths, std::move(rows))});
    }
    if (data.airway) {
        const ReportData::AirwayRow& airway = *data.airway;
        const std::vector<double> widths{0.3, 0.4, 0.3};
        flow.items.push_back({sectionTitle(QStringLiteral("Дыхательные пути (AI)")), true});
        flow.items.push_back({table({QStringLiteral("Объём"), QStringLiteral("Самое узкое сечение"),
                                     QStringLiteral("Длина участка")},
                                    widths, {reportRow({airway.volume, airway.narrowest, airway.length}, widths)})});
        // The picture is optional within the airway section; the table above and the note below
        // are added without it too. The last argument comes to 0.6 x 523 = 313.8 points.
        if (airway.image)
            flow.items.push_back({std::make_shared<ImageBlock>(*airway.image, 260.0, 6.0, std::nullopt,
                                                               0.6 * ReportPageChrome::kContentWidth)});
        flow.items.push_back({footnote(airway.note)});
    }
    return flow;
}

ReportFlow reportTeethContent(const std::vector<ReportData::ToothRow>& rows, int part, int parts)
{
    // `part` counts from 1. A single run gets the plain title, while part 2 of 3 ends in "· 2/3".
    const QString title = parts < 2 ? QStringLiteral("Нумерация зубов (FDI)")
                                    : QStringLiteral("Нумерация зубов (FDI) · %1/%2").arg(part).arg(parts);
    const std::vector<double> widths{0.3, 0.7};
    std::vector<BlockPtr> cells;
    for (const auto& row : rows)
        cells.push_back(reportRow({QString::number(row.fdi), row.source}, widths));
    ReportFlow flow{{}, 12.0};
    flow.items.push_back({sectionTitle(title), true});
    flow.items.push_back({table({QStringLiteral("FDI"), QStringLiteral("Источник")}, widths, std::move(cells))});
    flow.items.push_back({footnote(QStringLiteral(
        "FDI — двузначная нотация (квадрант · позиция). «Модель» — номер по разметке модели AI, «правка» — исправлен "
        "вручную. Номера требуют визуальной проверки."))});
    return flow;
}

ReportFlow reportNotesContent(const ReportData& data)
{
    FrameBlock::Style box;
    box.padding = QMarginsF(12, 12, 12, 12);
    box.background = QColor::fromRgbF(0, 0, 0, 0.03F);
    box.outline = ReportPalette::rule();
    box.radius = 6.0;
    // The 24 matches the 12 point padding above and below, so the box is at least 144 points high
    // even for a single dash.
    box.minHeight = 120.0 + 24.0;
    const QString notes = data.notes.isEmpty() ? QStringLiteral("—") : data.notes;
    ReportFlow flow{{}, 14.0};
    flow.items.push_back({sectionTitle(QStringLiteral("Примечания")), true});
    flow.items.push_back({std::make_shared<FrameBlock>(text(notes, 11, ReportPalette::ink()), box)});
    // The flow's gap applies on both sides of the spacer, so on one page the signature block
    // starts 14 + 24 + 14 = 52 points below the notes box.
    flow.items.push_back({std::make_shared<BoxBlock>(24.0), true});
    flow.items.push_back({signatureLine(data.doctorName)});
    return flow;
}

ReportPageList reportPages(const ReportData& data)
{
    // Each flow is split on its own further down, so every part starts on a new page. The cover
    // and the notes are added unconditionally.
    std::vector<ReportFlow> flows{reportCoverContent(data)};
    // This has to name every section that reportFindingsContent can add; a section missing here
    // would be lost from a report that has no other findings.
    if (!data.measurements.empty() || !data.implants.empty() || !data.nerves.empty() || data.airway)
        flows.push_back(reportFindingsContent(data));
    // Division rounded up: 32 teeth give 57 / 26 = 2 runs, 26 give 51 / 26 = 1, and none give 25 /
    // 26 = 0, so no numbering page is made.
    const std::size_t runs = (data.teeth.size() + kTeethPerPage - 1) / kTeethPerPage;
    for (std::size_t k = 0; k < runs; ++k) {
        const auto first = data.teeth.begin() + static_cast<std::ptrdiff_t>(k * kTeethPerPage);
        // The last run stops at the end of the list, because moving an iterator past it is
        // undefined. With 32 teeth the runs cover indices 0 to 25 and 26 to 31.
        const auto last = k + 1 == runs ? data.teeth.end() : first + static_cast<std::ptrdiff_t>(kTeethPerPage);
        // The braces copy the run into a vector of its own, and k + 1 turns the zero-based index
        // into the part number shown in the title.
        flows.push_back(reportTeethContent({first, last}, static_cast<int>(k + 1), static_cast<int>(runs)));
    }
    flows.push_back(reportNotesContent(data));

    // Measured once for the whole report, since the clinic name, and with it the header, is the
    // same on every page.
    const double room = ReportPageChrome::contentHeight(data.clinicName);
    std::vector<BlockPtr> contents;
    // The loop keeps the list returned by paginate alive while it runs, so its blocks can be moved
    // out. One flow may give several pages, and they stay in report order.
    for (const ReportFlow& flow : flows)
        for (BlockPtr& page : paginate(flow.items, flow.gap, ReportPageChrome::kContentWidth, room))
            contents.push_back(std::move(page));
    ReportPageList pages;
    // Taken only after all flows are split, so overflow pages count too: a cover of two pages and
    // notes of one give "стр. 1 / 3" to "стр. 3 / 3".
    const int total = static_cast<int>(contents.size());
    for (int i = 0; i < total; ++i)
        pages.push_back(std::make_shared<ReportPageChrome>(data.clinicName, data.generatedAt, i + 1, total,
                                                           contents[static_cast<std::size_t>(i)]));
    return pages;
}

} // namespace quor::report
