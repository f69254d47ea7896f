// SPDX-License-Identifier: LicenseRef-Quor
// The program's main window and screens over a study library in a scratch folder, for
// opening a study end to end: it notes when the first slice pane is painted, and can
// hold the copies into the library until they are let go.
#pragma once

#include "app/AppScreens.h"
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "shell/ContentView.h"
#include "shell/MainWindow.h"
#include "shell/ModeScreens.h"
#include "workspace/panes/OrthoPane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quor::app::test {

/// Watches the whole application for slice panes and notes the first one that paints
/// a slice (its still image or a live frame) after `start()`.
class FirstSlicePaint : public QObject {
public:
    FirstSlicePaint() { QCoreApplication::instance()->installEventFilter(this); }

    /// Forgets an earlier paint and restarts the clock.
    void start()
    {
        m_pane = nullptr;
        m_elapsedNS.reset();
        m_clock.start();
    }
    bool painted() const { return m_elapsedNS.has_value(); }
    /// Nanoseconds from `start()` to the first painted slice.
    std::optional<qint64> elapsedNS() const { return m_elapsedNS; }
    workspace::OrthoPane* pane() const { return m_pane; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Polish comes before a widget's first paint, so no paint is missed.
        if (event->type() == QEvent::Polish)
            if (auto* pane = qobject_cast<workspace::OrthoPane*>(watched); pane && !m_watched.contains(pane)) {
                m_watched.push_back(pane);
                connect(pane, &workspace::OrthoPane::slicePainted, this, [this, pane] {
                    if (m_elapsedNS || !m_clock.isValid())
                        return;
                    m_elapsedNS = m_clock.nsecsElapsed();
                    m_pane = pane;
                });
                // `m_pane` clears itself. The widget is half destroyed here: reading the pointer
                // to compare it would cast it back to a pane it no longer is.
                connect(pane, &QObject::destroyed, this, [this](QObject* gone) { m_watched.removeAll(gone); });
            }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    std::optional<qint64> m_elapsedNS;
    QPointer<workspace::OrthoPane> m_pane;
    QList<QObject*> m_watched;
};

/// Notes when any widget of the application last painted.
class PaintWatch : public QObject {
public:
    PaintWatch()
    {
        m_sincePaint.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    /// Milliseconds since the last paint (or since the watch began).
    qint64 quietFor() const { return m_sincePaint.elapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_sincePaint.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_sincePaint;
};

/// The store's standard engines over a study library and recent items of a scratch
/// folder (copies into the library start at once).
inline library::LibraryStore::Services scratchLibraryServices(library::StudyLibrary& studies,
                                                              library::RecentItems& recent)
{
    library::LibraryStore::Services services = library::LibraryStore::standardServices();
    services.loadLibrary = [&studies] { return studies.loadStudies(); };
    services.isInsideLibrary = [&studies](const std::filesystem::path& f) { return studies.isInsideLibrary(f); };
    services.deleteStudyFolder = [&studies](const std::filesystem::path& f) -> std::expected<void, std::string> {
        auto removed = library::StudyLibrary::deleteStudyFolder(f, studies.rootURL());
        if (!removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    services.deleteAllStudies = [&studies]() -> std::expected<void, std::string> {
        auto cleared = studies.deleteAllStudies();
        if (!cleared)
            return std::unexpected(cleared.error().message());
        return {};
    };
    services.archive = [&studies](const std::vector<dicom::DicomPatientPtr>& patients,
                                  const std::filesystem::path& folder, std::function<void()> done) {
        studies.archive(patients, folder, std::move(done));
    };
    services.copiedStudyFolder = [&studies](const dicom::DicomPatient& patient, const dicom::DicomStudy& study) {
        return studies.copiedStudyFolder(patient, study);
    };
    services.restoreCard = [&studies](const std::filesystem::path& folder,
                                      const std::vector<dicom::DicomPatientPtr>& patients) {
        return studies.restoreCard(folder, patients);
    };
    services.recentItems = &recent;
    return services;
}

/// The main window with the program's screens over a `LibraryStore` with the standard
/// engines, whose study library, settings and recent items live under `scratch`. With
/// `holdCopies` a copy into the library starts only when `releaseCopies` is called. The
/// screens' own stores (measurements, findings, imports) are the process's, in its data
/// folders: a program using the harness runs in a private HOME (tests/support/PrivateHome.cpp,
/// linked into every test and into the benchmarks that use it), never in the user's.
class ShellOpenHarness {
public:
    ShellOpenHarness(const std::filesystem::path& scratch, bool holdCopies)
        : m_defaults(QString::fromStdString((scratch / "defaults.ini").string())), m_recent(m_defaults),
          m_library(scratch / "library"), m_holdCopies(holdCopies)
    {
        library::LibraryStore::Services services = scratchLibraryServices(m_library, m_recent);
        services.archive = [this](const std::vector<dicom::DicomPatientPtr>& patients,
                                  const std::filesystem::path& folder, std::function<void()> done) {
            ++m_copiesAsked;
            m_held.push_back([this, patients, folder, done = std::move(done)] {
                m_library.archive(patients, folder, [this, done] {
                    ++m_copiesFinished;
                    done();
                });
            });
            if (!m_holdCopies)
                releaseCopies();
        };
        m_store = std::make_unique<library::LibraryStore>(std::move(services));
        registerScreens(m_screens);
        m_window = std::make_unique<shell::MainWindow>(*m_store, m_recent, m_screens, shell::ModeSwitches{});
    }

    ~ShellOpenHarness()
    {
        // The store asks for a copy it still holds for a volume build as it goes; a copy
        // still running calls back into this object: let them all end first.
        m_window.reset();
        m_store.reset();
        releaseCopies();
        runUntil([this] { return m_copiesFinished == m_copiesAsked; }, 600000);
    }

    shell::MainWindow& window() { return *m_window; }
    /// The screen table the program fills (`registerScreens`), quit questions included.
    const shell::ModeScreens& screens() const { return m_screens; }
    library::LibraryStore& store() { return *m_store; }
    const library::StudyLibrary& studyLibrary() const { return m_library; }
    int copiesAsked() const { return m_copiesAsked; }
    int copiesFinished() const { return m_copiesFinished; }

    /// Shows the window and waits for its first paint; the GPU context is made after it,
    /// as the program does. Then waits until the window has settled (its opening
    /// animations have ended: nothing painted for `quietMS`), as it has when a study is
    /// dropped on it or handed over by a second start.
    bool showWindow(int quietMS = 300)
    {
        m_window->show();
        const bool exposed = runUntil([this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); },
                                      30000);
        QCoreApplication::processEvents();
        desktop::GpuContext::shared();
        settle(quietMS);
        return exposed;
    }

    /// Runs the events until nothing has painted for `quietMS` (10 s at most).
    static void settle(int quietMS = 300)
    {
        PaintWatch paints;
        runUntil([&paints, quietMS] { return paints.quietFor() >= quietMS; }, 10000);
    }

    /// Opens `item` as a drop or a second start would and runs the events until a slice
    /// pane is painted (or `timeoutMS` passed); the clock of `paint` starts at the request.
    bool openUntilSlicePainted(const std::filesystem::path& item, int timeoutMS)
    {
        m_paint.start();
        m_window->content().openIncoming(item);
        return runUntil([this] { return m_paint.painted(); }, timeoutMS);
    }
    const FirstSlicePaint& paint() const { return m_paint; }

    /// Starts the copies held so far.
    void releaseCopies()
    {
        auto held = std::move(m_held);
        m_held.clear();
        for (auto& start : held)
            start();
    }
    bool waitForCopies(int timeoutMS)
    {
        // A copy the store still holds for the first image has not been asked for yet.
        return runUntil(
            [this] { return !m_store->holdsCopies() && m_held.empty() && m_copiesFinished == m_copiesAsked; },
            timeoutMS);
    }

    /// Runs the event loop until `done` or `timeoutMS`; returns `done()`. The loop sleeps
    /// between events (a 5 ms tick wakes it), so it takes no core from the work it waits for.
    static bool runUntil(const std::function<bool()>& done, int timeoutMS)
    {
        QElapsedTimer timer;
        timer.start();
        QTimer tick;
        tick.start(5);
        while (!done() && timer.elapsed() < timeoutMS)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return done();
    }

private:
    desktop::UserDefaults m_defaults;
    library::RecentItems m_recent;
    library::StudyLibrary m_library;
    bool m_holdCopies = false;
    std::vector<std::function<void()>> m_held;
    int m_copiesAsked = 0;
    int m_copiesFinished = 0;
    shell::ModeScreens m_screens;
    FirstSlicePaint m_paint;
    std::unique_ptr<library::LibraryStore> m_store;
    std::unique_ptr<shell::MainWindow> m_window;
};

} // namespace quor::app::test
