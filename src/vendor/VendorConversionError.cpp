// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorConversionError.h"

#include <cerrno>

namespace quor::vendor {

namespace {

// The system's reason in Russian for the errors a user can act on; others keep the
// system's own text.
std::string reasonText(std::error_code code)
{
    // Numbers are compared with errno constants only in these two categories. In another category
    // the same number may mean something else, so such a code goes straight to its own message().
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case ENOSPC: return "на диске не хватает места";
        case EDQUOT: return "превышена квота диска";
        case EACCES:
        case EPERM: return "нет прав доступа";
        case ENOENT: return "файл или папка не найдены";
        case EROFS: return "диск доступен только для чтения";
        case EIO: return "ошибка ввода-вывода";
        case ENOTDIR: return "путь ведёт не в папку";
        case EISDIR: return "на месте файла находится папка";
        case ENOMEM: return "не хватает памяти";
        // Codes without a phrase here leave the switch for the system's text. EINVAL, which the
        // slice reader sets for a file that is not regular, takes this way.
        default: break;
        }
    }
    return code.message();
}

} // namespace

// The default constructor is private, so outside code starts from one of the two factories. This
// one leaves path and code at their defaults.
VendorConversionError VendorConversionError::failure(VendorFormat format, std::string detail)
{
    VendorConversionError error;
    error.m_case = Case::failure;
    error.m_format = format;
    error.m_detail = std::move(detail);
    return error;
}

VendorConversionError VendorConversionError::fileSystem(VendorFormat format, Operation operation,
                                                        std::filesystem::path path, std::error_code code)
{
    VendorConversionError error;
    // m_detail stays empty, because message() builds this sentence from operation, path and code.
    error.m_case = Case::fileSystem;
    error.m_format = format;
    error.m_operation = operation;
    error.m_path = std::move(path);
    error.m_code = code;
    return error;
}

std::string_view vendorFailurePrefix(VendorFormat format)
{
    switch (format) {
    case VendorFormat::galileos: return "Снимок с диска Sirona GALILEOS не прочитан: ";
    case VendorFormat::inVivo: return "Снимок InVivo (Anatomage) не прочитан: ";
    case VendorFormat::morita: return "Снимок J. Morita (OneVolumeViewer) не прочитан: ";
    case VendorFormat::nnt: return "Снимок с диска NNTViewer (NewTom, MyRay) не прочитан: ";
    }
    // Reached only by a value outside the four enumerators; the sentence then starts with the
    // detail.
    return {};
}

std::string VendorConversionError::message() const
{
    // The detail must be a phrase without a final full stop, since one is added here: "объём
    // повёрнут" becomes "...: объём повёрнут. Попросите клинику...".
    if (m_case == Case::failure)
        return std::string(vendorFailurePrefix(m_format)) + m_detail + ". Попросите клинику записать снимок в DICOM.";
    std::string action;
    // Every action ends with an opening «, which the return statement closes after the name.
    switch (m_operation) {
    case Operation::readSource: action = "Не удалось прочитать файл «"; break;
    case Operation::listFolder: action = "Не удалось прочитать папку «"; break;
    case Operation::createFolder: action = "Не удалось создать папку «"; break;
    case Operation::writeFile: action = "Не удалось записать файл «"; break;
    }
    // Shows only the last part of the path: /a/b/scan.vdh appears as «scan.vdh».
    return action + m_path.filename().string() + "»: " + reasonText(m_code) + ".";
}

} // namespace quor::vendor
