// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeTexture.h"

#include "desktop/GpuContext.h"
#include "desktop/SlicePanePath.h"
#include "platform/Log.h"
#include "render/HalfFloat.h"
#include "volume/Volume.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

#include "core/FreeHeap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace quor::render {

namespace {

constexpr std::size_t kCancelPollInterval = 8192;

std::string sizeLine(int cols, int rows, int slices)
{
    return "Снимок " + std::to_string(cols) + "×" + std::to_string(rows) + "×" + std::to_string(slices) +
           " больше 3D-текстуры видеокарты — без GPU";
}

// Renderers divide by the spacing: a zero, negative or non-finite one gives no texture.
bool spacingIsUsable(const volume::Volume& volume)
{
    const core::Vec3& s = volume.voxelSpacing;
    for (double side : {s.x, s.y, s.z})
        if (!(side > 0.0) || !std::isfinite(side) || !std::isfinite(static_cast<float>(1.0 / side)))
            return false;
    return true;
}

struct Sides {
    int cols;
    int rows;
    int slices;
};

// One chunk of a level: its texels, `count` slices of `cols` x `rows` from slice `first`.
struct LevelChunk {
    std::vector<std::uint16_t> texels;
    int cols = 0;
    int rows = 0;
    int first = 0;
    int count = 0;
};

// Fills `levels[1...]` from `levels[0]`, each level's slices from pairs of the one above.
void halveChunks(std::vector<LevelChunk>& levels)
{
    for (std::size_t level = 1; level < levels.size(); ++level) {
        const LevelChunk& above = levels[level - 1];
        LevelChunk& next = levels[level];
        next.first = above.first / 2;
        next.count = above.count / 2;
        const auto aboveSlice = static_cast<std::size_t>(above.cols) * static_cast<std::size_t>(above.rows);
        const auto nextSlice = static_cast<std::size_t>(next.cols) * static_cast<std::size_t>(next.rows);
        core::parallelFor(0, static_cast<std::size_t>(next.count), [&](std::size_t k) {
            const std::span<const std::uint16_t> texels(above.texels);
            VolumeTexture::halveSlicePair(texels.subspan(2 * k * aboveSlice, aboveSlice),
                                          texels.subspan((2 * k + 1) * aboveSlice, aboveSlice), above.cols, above.rows,
                                          std::span(next.texels).subspan(k * nextSlice, nextSlice));
        });
    }
}

// Where the upload writes: level 0 into `texture`, the lower levels (when `mipLevels` is above
// 1, made here chunk by chunk) into `texture` too or, narrowed, into `levels.texture` from its
// level 0 on.
struct UploadTarget {
    unsigned int texture = 0;
    int mipLevels = 1;
    VolumeTexture::Levels levels;
};

// The lower levels of one chunk as narrow texels (`narrow[level - 1]`), slice by slice in parallel.
void narrowChunks(const std::vector<LevelChunk>& levels, const VolumeTexture::Levels& store,
                  std::vector<std::vector<std::uint8_t>>& narrow)
{
    narrow.resize(levels.size() - 1);
    for (std::size_t level = 1; level < levels.size(); ++level) {
        const LevelChunk& chunk = levels[level];
        const auto slice = static_cast<std::size_t>(chunk.cols) * static_cast<std::size_t>(chunk.rows);
        std::vector<std::uint8_t>& out = narrow[level - 1];
        out.resize(slice * static_cast<std::size_t>(chunk.count));
        core::parallelFor(0, static_cast<std::size_t>(chunk.count), [&](std::size_t k) {
            VolumeTexture::narrowTexels(std::span(chunk.texels).subspan(k * slice, slice), store.offset, store.range,
                                        std::span(out).subspan(k * slice, slice));
        });
    }
}

// Uploads one chunk of every level (the lower ones from `narrow` when they are apart); false
// when GL fails.
bool uploadLevels(QOpenGLFunctions_4_5_Core& gl, const std::vector<LevelChunk>& levels, const UploadTarget& target,
                  const std::vector<std::vector<std::uint8_t>>& narrow)
{
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const LevelChunk& chunk = levels[level];
        if (level == 0 || !target.levels.apart)
            gl.glTextureSubImage3D(target.texture, static_cast<GLint>(level), 0, 0, chunk.first, chunk.cols, chunk.rows,
                                   chunk.count, GL_RED, GL_HALF_FLOAT, chunk.texels.data());
        else
            gl.glTextureSubImage3D(target.levels.texture, static_cast<GLint>(level - 1), 0, 0, chunk.first, chunk.cols,
                                   chunk.rows, chunk.count, GL_RED, GL_UNSIGNED_BYTE, narrow[level - 1].data());
    }
    gl.glFinish();
    return gl.glGetError() == GL_NO_ERROR;
}

