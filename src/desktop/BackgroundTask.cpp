// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/BackgroundTask.h"

#include "platform/Log.h"

#include <exception>
#include <new>

namespace quor::desktop {

namespace {

// Turns the exception being handled into a failure value and logs it under the task's name. The
// user's sentence depends on the failure's kind alone, so the exception's own text goes only to
// the log.
const platform::Logger& backgroundLog()
{
    static const platform::Logger logger("background");
    return logger;
}

} // namespace

std::string BackgroundFailure::message() const
{
    switch (kind) {
    case Kind::outOfMemory: return "Не хватило памяти этого компьютера, операция не выполнена.";
    case Kind::internalError: return "Операция прервалась из-за внутренней ошибки.";
    }
    return "Операция прервалась из-за внутренней ошибки.";
}

BackgroundFailure currentExceptionFailure(std::string_view task) noexcept
{
    BackgroundFailure failure;
    std::string line;
    try {
        try {
            // Rethrows the exception in flight so that its type can be told apart here; with none
            // in flight this would end the program.
            throw;
        } catch (const std::bad_alloc&) {
            failure.kind = BackgroundFailure::Kind::outOfMemory;
            line = "out of memory";
        } catch (const std::exception& error) {
            line = "exception: " + platform::privateValue(error.what());
        } catch (...) {
            line = "exception of an unknown type";
        }
        // Joining the strings can itself throw, so it stays inside the outer `try` of this
        // `noexcept` function.
        backgroundLog().error("background task " + std::string(task) + " failed: " + line);
    } catch (...) {
        // Even the log line did not fit in memory: the failure still reaches the caller.
        failure.kind = BackgroundFailure::Kind::outOfMemory;
    }
    return failure;
}

} // namespace quor::desktop
