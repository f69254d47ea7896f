// SPDX-License-Identifier: LicenseRef-Quor
// One ONNX network on OpenCV's DNN module: the set-up and run the runtime plugins share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::onnx {

/// Why a network did not load or run. The plugins turn it into their own answer
/// (a null model, or the runtime's message), so no exception leaves them.
struct OnnxRunFailure {
    enum class Kind {
        unreadable, ///< no such file, or the bytes give no network
        failed,     ///< OpenCV refused the network or the run; `detail` is its own text
        unknown,    ///< something other than a std::exception was thrown
    };
    Kind kind = Kind::unknown;
    std::string detail;
};

/// One output of a run, read in place: its values stay valid until the runner's next
/// run or its end.
struct OnnxOutput {
    std::vector<int> shape; ///< the blob's sizes, outermost first
    std::span<const float> values;
    /// False when the network gave another depth and `values` are a float copy.
    bool float32 = true;
};

/// An ONNX network on OpenCV's DNN module, on its own backend and the CPU. Only the
/// runtime plugins link it (quor_onnx_runner), so the program starts without OpenCV.
/// Not thread-safe: one run at a time.
class OnnxRunner {
public:
    /// The network of `file`; `unreadable` when it is not a regular file or gives no network.
    static std::expected<OnnxRunner, OnnxRunFailure> fromFile(const std::filesystem::path& file);
    /// The network of `model`'s bytes, which are read during the call only.
    static std::expected<OnnxRunner, OnnxRunFailure> fromBytes(std::span<const std::uint8_t> model);

    OnnxRunner(OnnxRunner&&) noexcept;
    OnnxRunner& operator=(OnnxRunner&&) noexcept;
    ~OnnxRunner();

    /// Feeds `input`, a dense float tensor of `shape` borrowed for the call, to the input
    /// `inputName` and gives the outputs named in `outputNames`, in that order. `failed`
    /// when the values do not fill the shape.
    std::expected<std::span<const OnnxOutput>, OnnxRunFailure>
    run(std::string_view inputName, std::span<const float> input, std::span<const int> shape,
        std::span<const std::string> outputNames);

private:
    struct State;
    explicit OnnxRunner(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

/// A new `Model`, made from the runner of `file`'s network and owned by the caller; null
/// without a file, when it gives no network or when anything throws. The model plugins'
/// load entry points return it: no exception may leave a plugin.
template <typename Model>
Model* newModelOfFile(const char* file) noexcept
{
    try {
        if (!file)
            return nullptr;
        auto runner = OnnxRunner::fromFile(file);
        return runner ? new Model(std::move(*runner)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace quor::onnx
