// SPDX-License-Identifier: LicenseRef-Quor
#include "library/DefaultFileHandling.h"

#include "core/JsonStore.h"
#include "core/Text.h"
#include "desktop/BackgroundTask.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QStandardPaths>

#include <fstream>
#include <sstream>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

// Asks the desktop, through this command-line tool, which application opens a kind of file, and
// registers Quor as that application. A query takes the desktop id the tool prints and looks for a
// readable name in the application folders. Registering first makes sure Quor's own desktop entry
// is on disk, then passes its id and the kind's MIME types to the tool. Commands, folders and the
// executable path come from an Environment value, so the logic can run against substitutes. The
// asynchronous form does the same work on a background thread.
constexpr const char* tool = "xdg-mime";

// Tells apart a tool that never started, one that was cut off or crashed, and one that exited with
// an error. Only the last adds the exit code and standard error, the latter wrapped in
// privateValue because it may carry paths.
void logFailure(std::string_view what, const CommandResult& result)
{
    std::string line = std::string(tool) + " " + std::string(what) + " failed: ";
    if (!result.started)
        line += "could not be started";
    else if (!result.finished)
        line += "did not finish";
    else
        line += "exit code " + std::to_string(result.exitCode) + ", " +
                platform::privateValue(core::trimmed(result.standardError));
    platform::Log::tools().error(line);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The value of a desktop-entry string with its escapes (\s \n \t \r \\) undone.
std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        // Steps onto the character after the backslash, so the pair is consumed together: "a\sb"
        // becomes "a b". The default case keeps that character and drops the backslash, which also
        // turns a double backslash into one.
        switch (value[++i]) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        default:
            out.push_back(value[i]);
        }
    }
    return out;
}

// "Name[ru]", else "Name", of the [Desktop Entry] group.
std::optional<std::string> entryName(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    std::optional<std::string> name;
    std::optional<std::string> russianName;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            // Every group header switches the flag, so a Name inside an action group further down
            // cannot replace the application's own.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key = core::trimmed(std::string_view(line).substr(0, equals));
        const std::string value = unescapeValue(core::trimmed(std::string_view(line).substr(equals + 1)));
        // A repeated Name takes its last value. "Name[ru]" always overrides, while "Name[ru_RU]"
        // counts only if no Russian name has been found so far, so the plain form wins in either
        // order.
        if (key == "Name")
            name = value;
        else if (key == "Name[ru]" || (key == "Name[ru_RU]" && !russianName))
            russianName = value;
    }
    if (russianName && !russianName->empty())
        return russianName;
    if (name && !name->empty())
        return name;
    return std::nullopt;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return core::toLowerAscii(a) == core::toLowerAscii(b);
}

// One argument of an Exec line: always quoted, with the characters that the
// desktop entry format reserves inside quotes escaped, then the string escapes.
std::string execArgument(const std::string& argument)
{
    // Two layers of escaping are applied in this order because a reader undoes them in reverse.
    // For /a$b%c the first pass gives "/a\$b%%c" with its quotes, and the second doubles the
    // backslash to "/a\\$b%%c". Doubling the percent sign keeps it from being read as a field
    // code.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        if (c == '%')
            quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string escaped;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

} // namespace

DefaultFileHandling::Environment DefaultFileHandling::systemEnvironment()
{
    Environment environment;
    environment.run = [](const std::string& program, const std::vector<std::string>& arguments) {
        return runCommand(program, arguments);
    };
    // Qt lists the user's writable location first. The order matters twice: the name lookup takes
    // the first match, and the desktop entry is written to the front folder.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        environment.applicationFolders.emplace_back(folder.toStdString());
    if (environment.applicationFolders.empty())
        environment.applicationFolders.emplace_back(
            QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString());
    // applicationFilePath needs a QCoreApplication; without one the path is read from the Linux
    // link to the running executable.
    environment.executable = QCoreApplication::instance()
                                 ? fs::path(QCoreApplication::applicationFilePath().toStdString())
                                 : fs::read_symlink("/proc/self/exe");
    return environment;
}

DefaultFileHandling::DefaultFileHandling(Environment environment) : m_environment(std::move(environment)) {}

DefaultHandlerState DefaultFileHandling::currentHandler(DefaultFileKind kind) const
{
    // A failed query is logged and gives the same default state as a query that prints nothing, so
    // callers cannot tell these cases apart.
    const CommandResult result = m_environment.run(tool, {"query", "default", std::string(mimeType(kind))});
    if (!result.succeeded()) {
        logFailure("query default", result);
        return {};
    }
    std::string_view output = core::trimmed(result.standardOutput);
    // Only the first line counts. When there is no line break, find returns npos and substr keeps
    // the whole text.
    output = output.substr(0, output.find('\n'));
    const std::string id(core::trimmed(output));
    if (id.empty())
        return {};
    return DefaultHandlerState{equalsIgnoringCase(id, desktopId), displayName(id)};
}

