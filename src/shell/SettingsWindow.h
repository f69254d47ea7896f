// SPDX-License-Identifier: LicenseRef-Quor
// The Settings window: the workstation's switches, stored as user defaults.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace quor::desktop {
class UserDefaults;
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

/// A fixed 480 x 340 window with the "Основные" tab. Every toggle writes its
/// key at once; the window re-reads the defaults four times a second, so changes
/// made elsewhere (the start screen's ceph row, the finished tour) show at once.
/// Main thread.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(desktop::UserDefaults& defaults, QWidget* parent = nullptr);

    /// The toggle of a key (tests, screens).
    QCheckBox* toggle(const char* key) const;
    QPushButton* tourButton() const { return m_tourButton; }
    QLabel* tourFooterLabel() const { return m_tourFooter; }
    /// Reads the defaults into the controls.
    void refresh();

private:
    QWidget* buildGeneralTab();

    desktop::UserDefaults& m_defaults;
    QTabWidget* m_tabs = nullptr;
    std::vector<std::pair<const char*, QCheckBox*>> m_toggles;
    QPushButton* m_tourButton = nullptr;
    QLabel* m_tourFooter = nullptr;
};

} // namespace quor::shell
