// SPDX-License-Identifier: LicenseRef-Quor
// The Settings window: the workstation's switches, the study library and default openers.
#pragma once

#include "shell/FileHandlerSettings.h"
#include "shell/SettingsLibraryTab.h"

#include <QtWidgets/QWidget>

#include <map>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace quor::desktop {
class UserDefaults;
}

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

/// One switch of the General tab: its user-defaults key and its texts.
struct SettingsSwitch {
    const char* key;
    const char* title;
    const char* help;
};

/// The switches of the General tab in display order: measurements, performance,
/// then the four viewer-mode switches.
const std::vector<SettingsSwitch>& settingsSwitches();

/// The stored tour flag: true once the workspace tour has finished.
inline constexpr char didCoachKey[] = "quor.didCoach.v1";

/// The footer of the tour section for the stored tour flag.
QString tourFooter(bool didCoach);

/// What the window works on beyond the user defaults.
struct SettingsServices {
    LibraryTabServices library;
    FileHandlerSettings::Services fileHandlers;
    /// Opens a link of the attribution notices in the default browser.
    std::function<void(const QUrl&)> openLink;

    /// The program's own: the shared study library, the store that clears it,
    /// the shared inbox switch, xdg-mime and the desktop's browser.
    static SettingsServices standard(library::LibraryStore& store);
};

/// A fixed-size window with the tabs "Основные" and "Библиотека", sized to its content
/// (at least 480 x 340, as tall as the taller tab needs, scrolling only beyond the
/// screen). Every
/// toggle writes its key at once; the window re-reads the defaults four times a
/// second, so changes made elsewhere (the start screen's ceph row, the finished
/// tour) show at once. The default openers are read when the window is shown
/// and whenever the program becomes active again. Main thread.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(desktop::UserDefaults& defaults, SettingsServices services, QWidget* parent = nullptr);

    /// Shows the program's one Settings window, making it on first use.
    static void showShared(library::LibraryStore& store);

    /// The toggle of a key (tests, screens).
    QCheckBox* toggle(const char* key) const;
    QPushButton* tourButton() const { return m_tourButton; }
    QLabel* tourFooterLabel() const { return m_tourFooter; }
    QTabWidget* tabs() const { return m_tabs; }
    SettingsLibraryTab* libraryTab() const { return m_libraryTab; }
    FileHandlerSettings& fileHandlers() const { return *m_fileHandlers; }
    QLabel* fileHandlerStatus(library::DefaultFileKind kind) const { return m_fileRows.at(kind).status; }
    QPushButton* fileHandlerButton(library::DefaultFileKind kind) const { return m_fileRows.at(kind).button; }
    QLabel* fileHandlerCheckmark(library::DefaultFileKind kind) const { return m_fileRows.at(kind).checkmark; }
    QProgressBar* fileHandlerSpinner(library::DefaultFileKind kind) const { return m_fileRows.at(kind).spinner; }
    QLabel* fileHandlerFailureLabel() const { return m_fileFailure; }
    /// The "Сторонние материалы" group's title button; none while nothing is credited.
    QToolButton* noticesToggle() const { return m_noticesToggle; }
    /// Reads the defaults into the controls.
    void refresh();
    /// The fixed size for a screen whose available area is `available`.
    QSize contentSize(const QSize& available) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct FileRow {
        QLabel* status = nullptr;
        QLabel* checkmark = nullptr;
        QProgressBar* spinner = nullptr;
        QPushButton* button = nullptr;
    };

    QWidget* buildGeneralTab();
    void fitToContent();
    void addFileOpeningSection(class SettingsForm& form);
    void addNoticesSection(SettingsForm& form);
    void showFileHandlers();

    desktop::UserDefaults& m_defaults;
    SettingsServices m_services;
    FileHandlerSettings* m_fileHandlers = nullptr;
    QTabWidget* m_tabs = nullptr;
    SettingsLibraryTab* m_libraryTab = nullptr;
    std::vector<std::pair<const char*, QCheckBox*>> m_toggles;
    QPushButton* m_tourButton = nullptr;
    QLabel* m_tourFooter = nullptr;
    std::map<library::DefaultFileKind, FileRow> m_fileRows;
    QLabel* m_fileFailure = nullptr;
    QToolButton* m_noticesToggle = nullptr;
};

} // namespace quor::shell
