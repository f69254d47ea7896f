// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the landmark network, built as the plugin
// quor_ceph_onnx.so that the program opens on the first detection.
#include "ceph/CephPointsModel.h"

#include "onnx/OnnxRunner.h"

namespace quor::ceph {
namespace {

class OnnxCephPointsModel final : public CephPointsModel {
public:
    explicit OnnxCephPointsModel(onnx::OnnxRunner runner) : m_runner(std::move(runner)) {}

    std::optional<std::vector<float>> predict(std::span<const float> image, int side) override
    {
        if (side < 1 || image.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side))
            return std::nullopt;
        static const std::string outputNames[] = {"heat"};
        const int shape[] = {1, 1, side, side};
        const auto outputs = m_runner.run("image", image, shape, outputNames);
        if (!outputs || outputs->size() != 1 || outputs->front().values.empty())
            return std::nullopt;
        const auto heat = outputs->front().values;
        return std::vector<float>(heat.begin(), heat.end());
    }

private:
    onnx::OnnxRunner m_runner;
};

} // namespace
} // namespace quor::ceph

/// The plugin's one entry point: the model of `file`, owned by the caller, or null.
extern "C" __attribute__((visibility("default"))) quor::ceph::CephPointsModel* quorLoadCephPointsModelV1(const char* file)
{
    return quor::onnx::newModelOfFile<quor::ceph::OnnxCephPointsModel>(file);
}
