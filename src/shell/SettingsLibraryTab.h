// SPDX-License-Identifier: LicenseRef-Quor
// The Settings window's "Библиотека" tab: where studies are kept, CT reception, clearing.
#pragma once

#include "shell/InboxPasswordPrompt.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quor::library {
class InboxSwitch;
}

namespace quor::shell {

/// What the library tab works on; tests give their own.
struct LibraryTabServices {
    /// The library folder, read once when the window is made.
    std::filesystem::path libraryPath;
    /// Opens the library folder in the file manager; the outcome is not examined.
    std::function<void()> showLibraryFolder;
    /// Removes every study of the library; the sentence of a failure, else nothing.
    std::function<std::optional<std::string>()> deleteAllStudies;
    /// The CT-reception switch; none hides its section.
    library::InboxSwitch* inbox = nullptr;
    /// Empties the scan viewer's cache of display data; none hides the "ScanView" section.
    std::function<void()> clearScanCache;
};

/// The tab's sections: the library folder with "Показать в папке", "Приём КТ"
/// (turning it on asks for the access password, turning it off asks nothing)
/// "Очистить библиотеку" behind a confirmation, and "ScanView" with the scan cache's
/// clearing. Main thread.
class SettingsLibraryTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLibraryTab(LibraryTabServices services, QWidget* parent = nullptr);

    QLabel* pathLabel() const { return m_path; }
    QPushButton* showFolderButton() const { return m_showFolder; }
    QCheckBox* inboxToggle() const { return m_inboxToggle; }
    QLabel* wrongPasswordLabel() const { return m_wrongPassword; }
    /// Shown instead of "Неверный пароль." while no password digest is stored.
    static QString inboxPasswordUnsetText();
    QPushButton* clearButton() const { return m_clear; }
    QLabel* clearFailureLabel() const { return m_clearFailure; }
    QPushButton* clearScanCacheButton() const { return m_clearScanCache; }
    /// "Кэш очищен…", shown once the scan cache was cleared from this tab.
    QLabel* scanCacheClearedLabel() const { return m_scanCacheCleared; }
    /// The open password prompt or clearing confirmation, if any.
    InboxPasswordPrompt* passwordPrompt() const { return m_prompt; }
    QMessageBox* clearConfirmation() const { return m_confirm; }

private:
    void addStorageSection(class SettingsForm& form);
    void addInboxSection(SettingsForm& form);
    void addClearSection(SettingsForm& form);
    void addScanViewSection(SettingsForm& form);
    void inboxToggled(bool on);
    void askClear();

    LibraryTabServices m_services;
    QLabel* m_path = nullptr;
    QPushButton* m_showFolder = nullptr;
    QCheckBox* m_inboxToggle = nullptr;
    QLabel* m_wrongPassword = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_clearFailure = nullptr;
    QPushButton* m_clearScanCache = nullptr;
    QLabel* m_scanCacheCleared = nullptr;
    QPointer<InboxPasswordPrompt> m_prompt;
    QPointer<QMessageBox> m_confirm;
};

} // namespace quor::shell
