// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewModeScreen.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephView.h"
#include "cephview/CephViewLibraryAccess.h"
#include "cephview/CephViewScreen.h"
#include "cephview/OrtoCephLibrary.h"
#include "cephview/OrtoCephLibraryView.h"
#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace quor::cephview {

namespace {

// Runs a modal dialog and blocks until it closes. The result is empty when the user cancels; the
// check on selectedFiles() also keeps front() from being called on an empty list.
std::optional<std::filesystem::path> chooseCephFile()
{
    // The DICOM extensions have no type of their own here, so "all files" stays offered.
    const QString filter = QStringLiteral("ТРГ (*.jpg *.jpeg *.png *.tif *.tiff *.pdf *.dcm *.dicom *.ima);;"
                                          "JPEG (*.jpg *.jpeg);;PNG (*.png);;TIFF (*.tif *.tiff);;PDF (*.pdf);;"
                                          "DICOM (*.dcm *.dicom *.ima);;Все файлы (*)");
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Открыть ТРГ"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

// Gathers the callbacks and shared stores through which the ceph view reaches the rest of the app.
// The lambdas copy what they need, because the context is a reference that need not outlive this
// call.
CephViewServices standardServices(const shell::ModeScreenContext& context)
{
    CephViewServices services;
    library::LibraryStore* store = context.store;
    dicom::DicomSeriesPtr series = context.series;
    services.loadVolume = [store, series](QObject* requester, CephViewServices::VolumeDone done) {
        // With no store or no series the error is delivered at once, before loadVolume returns, so
        // a caller must be ready for done to run inside its own call.
        if (!store || !series) {
            done(std::unexpected(std::string("Сначала откройте исследование КЛКТ")));
            return;
        }
        store->volume(series, library::LibraryStore::requestFrom(requester),
                      [done](library::LibraryStore::VolumeResult result) {
                          // A cancelled request ends without calling done, so a caller cannot
                          // count on one answer per request.
                          if (result)
                              done(*result);
                          else if (!result.error().isCancellation())
                              done(std::unexpected(result.error().message()));
                      });
    };
    // One view of the app's ceph library for every screen.
    static CephViewLibraryAccess* library = new CephViewLibraryAccess(OrtoCephLibrary::shared(), qApp);
    // Built once, on the first call, and handed qApp, so the application object must exist by
    // then. Later screens get the same pointer.
    services.library = library;
    services.points = &ceph::CephPointsStore::shared();
    services.sources = &ceph::CephSourceStore::shared();
    services.chooseCephFile = &chooseCephFile;
    services.readSetting = [](const QString& key) {
        const QVariant value = desktop::UserDefaults::standard().value(key);
        // A missing key reads as an empty string, so callers cannot tell it from a stored empty
        // value.
        return value.isValid() ? value.toString() : QString();
    };
    services.writeSetting = [](const QString& key, const QString& value) {
        desktop::UserDefaults::standard().setValue(key, value);
    };
    services.detect = [](std::span<const std::uint8_t> gray, int width, int height, std::optional<double> pixelSize) {
        return ceph::CephLandmarkDetector::detect(gray, width, height, pixelSize);
    };
    return services;
}

} // namespace

// Builds the view, moves it into the screen and ties both to the host's active state.
QWidget* makeCephModeScreen(const shell::ModeScreenContext& context)
{
    // Without a store there is no screen at all, whereas a missing series still gives one whose
    // loadVolume answers with an error.
    if (!context.store)
        return nullptr;
    auto view = std::make_unique<CephView>(context.series, standardServices(context), context.undoStack,
                                           context.onClose);
    // Taken before the move, which leaves the unique_ptr empty. The pointer holds good while the
    // screen keeps the view.
    CephView* model = view.get();
    auto* screen = new CephViewScreen(std::move(view));
    screen->setLibraryView([](CephView& shown, QWidget* parent) -> QWidget* {
        // The actions keep this address, so the library widget must not call them after the view
        // is gone.
        CephView* target = &shown;
        OrtoCephLibraryView::Actions actions;
        actions.onOpen = [target](const ceph::OrtoCephLibraryEntry& entry) {
            target->hideLibrary();
            target->openLibraryEntry(entry.id);
        };
        actions.onImport = [target] { target->requestImportFromLibrary(); };
        actions.onClose = [target] { target->hideLibrary(); };
        return new OrtoCephLibraryView(OrtoCephLibrary::shared(), shown.state().libraryID, std::move(actions),
                                       ceph::CephSourceStore::shared().cephSourcesDirectory(), parent);
    });
    if (context.detail) {
        // The signal reports later changes, so the present value has to be set by hand first.
        screen->setPillTrailing(context.detail->pillTrailing());
        QObject::connect(context.detail, &shell::DetailArea::pillTrailingChanged, screen,
                         &CephViewScreen::setPillTrailing);
    }
    if (context.host) {
        // The model is the context object, so Qt drops the connection when it is destroyed. The
        // renderer flag is set before appear() or disappear() runs.
        QObject::connect(context.host, &shell::KeepAliveHost::rendererActiveChanged, model, [model, screen](bool active) {
            screen->setRendererActive(active);
            if (active)
                model->appear();
            else
                model->disappear();
        });
        screen->setRendererActive(context.host->rendererActive());
        // Queued, so appear() runs from the event loop after the caller has received the screen.
        // With an inactive host it waits for the signal instead.
        if (context.host->rendererActive())
            QMetaObject::invokeMethod(model, &CephView::appear, Qt::QueuedConnection);
    } else {
        // Without a host no signal will come, so the view appears once through the event loop and
        // nothing here calls disappear().
        QMetaObject::invokeMethod(model, &CephView::appear, Qt::QueuedConnection);
    }
    return screen;
}

} // namespace quor::cephview
