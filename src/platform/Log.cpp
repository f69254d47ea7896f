// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/Log.h"

#include "platform/AppPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace quor::platform {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returned by reference to be read or replaced in place, so callers hold sinkMutex() for as long
// as they use it.
std::function<void(const LogRecord&)>& captureSink()
{
    static std::function<void(const LogRecord&)> sink;
    return sink;
}

bool environmentFlag(const char* name)
{
    // Unset, empty and exactly "0" mean off; other text turns the flag on, even "false" or "00".
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return LOG_NOTICE;
}

void openSystemLogOnce()
{
    static std::once_flag once;
    // syslog keeps the ident pointer: kAppIdentifier has static storage.
    std::call_once(once, [] { ::openlog(kAppIdentifier, LOG_PID, LOG_USER); });
}

} // namespace

std::string_view logSubsystem()
{
    return kAppIdentifier;
}

std::string privateValue(std::string_view value)
{
    // Read once, on the first call: changing the variable later has no effect on this process.
    static const bool showPrivate = environmentFlag("QUOR_LOG_PRIVATE");
    return showPrivate ? std::string(value) : std::string("<private>");
}

void setLogCaptureSink(std::function<void(const LogRecord&)> sink)
{
    std::lock_guard lock(sinkMutex());
    captureSink() = std::move(sink);
}

void Logger::log(LogLevel level, std::string_view message) const
{
    // Comes before the first syslog call so that the line carries the ident and process id. The
    // message may lack a terminating null, so both outputs print it by length.
    openSystemLogOnce();
    ::syslog(syslogPriority(level), "[%s] %.*s", m_category.c_str(), static_cast<int>(message.size()), message.data());
    static const bool mirror = environmentFlag("QUOR_LOG_STDERR");
    if (mirror)
        std::fprintf(stderr, "%s [%s] %.*s\n", kAppIdentifier, m_category.c_str(), static_cast<int>(message.size()),
                     message.data());
    // The mutex stays locked while the sink runs, so records reach it one at a time and it cannot
    // be replaced mid-call. It is not recursive: a sink must not log or set another sink itself.
    std::lock_guard lock(sinkMutex());
    if (captureSink())
        captureSink()(LogRecord{std::string(logSubsystem()), m_category, level, std::string(message)});
}

namespace Log {

const Logger& dicom()
{
    static const Logger logger("dicom");
    return logger;
}

const Logger& volume()
{
    static const Logger logger("volume");
    return logger;
}

const Logger& tools()
{
    static const Logger logger("tools");
    return logger;
}

} // namespace Log

} // namespace quor::platform
