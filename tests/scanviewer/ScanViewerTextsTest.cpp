// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::scanviewer {
namespace {

using scans::ScanModelRole;

TEST(ScanViewerCentre, PrecedenceFollowsScanPageCTAndScanOnlyDisplay)
{
    struct Case {
        const char* name;
        CentreInputs in;
        ScanCentre expected;
    };
    // The starting case: a scan is open, it has no HTML page and a CT is visible. Each case below
    // changes only the fields it names.
    CentreInputs ct{true, false, true};
    // Takes the inputs by value, so a change made for one case cannot leak into ct or into the
    // next case.
    auto with = [](CentreInputs in, auto change) {
        change(in);
        return in;
    };
    const Case cases[] = {
        {"nothing open", {}, ScanCentre::empty},
        {"nothing open, CT kept", with(ct, [](auto& i) { i.scanOpen = false; }), ScanCentre::empty},
        {"exocad page wins over a CT", with(ct, [](auto& i) { i.hasHTML = true; }), ScanCentre::exocad},
        {"CT prepared", ct, ScanCentre::ct},
        {"no CT", with(ct, [](auto& i) { i.visibleCT = false; }), ScanCentre::scene},
        {"scan only chosen", with(ct, [](auto& i) { i.scanOnlyChosen = true; }), ScanCentre::scene},
        {"orthodontic panel", with(ct, [](auto& i) { i.orthodonticShown = true; }), ScanCentre::scene},
        {"articulator", with(ct, [](auto& i) { i.articulatorActive = true; }), ScanCentre::scene},
        {"registration overrides scan only",
         with(ct, [](auto& i) {
             // Registration needs the CT on screen, as its target points are picked there, so it
             // outranks the choice to show the scan only.
             i.scanOnlyChosen = true;
             i.registrationActive = true;
         }),
         ScanCentre::ct},
        {"pending result overrides the articulator",
         with(ct, [](auto& i) {
             i.articulatorActive = true;
             // A result still pending has the same force as a running registration, even though
             // registrationActive stays false here.
             i.registrationPending = true;
         }),
         ScanCentre::ct},
        {"registration without a CT", with(ct, [](auto& i) {
             // The override works only with a visible CT; without one there is nothing to bring to
             // the centre and the scene stays.
             i.visibleCT = false;
             i.registrationActive = true;
         }),
         ScanCentre::scene},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideCentre(c.in), c.expected) << c.name;
}

scans::LoadedScanModel modelOfExtent(float extent, ScanModelRole role = ScanModelRole::upper, float scale = 1.0f)
{
    scans::LoadedScanModel model;
    model.record.role = role;
    scans::ScanMesh mesh;
    // The mesh gets bounds but no vertices, so the unit check has to work from the bounds. The
    // sides are extent, extent / 2 and extent / 4, which makes x the largest one and the size to
    // be reported.
    mesh.bounds = {{0, 0, 0}, {extent, extent / 2, extent / 4}};
    model.mesh = std::make_shared<const scans::ScanMesh>(std::move(mesh));
    model.transform = scans::uniformScale(scale);
    return model;
}

TEST(ScanViewerUnits, TheQuestionFollowsTheLargestExtent)
{
    struct Case {
        float extent;
        std::optional<float> scale;
    };
    // The values sit on the limits: up to and including 0.2 the factor is 1000, from there to just
    // below 20 it is 10, and from 20 on nothing is asked. So 0.06 becomes 60 and 6.0 becomes 60 as
    // well. An extent of 0 has no size to judge and raises no question.
    for (const Case c : {Case{0.06f, 1000.0f}, Case{0.2f, 1000.0f}, Case{0.21f, 10.0f}, Case{6.0f, 10.0f},
                         Case{19.9f, 10.0f}, Case{20.0f, std::nullopt}, Case{50.0f, std::nullopt},
                         Case{0.0f, std::nullopt}}) {
        const auto prompt = checkModelUnits(scans::ScanRecordKind::nativeMesh, {modelOfExtent(c.extent)});
        ASSERT_EQ(prompt.has_value(), c.scale.has_value()) << c.extent;
        if (prompt) {
            EXPECT_EQ(prompt->suggestedScale, *c.scale) << c.extent;
            // The prompt reports the size as measured, before the suggested factor is applied.
            EXPECT_EQ(prompt->dimension, c.extent);
        }
    }
    const auto metres = checkModelUnits(scans::ScanRecordKind::nativeMesh, {modelOfExtent(0.06f)});
    ASSERT_TRUE(metres);
    EXPECT_EQ(unitPromptMessage(metres->dimension),
              "Максимальный размер 0.060. Для стоматологического скана это выглядит необычно; Quor не будет менять "
              "геометрию без подтверждения.");
    EXPECT_EQ(unitScaleButtonTitle(metres->suggestedScale), "Считать метрами (×1000)");
    EXPECT_EQ(unitScaleButtonTitle(10), "Считать сантиметрами (×10)");
    // A scaled model ends the check even when another one is tiny; exocad pages never ask.
    EXPECT_FALSE(checkModelUnits(scans::ScanRecordKind::nativeMesh,
                                 {modelOfExtent(0.06f), modelOfExtent(40, ScanModelRole::lower, 1.02f)}));
    // The same tiny model raised the question above, so here the record kind alone silences it.
    EXPECT_FALSE(checkModelUnits(scans::ScanRecordKind::exocadHTML, {modelOfExtent(0.06f)}));
    EXPECT_FALSE(checkModelUnits(scans::ScanRecordKind::nativeMesh, {}));
}

TEST(ScanViewerTexts, SentencesOfTheQuestionsAndJobs)
{
    EXPECT_EQ(deleteRecordMessage(3), "Также будут удалены 3 связей с КТ. Сами исследования КТ не затрагиваются.");
    // Without links to a CT the sentence changes altogether instead of reporting 0 links.
    EXPECT_EQ(deleteRecordMessage(0), "Копия скана в библиотеке Quor будет удалена.");
    EXPECT_EQ(confirmedBiteText(0.42f, 0.9f), "Положение подтверждено · RMS 0.42 мм · покрытие 90%");
    // A negative distance means overlap and is printed without its sign; the share is 12 / 400 =
    // 3.0%.
    EXPECT_EQ(occlusionSentence(-0.37f, 12.0, 400.0),
              "Фиолетовым показано перекрытие моделей до 0.37 мм по направлению смыкания · участки контакта 3.0%");
    EXPECT_EQ(occlusionSentence(0.05f, 8.0, 400.0),
              "Контакты найдены: минимальное расстояние 0.05 мм · участки контакта 2.0%");
    EXPECT_EQ(occlusionSentence(0.4f, 0.0, 400.0), "В исходном положении моделей контакты не найдены");
    // No evaluated area: a share of 0 instead of a division by zero.
    EXPECT_EQ(occlusionSentence(-0.2f, 5.0, 0.0),
              "Фиолетовым показано перекрытие моделей до 0.20 мм по направлению смыкания · участки контакта 0.0%");
    EXPECT_EQ(stlFileName(ScanModelRole::upper), "upper.stl");
    EXPECT_EQ(stlFileName(ScanModelRole::buccalLeft), "buccalLeft.stl");
    EXPECT_EQ(articulatorStatus(12.5f), "Виртуальный окклюдатор · открытие 12.5 мм");
    // An opening this small counts as closed, so the text names the closed position instead of
    // showing 0.0.
    EXPECT_EQ(articulatorStatus(0.01f), "Виртуальный окклюдатор · сомкнутое положение");
    // Rounding leaves a zero here, and its minus sign must go too, or the text would read "-0.00".
    EXPECT_EQ(fixed(-0.001, 2), "0.00");
    scans::ScanRecord record;
    record.title = "Верхняя";
    // Empty fields are left out together with their separators. The date further down appears as
    // stored, not in the dotted form of the row details.
    EXPECT_EQ(infoStripText(record), "Верхняя");
    record.patientName = "Иванов";
    record.studyDate = "20240115";
    EXPECT_EQ(infoStripText(record), "Иванов · 20240115 · Верхняя");
}

TEST(ScanViewerTexts, ArticulatorSliderStepsByHalfMillimetres)
{
    // Rounding goes to the nearest half: 12.26 * 2 = 24.52 becomes 25, thus 12.5, and the tie at
    // 0.25 goes up to 0.5. Values outside 0 to 40 end at the nearer limit.
    const std::pair<double, double> cases[] = {{12.26, 12.5}, {0.2, 0.0}, {0.25, 0.5}, {39.9, 40.0}, {55.0, 40.0},
                                               {-3.0, 0.0}};
    for (const auto& [dragged, stored] : cases)
        EXPECT_EQ(articulatorSliderValue(dragged), stored) << dragged;
}

TEST(ScanViewerTexts, TheRowDetailsLeaveOutAMissingDate)
{
    scans::ScanRecord dated;
    dated.studyDate = "20240115";
    // Only the number of attachments reaches the text, so default ones are enough.
    dated.attachments.resize(2);
    scans::ScanRecord page = dated;
    page.kind = scans::ScanRecordKind::exocadHTML;
    scans::ScanRecord mesh; // an imported STL has no date
    const std::pair<scans::ScanRecord, std::string> cases[] = {
        {dated, "15.01.2024 · 3D-модели · КТ: 2"},
        {page, "15.01.2024 · exocad HTML · КТ: 2"},
        {mesh, "3D-модели · КТ: 0"},
    };
    for (const auto& [record, details] : cases)
        EXPECT_EQ(scanRowDetails(record), details);
}

TEST(ScanViewerTexts, LibrarySearchIsAPlainSubstringOfStoredTexts)
{
    scans::ScanRecord ivanov, other;
    ivanov.patientName = "Иванов Иван";
    ivanov.studyDate = "20240115";
    other.patientName = "Петров";
    other.title = "Контроль";
    other.studyDate = "20230301";
    const std::vector<scans::ScanRecord> records{ivanov, other};
    auto names = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const auto& r : filteredScanRecords(records, query))
            out.push_back(r.patientName);
        return out;
    };
    EXPECT_EQ(names(" иван "), std::vector<std::string>{"Иванов Иван"});
    // Case is ignored for Cyrillic letters too, which a plain ASCII conversion would not manage.
    EXPECT_EQ(names("ИВАН"), std::vector<std::string>{"Иванов Иван"});
    EXPECT_EQ(names("2024"), std::vector<std::string>{"Иванов Иван"});
    // The date is searched as stored, "20240115", so the form shown in the list finds nothing.
    EXPECT_TRUE(names("15.01.2024").empty());
    // The match comes from the title "Контроль"; the patient's name does not contain the query.
    EXPECT_EQ(names("контр"), std::vector<std::string>{"Петров"});
    // Spaces are trimmed first, which leaves an empty query, and that keeps both records.
    EXPECT_EQ(names("  ").size(), 2u);
}

} // namespace
} // namespace quor::scanviewer