// Uploads the converted volume as `target` says; false when cancelled or GL fails.
bool uploadChunks(desktop::GpuContext& context, const volume::Volume& volume, const Sides& sides,
                  const UploadTarget& target, double threshold, std::vector<std::int64_t>& metalCounts,
                  const std::function<bool()>& isCancelled)
{
    const int mipLevels = target.mipLevels;
    std::vector<std::vector<std::uint8_t>> narrow;
    const std::size_t sliceSize = volume.sliceSize();
    std::vector<LevelChunk> levels(static_cast<std::size_t>(mipLevels));
    for (int level = 0; level < mipLevels; ++level) {
        LevelChunk& chunk = levels[static_cast<std::size_t>(level)];
        chunk.cols = sides.cols >> level;
        chunk.rows = sides.rows >> level;
        chunk.texels.resize(static_cast<std::size_t>(chunk.cols) * static_cast<std::size_t>(chunk.rows) *
                            static_cast<std::size_t>(VolumeTexture::slicesPerChunk >> level));
    }
    std::vector<std::uint16_t>& staging = levels.front().texels;
    for (int first = 0; first < sides.slices; first += VolumeTexture::slicesPerChunk) {
        if (isCancelled())
            return false;
        const int count = std::min(VolumeTexture::slicesPerChunk, sides.slices - first);
        std::atomic<bool> stopped{false};
        core::parallelFor(0, static_cast<std::size_t>(count), [&](std::size_t k) {
            const int z = first + static_cast<int>(k);
            const std::span<std::uint16_t> out(staging.data() + k * sliceSize, sliceSize);
            const auto metal = VolumeTexture::convertSlice(volume, z, threshold, out, isCancelled);
            if (!metal)
                stopped = true;
            else
                metalCounts[static_cast<std::size_t>(z)] = *metal;
        });
        if (stopped || isCancelled())
            return false;
        levels.front().first = first;
        levels.front().count = count;
        halveChunks(levels);
        if (target.levels.apart)
            narrowChunks(levels, target.levels, narrow);
        bool uploaded = false;
        context.run([&](QOpenGLFunctions_4_5_Core& gl) { uploaded = uploadLevels(gl, levels, target, narrow); });
        if (!uploaded || isCancelled())
            return false;
    }
    return true;
}

void deleteTextures(unsigned int texture, unsigned int metalSlices, unsigned int levels)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || (!texture && !metalSlices && !levels))
        return;
    context->submit([texture, metalSlices, levels](QOpenGLFunctions_4_5_Core& gl) {
        const GLuint names[3] = {texture, metalSlices, levels};
        gl.glDeleteTextures(3, names);
    });
}

// A 3-D texture of `levels` levels from `sides`, labelled; 0 when GL cannot make it.
unsigned int makeTexture3D(QOpenGLFunctions_4_5_Core& gl, int levels, GLenum format, const Sides& sides,
                           const QByteArray& label)
{
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    gl.glCreateTextures(GL_TEXTURE_3D, 1, &texture);
    if (!texture)
        return 0;
    gl.glTextureStorage3D(texture, levels, format, sides.cols, sides.rows, sides.slices);
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &texture);
        return 0;
    }
    gl.glObjectLabel(GL_TEXTURE, texture, static_cast<GLsizei>(label.size()), label.constData());
    return texture;
}

} // namespace

