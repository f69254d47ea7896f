// SPDX-License-Identifier: LicenseRef-Quor
#include "XRayTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImageWriter>

#include <tiffio.h>

#include <stdexcept>

namespace quor::xraymode::test {

// Draws small pictures with known pixels, writes them as image files, files them into a library as
// a card, and pumps the Qt event loop while a test waits. The helpers build on each other:
// storeCard calls pngImage for each title, and that draws a picture, writes it as a PNG and loads
// it back. A failure they detect is thrown as std::runtime_error.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns with no event
    // handled. Each pass handles pending events for about 10 ms at most, so one slow handler can
    // carry the wait past the limit.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more because the last round of events may have met the condition just as time ran
    // out.
    return done();
}

QImage grayPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = static_cast<uchar>((x + 2 * y) % 256);
    return image;
}

std::filesystem::path writeImage(const std::filesystem::path& file, const QImage& image, const char* format)
{
    std::filesystem::create_directories(file.parent_path());
    QImageWriter writer(QString::fromStdString(file.string()), format);
    if (!writer.write(image))
        throw std::runtime_error("cannot write test image");
    return file;
}

namespace {

void writeTiffPage(TIFF* tiff, int width, int height, const std::vector<std::uint16_t>& samples)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y) {
        // The row is copied because libtiff takes a non-const buffer. With width 64, row 2 takes
        // samples 128 to 191, so the vector must hold width * height values.
        std::vector<std::uint16_t> row(samples.begin() + static_cast<std::ptrdiff_t>(y) * width,
                                       samples.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
}

} // namespace

std::filesystem::path writeGray16Tiff(const std::filesystem::path& file, int width, int height,
                                      const std::vector<std::uint16_t>& samples)
{
    std::filesystem::create_directories(file.parent_path());
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write TIFF");
    writeTiffPage(tiff, width, height, samples);
    // Closing also writes the pending directory, so a single page needs no TIFFWriteDirectory
    // call.
    TIFFClose(tiff);
    return file;
}

std::filesystem::path writeTwoPageTiff(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write TIFF");
    const std::vector<std::uint16_t> samples(16, 1000);
    for (int page = 0; page < 2; ++page) {
        writeTiffPage(tiff, 4, 4, samples);
        // Ends the current page and starts an empty directory, which is why writeTiffPage sets
        // every tag again on the next pass.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return file;
}

XRayImage pngImage(const std::filesystem::path& folder, const std::string& title)
{
    // The title is also the file name, so it must be valid as one, and a repeated title in the
    // same folder overwrites the earlier file.
    const auto file = writeImage(folder / (title + ".png"), grayPicture(40, 30), "PNG");
    auto image = XRayImage::loadFile(file, core::Uuid::random(), title, xrayNow());
    if (!image)
        throw std::runtime_error(image.error().message);
    return *image;
}

xray::XRayPatient storeCard(const xray::XRayLibrary& library, const std::string& name,
                            const std::vector<std::string>& titles, const std::filesystem::path& scratch)
{
    xray::XRayPatient patient;
    patient.id = core::Uuid::random();
    patient.name = name;
    if (!library.savePatient(patient))
        throw std::runtime_error("cannot save card");
    double date = 1000;
    for (const std::string& title : titles) {
        const XRayImage image = pngImage(scratch, title);
        xray::XRayLibraryEntry entry;
        entry.id = image.id;
        entry.title = title;
        // The date grows before use: the first image gets 1010, the second 1020.
        entry.date = {date += 10};
        entry.source = xray::XRayLibraryEntry::Source::png;
        if (!library.storeImage(patient.id, entry, image.sourceBytes()))
            throw std::runtime_error("cannot store image");
    }
    return patient;
}

} // namespace quor::xraymode::test
