// SPDX-License-Identifier: LicenseRef-Quor
// The correction network of a sensor frame: the approved model file, its check, the
// runtime plugin and one inference through the bridge. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quor::sensor::PexamorCorrectionModel {

/// The largest model file accepted: 16 MiB.
inline constexpr std::size_t kModelReadLimit = 16'777'216;
/// The SHA-256 of the one approved model, the "CAI.mdl" the program ships (64
/// lower-case hex digits). A model file is used only when its own digest equals it.
extern const char* const kApprovedDigest;

inline constexpr char kUnsupportedModel[] = "Выберите файл CAI.mdl из штатного комплекта проверенного Z1.";
inline constexpr char kInferenceFailedPrefix[] = "Ошибка восстановления кадра. ";

/// What one correction needs: the accepted model's bytes and the runtime plugin.
struct CorrectionResources {
    std::vector<std::uint8_t> model;
    std::filesystem::path runtimeURL;
};

/// The runtime plugin's place for the running program (the file is not looked at).
std::filesystem::path runtimeLibraryPath();

/// True when the bridge can run and `runtime` is a readable regular file.
bool isRuntimeAvailable(const std::filesystem::path& runtime = runtimeLibraryPath());

/// The folder of the program's own "CAI.mdl": share/quor/Pexamor beside an installed
/// program when it holds one, else the source tree's resources/models.
std::filesystem::path shippedModelFolder();

/// At most `limit` + 1 bytes from the start of `file`. Fails with the file system's
/// sentence; a folder, a device or a pipe is refused as not the approved model.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
readModelFile(const std::filesystem::path& file, std::size_t limit = kModelReadLimit);

/// 64 lower-case hex digits of the SHA-256 of `bytes`.
std::string digestText(std::span<const std::uint8_t> bytes);

/// The bytes of `file` when their digest equals `approvedDigest`; `kUnsupportedModel`
/// otherwise (a file over the limit can never match), or the file system's sentence.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
loadVerifiedModel(const std::filesystem::path& file, std::string_view approvedDigest = kApprovedDigest);

/// The bridge's message in `buffer`: the bytes up to the first NUL (all when there is
/// none), a character cut at the end replaced by U+FFFD.
std::string bridgeMessage(std::span<const char> buffer);

/// Runs the model on `input` (3 × `height` × `width` values) through the bridge and
/// returns `height` × `width` values, or "Ошибка восстановления кадра. " with the
/// bridge's message (cut to 511 bytes, a broken last character replaced).
[[nodiscard]] std::expected<std::vector<float>, std::string>
infer(std::span<const float> input, int width, int height, const CorrectionResources& resources);

} // namespace quor::sensor::PexamorCorrectionModel
