// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/FileHandlerSettings.h"

#include "desktop/BackgroundTask.h"
#include "platform/Log.h"

namespace quor::shell {

// Keeps the last read opener of each file kind and runs one registration at a time through two
// replaceable services, here the desktop's own. `refresh` and `assign` both read through
// `readThen`, which numbers the reads so that only the newest answer is stored. A registration
// stays pending until the read that follows it has answered, because that read, not the
// registration's result alone, decides whether a failure is shown.
FileHandlerSettings::Services FileHandlerSettings::systemServices()
{
    Services services;
    services.readStates = [](QObject* context, std::function<void(States)> done) {
        desktop::runInBackground(
            "default handler states", context,
            [] {
                const library::DefaultFileHandling handling(library::DefaultFileHandling::systemEnvironment());
                States states;
                for (const library::DefaultFileKind kind : library::allDefaultFileKinds)
                    states[kind] = handling.currentHandler(kind);
                return states;
            },
            // States that could not be read are unknown, as before the first read.
            [done = std::move(done)](desktop::BackgroundResult<States> states) { done(states.value_or(States{})); });
    };
    services.makeDefault = [](library::DefaultFileKind kind, QObject* context, std::function<void(Registered)> done) {
        library::DefaultFileHandling::makeDefaultHandlerAsync(kind, context, std::move(done));
    };
    return services;
}

QString FileHandlerSettings::failureText()
{
    return QStringLiteral("Программа по умолчанию не изменилась. Назначить Quor можно и в файловом менеджере: "
                          "«Свойства» файла → «Открывать в приложении» → Quor → «Изменить все…».");
}

FileHandlerSettings::FileHandlerSettings(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

void FileHandlerSettings::refresh()
{
    readThen({});
}

void FileHandlerSettings::readThen(std::function<void()> after)
{
    const int generation = ++m_readGeneration;
    // Without a reader the follow-up still has to run, or `assign` would stay pending for good.
    if (!m_services.readStates) {
        if (after)
            after();
        return;
    }
    m_services.readStates(this, [this, generation, after = std::move(after)](States states) {
        // An overtaken read still ends its registration; only its answer is stale.
        if (generation == m_readGeneration) {
            m_states = std::move(states);
            emit changed();
        }
        if (after)
            after();
    });
}

void FileHandlerSettings::assign(library::DefaultFileKind kind)
{
    if (m_pending || !m_services.makeDefault)
        return;
    // The failure of an earlier attempt goes away as soon as a new one starts.
    m_failure.reset();
    m_pending = kind;
    emit changed();
    m_services.makeDefault(kind, this, [this, kind](Registered registered) {
        if (!registered)
            platform::Log::tools().error("Quor не назначен программой по умолчанию: " +
                                             platform::privateValue(registered.error().message()));
        // Only the outcome is captured, as a flag: `registered` is a parameter of this callback
        // and is gone by the time an asynchronous read answers.
        readThen([this, kind, failed = !registered] {
            m_pending.reset();
            const auto state = m_states.find(kind);
            // The desktop may have taken the change after all.
            if (failed && (state == m_states.end() || !state->second.isQuor))
                m_failure = failureText();
            emit changed();
        });
    });
}

QString handlerStatusLine(const std::optional<library::DefaultHandlerState>& state)
{
    if (!state)
        return QStringLiteral(" ");
    if (state->isQuor)
        return QStringLiteral("Открываются в Quor");
    // Quor was ruled out above, so the name shown here belongs to another program.
    if (state->handlerName)
        return QStringLiteral("Сейчас: ") + QString::fromStdString(*state->handlerName);
    return QStringLiteral("Программа не назначена");
}

} // namespace quor::shell
