// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCorrectionModel.h"

#include "archive/FileErrorText.h"
#include "core/Sha256.h"
#include "core/Text.h"
#include "platform/PluginLibrary.h"
#include "sensor/PexamorBoundedRead.h"
#include "sensor/PexamorCaiBridge.h"
#include "sensor/PexamorCalibration.h"

#include <array>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quor::sensor::PexamorCorrectionModel {

// The digest of resources/models/CAI.mdl; a test keeps the two together.
namespace {

// Checks the correction model's file against a known digest and runs the model through the bridge.
// loadVerifiedModel reads a bounded number of bytes, hashes them and returns those same bytes,
// which travel with the runtime's path in CorrectionResources to infer. infer does not repeat the
// digest check, so it depends on its caller for an accepted model. Failures come back as finished
// sentences for the user, not as codes.
constexpr std::size_t kErrorBufferSize = 512;

} // namespace

// Compared as text with the output of digestText, so it must stay in lower case and change
// together with the model file.
const char* const kApprovedDigest = "ebea95935512b602d294a95c48a83b418b047803d3e6474b4579a4f2bceaff7f";


// The scan is bounded by the buffer's size, so a message that fills it without a NUL is taken
// whole and an empty buffer gives an empty text.
std::string bridgeMessage(std::span<const char> buffer)
{
    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != '\0')
        ++length;
    // Control characters and bytes that are not UTF-8 (a character cut at the end)
    // become U+FFFD, so a runtime's text cannot break the sentence it is shown in.
    return core::printableText(std::string_view(buffer.data(), length));
}

std::filesystem::path runtimeLibraryPath() { return platform::PluginLibrary::pathOf(kCaiRuntimePlugin); }

bool isRuntimeAvailable(const std::filesystem::path& runtime)
{
    // stat follows symbolic links, so a link to a regular file counts. The answer holds only for
    // this moment; the file can still vanish before it is used.
    struct stat info {};
    return caiRuntimeAvailable() && !runtime.empty() && ::stat(runtime.c_str(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(runtime.c_str(), R_OK) == 0;
}

std::filesystem::path shippedModelFolder()
{
    const std::filesystem::path installed = PexamorCalibration::bundleFolder();
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing; it simply
    // selects the build-time path, whose existence is not checked here.
    if (!installed.empty() && std::filesystem::is_regular_file(installed / "CAI.mdl", error))
        return installed;
    return std::filesystem::path(QUOR_SOURCE_MODEL_DIR);
}

std::expected<std::vector<std::uint8_t>, std::string> readModelFile(const std::filesystem::path& file,
                                                                    std::size_t limit)
{
    auto bytes = readBoundedRegularFile(file, limit);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error().notRegularFile)
        return std::unexpected(std::string(kUnsupportedModel));
    return std::unexpected("Не удалось прочитать файл модели: "
                           + archive::describeFileError(std::error_code(bytes.error().error, std::generic_category()))
                           + ".");
}

std::string digestText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::string& byte : core::hexByteStrings(core::Sha256().add(bytes).finish()))
        text += byte;
    return text;
}

std::expected<std::vector<std::uint8_t>, std::string> loadVerifiedModel(const std::filesystem::path& file,
                                                                        std::string_view approvedDigest)
{
    // The file is read once and never reopened, so a change on disk after this line cannot
    // separate the checked bytes from the returned ones.
    auto bytes = readModelFile(file, kModelReadLimit);
    if (!bytes)
        return std::unexpected(bytes.error());
    // An approved digest of the wrong length is refused before any hashing is done.
    if (approvedDigest.size() != 64 || digestText(*bytes) != approvedDigest)
        return std::unexpected(std::string(kUnsupportedModel));
    return bytes;
}

std::expected<std::vector<float>, std::string> infer(std::span<const float> input, int width, int height,
                                                     const CorrectionResources& resources)
{
    // Non-positive dimensions give 0 samples; converting a negative int to size_t directly would
    // ask for an enormous output.
    const std::size_t samples = width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    std::vector<float> output(samples, 0.0f);
    // Zero-filled, so if the bridge fails without writing a message, only the prefix sentence is
    // returned.
    std::array<char, kErrorBufferSize> error{};
    const std::string path = resources.runtimeURL.string();
    // The bridge takes height before width, the reverse of this function's own parameters;
    // swapping them would still compile.
    if (caiRunModel(path.c_str(), resources.model.data(), resources.model.size(), input.data(), input.size(), height,
                    width, output.data(), output.size(), error.data(), error.size()))
        return output;
    return std::unexpected(kInferenceFailedPrefix + bridgeMessage(error));
}

} // namespace quor::sensor::PexamorCorrectionModel