int VolumeTexture::mipLevelCount(int cols, int rows, int slices)
{
    const int smallest = std::min({cols, rows, slices});
    if (smallest < 2)
        return 1;
    return std::min(static_cast<int>(std::floor(std::log2(smallest))) + 1, 3);
}

double VolumeTexture::metalThreshold(bool isMonochrome1, double rescaleSlope, double rescaleIntercept)
{
    constexpr double none = std::numeric_limits<double>::infinity();
    if (isMonochrome1 || !(rescaleSlope > 0.0))
        return none;
    const double threshold = (3000.0 - rescaleIntercept) / rescaleSlope;
    return std::isfinite(threshold) ? threshold : none;
}

std::vector<float> VolumeTexture::metalWeights(std::span<const std::int64_t> metalVoxelCounts, double pixelAreaMM2,
                                               double sliceSpacingMM)
{
    const std::size_t n = metalVoxelCounts.size();
    std::vector<double> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double area = pixelAreaMM2 * static_cast<double>(metalVoxelCounts[i]);
        const double g = std::clamp((area - 2.0) / 23.0, 0.0, 1.0);
        weights[i] = std::isfinite(g) ? g * g * (3.0 - 2.0 * g) : 0.0;
    }
    long reach = 0;
    if (sliceSpacingMM > 0.0 && std::isfinite(sliceSpacingMM))
        reach = std::lround(std::min(2.0 / sliceSpacingMM, 1e9));
    if (reach > 0 && n > 0) {
        auto window = [&](std::size_t i) {
            const std::size_t low = i >= static_cast<std::size_t>(reach) ? i - static_cast<std::size_t>(reach) : 0;
            const std::size_t high = std::min(n - 1, i + static_cast<std::size_t>(reach));
            return std::pair{low, high};
        };
        std::vector<double> dilated(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [low, high] = window(i);
            dilated[i] = *std::max_element(weights.begin() + static_cast<std::ptrdiff_t>(low),
                                           weights.begin() + static_cast<std::ptrdiff_t>(high) + 1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto [low, high] = window(i);
            double sum = 0.0;
            for (std::size_t k = low; k <= high; ++k)
                sum += dilated[k];
            weights[i] = sum / static_cast<double>(high - low + 1);
        }
    }
    return {weights.begin(), weights.end()};
}

std::optional<volume::DensityCalibration>
VolumeTexture::appliedCalibration(const std::optional<volume::DensityCalibration>& measured)
{
    if (!measured)
        return std::nullopt;
    if ((measured->dense - 300.0F) / 1700.0F >= 0.6F)
        return std::nullopt;
    return measured;
}

namespace {

// The nearest half float toward zero, as the software GL writes the levels it makes (normal
// halves; the rare rest rounds to nearest).
std::uint16_t towardZero(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
    const int exponent = static_cast<int>((bits >> 23) & 0xFFU) - 127 + 15;
    if (exponent <= 0 || exponent >= 31)
        return HalfFloat::fromFloat(value);
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((bits & 0x7FFFFFU) >> 13));
}

} // namespace

bool VolumeTexture::makesMipLevelsItself(bool softwareRenderer, int cols, int rows, int slices, int mipLevels)
{
    if (!softwareRenderer || mipLevels < 2 || mipLevels > 16)
        return false;
    const int block = 1 << (mipLevels - 1);
    return cols % block == 0 && rows % block == 0 && slices % block == 0 && slicesPerChunk % block == 0;
}

