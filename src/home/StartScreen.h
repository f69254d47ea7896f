// SPDX-License-Identifier: LicenseRef-Quor
// The start screen: what the detail area shows while no study is open.
#pragma once

#include "home/RecentStudy.h"
#include "home/StartScreenSections.h"
#include "home/WhatsNew.h"
#include "library/ViewerMode.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quor::desktop {
class UserDefaults;
}
namespace quor::library {
class LibraryStore;
}
namespace quor::ui {
class QuorStatusNote;
}

namespace quor::home {

class RecentStudiesRow;
class StartScreenBackdrop;
class StartScreenDropZone;
class StartScreenSupportNotice;

/// What the start screen asks of the window around it.
struct StartScreenHooks {
    /// Switches the main window to a viewer mode.
    std::function<void(library::ViewerMode)> selectMode;
    /// Shows the in-app guide; the hint row's link does nothing without it.
    std::function<void()> showGuide;
    /// Makes the application menu button for the top-trailing corner; may be empty.
    std::function<QWidget*()> appMenuButton;
    /// The mode switches ("showPanoMode", ...); the standard defaults when null.
    desktop::UserDefaults* defaults = nullptr;
};

/// The drop zone, the open and library buttons, the other-modes menu, the recent
/// studies, the release notes and the hint row over the backdrop, in the richest
/// arrangement that fits the height (else a compact scrolling one); progress while
/// the store loads and its last error in place of the content. Main thread.
class StartScreen : public QWidget {
    Q_OBJECT
public:
    StartScreen(library::LibraryStore& store, StartScreenHooks hooks, QWidget* parent = nullptr);
    ~StartScreen() override;

    void setFileHovering(bool hovering);
    const StartScreenSections& sections() const { return m_sections; }
    const std::vector<RecentStudy>& recentStudies() const { return m_recents; }
    int columns() const { return m_columns; }
    /// The recent-studies row, absent without recent studies.
    RecentStudiesRow* recentRow() const;
    WhatsNewSection* whatsNew() const { return m_whatsNew; }
    StartScreenDropZone* dropZone() const { return m_dropZone; }
    StartScreenBackdrop* backdrop() const { return m_backdrop; }
    /// The rows of the other-modes menu for the current switches, in order.
    std::vector<QString> otherModeTitles() const;
    /// Runs the other-modes row titled `title` as if chosen.
    void chooseOtherMode(const QString& title);
    /// Opens a recent study, first switching to `mode` when given.
    void openRecentStudy(const RecentStudy& study, std::optional<library::ViewerMode> mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct OtherMode {
        QString title;
        QString icon;
        std::function<void()> action;
    };
    std::vector<OtherMode> otherModes() const;
    bool switchOn(const char* key) const;
    void buildContent();
    QWidget* buildActionRow();
    QWidget* buildHintRow();
    void refreshState();
    QWidget* progressPage();
    QWidget* failurePage();
    void relayout();
    void applySections(const StartScreenSections& sections);
    double columnHeight(const StartScreenSections& sections);

    library::LibraryStore& m_store;
    StartScreenHooks m_hooks;
    StartScreenBackdrop* m_backdrop = nullptr;
    QWidget* m_layer = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_failurePage = nullptr;
    ui::QuorStatusNote* m_failure = nullptr;
    QWidget* m_adaptive = nullptr;
    QScrollArea* m_scroll = nullptr;
    StartScreenSupportNotice* m_notice = nullptr;
    QWidget* m_column = nullptr;
    StartScreenDropZone* m_dropZone = nullptr;
    QWidget* m_recentHolder = nullptr;
    QPointer<RecentStudiesRow> m_recentRow;
    WhatsNewSection* m_whatsNew = nullptr;
    QWidget* m_appMenu = nullptr;
    StartScreenSections m_sections{.recents = false, .news = true, .compact = false};
    std::vector<RecentStudy> m_recents;
    std::vector<std::string> m_recentKeys;
    int m_columns = -1;
    bool m_relayouting = false;
};

} // namespace quor::home
