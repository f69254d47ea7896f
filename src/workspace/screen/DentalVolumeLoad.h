// SPDX-License-Identifier: LicenseRef-Quor
// Loading one series' volume for the dental screen: preview, progress, volume, texture.
#pragma once

#include "dicom/DicomSeries.h"
#include "library/LibraryStore.h"

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quor::workspace {

/// One load of a series' volume as the dental screen needs it. While the shared
/// `LibraryStore` builds (or hands out the cached) volume, the middle file of the
/// series is drawn at window 400 / 1500 on a worker thread as a preview, and build
/// progress is reported as a fraction. The two run side by side, so the preview never
/// delays the volume. The volume is handed over as soon as it is built, and the GPU
/// texture follows once uploaded: the panes show the volume drawn on the CPU meanwhile,
/// so the first image never waits for the upload (seconds on a software renderer). The
/// upload may be held back until the caller opens `Callbacks::textureGate`.
///
/// `cancel` (or destroying the load) makes every later callback silent: a load that
/// was superseded applies nothing, while the store's shared build may finish for others.
/// Callbacks run on the main thread, in the order preview, progress..., then `failed`,
/// or `loaded` followed by `textureLoaded` (unless cancelled). A callback may destroy
/// the load.
class DentalVolumeLoad : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        /// Whether a preview is still wanted when it is ready (no volume shown yet).
        std::function<bool()> wantsPreview;
        std::function<void(QImage)> preview;
        std::function<void(double)> progress;
        std::function<void(std::string)> failed;
        /// The volume, with its texture when one was already uploaded (else null).
        std::function<void(library::LibraryStore::VolumePtr, library::LibraryStore::TexturePtr)> loaded;
        /// The volume's texture after `loaded`: the uploaded one, or null when the GPU
        /// upload was not possible.
        std::function<void(library::LibraryStore::TexturePtr)> textureLoaded;
        /// When set, called after `loaded` (when no texture was uploaded yet) with the
        /// function that asks for the texture: the caller runs it when the upload may
        /// start (once the first slice is on screen, so the two never compete). Unset:
        /// the texture is asked for at once.
        std::function<void(std::function<void()> requestTexture)> textureGate;
    };

    DentalVolumeLoad(library::LibraryStore& store, dicom::DicomSeriesPtr series, Callbacks callbacks,
                     QObject* parent = nullptr);
    ~DentalVolumeLoad() override;

    void start();
    void cancel();
    bool isCancelled() const;

    /// The file drawn as preview: index floor(count / 2); nothing for an empty series.
    static std::optional<std::size_t> previewIndex(std::size_t fileCount);
    /// Progress as a fraction: done / total, 0 when the total is below 1.
    static double progressFraction(std::int64_t done, std::int64_t total);

private:
    void startPreview();
    void volumeArrived(const library::LibraryStore::VolumeResult& result);
    void requestTexture();
    void textureArrived(const library::LibraryStore::TexturePtr& texture);

    library::LibraryStore& m_store;
    dicom::DicomSeriesPtr m_series;
    Callbacks m_callbacks;
    std::shared_ptr<volume::VolumeWorkCancellation> m_cancellation;
    bool m_textureRequested = false;
};

} // namespace quor::workspace