void VolumeTexture::halveSlicePair(std::span<const std::uint16_t> near, std::span<const std::uint16_t> far, int cols,
                                   int rows, std::span<std::uint16_t> out)
{
    static const std::vector<float> toFloat = [] {
        std::vector<float> table(65536);
        for (std::size_t bits = 0; bits < table.size(); ++bits)
            table[bits] = HalfFloat::toFloat(static_cast<std::uint16_t>(bits));
        return table;
    }();
    const auto width = static_cast<std::size_t>(std::max(cols, 0));
    const auto height = static_cast<std::size_t>(std::max(rows, 0));
    const std::size_t outWidth = width / 2;
    if (near.size() < width * height || far.size() < width * height || out.size() < outWidth * (height / 2))
        return;
    // The GL's filter between two texel centres: a + 0.5 (b - a).
    const auto mean = [](float a, float b) { return a + 0.5F * (b - a); };
    const auto quad = [&](const std::uint16_t* top, const std::uint16_t* bottom) {
        return mean(mean(toFloat[top[0]], toFloat[top[1]]), mean(toFloat[bottom[0]], toFloat[bottom[1]]));
    };
    for (std::size_t y = 0; y < height / 2; ++y) {
        const std::uint16_t* nearTop = near.data() + 2 * y * width;
        const std::uint16_t* farTop = far.data() + 2 * y * width;
        std::uint16_t* row = out.data() + y * outWidth;
        for (std::size_t x = 0; x < outWidth; ++x) {
            const std::size_t i = 2 * x;
            row[x] = towardZero(mean(quad(nearTop + i, nearTop + width + i), quad(farTop + i, farTop + width + i)));
        }
    }
}

bool VolumeTexture::fitsNarrowLevels(float lowest, float highest, double rescaleSlope)
{
    const double span = (static_cast<double>(highest) - static_cast<double>(lowest)) * std::abs(rescaleSlope);
    return std::isfinite(span) && span >= 0.0 && span <= narrowLevelSpanHU;
}

std::pair<float, float> VolumeTexture::commonValueRange(const volume::Volume& volume)
{
    const std::size_t sliceSize = volume.sliceSize();
    const auto slices = static_cast<std::size_t>(std::max(volume.slices, 0));
    if (sliceSize == 0 || slices == 0 || volume.data.size() < slices * sliceSize)
        return {0.0F, 0.0F};
    std::vector<std::pair<float, float>> perSlice(slices);
    core::parallelFor(0, slices, [&](std::size_t z) {
        const std::uint16_t* stored = volume.data.data() + z * sliceSize;
        double low = 0.0;
        double high = 0.0;
        if (volume.pixelIsSigned) {
            const auto [a, b] = std::minmax_element(reinterpret_cast<const std::int16_t*>(stored),
                                                    reinterpret_cast<const std::int16_t*>(stored) + sliceSize);
            low = *a;
            high = *b;
        } else {
            const auto [a, b] = std::minmax_element(stored, stored + sliceSize);
            low = *a;
            high = *b;
        }
        if (volume.usesCalibratedVoxelDomain) {
            const volume::RescaleTransform& t = volume.sliceRescaleTransforms[z];
            const double offset = t.intercept - volume.rescaleIntercept;
            low = t.slope * low + offset;
            high = t.slope * high + offset;
            if (high < low)
                std::swap(low, high);
        }
        // As `convertSlice` rounds and clamps each value.
        perSlice[z] = {HalfFloat::toFloat(HalfFloat::fromFloatClamped(static_cast<float>(low))),
                       HalfFloat::toFloat(HalfFloat::fromFloatClamped(static_cast<float>(high)))};
    });
    std::pair<float, float> range = perSlice.front();
    for (const auto& [low, high] : perSlice)
        range = {std::min(range.first, low), std::max(range.second, high)};
    return range;
}

void VolumeTexture::narrowTexels(std::span<const std::uint16_t> halves, float offset, float range,
                                 std::span<std::uint8_t> out)
{
    if (out.size() < halves.size())
        return;
    const float perStep = range > 0.0F ? 255.0F / range : 0.0F;
    for (std::size_t i = 0; i < halves.size(); ++i) {
        const float step = (HalfFloat::toFloat(halves[i]) - offset) * perStep;
        out[i] = step > 0.0F ? static_cast<std::uint8_t>(std::min(step, 255.0F) + 0.5F) : std::uint8_t{0};
    }
}

