// SPDX-License-Identifier: LicenseRef-Quor
// Reading a ready-made cephalogram from a DICOM file, a PDF page or an image file.
#pragma once

#include "ceph/CephImageSource.h"

#include <QtGui/QImage>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::dicom {
class DicomFile;
}

namespace quor::cephview {

using ceph::CephImageSourceError;

/// An imported picture: 8-bit grey for DICOM files and PDF pages, as decoded for
/// image files; the pixel size (x, y) and its note only from a DICOM header.
struct CephImportedImage {
    QImage image;
    std::optional<std::pair<double, double>> pixelSizeMM;
    std::optional<std::string> scaleNote;
};

/// A PDF file (by its extension, any case) renders page `pageIndex`; any other file
/// is read once and its bytes parsed as DICOM and, when that fails, decoded as an
/// image. A DICOM file's own errors are not retried as an image. A file that is not
/// a regular file (`notAFile`) or is larger than `kMaxCephFileBytes` (`fileTooLarge`)
/// is refused before it is read.
std::expected<CephImportedImage, CephImageSourceError> importCephImage(const std::filesystem::path& file,
                                                                       int pageIndex);
std::expected<CephImportedImage, CephImageSourceError> decodeDicomCephImage(const dicom::DicomFile& file);

/// The page count of a PDF that opens, is not locked and has pages.
std::expected<int, CephImageSourceError> cephPDFPageCount(const std::filesystem::path& file);
/// Page `pageIndex` (0-based) on white at up to 300 dpi and 6000 pixels on the
/// longer side, 8-bit grey, its white margins cut.
std::expected<CephImportedImage, CephImageSourceError> renderCephPDFPage(const std::filesystem::path& file,
                                                                         int pageIndex);
/// The image decoder's picture of the file's bytes at its natural size; the file is
/// refused as by `importCephImage`, a picture larger than the import's limits
/// before it is decoded.
std::expected<CephImportedImage, CephImageSourceError> decodeCephImageFile(const std::filesystem::path& file);

struct CephGrayPixels {
    std::vector<std::int32_t> values; ///< 0...255, rows top to bottom
    int width = 0;
    int height = 0;
    std::pair<double, double> pixelSizeMM;
};

/// The grey grid the ceph screen shows. With `squarePixels` and a pixel size that
/// differs between the axes, the picture is resampled to square pixels of the
/// smaller size; a ratio beyond the import's limit or a result beyond its size
/// limit is `invalidDimensions`, refused before anything is allocated.
/// A 16-bit grey film (`QImage::Format_Grayscale16`) as 8-bit grey, its smallest sample
/// black and its largest white; a uniform one as Qt converts it. Cephalostats save 12- and
/// 14-bit films in 16-bit files; taken by their top eight bits, such a film is a few
/// shades from black and its detail is gone for good.
QImage stretchedGrey8(const QImage& grey16);
/// A film of 16 bits a channel: 16-bit grey, or 16-bit colour or grey with alpha as
/// other programs save a grey film; `stretchedGrey8` takes it at its full depth.
bool isSixteenBitFilm(const QImage& image);

std::expected<CephGrayPixels, CephImageSourceError> cephGrayPixels(const QImage& image, bool squarePixels,
                                                                   std::pair<double, double> pixelSizeMM);

} // namespace quor::cephview
