// SPDX-License-Identifier: LicenseRef-Quor
#include "onnx/OnnxRunner.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <exception>
#include <system_error>

namespace quor::onnx {

// Loads an ONNX network into OpenCV's DNN module and runs it on float input, answering with views
// of the output values. The loaders and run do their work inside one guard that turns exceptions
// into failure values. The network, its output blobs and the views of them live together in a heap
// state, so moving a runner does not move what the views point to. Each run that passes the input
// check replaces the previous outputs.
struct OnnxRunner::State {
    cv::dnn::Net net;
    /// The outputs share the network's own blobs; holding them keeps the values
    /// readable in place until the next run.
    std::vector<cv::Mat> blobs;
    std::vector<OnnxOutput> outputs;
};

namespace {

/// `work`'s answer, with OpenCV's exceptions turned into failures.
template <typename Work>
auto guarded(const Work& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::exception& failure) {
        return std::unexpected(OnnxRunFailure{OnnxRunFailure::Kind::failed, failure.what()});
    } catch (...) {
        return std::unexpected(OnnxRunFailure{OnnxRunFailure::Kind::unknown, {}});
    }
}

std::expected<cv::dnn::Net, OnnxRunFailure> onCpu(cv::dnn::Net net)
{
    // An empty network is caught here, so a runner is not made around one.
    if (net.empty())
        return std::unexpected(OnnxRunFailure{OnnxRunFailure::Kind::unreadable, {}});
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
}

/// The output of `blob`: read in place when it holds dense floats, else converted
/// into a dense float matrix that takes its place.
OnnxOutput outputOf(cv::Mat& blob)
{
    OnnxOutput out;
    // The shape is copied into the output, so it does not depend on the blob, unlike the values.
    out.shape.assign(blob.size.p, blob.size.p + blob.dims);
    out.float32 = blob.depth() == CV_32F;
    // Float data with gaps between rows is copied too, because the span needs one unbroken block;
    // the float32 flag stays true in that case.
    if (!out.float32 || !blob.isContinuous()) {
        cv::Mat converted;
        blob.convertTo(converted, CV_32F);
        blob = converted;
    }
    if (!blob.empty())
        out.values = std::span<const float>(blob.ptr<float>(), blob.total());
    return out;
}

} // namespace

OnnxRunner::OnnxRunner(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OnnxRunner::OnnxRunner(OnnxRunner&&) noexcept = default;
OnnxRunner& OnnxRunner::operator=(OnnxRunner&&) noexcept = default;
// The destructor and moves are defined here because deleting the state needs its full definition,
// which the header only declares.
OnnxRunner::~OnnxRunner() = default;

std::expected<OnnxRunner, OnnxRunFailure> OnnxRunner::fromFile(const std::filesystem::path& file)
{
    return guarded([&]() -> std::expected<OnnxRunner, OnnxRunFailure> {
        std::error_code error;
        // The error code overload reports a path that cannot be examined as false instead of
        // throwing, so it ends as unreadable and not as failed.
        if (!std::filesystem::is_regular_file(file, error))
            return std::unexpected(OnnxRunFailure{OnnxRunFailure::Kind::unreadable, {}});
        auto net = onCpu(cv::dnn::readNetFromONNX(file.string()));
        if (!net)
            return std::unexpected(net.error());
        return OnnxRunner(std::make_unique<State>(State{std::move(*net), {}, {}}));
    });
}

std::expected<OnnxRunner, OnnxRunFailure> OnnxRunner::fromBytes(std::span<const std::uint8_t> model)
{
    return guarded([&]() -> std::expected<OnnxRunner, OnnxRunFailure> {
        auto net = onCpu(cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model.data()), model.size()));
        if (!net)
            return std::unexpected(net.error());
        return OnnxRunner(std::make_unique<State>(State{std::move(*net), {}, {}}));
    });
}

std::expected<std::span<const OnnxOutput>, OnnxRunFailure>
OnnxRunner::run(std::string_view inputName, std::span<const float> input, std::span<const int> shape,
                std::span<const std::string> outputNames)
{
    using Answer = std::span<const OnnxOutput>;
    return guarded([&]() -> std::expected<Answer, OnnxRunFailure> {
        // An empty shape or a side of zero or less makes the count 0, which is refused below.
        // Shape {1, 3, 4} needs exactly 12 values.
        std::size_t count = shape.empty() ? 0 : 1;
        for (const int side : shape)
            count *= side > 0 ? static_cast<std::size_t>(side) : 0;
        // Must come before the tensor is made, as that takes the pointer without knowing the
        // buffer's length. A refusal here leaves the previous outputs in place.
        if (count == 0 || count != input.size())
            return std::unexpected(OnnxRunFailure{OnnxRunFailure::Kind::failed, "input does not fill its shape"});
        // The blob only borrows the caller's buffer for the run; OpenCV only reads it.
        const cv::Mat tensor(static_cast<int>(shape.size()), shape.data(), CV_32F, const_cast<float*>(input.data()));
        m_state->net.setInput(tensor, cv::String(inputName));
        m_state->blobs.clear();
        m_state->outputs.clear();
        m_state->net.forward(m_state->blobs, std::vector<cv::String>(outputNames.begin(), outputNames.end()));
        // Taken by reference, since a conversion replaces the stored blob; with a copy, the
        // converted values would be freed while the output still pointed at them.
        for (cv::Mat& blob : m_state->blobs)
            m_state->outputs.push_back(outputOf(blob));
        return Answer(m_state->outputs);
    });
}

} // namespace quor::onnx