std::optional<std::int64_t> VolumeTexture::convertSlice(const volume::Volume& volume, int z, double metalThreshold,
                                                        std::span<std::uint16_t> out,
                                                        const std::function<bool()>& isCancelled)
{
    const std::size_t sliceSize = volume.sliceSize();
    const std::size_t base = static_cast<std::size_t>(z) * sliceSize;
    if (out.size() < sliceSize || base + sliceSize > volume.data.size())
        return std::nullopt;
    const std::uint16_t* stored = volume.data.data() + base;
    double slope = 1.0;
    double offset = 0.0;
    if (volume.usesCalibratedVoxelDomain) {
        const volume::RescaleTransform& t = volume.sliceRescaleTransforms[static_cast<std::size_t>(z)];
        slope = t.slope;
        offset = t.intercept - volume.rescaleIntercept;
    }
    const bool calibrated = volume.usesCalibratedVoxelDomain;
    std::int64_t metal = 0;
    for (std::size_t i = 0; i < sliceSize; ++i) {
        if (i % kCancelPollInterval == 0 && isCancelled())
            return std::nullopt;
        const double s = volume.pixelIsSigned ? static_cast<double>(static_cast<std::int16_t>(stored[i]))
                                              : static_cast<double>(stored[i]);
        const auto v = static_cast<float>(calibrated ? slope * s + offset : s);
        if (metalThreshold < static_cast<double>(v))
            ++metal;
        out[i] = HalfFloat::fromFloatClamped(v);
    }
    return metal;
}

unsigned int VolumeTexture::makeSliceWeightTexture(QOpenGLFunctions_4_5_Core& gl, std::span<const float> weights)
{
    std::vector<std::uint16_t> halves;
    for (float w : weights)
        halves.push_back(HalfFloat::fromFloatClamped(w));
    if (halves.empty())
        halves.push_back(HalfFloat::fromFloat(0.0F));
    GLint maximumWidth = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximumWidth);
    if (halves.size() > static_cast<std::size_t>(std::max(maximumWidth, 1)))
        return 0;
    const auto width = static_cast<GLsizei>(halves.size());
    GLuint texture = 0;
    gl.glCreateTextures(GL_TEXTURE_1D, 1, &texture);
    if (!texture)
        return 0;
    gl.glTextureStorage1D(texture, 1, GL_R16F, width);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.glTextureSubImage1D(texture, 0, 0, width, GL_RED, GL_HALF_FLOAT, halves.data());
    gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

