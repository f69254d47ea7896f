// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanImportHelpers.h"

#include "archive/FileErrorText.h"
#include "core/JsonStore.h"
#include "core/MappedFile.h"
#include "core/Sha256.h"
#include "core/Text.h"
#include "core/TextCase.h"
#include "scans/MeshText.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace quor::scans {

namespace {

// Largest page isExocadHTML will map; the separate limit below covers the JSON profile, 16 × 2^20
// = 16,777,216 bytes.
constexpr std::uint64_t maxPageBytes = 250'000'000;
constexpr std::uint64_t maxProfileBytes = 16ull << 20;

// A lower rank wins. Every extension other than obj and ply ranks 2, so selectModelFiles drops all
// but stl, ply and obj before it asks.
int modelFilePriority(const std::string& extension)
{
    return extension == "obj" ? 0 : extension == "ply" ? 1 : 2;
}

int modelRecordPriority(ScanMeshFormat format)
{
    switch (format) {
    case ScanMeshFormat::obj: return 0;
    case ScanMeshFormat::ply: return 1;
    case ScanMeshFormat::stl: return 2;
    case ScanMeshFormat::ctm: return 3;
    }
    // Reached only by a value outside the four enumerators, which then ranks last, level with CTM.
    return 3;
}

// Only a dot after the last slash starts an extension: "case.1/jaw" stays whole, while
// "case.1/jaw.stl" becomes "case.1/jaw". Without the slash test, the files of a dotted folder
// would collapse into one base.
std::string withoutExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

bool isTextureExtension(const std::string& extension)
{
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "tif" || extension == "tiff";
}

bool insideRoot(const fs::path& candidate, const fs::path& canonicalRoot)
{
    std::error_code error;
    // weakly_canonical follows links in the part of the path that exists and accepts a missing
    // tail, so a companion that is not on disk can still pass.
    const fs::path resolved = fs::weakly_canonical(candidate, error);
    if (error)
        return false;
    // The closing slash makes this a test of whole folder names: with root "/data/scan", the path
    // "/data/scan2/a.mtl" is refused. `canonicalRoot` must already be resolved, or the texts would
    // not compare.
    const std::string prefix = canonicalRoot.string() + "/";
    return resolved.string().starts_with(prefix);
}

/// `name` resolved against `folder` when it is a plain relative name that stays inside `root`.
std::optional<fs::path> containedCompanion(std::string_view written, const fs::path& folder,
                                           const fs::path& canonicalRoot)
{
    // Windows writers separate folders by backslashes ("textures\\jaw.jpg").
    std::string name(written);
    std::ranges::replace(name, '\\', '/');
    if (name.empty() || !isContainedRelativePath(name))
        return std::nullopt;
    fs::path candidate = folder / fs::path(name);
    std::error_code error;
    // symlink_status looks at the last component without following it, so a companion that is
    // itself a link is refused even when it points inside the root. Linked folders higher up are
    // resolved by insideRoot.
    if (fs::is_symlink(fs::symlink_status(candidate, error)))
        return std::nullopt;
    if (!insideRoot(candidate, canonicalRoot))
        return std::nullopt;
    // The path is returned as joined, not resolved; `folder` stays its visible beginning.
    return candidate;
}

std::optional<std::string> readText(const fs::path& path)
{
    const auto mapped = core::MappedFile::map(path, ScanMeshLoader::maxMeshFileBytes);
    if (!mapped || !MeshText::isValidUtf8(mapped->view()))
        return std::nullopt;
    // The text is copied because the mapping ends with this function. Dropping the byte order mark
    // lets a keyword on the very first line match.
    return std::string(MeshText::withoutByteOrderMark(mapped->view()));
}

/// Calls `visit(rest)` for each line whose lower-cased start is `keyword` (7 characters).
template <typename Visit>
void forEachKeywordLine(std::string_view text, std::string_view keyword, Visit&& visit)
{
    // Writers indent the statements of a material and may put a tab after the keyword, as
    // the OBJ reader takes its own records; an indented texture line was missed, and the
    // scan came in grey without the texture that came with it.
    MeshText::forEachLine(text, [&](std::string_view line) {
        line = MeshText::trimHorizontal(line);
        // `keyword` must be passed in lower case, since only the line is folded. Requiring a
        // longer line also keeps the index of the next test in range.
        if (line.size() <= keyword.size() || core::toLowerAscii(line.substr(0, keyword.size())) != keyword)
            return;
        // A blank must follow the keyword, so that a longer word with the same beginning, such as
        // "map_Kd2", is not taken for it.
        if (line[keyword.size()] != ' ' && line[keyword.size()] != '\t')
            return;
        visit(MeshText::trimHorizontal(line.substr(keyword.size())));
    });
}

// With no blank in the text, find_first_of gives npos and the minimum turns that into the whole
// text. A text that starts with a blank yields an empty token, so callers pass trimmed text.
std::string_view firstToken(std::string_view text)
{
    return text.substr(0, std::min(text.find_first_of(" \t"), text.size()));
}

std::string_view afterFirstToken(std::string_view text)
{
    return MeshText::trimHorizontal(text.substr(firstToken(text).size()));
}

/// The image a texture statement names, after the options that may come first ("-s 1 1 1",
/// "-clamp on", "-bm 0.2"): each known option with its arguments, the scale, offset and
/// turbulence with up to three numbers. A statement with an unknown option is all name.
std::string_view textureImageName(std::string_view statement)
{
    struct Option {
        std::string_view name;
        int arguments;
        int optionalNumbers;
    };
    static constexpr Option options[] = {
        {"blendu", 1, 0}, {"blendv", 1, 0}, {"cc", 1, 0},      {"clamp", 1, 0},   {"mm", 2, 0},
        {"o", 1, 2},      {"s", 1, 2},      {"t", 1, 2},       {"texres", 1, 0},  {"bm", 1, 0},
        {"boost", 1, 0},  {"imfchan", 1, 0}, {"type", 1, 0}};
    // Traced for "-s 1 1 1 -bm 0.2 upper jaw.jpg": "-s" takes one argument and two optional
    // numbers, "-bm" takes one argument, and "upper jaw.jpg" is left. The remainder is not split
    // again, so names with spaces survive.
    std::string_view rest = statement;
    while (rest.starts_with('-')) {
        const std::string name = core::toLowerAscii(firstToken(rest).substr(1));
        const auto option = std::ranges::find(options, name, &Option::name);
        // Returns the full statement, including options already skipped, so a file name that
        // begins with a hyphen is kept whole.
        if (option == std::end(options))
            return statement;
        rest = afterFirstToken(rest);
        for (int i = 0; i < option->arguments && !rest.empty(); ++i)
            rest = afterFirstToken(rest);
        // Optional values are taken only while they parse as numbers: in "-s 2 jaw.jpg" the loop
        // stops at once and the name is not swallowed.
        for (int i = 0; i < option->optionalNumbers && MeshText::parseDouble(firstToken(rest)); ++i)
            rest = afterFirstToken(rest);
    }
    return rest;
}

// Only `text` is folded, and only A to Z, so the needle must be lower-case ASCII already.
// Comparing in place avoids a lower-cased copy of a page that may be very large.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle)
{
    const auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return it != text.end();
}

} // namespace

