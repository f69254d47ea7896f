// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalVolumeLoad.h"

#include "desktop/BackgroundTask.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace quor::workspace {

// Runs one load as a chain of asynchronous steps that share a single cancellation object. `start`
// launches the preview and the volume request together; `volumeArrived` then hands over the volume
// and decides whether the texture is already there, waits for the gate or is requested at once.
// Each step checks for cancellation before it reports anything. Because a callback may destroy the
// load, code that goes on after one first checks a guarded pointer.
DentalVolumeLoad::DentalVolumeLoad(library::LibraryStore& store, dicom::DicomSeriesPtr series, Callbacks callbacks,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_series(std::move(series)), m_callbacks(std::move(callbacks)),
      m_cancellation(std::make_shared<volume::VolumeWorkCancellation>())
{
}

// Background work holds its own reference to the cancellation object, so it can still read the
// flag after this load is gone.
DentalVolumeLoad::~DentalVolumeLoad()
{
    cancel();
}

std::optional<std::size_t> DentalVolumeLoad::previewIndex(std::size_t fileCount)
{
    // The result is always below the count: 1 file gives index 0, 5 files give 2.
    if (fileCount == 0)
        return std::nullopt;
    return fileCount / 2;
}

double DentalVolumeLoad::progressFraction(std::int64_t done, std::int64_t total)
{
    // Guards the division against a total of zero. The casts keep the fraction: 1 of 4 gives 0.25,
    // where integer division would give 0.
    if (total < 1)
        return 0.0;
    return static_cast<double>(done) / static_cast<double>(total);
}

void DentalVolumeLoad::cancel()
{
    m_cancellation->cancel();
}

bool DentalVolumeLoad::isCancelled() const
{
    return m_cancellation->isCancelled();
}

void DentalVolumeLoad::start()
{
    // Later steps use `m_series` without a check and rely on this one.
    if (!m_series || isCancelled())
        return;
    startPreview();
    QPointer<DentalVolumeLoad> self(this);
    m_store.volume(
        m_series, library::LibraryStore::requestFrom(this, m_cancellation),
        [self](library::LibraryStore::VolumeResult result) {
            if (self)
                self->volumeArrived(result);
        },
        [self](std::int64_t done, std::int64_t total) {
            if (self && !self->isCancelled() && self->m_callbacks.progress)
                self->m_callbacks.progress(progressFraction(done, total));
        });
}

void DentalVolumeLoad::startPreview()
{
    const dicom::DicomFileList files = m_series->files();
    const std::optional<std::size_t> index = previewIndex(files.size());
    if (!index || !m_callbacks.preview)
        return;
    dicom::DicomFilePtr file = files[*index];
    desktop::runInBackground(
        "slice preview", this,
        [file, cancellation = m_cancellation]() -> std::optional<QImage> {
            if (cancellation->isCancelled())
                return std::nullopt;
            const std::optional<core::GrayImage> grey = volume::SliceRenderer::render(*file, 400.0, 1500.0);
            if (!grey || grey->isEmpty())
                return std::nullopt;
            // This image only borrows the pixels of `grey`, which die with the lambda, so a deep
            // copy is returned.
            const QImage view(grey->bytes().data(), grey->width(), grey->height(), grey->bytesPerRow(),
                              QImage::Format_Grayscale8);
            return view.copy();
        },
        [this](desktop::BackgroundResult<std::optional<QImage>> image) {
            // A preview that failed is only a missing preview: the volume still loads.
            if (!image || !*image || isCancelled())
                return;
            // Asked on delivery, because the volume may have arrived while the preview was drawn.
            // An unset callback counts as yes.
            if (m_callbacks.wantsPreview && !m_callbacks.wantsPreview())
                return;
            m_callbacks.preview(**image);
        },
        1);
}

void DentalVolumeLoad::volumeArrived(const library::LibraryStore::VolumeResult& result)
{
    if (isCancelled())
        return;
    if (!result) {
        // A cancelled build comes back as an error too, but is not reported as a failure.
        if (result.error().isCancellation())
            return;
        if (m_callbacks.failed)
            m_callbacks.failed(result.error().message());
        return;
    }
    const library::LibraryStore::VolumePtr volume = *result;
    const library::LibraryStore::TexturePtr uploaded = m_store.cachedTexture(m_series->id());
    QPointer<DentalVolumeLoad> self(this);
    // Copied first: the callback may end this load.
    if (const auto loaded = m_callbacks.loaded)
        loaded(volume, uploaded);
    // `self` is tested first, since `isCancelled` would read a destroyed object.
    if (!self || isCancelled())
        return;
    if (uploaded) {
        textureArrived(uploaded);
        return;
    }
    if (const auto gate = m_callbacks.textureGate) {
        // The caller may keep this function for later: it does nothing once the load is gone, and
        // running it twice still makes one request.
        gate([self] {
            if (self)
                self->requestTexture();
        });
        return;
    }
    requestTexture();
}

void DentalVolumeLoad::requestTexture()
{
    if (m_textureRequested || isCancelled())
        return;
    // Set before the request, so a repeated call stops at the check above.
    m_textureRequested = true;
    QPointer<DentalVolumeLoad> self(this);
    m_store.volumeTexture(m_series, library::LibraryStore::requestFrom(this, m_cancellation),
                          [self](library::LibraryStore::TexturePtr texture) {
                              if (self && !self->isCancelled())
                                  self->textureArrived(texture);
                          });
}

void DentalVolumeLoad::textureArrived(const library::LibraryStore::TexturePtr& texture)
{
    if (const auto textureLoaded = m_callbacks.textureLoaded)
        textureLoaded(texture);
}

} // namespace quor::workspace
