// SPDX-License-Identifier: LicenseRef-Quor
// Which program opens DICOM files and archives, and making Quor that program.
#pragma once

#include "library/DefaultFileHandling.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <map>
#include <optional>

namespace quor::shell {

/// The desktop's default openers as the settings show them, with at most one
/// registration in flight. Reading the openers and registering both run the
/// desktop's tool, so they go through asynchronous services whose answers come
/// back on the main thread; a read that an later one overtook is dropped.
/// Main thread.
class FileHandlerSettings : public QObject {
    Q_OBJECT
public:
    using States = std::map<library::DefaultFileKind, library::DefaultHandlerState>;
    using Registered = std::expected<void, library::DefaultHandlerError>;
    struct Services {
        /// Reads the state of every kind; calls `done` on the main thread.
        std::function<void(QObject* context, std::function<void(States)> done)> readStates;
        /// Makes Quor the default opener of a kind; calls `done` on the main thread.
        std::function<void(library::DefaultFileKind, QObject* context, std::function<void(Registered)> done)>
            makeDefault;
    };
    /// The services over xdg-mime, run on worker threads.
    static Services systemServices();

    /// Shown under the rows after a registration that did not take.
    static QString failureText();

    explicit FileHandlerSettings(Services services, QObject* parent = nullptr);

    /// The last known state of each kind; a kind without an entry is not known yet.
    const States& states() const { return m_states; }
    std::optional<library::DefaultFileKind> pending() const { return m_pending; }
    const std::optional<QString>& failure() const { return m_failure; }

    /// Reads the openers again (on showing the window and on its reactivation).
    void refresh();
    /// Starts making Quor the opener of `kind`; ignored while one is pending.
    void assign(library::DefaultFileKind kind);

signals:
    /// States, the pending kind or the failure text changed.
    void changed();

private:
    void readThen(std::function<void()> after);

    Services m_services;
    States m_states;
    std::optional<library::DefaultFileKind> m_pending;
    std::optional<QString> m_failure;
    int m_readGeneration = 0;
};

/// The status line of a kind's row: " " while unknown, then "Открываются в
/// Quor", "Сейчас: <name>" or "Программа не назначена".
QString handlerStatusLine(const std::optional<library::DefaultHandlerState>& state);

} // namespace quor::shell
