// SPDX-License-Identifier: LicenseRef-Quor
// Runs the program's sensor frame processing on frames of
// resources/models/sensor_frame_phantom.py, with the correction network and without
// it, and prints the error of each frame over the samples the network decides.
//   quor_caieval [--model FILE] [--band-tolerance K] FRAME.qcf...
// Without --model the shipped, approved CAI.mdl is used; a given file is run as it is
// (a candidate network has not been approved yet). K replaces the band read-out
// check's step tolerance (below 0: always the network's band rows). One tab-separated line per frame,
// then the means and the number of frames the network made worse.
#include "CaiFrameFile.h"
#include "CaiFrameScore.h"

#include "sensor/PexamorCorrectionModel.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quor;
namespace Model = sensor::PexamorCorrectionModel;

struct Totals {
    double mae[3] = {};
    double rmse[3] = {};
    double psnr[3] = {};
    int frames = 0;
    int worse = 0;

    void add(const caieval::CaiFrameResult& r)
    {
        const caieval::CaiScore* scores[3] = {&r.corrected, &r.uncorrected, &r.raw};
        for (int k = 0; k < 3; ++k) {
            mae[k] += scores[k]->maeLog10;
            rmse[k] += scores[k]->rmseCounts;
            psnr[k] += scores[k]->psnr;
        }
        ++frames;
    }
};

void printScore(const caieval::CaiScore& s) { std::printf("\t%.5f\t%.2f\t%.2f", s.maeLog10, s.rmseCounts, s.psnr); }

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path modelFile = Model::shippedModelFolder() / "CAI.mdl";
    bool verify = true;
    float bandTolerance = sensor::PexamorBandReadout::kStepTolerance;
    std::vector<std::filesystem::path> frames;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--model" && a + 1 < argc) {
            modelFile = argv[++a];
            verify = false;
        } else if (arg == "--band-tolerance" && a + 1 < argc) {
            bandTolerance = std::stof(argv[++a]);
        } else {
            frames.emplace_back(arg);
        }
    }
    auto model = verify ? Model::loadVerifiedModel(modelFile) : Model::readModelFile(modelFile);
    if (!model) {
        std::fprintf(stderr, "%s\n", model.error().c_str());
        return 1;
    }
    const Model::CorrectionResources resources{std::move(*model), Model::runtimeLibraryPath()};
    const sensor::PexamorInference infer = [&resources](std::span<const float> tensor, int width, int height) {
        return Model::infer(tensor, width, height, resources);
    };
    std::printf("frame\ttag\tsamples\tcai_mae_log10\tcai_rmse\tcai_psnr\tplain_mae_log10\tplain_rmse\tplain_psnr"
                "\traw_mae_log10\traw_rmse\traw_psnr\tband_cai_mae\tband_cai_rmse\tband_plain_mae\tband_plain_rmse\tworse\n");
    Totals totals;
    for (const auto& path : frames) {
        auto frame = caieval::readCaiFrameFile(path);
        if (!frame) {
            std::fprintf(stderr, "%s\n", frame.error().c_str());
            return 1;
        }
        auto result = caieval::judgeFrame(*frame, infer, bandTolerance);
        if (!result) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), result.error().c_str());
            return 1;
        }
        const bool worse = result->corrected.maeLog10 > result->uncorrected.maeLog10
                           || result->corrected.rmseCounts > result->uncorrected.rmseCounts;
        totals.add(*result);
        totals.worse += worse ? 1 : 0;
        std::printf("%s\t%s\t%zu", path.filename().c_str(), frame->tag.c_str(), result->corrected.samples);
        printScore(result->corrected);
        printScore(result->uncorrected);
        printScore(result->raw);
        std::printf("\t%.5f\t%.2f\t%.5f\t%.2f", result->correctedBand.maeLog10, result->correctedBand.rmseCounts,
                    result->uncorrectedBand.maeLog10, result->uncorrectedBand.rmseCounts);
        std::printf("\t%d\n", worse ? 1 : 0);
        std::fflush(stdout);
    }
    if (totals.frames == 0)
        return 0;
    const double n = totals.frames;
    std::printf("# mean over %d frames: with the network %.5f log10, %.2f counts, %.2f dB; without it %.5f, %.2f, %.2f;"
                " raw %.5f, %.2f, %.2f; frames made worse: %d\n",
                totals.frames, totals.mae[0] / n, totals.rmse[0] / n, totals.psnr[0] / n, totals.mae[1] / n,
                totals.rmse[1] / n, totals.psnr[1] / n, totals.mae[2] / n, totals.rmse[2] / n, totals.psnr[2] / n,
                totals.worse);
    return 0;
}
