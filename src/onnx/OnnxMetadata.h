// SPDX-License-Identifier: LicenseRef-Quor
// The metadata entries of an ONNX model file, read without a protobuf library.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quor::onnx {

/// The `metadata_props` of an ONNX ModelProto (field 14: key 1, value 2). Walks
/// the top-level fields by their wire types and skips everything else; none when
/// the bytes are not a well-formed message (a length past the end, a group, an
/// unknown wire type, an entry that is not two strings).
std::optional<std::map<std::string, std::string>> onnxMetadataProps(std::string_view bytes);

/// The same for a file; none when it cannot be read or is larger than 512 MiB.
std::optional<std::map<std::string, std::string>> onnxMetadataPropsOfFile(const std::filesystem::path& file);

} // namespace quor::onnx