std::vector<fs::path> selectModelFiles(const std::vector<fs::path>& files)
{
    // `kept` iterates by key, so `order` remembers the bases as first met; each base enters it
    // once, when its key is added.
    std::vector<std::string> order;
    std::map<std::string, fs::path> kept;
    for (const fs::path& file : files) {
        const std::string extension = ScanMeshLoader::lowerExtension(file);
        if (extension != "stl" && extension != "ply" && extension != "obj")
            continue;
        // Normalizing and lower-casing make "a/./Jaw.STL" and "a/jaw.obj" share the key "a/jaw".
        // The folder is part of the key, so equal names in different folders both stay.
        const std::string base = core::lowerCasedText(withoutExtension(file.lexically_normal().string()));
        auto [it, added] = kept.try_emplace(base, file);
        if (added) {
            order.push_back(base);
            continue;
        }
        const int current = modelFilePriority(ScanMeshLoader::lowerExtension(it->second));
        const int candidate = modelFilePriority(extension);
        // Within one format, as with "jaw.PLY" and "jaw.ply", the file order decides, so the
        // choice does not hang on how the input was listed.
        if (candidate < current || (candidate == current && fileOrderLess(file.string(), it->second.string())))
            it->second = file;
    }
    std::vector<fs::path> out;
    out.reserve(order.size());
    for (const std::string& base : order)
        out.push_back(kept[base]);
    std::ranges::stable_sort(out, [](const fs::path& a, const fs::path& b) { return fileOrderLess(a.string(), b.string()); });
    return out;
}

