// SPDX-License-Identifier: LicenseRef-Quor
// The logger factory: every diagnostic line goes to the system log (syslog) under
// one subsystem and one of three categories.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quor::platform {

enum class LogLevel { debug, info, notice, error, fault };

/// One line as it is written; handed to a capture sink in tests.
struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
};

/// A logger of one category. Lines go to syslog(3) with the subsystem as ident and
/// "[category] " before the message, and to stderr too when QUOR_LOG_STDERR is set.
/// Thread-safe; loggers live for the whole process.
class Logger {
public:
    explicit Logger(std::string category) : m_category(std::move(category)) {}

    void log(LogLevel level, std::string_view message) const;
    void notice(std::string_view message) const { log(LogLevel::notice, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
    void debug(std::string_view message) const { log(LogLevel::debug, message); }

    const std::string& category() const { return m_category; }

private:
    std::string m_category;
};

/// The subsystem every logger writes under. The program runs outside any
/// application bundle, so this is the module name "Marbelquist2".
std::string_view logSubsystem();

/// Values that stay out of the log unless the user asks: file names, patient data
/// and error descriptions print as "<private>" unless QUOR_LOG_PRIVATE=1.
std::string privateValue(std::string_view value);

/// Captures every line (in addition to syslog) while set; pass nothing to stop.
/// For tests.
void setLogCaptureSink(std::function<void(const LogRecord&)> sink);

/// The three shared loggers, created once on first use from any thread.
namespace Log {
const Logger& dicom();
const Logger& volume();
const Logger& tools();
} // namespace Log

} // namespace quor::platform
