// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/TerminationSignals.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quor::shell {

namespace {

int g_signalSockets[2] = {-1, -1};
bool g_signalled = false;

// Only async-signal-safe work here: one byte into the socket.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalSockets[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals(QCoreApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalSockets[1], &byte, 1);
        // quit() closes the windows at once; one may refuse (a question the user
        // answered "Отмена"), and then the program goes on and must hear the next signal.
        g_signalled = true;
        QCoreApplication::quit();
        g_signalled = false;
        notifier->setEnabled(true);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool terminationSignalled()
{
    return g_signalled;
}

} // namespace quor::shell