bool isExocadHTML(const fs::path& page)
{
    const auto mapped = core::MappedFile::map(page, maxPageBytes);
    if (!mapped)
        return false;
    const std::string_view text = mapped->view();
    if (!MeshText::isValidUtf8(text))
        return false;
    // The script names must match exactly; only the first phrase ignores case.
    return containsIgnoringCase(text, "exocad gmbh") && text.find("DentalWebGL") != std::string_view::npos &&
           text.find("DentalWebGL.m_Data") != std::string_view::npos;
}

ScanProfile readScanProfile(const fs::path& folder)
{
    const auto content = core::JsonStore::readFile(folder / "profile.json", maxProfileBytes);
    // Two levels to test: the read itself may fail, or succeed without any content.
    if (!content || !*content)
        return {};
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test catches.
    const nlohmann::json value = nlohmann::json::parse(**content, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return {};
    ScanProfile profile;
    // Set only once an object has been read, so a profile without patient or date still has a
    // title, while an unusable one leaves it empty.
    profile.defaultTitle = "Интраоральный скан";
    if (const auto info = value.find("patientInfo"); info != value.end() && info->is_object())
        if (const auto name = info->find("Name"); name != info->end() && name->is_string())
            profile.patientName = name->get<std::string>();
    if (const auto treat = value.find("patientTreatCaseInfo"); treat != value.end() && treat->is_object()) {
        const auto date = treat->find("DignoseDate");
        const auto last = treat->find("LastScanTime");
        // The second date is consulted only when the first is absent or not a string; an empty
        // first string still counts as present.
        if (date != treat->end() && date->is_string())
            profile.studyDate = normalizedStudyDate(date->get<std::string>());
        else if (last != treat->end() && last->is_string())
            profile.studyDate = normalizedStudyDate(last->get<std::string>());
    }
    return profile;
}

std::string normalizedStudyDate(std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    // Digits are counted over the whole text: "2024-3-5" has six, so it comes back as written
    // rather than as a shortened date.
    return digits.size() < 8 ? std::string(text) : digits.substr(0, 8);
}

std::string uniqueFileName(const std::string& name, const fs::path& folder)
{
    const auto taken = [&folder](const std::string& candidate) {
        std::error_code error;
        // The link itself is examined, not its target, so a dangling link also counts as a taken
        // name.
        return fs::exists(fs::symlink_status(folder / candidate, error));
    };
    if (!taken(name))
        return name;
    const auto dot = name.find_last_of('.');
    // A name whose only dot comes first is all stem: ".mtl" becomes ".mtl-2", whereas "jaw.stl"
    // becomes "jaw-2.stl".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (std::uint64_t n = 2;; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

std::vector<fs::path> objCompanionFiles(const fs::path& obj, const fs::path& root)
{
    std::vector<fs::path> out;
    std::error_code error;
    const fs::path canonicalRoot = fs::weakly_canonical(root, error);
    if (error)
        return out;
    const auto text = readText(obj);
    if (!text)
        return out;
    // The rest of the line is one name, spaces included. A refused library ends only its own
    // visit; later lines are still read.
    forEachKeywordLine(*text, "mtllib", [&](std::string_view name) {
        const auto library = containedCompanion(name, obj.parent_path(), canonicalRoot);
        if (!library)
            return;
        // Listed before it is opened, so a library that is missing or unreadable still appears,
        // just without images. isCopyableCompanion tells which entries are regular files.
        out.push_back(*library);
        std::error_code statusError;
        if (!fs::is_regular_file(fs::symlink_status(*library, statusError)))
            return;
        const auto libraryText = readText(*library);
        if (!libraryText)
            return;
        forEachKeywordLine(*libraryText, "map_kd", [&](std::string_view statement) {
            // Image names are relative to the library's folder, not the OBJ's: "mats/jaw.mtl"
            // naming "jaw.jpg" gives "mats/jaw.jpg". A name used by several materials is listed
            // each time.
            if (const auto file = containedCompanion(textureImageName(statement), library->parent_path(), canonicalRoot))
                out.push_back(*file);
        });
    });
    return out;
}

// Goes by extension and order of mention alone; the file need not exist. BMP and WebP are passed
// over here, although isCopyableCompanion accepts them.
std::optional<fs::path> preferredTexture(const fs::path& obj, const fs::path& root)
{
    for (const fs::path& file : objCompanionFiles(obj, root))
        if (isTextureExtension(ScanMeshLoader::lowerExtension(file)))
            return file;
    return std::nullopt;
}

bool isCopyableCompanion(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        return false;
    const std::string extension = ScanMeshLoader::lowerExtension(file);
    return extension == "mtl" || isTextureExtension(extension) || extension == "bmp" || extension == "webp";
}

std::string sanitizedFileName(std::string_view text)
{
    std::string replaced;
    for (const core::Utf8Character& c : core::utf8Characters(text)) {
        // Bytes that do not decode stand in as U+FFFD, which is not forbidden; having no code
        // point, they are then dropped instead of becoming a hyphen.
        const char32_t code = c.codePoint.value_or(0xFFFD);
        const bool forbidden = code < 0x20 || (code >= 0x7F && code < 0xA0) || code == '/' || code == ':' ||
                               code == '\\' || code == '?' || code == '%' || code == '*' || code == '|' ||
                               code == '"' || code == '<' || code == '>';
        if (forbidden)
            replaced += '-';
        else if (c.codePoint)
            replaced += c.bytes;
    }
    // Trim white space at both ends, character by character.
    auto characters = core::utf8Characters(replaced);
    // Trimming follows the replacement, so a leading tab has already become "-" and stays. If only
    // white space is left, the two bounds meet and the fallback name is used.
    std::size_t first = 0, last = characters.size();
    while (first < last && characters[first].codePoint && core::isUnicodeWhitespace(*characters[first].codePoint))
        ++first;
    while (last > first && characters[last - 1].codePoint && core::isUnicodeWhitespace(*characters[last - 1].codePoint))
        --last;
    if (first == last)
        return "Модель";
    std::string out;
    // The limit counts decoded characters, not bytes, so a multi-byte Cyrillic letter is never cut
    // in half.
    for (std::size_t i = first; i < last && i - first < 120; ++i)
        out += characters[i].bytes;
    return out;
}

ScanModelRole exocadMeshRole(std::string_view meshName, std::string_view hint)
{
    const std::string name = core::lowerCasedText(meshName);
    const std::string lowerHint = core::lowerCasedText(hint);
    const auto any = [](const std::string& text, std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&text](std::string_view w) { return text.find(w) != std::string::npos; });
    };
    // The words are searched as substrings of lower-cased text, so new entries must be lower case
    // too. When the hint names both jaws, the lower one wins in both branches below.
    const bool hintLower = any(lowerHint, {"нч", "ниж", "lower", "mandib"});
    const bool hintUpper = any(lowerHint, {"вч", "верх", "upper", "maxill"});
    // With the hint "Lower", a mesh named "Antagonist" is the upper jaw. Without a usable hint it
    // falls through to the guess from the name.
    if (any(name, {"антагонист", "antagon"})) {
        if (hintLower)
            return ScanModelRole::upper;
        if (hintUpper)
            return ScanModelRole::lower;
    }
    if (any(name, {"скан челюсти", "jaw scan", "situ scan"}) && (hintLower || hintUpper))
        return hintLower ? ScanModelRole::lower : ScanModelRole::upper;
    return ScanModelRoles::guess(meshName);
}

