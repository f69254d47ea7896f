// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomError.h"

#include <cerrno>
#include <cstdio>

#include "dicom/TransferSyntax.h"

namespace quor::dicom {

namespace {

// Turns DICOM errors into Russian sentences for the user. The message is made by visiting the
// error's payload with a builder that has one overload for each kind of error. A read failure gets
// its system error put into words when it is created, so the message later only joins strings.
// File names appear without their directories.
std::string nameOf(const std::filesystem::path& url)
{
    return url.filename().string();
}

// Pads to four digits, as tags are written: 0x10 gives "0010". The buffer holds the four digits
// and the closing zero with room to spare.
std::string hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string adviceFor(const std::string& uid)
{
    // These three formats get the advice to export again without compression; any other gets the
    // list of what can be read.
    if (uid == TransferSyntaxUID::jpegExtended || uid == TransferSyntaxUID::jpegLSLossless ||
        uid == TransferSyntaxUID::jpegLSNearLossless)
        return "Попросите экспорт в виде «несжатый DICOM».";
    return "Поддерживаются: несжатый DICOM, JPEG/JPEG 2000 (Lossless и Baseline), RLE.";
}

// std::visit needs an overload that accepts each alternative of the payload, so a new kind of
// error needs its sentence here before `message` compiles.
struct SentenceBuilder {
    std::string operator()(const DicomError::NotADicomFile& e) const
    {
        return "Файл не является DICOM: " + nameOf(e.url);
    }
    std::string operator()(const DicomError::UnsupportedTransferSyntax& e) const
    {
        return "DICOM в формате " + transferSyntaxName(e.uid) + " (" + e.uid + ") пока не поддерживается. " +
               adviceFor(e.uid);
    }
    std::string operator()(const DicomError::MissingRequiredTag& e) const
    {
        return "Нет обязательного тэга (" + hex4(e.group) + "," + hex4(e.element) + ")";
    }
    std::string operator()(const DicomError::InvalidPixelData& e) const
    {
        return "Некорректные пиксельные данные: " + e.reason;
    }
    std::string operator()(const DicomError::ReadFailed& e) const
    {
        return "Не удалось прочитать " + nameOf(e.url) + ": " + e.underlyingDescription;
    }
    std::string operator()(const DicomError::NoImage& e) const
    {
        return "Служебный файл DICOM без изображения: " + nameOf(e.url);
    }
    std::string operator()(const DicomError::TruncatedPixelData& e) const
    {
        // Counts are given only for two frames or more: 7 whole frames of 10 read "целых кадров 7
        // из 10", while a single image is just called incomplete.
        const std::string detail = e.framesExpected < 2 ? std::string("изображение неполное")
                                                        : "целых кадров " + std::to_string(e.framesPresent) +
                                                              " из " + std::to_string(e.framesExpected);
        return "Файл снимка обрезан: " + detail +
               ". Скорее всего, снимок недокачан или архив повреждён — попросите прислать его заново.";
    }
    std::string operator()(const DicomError::UnexpectedEndOfData&) const
    {
        return "Файл оборван: данные закончились раньше времени";
    }
};

} // namespace

DicomError DicomError::readFailed(std::filesystem::path url, std::error_code underlying)
{
    // Put into words here and kept in the payload next to the code, so the sentence needs no
    // further lookup of the error.
    std::string description = describeSystemError(underlying);
    return DicomError(ReadFailed{std::move(url), underlying, std::move(description)});
}

std::string DicomError::message() const
{
    return std::visit(SentenceBuilder{}, m_payload);
}

// Gives common system errors a Russian text, several codes sharing one where the user need not
// tell them apart.
std::string describeSystemError(std::error_code error)
{
    // The errno constants below have their meaning only in these two categories; the same number
    // from another category may stand for something else.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
        case ENOENT: return "нет такого файла или каталога";
        case EACCES: return "отказано в доступе";
        case EPERM: return "операция не позволена";
        case EISDIR: return "это каталог";
        case ENOTDIR: return "это не каталог";
        case EIO: return "ошибка ввода/вывода";
        case ENOMEM: return "недостаточно памяти";
        case EMFILE:
        case ENFILE: return "слишком много открытых файлов";
        case ENAMETOOLONG: return "слишком длинное имя файла";
        case ELOOP: return "слишком много уровней символьных ссылок";
        case EFBIG:
        case EOVERFLOW: return "файл слишком велик";
        case EINVAL: return "это не обычный файл";
        case ENODEV:
        case ENXIO: return "нет такого устройства";
        case EBUSY: return "устройство или ресурс занято";
        default: break;
        }
    }
    // Takes the codes not listed and the other categories, in the library's own words, which need
    // not be Russian.
    return error.message();
}

} // namespace quor::dicom
