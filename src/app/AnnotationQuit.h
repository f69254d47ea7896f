// SPDX-License-Identifier: LicenseRef-Quor
// The quit question about this run's annotation changes, answered from the session snapshot.
#pragma once

#include "shell/QuitGuard.h"

#include <QtCore/QStringList>

#include <functional>

namespace quor::planning {
class SessionSnapshot;
}

namespace quor::app {

/// Fills the save question's part of `services` from `snapshot` (which must outlive
/// them): the count of series written in this run, the question's text (naming the
/// series whose earlier markup could not be read), keeping and discarding. A discard
/// that could not put every file back hands its sentences to `reportFailures` before
/// the program ends. The sensor and upload parts are left as they are. Main thread.
void fillAnnotationQuit(shell::QuitServices& services, planning::SessionSnapshot& snapshot,
                        std::function<void(const QStringList& failures)> reportFailures);

/// The program's report of a discard that failed: the saved-data alert ("Проблема с
/// сохранёнными данными", one sentence per series, "Понятно") over the active window.
void showDiscardFailures(const QStringList& failures);

} // namespace quor::app
