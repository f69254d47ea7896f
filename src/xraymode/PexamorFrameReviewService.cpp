// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorFrameReviewService.h"

#include "core/JsonStore.h"
#include "core/Sha256.h"
#include "sensor/PexamorCalibration.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace quor::xraymode {

namespace {

std::string hex(const core::Sha256::Digest& digest)
{
    std::string text;
    for (const std::string& byte : core::hexByteStrings(digest))
        text += byte;
    return text;
}

std::optional<std::string> bundledDigest()
{
    std::ifstream in(sensor::PexamorCalibration::bundleFolder() / "CAI.mdl.sha256");
    std::optional<std::string> digest(std::in_place);
    if (!(in >> *digest) || digest->size() != 64)
        digest.reset();
    return digest;
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string>
verifyModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected("Не удалось прочитать файл модели: " + std::string(std::strerror(errno)) + ".");
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected("Не удалось прочитать файл модели: " + std::string(std::strerror(error)) + ".");
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        if (bytes.size() > kMaxModelBytes)
            break;
    }
    ::close(fd);
    if (!expectedDigest || bytes.size() > kMaxModelBytes || hex(core::Sha256().add(bytes).finish()) != *expectedDigest)
        return std::unexpected(std::string(PexamorReviewText::unsupportedModel));
    return bytes;
}

std::expected<std::filesystem::path, std::string>
installModelFile(const std::filesystem::path& file, const std::optional<std::string>& expectedDigest,
                 const std::filesystem::path& dataFolder)
{
    auto bytes = verifyModelFile(file, expectedDigest);
    if (!bytes)
        return std::unexpected(bytes.error());
    const std::filesystem::path target = dataFolder / "CAI.mdl";
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = core::JsonStore::writeAtomically(target, view); !written)
        return std::unexpected(std::string("Не удалось установить модель восстановления."));
    return target;
}

PexamorFrameReviewService PexamorFrameReviewService::standard()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return sensor::PexamorCalibration::modelPath(); };
    service.verifiedModel = [](const std::filesystem::path& file) { return verifyModelFile(file, bundledDigest()); };
    service.runner = [](std::vector<std::uint8_t>) -> sensor::PexamorInference {
        return [](std::span<const float>, int, int) -> std::expected<std::vector<float>, std::string> {
            return std::unexpected(std::string(PexamorReviewText::missingRuntime));
        };
    };
    service.installModel = [](const std::filesystem::path& file) {
        return installModelFile(file, bundledDigest(), sensor::PexamorCalibration::xrayDataFolder());
    };
    return service;
}

} // namespace quor::xraymode
