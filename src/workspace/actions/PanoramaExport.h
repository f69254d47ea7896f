// SPDX-License-Identifier: LicenseRef-Quor
// The full-resolution panorama along the arch for export: drawn on the GPU from the volume
// texture when there is one, computed on the processor otherwise.
#pragma once

#include "volume/PanoramicCurve.h"
#include "volume/SliceRenderer.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::render {
class VolumeTexture;
}

namespace quor::workspace {

class DentalViewModel;

/// The panorama export: every pixel covers 0.2 mm along the arch and 0.2 mm in height,
/// the layer thickness is a maximum-intensity slab across the arch sampled every 0.2 mm,
/// and the MPR window maps values to grey.
namespace PanoramaExport {

/// Pixel size, spacing along the arch and step between slab samples (mm).
inline constexpr double kStepMM = 0.2;

/// Rows of the image: the volume height over 0.2 mm, rounded (halves away from zero), at least 1.
int rowCount(const volume::Volume& volume);
/// Slab samples across the arch: thickness over 0.2 mm rounded, at least 1 (1 for no thickness).
int slabCount(double thicknessMM);

/// The 8-bit grey panorama, or nothing for a curve without samples, an empty image or a
/// window width of 0 or less. Columns are sampled in parallel; pure, any thread.
std::optional<QImage> resamplePanorama(const volume::Volume& volume, const volume::PanoramicCurve& curve,
                                       double thicknessMM, const volume::SliceRenderer::Window& window);

/// The same image drawn by the GPU panorama renderer from `texture` (the texture of the
/// volume), equal to `resamplePanorama` within the GPU's interpolation of half-float
/// texels; nothing without a GPU context, or where the renderer refuses the image (too
/// large for the GPU, a failed GPU step) or `resamplePanorama` gives nothing. Main thread only.
std::optional<QImage> renderPanoramaGpu(const render::VolumeTexture& texture, const volume::PanoramicCurve& curve,
                                        double thicknessMM, const volume::SliceRenderer::Window& window);

/// The export's image: on the GPU when `texture` is given and draws it, else on the
/// processor. Main thread only when `texture` is given.
std::optional<QImage> panoramaImage(const volume::Volume& volume, const render::VolumeTexture* texture,
                                    const volume::PanoramicCurve& curve, double thicknessMM,
                                    const volume::SliceRenderer::Window& window);

/// Hands a finished image to the saver with its suggested name.
using ImageSaver = std::function<void(const QImage& image, const QString& suggestedName)>;

/// Starts an export of the model's volume, curve and thickness with `window` unless one
/// runs: drawn at once on the GPU when the model has a volume texture, else on the thread
/// pool; either way the image goes to `save` under the name "panorama" from the main
/// thread's event loop. The result is dropped when the model moved to another series meanwhile.
/// False when nothing was started.
/// `failed` hears the sentence when drawing the image failed (out of memory).
bool start(DentalViewModel& model, const volume::SliceRenderer::Window& window, ImageSaver save,
           std::function<void(const QString&)> failed = {});

} // namespace PanoramaExport

} // namespace quor::workspace
