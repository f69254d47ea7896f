// SPDX-License-Identifier: LicenseRef-Quor
// Where the program's plugins live and how one is opened.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quor::platform {

/// Why a plugin could not be used.
struct PluginError {
    enum class Kind { missing, untrusted, notLoadable, noEntryPoint };
    /// Why an untrusted plugin was refused.
    enum class Distrust {
        writable,         ///< others than its owner may change the file
        folderWritable,   ///< others may change the folder it lies in
        foreignOwner,     ///< the file belongs to neither the user nor root
        foreignFolder,    ///< its folder belongs to neither the user nor root
        notRegularFile,   ///< no regular file (or its folder no folder)
    };
    Kind kind;
    /// The plugin's file name (never its folder).
    std::string plugin;
    Distrust distrust = Distrust::writable;

    /// The reason in Russian, naming the plugin file: "модуль X не найден", or with
    /// a `purpose` ("нейросети") "модуль нейросети X не найден".
    std::string message(std::string_view purpose = {}) const;
};

/// Optional parts of the program whose heavy libraries load only when first used
/// (the segmentation runtime, the network stack of the update check, PDF pages,
/// printing) are shared libraries opened with dlopen and kept open for the rest of
/// the run.
///
/// A plugin's one place: "lib/quor" of the build folder for a program inside the
/// build folder, else "<prefix>/lib/quor" for a program installed in "<prefix>/bin".
/// Never a folder taken from the environment, the working folder or the user's files.
class PluginLibrary {
public:
    /// The running program's file (from /proc/self/exe); empty when unknown.
    static std::filesystem::path runningProgram();

    /// The path of the plugin file `fileName` for the running program.
    static std::filesystem::path pathOf(std::string_view fileName);

    /// The entry point `symbol` of the plugin at `plugin`. Refused when the file is
    /// missing, is not trusted, does not load or lacks the symbol. Trusted is a regular
    /// file owned by the user or root and writable by nobody else (a group's write
    /// counts unless the group is its owner's private group), in a folder that meets
    /// the same test, both where the path names it and where a link leads. The file
    /// is opened once: the checks and the loader see that one opened file, so it
    /// cannot be swapped between them. Thread-safe; a plugin that loaded once is not
    /// opened again.
    static std::expected<void*, PluginError> entryPoint(const std::filesystem::path& plugin, const char* symbol);

    /// `entryPoint` as a function pointer of type `Function`.
    template <typename Function>
    static std::expected<Function, PluginError> entry(const std::filesystem::path& plugin, const char* symbol)
    {
        const std::expected<void*, PluginError> found = entryPoint(plugin, symbol);
        if (!found)
            return std::unexpected(found.error());
        return reinterpret_cast<Function>(*found);
    }
};

} // namespace quor::platform