std::expected<std::optional<std::string>, std::string>
writeExocadTexture(const ExocadNativeMesh& mesh, const std::string& base, const fs::path& folder)
{
    // An empty optional is a success meaning there is nothing to write; the error side is kept for
    // a failed write.
    if (!mesh.textureData || mesh.textureData->empty() || !mesh.textureFileExtension)
        return std::optional<std::string>();
    const std::string name = uniqueFileName(base + "-texture." + *mesh.textureFileExtension, folder);
    const auto written = core::JsonStore::writeAtomically(
        folder / name, std::string_view(reinterpret_cast<const char*>(mesh.textureData->data()), mesh.textureData->size()));
    if (!written)
        return std::unexpected(written.error().message());
    return std::optional<std::string>(name);
}

std::expected<std::string, std::string> hashScanFiles(std::vector<fs::path> files)
{
    // Sorts the function's own copy, so the caller's list keeps its order. Changing this order, or
    // adding the folder to the name below, would change the digests of unchanged files.
    std::ranges::stable_sort(files, hashOrderLess);
    core::Sha256 digest;
    std::vector<char> piece(1 << 20);
    for (const fs::path& file : files) {
        digest.add(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::unexpected("Не удалось прочитать файл «" + file.filename().string() + "».");
        while (true) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            // A short last piece sets both the end and the fail flag, so its bytes are added first
            // and the end is tested before failure. A file of exactly 1 MiB takes a second read
            // that yields 0 bytes.
            const std::streamsize got = in.gcount();
            if (got > 0)
                digest.add(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), static_cast<std::size_t>(got)));
            if (in.eof())
                break;
            if (!in)
                return std::unexpected("Не удалось прочитать файл «" + file.filename().string() + "».");
        }
    }
    std::string out;
    for (const std::string& byte : core::hexByteStrings(digest.finish()))
        out += byte;
    return out;
}

