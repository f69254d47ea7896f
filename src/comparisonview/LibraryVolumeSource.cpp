// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/LibraryVolumeSource.h"

#include "library/LibraryStore.h"
#include "render/VolumeTexture.h"

#include <QPointer>

namespace quor::comparisonview {

namespace {

// Adapts the library store to the two callbacks of a `ComparisonVolumeSource`: one answers with a
// volume or an error sentence, the other with a texture or null. Each request looks its series up
// anew by ID, so nothing about a series is kept between calls.
constexpr char kSeriesGone[] = "Исследование не найдено в библиотеке.";

} // namespace

ComparisonVolumeSource libraryVolumeSource(library::LibraryStore& store, QObject* context)
{
    // Both callbacks hold weak pointers, since they can outlive the store and the context; a
    // destroyed one then gives the same answer as a missing series.
    QPointer<library::LibraryStore> library(&store);
    QPointer<QObject> owner(context);
    ComparisonVolumeSource source;
    source.volume = [library, owner](const std::string& seriesID,
                                     std::function<void(std::expected<VolumePtr, std::string>)> done) {
        const auto series = library ? library->findSeries(seriesID) : nullptr;
        if (!series || !owner) {
            // This answer comes before the call returns, so a caller must have its own state ready
            // before it asks.
            done(std::unexpected(std::string(kSeriesGone)));
            return;
        }
        library->volume(series, library::LibraryStore::requestFrom(owner),
                        [done = std::move(done)](library::LibraryStore::VolumeResult result) {
                            if (!result)
                                done(std::unexpected(result.error().message()));
                            else
                                done(VolumePtr(*result));
                        });
    };
    source.texture = [library, owner](const std::string& seriesID, std::function<void(TexturePtr)> done) {
        const auto series = library ? library->findSeries(seriesID) : nullptr;
        if (!series || !owner) {
            done(nullptr);
            return;
        }
        library->volumeTexture(series, library::LibraryStore::requestFrom(owner),
                               [done = std::move(done)](library::LibraryStore::TexturePtr gpu) {
                                   // A missing texture carries no reason; the receiver only gets
                                   // null.
                                   if (!gpu) {
                                       done(nullptr);
                                       return;
                                   }
                                   auto texture = std::make_shared<ComparisonTexture>();
                                   // Read before the next line moves `gpu` away and leaves it
                                   // empty.
                                   texture->measuredDensity = gpu->measuredDensity;
                                   texture->gpu = std::move(gpu);
                                   done(texture);
                               });
    };
    return source;
}

} // namespace quor::comparisonview
