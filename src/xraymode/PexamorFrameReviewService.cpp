// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorFrameReviewService.h"

#include "core/JsonStore.h"
#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorCorrectionModel.h"

#include <memory>

namespace quor::xraymode {

namespace Model = sensor::PexamorCorrectionModel;

std::expected<std::vector<std::uint8_t>, std::string>
verifyModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest)
{
    // The absent digest is answered before the file is opened, so the dereference below has a
    // value.
    if (!expectedDigest)
        return std::unexpected(std::string(PexamorReviewText::unsupportedModel));
    return Model::loadVerifiedModel(file, *expectedDigest);
}

std::expected<std::filesystem::path, std::string>
installModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest,
                 const std::filesystem::path& dataFolder)
{
    // The bytes that passed the check are the ones written; the chosen file is not read a second
    // time, so a later change to it does not reach CAI.mdl. A failed check returns its own
    // sentence and leaves the target as it was.
    auto bytes = verifyModelFile(file, expectedDigest);
    if (!bytes)
        return std::unexpected(bytes.error());
    const std::filesystem::path target = dataFolder / "CAI.mdl";
    // The explicit size keeps zero bytes inside the model from ending the view. It copies nothing,
    // so bytes has to outlive the write.
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = core::JsonStore::writeAtomically(target, view); !written)
        return std::unexpected(std::string("Не удалось установить модель восстановления."));
    return target;
}

PexamorFrameReviewService PexamorFrameReviewService::standard()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return Model::isRuntimeAvailable(); };
    // The path is worked out on each call, not stored, so a model installed while the program runs
    // is found next time.
    service.modelURL = [] {
        return sensor::PexamorCalibration::modelPath(sensor::PexamorCalibration::xrayDataFolder(),
                                                     Model::shippedModelFolder());
    };
    service.verifiedModel = [](const std::filesystem::path& file) { return Model::loadVerifiedModel(file); };
    service.runner = [](std::vector<std::uint8_t> model) -> sensor::PexamorInference {
        // The model moves into shared constant resources. Copies of the returned function share
        // one pointer, and the bytes live until the last copy goes.
        auto resources = std::make_shared<const Model::CorrectionResources>(
            Model::CorrectionResources{std::move(model), Model::runtimeLibraryPath()});
        return [resources](std::span<const float> tensor, int width, int height) {
            return Model::infer(tensor, width, height, *resources);
        };
    };
    service.installModel = [](const std::filesystem::path& file) {
        return installModelFile(file, std::string(Model::kApprovedDigest), sensor::PexamorCalibration::xrayDataFolder());
    };
    return service;
}

} // namespace quor::xraymode
