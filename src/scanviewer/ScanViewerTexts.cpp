// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerTexts.h"

#include "library/LibraryFormatting.h"

#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

namespace quor::scanviewer {

// Turns plain values into the viewer's decisions and into the Russian sentences it shows, with no
// widget and no stored state. The functions depend on nothing but their arguments, except that
// checkModelUnits gives its question a random id. decideCentre relies on showsCTWithScan for its
// CT case, so the two cannot disagree. The measured numbers in the sentences go through fixed,
// which keeps their digits alike.
std::string fixed(double value, int decimals)
{
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the returned end pointer is
    // what bounds the text.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    // A negative value that rounds to zero loses its sign: -0.004 with 2 decimals is written
    // "-0.00" and returned as "0.00", while "-0.05" has a 5 in it and stays.
    return text.starts_with("-") && text.find_first_not_of("-0.") == std::string::npos
        ? text.substr(1)
        : text;
}

bool showsCTWithScan(const CentreInputs& in)
{
    if (!in.scanOpen || !in.visibleCT)
        return false;
    // Tested before the scan-only flags, so a registration shows the CT even while the orthodontic
    // panel or the articulator is on.
    if (in.registrationActive || in.registrationPending)
        return true;
    const bool scanOnly = in.scanOnlyChosen || in.orthodonticShown || in.articulatorActive;
    return !scanOnly;
}

ScanCentre decideCentre(const CentreInputs& in)
{
    if (!in.scanOpen)
        return ScanCentre::empty;
    // An exocad page wins over a prepared CT, so this test has to stay ahead of the CT one.
    if (in.hasHTML)
        return ScanCentre::exocad;
    if (showsCTWithScan(in))
        return ScanCentre::ct;
    return ScanCentre::scene;
}

std::optional<ScanUnitPrompt> checkModelUnits(scans::ScanRecordKind kind,
                                              const std::vector<scans::LoadedScanModel>& models)
{
    if (kind != scans::ScanRecordKind::nativeMesh || models.empty())
        return std::nullopt;
    float dimension = 0.0f;
    for (const auto& model : models) {
        // The extent comes from the mesh's own bounds, before the model's transform is applied.
        const scans::Float3 extent = model.mesh->bounds.maximum - model.mesh->bounds.minimum;
        dimension = std::max(dimension, extent.maxComponent());
    }
    for (const auto& model : models) {
        const scans::Float4& column = model.transform.columns[0];
        // The length of the first column is the scale along x. The negated comparison below also
        // catches NaN, and one scaled model is enough to drop the question for the whole scan.
        const float length = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
        // A model scaled once (by the user's earlier answer) is never asked about again.
        if (!(std::abs(length - 1.0f) <= 0.01f))
            return std::nullopt;
    }
    // An extent of 6.5 gives 10, 0.065 gives 1000 and 65 asks nothing. Exactly 0.2 still gives
    // 1000, while 20 and 0 ask nothing.
    float scale = 0.0f;
    if (dimension > 0.2f && dimension < 20.0f)
        scale = 10.0f;
    else if (dimension > 0.0f && dimension <= 0.2f)
        scale = 1000.0f;
    else
        return std::nullopt;
    return ScanUnitPrompt{core::Uuid::random(), dimension, scale};
}

std::string unitPromptMessage(float dimension)
{
    return "Максимальный размер " + fixed(dimension, 3)
        + ". Для стоматологического скана это выглядит необычно; Quor не будет менять геометрию без подтверждения.";
}

std::string unitScaleButtonTitle(float suggestedScale)
{
    // The exact comparison holds because checkModelUnits assigns the literal 10.0f and does not
    // compute it.
    return suggestedScale == 10.0f ? "Считать сантиметрами (×10)" : "Считать метрами (×1000)";
}

std::string deleteRecordMessage(std::size_t attachments)
{
    if (attachments > 0)
        return "Также будут удалены " + std::to_string(attachments)
            + " связей с КТ. Сами исследования КТ не затрагиваются.";
    return "Копия скана в библиотеке Quor будет удалена.";
}

double articulatorSliderValue(double value)
{
    // NaN would pass through round and clamp unchanged, so it is caught first. 12.26 gives 12.5;
    // 40.3 rounds to 40.5 and is then held at 40.
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(std::round(value * 2.0) / 2.0, 0.0, 40.0);
}

std::string articulatorStatus(float opening)
{
    if (opening > 0.01f)
        return "Виртуальный окклюдатор · открытие " + fixed(opening, 1) + " мм";
    return "Виртуальный окклюдатор · сомкнутое положение";
}

std::string confirmedBiteText(float rms, float coverage)
{
    // The coverage is a fraction: 0.873 is written as 87%.
    return "Положение подтверждено · RMS " + fixed(rms, 2) + " мм · покрытие "
        + fixed(static_cast<double>(coverage) * 100.0, 0) + "%";
}

std::string biteProposalMessage(float coverage, float rms, float maximum)
{
    return "Quor предлагает выровнять прикусные сканы. Совпадение поверхностей — "
        + fixed(static_cast<double>(coverage) * 100.0, 0) + "%. Среднее расхождение — " + fixed(rms, 2)
        + " мм, наибольшее — " + fixed(maximum, 2)
        + " мм. Проверьте положение зубов и подтвердите только если оно выглядит правильно.";
}

std::string occlusionSentence(float minimumDistance, double contactAreaMM2, double evaluatedAreaMM2)
{
    // An evaluated area of zero gives a share of 0 instead of a division by zero; 12 of 480 mm²
    // gives 2.5%.
    const double share = evaluatedAreaMM2 > 0.0 ? contactAreaMM2 * 100.0 / evaluatedAreaMM2 : 0.0;
    // A negative distance is an overlap and is reported ahead of contacts, with its sign turned:
    // -0.35 is written 0.35.
    if (minimumDistance < 0.0f)
        return "Фиолетовым показано перекрытие моделей до " + fixed(-static_cast<double>(minimumDistance), 2)
            + " мм по направлению смыкания · участки контакта " + fixed(share, 1) + "%";
    if (contactAreaMM2 > 0.0)
        return "Контакты найдены: минимальное расстояние " + fixed(minimumDistance, 2) + " мм · участки контакта "
            + fixed(share, 1) + "%";
    return "В исходном положении моделей контакты не найдены";
}

std::string stlFileName(scans::ScanModelRole role)
{
    return std::string(scans::ScanModelRoles::text(role)) + ".stl";
}

std::string infoStripText(const scans::ScanRecord& record)
{
    std::string text;
    // The date appears here as stored, whereas scanRowDetails formats it.
    for (const std::string* part : {&record.patientName, &record.studyDate, &record.title}) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += " · ";
        text += *part;
    }
    return text;
}

std::string scanRowDetails(const scans::ScanRecord& record)
{
    // A plain mesh carries no date: its line starts with the kind, not with a separator.
    const std::string date = library::formatDicomDate(record.studyDate);
    return (date.empty() ? std::string() : date + " · ")
        + (record.kind == scans::ScanRecordKind::exocadHTML ? "exocad HTML" : "3D-модели") + " · КТ: "
        + std::to_string(record.attachments.size());
}

std::vector<scans::ScanRecord> filteredScanRecords(const std::vector<scans::ScanRecord>& records,
                                                   std::string_view query)
{
    // The size is passed along because a string_view need not end in a zero. A query of blanks
    // becomes empty and keeps all records.
    const QString q = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toLower();
    if (q.isEmpty())
        return records;
    std::vector<scans::ScanRecord> kept;
    for (const auto& record : records) {
        // The date is matched in its stored form, not as scanRowDetails shows it. The break keeps
        // a record that matches in two fields from being added twice.
        for (const std::string* field : {&record.patientName, &record.title, &record.studyDate}) {
            if (QString::fromStdString(*field).toLower().contains(q)) {
                kept.push_back(record);
                break;
            }
        }
    }
    return kept;
}

} // namespace quor::scanviewer
