// SPDX-License-Identifier: LicenseRef-Quor
// The main window: empty, with a study tab, with the library open, with a slice
// warning and in an overlay mode. Screens of other modules are not linked here, so
// the shell's empty states show in their places.
#include "ScreenRegistry.h"

#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "shell/ContentView.h"
#include "shell/DetailArea.h"
#include "shell/MainWindow.h"
#include "shell/ModeScreens.h"

#include <QtCore/QTemporaryDir>

namespace {

using namespace quor;

/// A main window over a store of one patient with two series, owning what it uses.
class ShellScreen : public shell::MainWindow {
public:
    // The order of the members matters: they are destroyed from the bottom up, so `recents` goes
    // before the `defaults` it was built on, and the folder with the settings file goes last.
    struct Parts {
        QTemporaryDir folder;
        std::unique_ptr<desktop::UserDefaults> defaults;
        std::unique_ptr<library::RecentItems> recents;
        std::unique_ptr<library::LibraryStore> store;
        shell::ModeScreens screens;
    };

    // Builds the window first and then drives it into the wanted state through the store and the
    // content view. A null `warning` or an empty `mode` skips that step.
    static std::unique_ptr<QWidget> make(int tabs, bool library, const char* warning = nullptr,
                                         std::optional<library::ViewerMode> mode = std::nullopt)
    {
        // Shared, because make() still opens tabs through its own pointer after the window has
        // taken a copy.
        auto parts = std::make_shared<Parts>();
        parts->defaults = std::make_unique<desktop::UserDefaults>(parts->folder.filePath(QStringLiteral("q.conf")));
        parts->recents = std::make_unique<library::RecentItems>(*parts->defaults);
        parts->store = std::make_unique<library::LibraryStore>(services());
        auto window = std::unique_ptr<ShellScreen>(new ShellScreen(parts));
        // The ids are those of the two series in services(). With tabs = 2 the loop opens "s1" and
        // then "s2"; a higher count would only ask for "s2" again.
        for (int i = 0; i < tabs; ++i)
            parts->store->openTab(i == 0 ? "s1" : "s2");
        if (library)
            window->content().toggleLibrary();
        if (warning)
            parts->store->setSliceWarning(std::string(warning));
        if (mode)
            window->content().detail().selectMode(*mode);
        return window;
    }

private:
    // The base class takes references into `parts` and is initialised before m_parts, so the
    // pointer is moved only after those references are formed.
    explicit ShellScreen(std::shared_ptr<Parts> parts)
        : shell::MainWindow(*parts->store, *parts->recents, parts->screens, {true, true, true, false}),
          m_parts(std::move(parts))
    {
    }

    // Makes a library in memory: one patient, one study, two series. Both series hold the same
    // file object, whose byte buffer is empty, so they differ in id and number but not in content.
    static library::LibraryStore::Services services()
    {
        dicom::DicomMetadata metadata;
        metadata.patientName = "ИВАНОВА^МАРИЯ^ПЕТРОВНА";
        auto file = std::make_shared<dicom::DicomFile>("/tmp/1.dcm", metadata, core::ByteBuffer(), std::nullopt,
                                                       false, "1.2.840.10008.1.2.1");
        std::vector<dicom::DicomSeriesPtr> series{
            std::make_shared<dicom::DicomSeries>("s1", "КЛКТ", "CT", 1, std::vector<dicom::DicomFilePtr>{file}),
            std::make_shared<dicom::DicomSeries>("s2", "КЛКТ", "CT", 2, std::vector<dicom::DicomFilePtr>{file})};
        auto study = std::make_shared<dicom::DicomStudy>("st", "КЛКТ", "20240315", series);
        auto patient = std::make_shared<dicom::DicomPatient>("p", "", metadata.patientName, std::vector{study});
        library::LibraryStore::Services services;
        // The lambda holds the patient by shared pointer, which keeps the whole tree alive after
        // this function returns. Each call gives a new vector with the same patient in it.
        services.loadLibrary = [patient] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        return services;
    }

    std::shared_ptr<Parts> m_parts;
};

QUOR_REGISTER_SCREEN("shell-main-empty", QSize(1200, 800), [] { return ShellScreen::make(0, false); }, {});
QUOR_REGISTER_SCREEN("shell-main-tab", QSize(1200, 800), [] { return ShellScreen::make(1, false); }, {});
QUOR_REGISTER_SCREEN("shell-main-tabs-library", QSize(1200, 800), [] { return ShellScreen::make(2, true); }, {});
// The Russian text says that the slices are unevenly spaced and that measurements along the tilt
// axis may be inaccurate.
QUOR_REGISTER_SCREEN("shell-main-warning", QSize(1200, 800), [] {
    return ShellScreen::make(1, false,
                             "Срезы исследования расположены неравномерно: расстояния между ними различаются. "
                             "Измерения по оси наклона могут быть неточными.");
}, {});
QUOR_REGISTER_SCREEN("shell-main-overlay", QSize(1200, 800),
                     [] { return ShellScreen::make(1, false, nullptr, library::ViewerMode::scanViewer); }, {});
// Same state as shell-main-tab, so the two pictures differ only in window size: 680 x 520 against
// 1200 x 800.
QUOR_REGISTER_SCREEN("shell-main-minimum", QSize(680, 520), [] { return ShellScreen::make(1, false); }, {});

} // namespace
