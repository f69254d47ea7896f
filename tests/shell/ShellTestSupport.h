// SPDX-License-Identifier: LicenseRef-Quor
// A small store of synthetic series and a screen table that counts what it builds.
#pragma once

#include "library/LibraryStore.h"
#include "shell/ModeScreens.h"
#include "shell/ViewerModes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QLabel>

#include <map>
#include <memory>

namespace quor::shell::test {

/// A store whose library holds one patient with the series "a", "b" and "c";
/// `patientName` is also the name in the first file of "a".
inline std::unique_ptr<library::LibraryStore> makeStore(library::LibraryStore::Services services = {},
                                                        std::string patientName = "IVANOV^IVAN")
{
    std::vector<dicom::DicomSeriesPtr> series;
    dicom::DicomMetadata metadata;
    metadata.patientName = patientName;
    auto file = std::make_shared<dicom::DicomFile>("/tmp/a/1.dcm", metadata, core::ByteBuffer(), std::nullopt, false,
                                                   "1.2.840.10008.1.2.1");
    for (const char* id : {"a", "b", "c"})
        series.push_back(std::make_shared<dicom::DicomSeries>(id, "", "CT", 1,
                                                              std::vector<dicom::DicomFilePtr>{file}));
    auto study = std::make_shared<dicom::DicomStudy>("st", "КЛКТ", "20240315", series);
    auto patient = std::make_shared<dicom::DicomPatient>("p", "", patientName, std::vector{study});
    services.loadLibrary = [patient] { return std::vector<dicom::DicomPatientPtr>{patient}; };
    return std::make_unique<library::LibraryStore>(std::move(services));
}

/// A screen table whose every mode screen is a label named "<mode title> <series>",
/// counting how often each mode's screen was built.
struct CountingScreens {
    ModeScreens screens;
    std::map<ViewerMode, int> builds;
    std::function<void()> lastOnClose;

    CountingScreens()
    {
        for (const ViewerMode mode : allViewerModes) {
            screens.setModeScreen(mode, [this, mode](const ModeScreenContext& context) -> QWidget* {
                ++builds[mode];
                if (context.onClose)
                    lastOnClose = context.onClose;
                auto* label = new QLabel;
                label->setObjectName(viewerModeTitle(mode) + QLatin1Char(' ') +
                                     QString::fromStdString(context.series ? context.series->id() : "-"));
                return label;
            });
        }
    }
};

inline ModeSwitches allSwitchesOn()
{
    return {.showPanoMode = true, .showAnatomyMode = true, .showCephMode = true, .showXRayMode = true};
}

/// Runs the event loop for `milliseconds`.
inline void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace quor::shell::test
