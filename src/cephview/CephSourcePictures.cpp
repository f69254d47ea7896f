// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephSourcePictures.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

namespace quor::cephview {
namespace {

QString qtPath(const std::filesystem::path& file) { return QString::fromStdString(file.string()); }

// The test `copyCephSource` hands to the store: whether Qt can decode the file within the allowed
// size.
bool decodes(const std::filesystem::path& file)
{
    QImageReader reader(qtPath(file));
    // The size is asked for before the pixels are read, so a picture over the limit is refused
    // without decoding it. If the reader cannot tell the size, the decode alone decides.
    const QSize size = reader.size();
    if (size.isValid() && !ceph::cephSizeAllowed(size.width(), size.height()))
        return false;
    return !reader.read().isNull();
}

} // namespace

// Encodes the picture as PNG in memory and passes the store the bytes with their pixel dimensions,
// so the store needs no QImage.
std::expected<ceph::CephSourceRecord, CephImageSourceError>
storeImportedCephSource(ceph::CephSourceStore& store, const CephImportedImage& image, std::string_view fileName,
                        std::string_view ownerKey)
{
    QByteArray png;
    QBuffer buffer(&png);
    // The tests run left to right: a null image never opens the buffer, and any failure returns
    // before the store is touched.
    if (image.image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.image.save(&buffer, "PNG"))
        return std::unexpected(CephImageSourceError{CephImageSourceError::Kind::unableToSave, {}});
    // Without a pixel size there is no scale at all, and the scale note is then not passed on
    // either.
    std::optional<ceph::CephPixelScale> scale;
    if (image.pixelSizeMM)
        scale = ceph::CephPixelScale{*image.pixelSizeMM, image.scaleNote};
    // The view points into `png`, which lives until this function returns. Its length is explicit
    // because PNG data contains zero bytes.
    return store.storeImportedCephSource(std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                                  image.image.width(), image.image.height(), scale, fileName, ownerKey);
}

std::expected<ceph::CephSourceRecord, CephImageSourceError> copyCephSource(ceph::CephSourceStore& store,
                                                                           std::string_view from, std::string_view to)
{
    return store.copyCephSource(from, to, decodes);
}

std::expected<QImage, CephImageSourceError> loadCephSourcePicture(const ceph::CephSourceStore& store,
                                                                  std::string_view ownerKey,
                                                                  const ceph::CephSourceRecord& record)
{
    const auto file = store.cephSourceImageURL(ownerKey, record.sourceID);
    if (!file)
        return std::unexpected(CephImageSourceError{CephImageSourceError::Kind::unsupportedImage, {}});
    const auto decoded = decodeCephImageFile(*file);
    // The decoder's own error is passed on unchanged.
    if (!decoded)
        return std::unexpected(decoded.error());
    // Only the picture is returned; for its scale, callers have the record.
    return decoded->image;
}

} // namespace quor::cephview
