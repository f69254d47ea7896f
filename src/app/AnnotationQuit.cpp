// SPDX-License-Identifier: LicenseRef-Quor
#include "app/AnnotationQuit.h"

#include "planning/RefusedSaveRetry.h"
#include "planning/SessionSnapshot.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::app {

void fillAnnotationQuit(shell::QuitServices& services, planning::SessionSnapshot& snapshot,
                        std::function<void(const QStringList&)> reportFailures)
{
    // Series whose change was taken back (undo) are rewritten but hold what they held:
    // they are no reason to ask.
    // A save a full disk refused is tried once more first, so the question counts it (and
    // a disk that still refuses says so again before the program ends).
    services.changedFileCount = [&snapshot] {
        planning::RefusedSaveRetry::writeAgainOnOpenScreens();
        return snapshot.changedCount();
    };
    services.quitMessage = [&snapshot](std::size_t count) {
        return QString::fromStdString(planning::SessionSnapshot::quitPrompt(
            static_cast<long long>(count), static_cast<long long>(snapshot.unrestorableCount())));
    };
    services.keepChanges = [&snapshot] { snapshot.keepChanges(); };
    services.discardChanges = [&snapshot, report = std::move(reportFailures)] {
        // The screens closing after this must not write the changes being put back.
        planning::RefusedSaveRetry::dropOnOpenScreens();
        QStringList failures;
        for (const std::string& sentence : snapshot.discardChanges())
            failures << QString::fromStdString(sentence);
        if (!failures.isEmpty() && report)
            report(failures);
    };
}

void showDiscardFailures(const QStringList& failures)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Проблема с сохранёнными данными"));
    box.setInformativeText(failures.join(QLatin1Char('\n')));
    box.setDefaultButton(box.addButton(QStringLiteral("Понятно"), QMessageBox::AcceptRole));
    box.exec();
}

} // namespace quor::app
