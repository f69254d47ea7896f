// SPDX-License-Identifier: LicenseRef-Quor
// The library sidebar: empty, loading, a library of 200 studies, and a search.
#include "ScreenRegistry.h"

#include "home/SidebarView.h"
#include "library/LibraryStore.h"
#include "support/SyntheticLibrary.h"
#include "ui/Glass.h"

#include <QtWidgets/QVBoxLayout>

namespace quor::screens {
namespace {

/// The sidebar on its glass panel, owning its store.
class SidebarScreen : public QWidget {
public:
    SidebarScreen(int studies, bool loading, const QString& search)
    {
        library::LibraryStore::Services services;
        services.loadLibrary = [studies] { return test::syntheticLibrary(studies); };
        // An opening that stays at its first step keeps the store loading.
        services.resolveSource = [](const auto&, QObject*, const auto& status, const auto&) {
            status("Распаковка архива…");
        };
        m_store = std::make_unique<library::LibraryStore>(std::move(services));
        if (loading)
            m_store->openURL("/tmp/снимок.zip", false, false, {});
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(14, 40, 14, 14);
        auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large);
        auto* inner = new QVBoxLayout(glass);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new home::SidebarView(*m_store);
        if (!search.isEmpty())
            sidebar->setSearch(search);
        inner->addWidget(sidebar);
        outer->addWidget(glass);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(11, 14, 20));
        setPalette(palette);
    }

private:
    std::unique_ptr<library::LibraryStore> m_store;
};

QUOR_REGISTER_SCREEN("sidebar-empty", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(0, false, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-loading", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(0, true, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-library", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-search", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QStringLiteral("ива")); }, {});
QUOR_REGISTER_SCREEN("sidebar-nothing-found", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QStringLiteral("щщщ")); }, {});

} // namespace
} // namespace quor::screens