std::optional<std::string> DefaultFileHandling::displayName(const std::string& id) const
{
    // An id never names a path: one that tries to is shown as it is.
    if (id.find('/') == std::string::npos && id != "." && id != "..") {
        // The first folder that holds the file decides, as earlier folders take precedence. If
        // that file has no usable name the search stops, and the name is derived from the id
        // instead of from a later folder's copy.
        for (const fs::path& folder : m_environment.applicationFolders) {
            std::error_code ec;
            if (!fs::is_regular_file(folder / id, ec))
                continue;
            if (auto name = entryName(readFile(folder / id)))
                return name;
            break;
        }
    }
    constexpr std::string_view suffix = ".desktop";
    // "viewer.desktop" is shown as "viewer"; the strict size test keeps an id that is just the
    // suffix from turning into an empty name.
    if (id.size() > suffix.size() && id.ends_with(suffix))
        return id.substr(0, id.size() - suffix.size());
    return id;
}

std::string DefaultFileHandling::desktopEntryText(const fs::path& executable)
{
    // Each type ends with a semicolon, including the last, as desktop entry lists are written. The
    // types of all kinds are declared, even when only one kind is being registered.
    std::string mimeList;
    for (const DefaultFileKind kind : allDefaultFileKinds)
        for (const std::string_view type : mimeTypes(kind))
            mimeList += std::string(type) + ";";
    // The %F stays outside execArgument, which would double its percent sign; the launcher
    // replaces it with the chosen files.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quor\n"
           "Exec=" +
           execArgument(executable.string()) +
           " %F\n"
           "Terminal=false\n"
           "Categories=Graphics;MedicalSoftware;Science;\n"
           "MimeType=" +
           mimeList + "\n";
}

std::expected<void, DefaultHandlerError> DefaultFileHandling::writeDesktopEntry() const
{
    const fs::path folder = m_environment.applicationFolders.empty() ? fs::path() : m_environment.applicationFolders.front();
    const DefaultHandlerError failure{DefaultHandlerError::Kind::desktopEntryFailed, -1, folder};
    if (folder.empty())
        return std::unexpected(failure);
    const fs::path entry = folder / desktopId;
    const std::string text = desktopEntryText(m_environment.executable);
    std::error_code ec;
    // An entry that already has this exact text is left untouched. A moved executable changes the
    // Exec line, so the text differs and the file is rewritten.
    if (fs::is_regular_file(entry, ec) && readFile(entry) == text)
        return {};
    if (auto written = core::JsonStore::writeAtomically(entry, text); !written) {
        platform::Log::tools().error("cannot write the desktop entry: " + platform::privateValue(written.error().detail));
        return std::unexpected(failure);
    }
    return {};
}

std::expected<void, DefaultHandlerError> DefaultFileHandling::makeDefaultHandler(DefaultFileKind kind) const
{
    // The entry has to exist before the tool is called, because the id passed to it refers to that
    // file. If writing fails, no default is changed.
    if (auto written = writeDesktopEntry(); !written)
        return written;
    std::vector<std::string> arguments{"default", desktopId};
    for (const std::string_view type : mimeTypes(kind))
        arguments.emplace_back(type);
    const CommandResult result = m_environment.run(tool, arguments);
    if (result.succeeded())
        return {};
    logFailure("default", result);
    // A tool that could not be started is reported apart from one that ran and failed. An exit
    // code of 3 is passed on as 3, while a timeout or crash gives -1.
    if (!result.started)
        return std::unexpected(DefaultHandlerError{DefaultHandlerError::Kind::toolMissing, -1, {}});
    return std::unexpected(
        DefaultHandlerError{DefaultHandlerError::Kind::toolFailed, result.finished ? result.exitCode : -1, {}});
}

void DefaultFileHandling::makeDefaultHandlerAsync(DefaultFileKind kind, QObject* context,
                                                  std::function<void(std::expected<void, DefaultHandlerError>)> done)
{
    // The environment is gathered on the calling thread and moved into the task, which builds its
    // own DefaultFileHandling from it and so depends on no object of the caller.
    Environment environment = systemEnvironment();
    using Result = std::expected<void, DefaultHandlerError>;
    desktop::runInBackground(
        "default handler", context,
        [kind, environment = std::move(environment)] { return DefaultFileHandling(environment).makeDefaultHandler(kind); },
        [done = std::move(done)](desktop::BackgroundResult<Result> result) {
            // A registration that threw (logged by the runner) did not succeed.
            done(result ? *result
                        : Result(std::unexpected(DefaultHandlerError{DefaultHandlerError::Kind::toolFailed, -1, {}})));
        });
}

} // namespace quor::library