// Accepts ratios from about 9.9 to 10.1 and from 990 to 1010; 10.05 gives 10, 10.2 gives 1. A
// non-finite length or a zero reference gives 1, so the result can be used as a factor directly.
float suggestedUnitScale(Float4 measured, Float4 reference)
{
    const float a = std::sqrt(measured.x * measured.x + measured.y * measured.y + measured.z * measured.z);
    if (!std::isfinite(a))
        return 1.0f;
    const float b = std::sqrt(reference.x * reference.x + reference.y * reference.y + reference.z * reference.z);
    if (!std::isfinite(b) || !(b > 0.0f))
        return 1.0f;
    const float r = a / b;
    if (std::fabs(r - 10.0f) <= 0.1f)
        return 10.0f;
    if (std::fabs(r - 1000.0f) <= 10.0f)
        return 1000.0f;
    return 1.0f;
}

std::vector<ScanModelRecord> preferredModelRecords(const std::vector<ScanModelRecord>& models)
{
    std::vector<std::string> order;
    std::map<std::string, ScanModelRecord> kept;
    for (const ScanModelRecord& model : models) {
        // Applies the rule of selectModelFiles to stored records, keyed by `relativePath` without
        // its extension and in lower case; CTM ranks behind the three other formats.
        const std::string base = core::lowerCasedText(withoutExtension(model.relativePath));
        auto [it, added] = kept.try_emplace(base, model);
        if (added) {
            order.push_back(base);
            continue;
        }
        const int current = modelRecordPriority(it->second.format);
        const int candidate = modelRecordPriority(model.format);
        if (candidate < current || (candidate == current && fileOrderLess(model.relativePath, it->second.relativePath)))
            it->second = model;
    }
    std::vector<ScanModelRecord> out;
    for (const std::string& base : order)
        out.push_back(kept[base]);
    sortInModelOrder(out);
    return out;
}

TransformArray restorePlacement(const ScanModelRecord& model)
{
    if (model.originalTransform)
        return *model.originalTransform;
    if (model.format == ScanMeshFormat::ctm)
        return model.sourceTransform;
    // The first column's length is the scale along x, compared with a unit vector: a column (0,
    // 10, 0) gives 10. Only that scale is kept; the rotation and translation of `sourceTransform`
    // do not enter the result.
    const float s = suggestedUnitScale(matrixOf(model.sourceTransform).columns[0], {1.0f, 0.0f, 0.0f, 0.0f});
    return transformArray(uniformScale(s));
}

} // namespace quor::scans