std::shared_ptr<const VolumeTexture> VolumeTexture::make(const volume::Volume& volume,
                                                         const std::function<bool()>& isCancelled, LevelStore store)
{
    std::shared_ptr<VolumeTexture> made(new VolumeTexture);
    made->cacheID = core::Uuid::random();
    if (isCancelled())
        return nullptr;
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return nullptr;

    const Sides sides{volume.cols, volume.rows, volume.slices};
    GLint limit3D = 0;
    context->run([&](QOpenGLFunctions_4_5_Core& gl) { gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit3D); });
    const int largestSide = std::min(maximumSide, static_cast<int>(limit3D));
    if (std::min({sides.cols, sides.rows, sides.slices}) < 1 ||
        std::max({sides.cols, sides.rows, sides.slices}) > largestSide) {
        platform::Log::volume().notice(sizeLine(sides.cols, sides.rows, sides.slices));
        return nullptr;
    }
    if (!volume.isConsistent() || !spacingIsUsable(volume))
        return nullptr;

    made->m_mipLevels = mipLevelCount(sides.cols, sides.rows, sides.slices);
    const bool ownMips = makesMipLevelsItself(desktop::isSoftwareRenderer(desktop::GpuContext::rendererName()),
                                              sides.cols, sides.rows, sides.slices, made->m_mipLevels);
    // On a software renderer the levels take the program's memory: a narrow store of their
    // own (an eighth of the volume's bytes less) reads within one step of 256 of the range.
    bool apart = false;
    if (ownMips && store == LevelStore::automatic) {
        const auto [lowest, highest] = commonValueRange(volume);
        apart = fitsNarrowLevels(lowest, highest, volume.rescaleSlope);
        made->m_levels.apart = apart;
        made->m_levels.offset = apart ? lowest : 0.0F;
        made->m_levels.range = apart && highest > lowest ? highest - lowest : 1.0F;
    }
    const QByteArray label = QByteArrayLiteral("Volume ") + QByteArray::number(sides.cols) + "×" +
                             QByteArray::number(sides.rows) + "×" + QByteArray::number(sides.slices);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        made->m_texture = makeTexture3D(gl, apart ? 1 : made->m_mipLevels, GL_R16F, sides, label);
        if (made->m_texture && apart)
            made->m_levels.texture = makeTexture3D(gl, made->m_mipLevels - 1, GL_R8,
                                                   {sides.cols / 2, sides.rows / 2, sides.slices / 2},
                                                   label + " levels");
    });
    if (!apart)
        made->m_levels.texture = made->m_texture;
    if (!made->m_texture || !made->m_levels.texture)
        return nullptr; // the destructor deletes what was made

    const double threshold = metalThreshold(volume.isMonochrome1, volume.rescaleSlope, volume.rescaleIntercept);
    std::vector<std::int64_t> metalCounts(static_cast<std::size_t>(sides.slices), 0);
    const UploadTarget target{made->m_texture, ownMips ? made->m_mipLevels : 1, made->m_levels};
    if (!uploadChunks(*context, volume, sides, target, threshold, metalCounts, isCancelled))
        return nullptr;

    if (made->m_mipLevels > 1 && !ownMips) {
        bool generated = false;
        context->run([&](QOpenGLFunctions_4_5_Core& gl) {
            gl.glGenerateTextureMipmap(made->m_texture);
            gl.glFinish();
            generated = gl.glGetError() == GL_NO_ERROR;
        });
        if (!generated)
            return nullptr;
    }
    // Reading the study freed large buffers on many threads; once its texture is made the
    // program grows no further by them.
    core::returnFreeHeap();

    made->voxelSpacingMM = {static_cast<float>(volume.voxelSpacing.x), static_cast<float>(volume.voxelSpacing.y),
                            static_cast<float>(volume.voxelSpacing.z)};
    made->physicalSizeMM = {static_cast<float>(volume.voxelSpacing.x * sides.cols),
                            static_cast<float>(volume.voxelSpacing.y * sides.rows),
                            static_cast<float>(volume.voxelSpacing.z * sides.slices)};
    made->dimsVox = {sides.cols, sides.rows, sides.slices};
    made->rescaleSlope = static_cast<float>(volume.rescaleSlope);
    made->rescaleIntercept = static_cast<float>(volume.rescaleIntercept);
    made->suggestedWindow = volume.suggestedWindow;
    made->isMonochrome1 = volume.isMonochrome1;
    if (!volume.isMonochrome1) {
        made->measuredDensity = volume.measuredDensity;
        if (!made->measuredDensity)
            made->measuredDensity = volume::DensityCalibration::estimate(volume.sampleHUValues(2'000'000));
        made->densityCalibration = appliedCalibration(made->measuredDensity);
    }
    made->metalSliceWeights =
        metalWeights(metalCounts, volume.voxelSpacing.x * volume.voxelSpacing.y, volume.voxelSpacing.z);

    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        made->m_metalSlices = makeSliceWeightTexture(gl, made->metalSliceWeights);
        gl.glFinish();
    });
    if (!made->m_metalSlices)
        return nullptr;
    return made;
}

VolumeTexture::~VolumeTexture()
{
    deleteTextures(m_texture, m_metalSlices, m_levels.apart ? m_levels.texture : 0);
}

} // namespace quor::render
