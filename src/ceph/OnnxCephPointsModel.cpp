// SPDX-License-Identifier: LicenseRef-Quor
// The OpenCV DNN runtime of the landmark network, built as the plugin
// quor_ceph_onnx.so that the program opens on the first detection.
#include "ceph/CephPointsModel.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <filesystem>
#include <system_error>

namespace quor::ceph {
namespace {

class OnnxCephPointsModel final : public CephPointsModel {
public:
    explicit OnnxCephPointsModel(cv::dnn::Net net) : m_net(std::move(net)) {}

    std::optional<std::vector<float>> predict(std::span<const float> image, int side) override
    {
        if (side < 1 || image.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side))
            return std::nullopt;
        try {
            const int shape[] = {1, 1, side, side};
            cv::Mat input(4, shape, CV_32F, const_cast<float*>(image.data()));
            m_net.setInput(input, "image");
            cv::Mat heat = m_net.forward("heat");
            if (heat.empty())
                return std::nullopt;
            cv::Mat floats;
            heat.reshape(1, 1).convertTo(floats, CV_32F);
            if (!floats.isContinuous())
                floats = floats.clone();
            return std::vector<float>(floats.ptr<float>(), floats.ptr<float>() + floats.total());
        } catch (const cv::Exception&) {
            return std::nullopt;
        }
    }

private:
    cv::dnn::Net m_net;
};

CephPointsModel* loadModel(const char* file) noexcept
{
    try {
        std::error_code error;
        if (!file || !std::filesystem::is_regular_file(file, error))
            return nullptr;
        cv::dnn::Net net = cv::dnn::readNetFromONNX(file);
        if (net.empty())
            return nullptr;
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return new OnnxCephPointsModel(std::move(net));
    } catch (...) {
        // No exception crosses the plugin boundary.
        return nullptr;
    }
}

} // namespace
} // namespace quor::ceph

/// The plugin's one entry point: the model of `file`, owned by the caller, or null.
extern "C" __attribute__((visibility("default"))) quor::ceph::CephPointsModel* quorLoadCephPointsModelV1(const char* file)
{
    return quor::ceph::loadModel(file);
}
