// SPDX-License-Identifier: LicenseRef-Quor
// The questions asked before the program ends.
#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <functional>

class QWidget;

namespace quor::shell {

/// What the quit questions look at and act on. Each part is filled by the module
/// that owns it (the X-ray sensor, the inbox sender, the session snapshot); an
/// empty part means there is nothing of that kind (an idle sensor, no upload, no
/// changes).
struct QuitServices {
    /// Reserves the sensor against new operations when it is idle; false when busy
    /// (or already reserved by an earlier, accepted quit).
    std::function<bool()> reserveIdleSensor;
    /// Gives the reservation back after a refused quit.
    std::function<void()> releaseSensor;
    /// How many X-ray images without a patient card only memory holds (the end of
    /// the program loses them).
    std::function<std::size_t()> unfiledImageCount;
    std::function<bool()> hasRunningUploads;
    /// Cancels every running CT upload.
    std::function<void()> cancelUploads;
    /// How many annotation files this run changed.
    std::function<std::size_t()> changedFileCount;
    /// The informative text of the save question for that count.
    std::function<QString(std::size_t)> quitMessage;
    /// Keeps every file as written (forgets the snapshot).
    std::function<void()> keepChanges;
    /// Writes every touched file back to its state before the program started.
    std::function<void()> discardChanges;
};

/// The quit questions: the busy sensor (a refusal with "ОК"), running CT uploads and
/// X-ray images without a patient that would be lost (both "Не выходить" / "Выйти"),
/// and this run's annotation changes ("Сохранить" / "Не сохранять" / "Отмена").
enum class QuitQuestion { sensorBusy, uploadsRunning, unfiledImages, saveChanges };

/// Who asked for the end: the user (the menu, the close button) or a termination
/// signal (a session logout), which may come with nobody at the screen.
enum class QuitCause { user, terminationSignal };

/// The informative text of the unfiled-images question for `count` images.
QString unfiledImagesMessage(std::size_t count);

/// Decides whether the program may end. Every question is asked before anything
/// is done: uploads are cancelled and changes discarded only once quitting is
/// certain, so "Отмена" or "Не выходить" at any question leaves everything
/// running and releases the sensor. Main thread only; the sensor lock is never
/// held while a question is shown.
class QuitGuard {
public:
    /// Shows one question and returns the index of the button chosen (-1 for
    /// Escape or a closed alert). `informative` is the save or unfiled-images
    /// question's text.
    using Ask = std::function<int(QuitQuestion question, const QString& informative)>;

    QuitGuard(QuitServices services, Ask ask);

    /// The standard alerts, window-modal over `parent`.
    static Ask alertsOver(QWidget* parent);

    /// Runs the questions; true when the program may end now. For a termination
    /// signal the save question is not asked: the changes are kept as written.
    bool mayQuit(QuitCause cause = QuitCause::user);

private:
    void release();

    QuitServices m_services;
    Ask m_ask;
};

} // namespace quor::shell
