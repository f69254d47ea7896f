// SPDX-License-Identifier: LicenseRef-Quor
// The library sidebar: empty, loading, a library of 200 studies, and a search;
// the tab bar over three open studies.
#include "ScreenRegistry.h"

#include "home/SidebarListModel.h"
#include "home/SidebarView.h"
#include "home/StudyTabBar.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryIndex.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "support/SyntheticLibrary.h"
#include "ui/Glass.h"
#include "ui/QuorMenuList.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

#include <future>

namespace quor::screens {
namespace {

/// The sidebar on its glass panel, owning its store.
class SidebarScreen : public QWidget {
public:
    // Builds the store first, since the sidebar takes a reference to it, and then applies search,
    // selection and unfolding to the finished sidebar. An empty search, no `selected` or an
    // `unfold` of 0 leaves that part as it starts.
    SidebarScreen(int studies, bool loading, const QString& search, std::optional<std::string> selected = {},
                  int unfold = 0)
    {
        library::LibraryStore::Services services;
        services.loadLibrary = [studies] { return test::syntheticLibrary(studies); };
        // An opening that stays at its first step until the screen goes keeps the store loading.
        services.resolveSourceNow = [ends = m_ends.get_future().share()](const std::filesystem::path&,
                                                                          const library::LibraryStore::StatusText& status) {
            status("Распаковка архива…");
            // Blocks the thread that runs the opening until the destructor sets m_ends. The future
            // is shared because std::function needs a callable that can be copied, and a plain
            // future can only be moved.
            ends.wait();
            // Once released, the opening ends with an error instead of a path, so no archive
            // content is needed.
            return std::expected<std::filesystem::path, std::string>(std::unexpected(std::string("закрыто")));
        };
        m_store = std::make_unique<library::LibraryStore>(std::move(services));
        if (loading)
            m_store->openURL("/tmp/снимок.zip", false, false, {});
        auto* outer = new QVBoxLayout(this);
        // The side margins leave the glass 358 - 14 - 14 = 330 points of width on the registered
        // screens; unfoldFirst() uses the same width.
        outer->setContentsMargins(14, 40, 14, 14);
        auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large);
        auto* inner = new QVBoxLayout(glass);
        inner->setContentsMargins(0, 0, 0, 0);
        // Has no parent until addWidget() below puts it under the glass, so unfoldFirst() works on
        // a sidebar that no layout has sized yet.
        auto* sidebar = new home::SidebarView(*m_store);
        if (!search.isEmpty())
            sidebar->setSearch(search);
        if (selected)
            m_store->setSelectedSeriesID(*selected);
        if (unfold > 0)
            unfoldFirst(*sidebar, unfold);
        inner->addWidget(sidebar);
        outer->addWidget(glass);
        // A child or plain widget paints the palette's Window colour only with this on; it gives
        // the glass a dark ground.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(11, 14, 20));
        setPalette(palette);
    }

    // The body runs before the members are destroyed, so a waiting opening is released before
    // m_store goes. Without a waiting opening, setting the value has no effect. A promise can be
    // set only once, and this is the one place that does it.
    ~SidebarScreen() override { m_ends.set_value(); }

private:
    /// Unfolds the first patients that fold and their studies of several
    /// series, and selects the first series row that shows.
    void unfoldFirst(home::SidebarView& sidebar, int patients)
    {
        // The row count is read again on each pass, so rows that a click adds below the current
        // one are visited too. That is how the studies of a patient just unfolded get their turn.
        // The walk stops after 40 rows.
        for (int row = 0; row < static_cast<int>(sidebar.model().rows().size()) && row < 40; ++row) {
            const home::SidebarRow& shown = sidebar.model().rows()[static_cast<std::size_t>(row)];
            // Copied out before the click, because `shown` refers into the model's rows and a
            // click can change them. It must not be read after rowClicked().
            const bool patient = shown.kind == home::SidebarRow::Kind::patient;
            // Only closed patients with a chevron use up the budget; other rows unfold freely.
            // With patients = 6 the first six such patients open and the seventh stays closed.
            if (shown.chevron && !shown.expanded && (!patient || patients-- > 0))
                sidebar.rowClicked(row);
        }
        // Stops right after the selection, so the loop does not go on over rows that the selection
        // might change.
        for (const home::SidebarRow& shown : sidebar.model().rows()) {
            if (shown.kind == home::SidebarRow::Kind::series) {
                m_store->setSelectedSeriesID(shown.seriesID());
                break;
            }
        }
        // Bring the selection into view, a little under the top.
        if (const std::optional<int> row = sidebar.selectedRow()) {
            // The scroll position depends on the size of the view, so the sidebar first gets the
            // width the layout will give it and a height near the final one.
            sidebar.resize(330, 700);
            // Puts the row four above the selection at the top: row 10 scrolls to row 6, while row
            // 2 is held at row 0.
            sidebar.listView().scrollTo(sidebar.model().index(std::max(0, *row - 4)),
                                        QAbstractItemView::PositionAtTop);
        }
    }

    std::promise<void> m_ends; ///< set when the screen goes: the opening then ends
    // Declared after m_ends and therefore destroyed before it.
    std::unique_ptr<library::LibraryStore> m_store;
};

QUOR_REGISTER_SCREEN("sidebar-empty", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(0, false, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-loading", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(0, true, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-library", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QString{}); }, {});
QUOR_REGISTER_SCREEN("sidebar-search", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QStringLiteral("ива")); }, {});
// The nullopt only fills the place of `selected`, so that 6 reaches `unfold`; unfoldFirst()
// chooses the selection itself.
QUOR_REGISTER_SCREEN("sidebar-tree", QSize(358, 800), [] {
    return std::make_unique<SidebarScreen>(200, false, QString{}, std::nullopt, 6);
}, {});
QUOR_REGISTER_SCREEN("sidebar-selected", QSize(358, 800), [] {
    return std::make_unique<SidebarScreen>(200, false, QString{}, std::string("p0-0-0"));
}, {});

/// The tab bar of three open studies, drawn as while its menu is open.
class TabBarScreen : public QWidget {
public:
    TabBarScreen()
    {
        library::LibraryStore::Services services;
        services.loadLibrary = [] { return test::syntheticLibrary(6); };
        m_store = std::make_unique<library::LibraryStore>(std::move(services));
        // One series from each of three patients, so the tabs belong to different studies.
        for (const char* series : {"p0-0-0", "p1-0-0", "p2-0-0"})
            m_store->openTab(series);
        // Set after the tabs are opened, so the middle one is selected whatever openTab() did to
        // the selection.
        m_store->setSelectedSeriesID(std::string("p1-0-0"));
        auto* bar = new home::StudyTabBar(*m_store, [] {}, this);
        bar->setPreviewOpen(true);
        // No layout manages the bar, so its place inside the 360 x 80 widget is set by hand.
        bar->move(20, 25);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(11, 14, 20));
        setPalette(palette);
    }

private:
    std::unique_ptr<library::LibraryStore> m_store;
};

QUOR_REGISTER_SCREEN("study-tab-bar", QSize(360, 80), [] { return std::make_unique<TabBarScreen>(); }, {});
// The query is meant to match no name, which brings up the sidebar's state for a search without
// results.
QUOR_REGISTER_SCREEN("sidebar-nothing-found", QSize(358, 800), [] { return std::make_unique<SidebarScreen>(200, false, QStringLiteral("щщщ")); }, {});

} // namespace
} // namespace quor::screens

namespace quor::screens {
namespace {

/// The sidebar's scans section over a scan library of `count` scans in a scratch folder.
class ScanSidebarScreen : public QWidget {
public:
    // Writes the scan index and folders to disk first and then opens a store over them, so the
    // sidebar reads its records the way it would from a real library folder.
    ScanSidebarScreen(int count, const QString& search, bool askDeletion)
    {
        const std::filesystem::path root = m_folder.path().toStdString();
        const char* patients[] = {"Иванова Мария", "Schukin Oleg", "Петров Андрей", "Сидорова Анна", "Ким Виктор"};
        const char* titles[] = {"Интраоральный скан", "Верхняя и нижняя челюсть", "Прикус", "exocad: коронка 36"};
        std::vector<scans::ScanRecord> records;
        // The remainders mix the records in a fixed pattern. For i = 3 that is the fourth patient,
        // the exocad title with the matching kind, and no attachments; for i = 5 it is the first
        // patient again, the second title and two attachments.
        for (int i = 0; i < count; ++i) {
            scans::ScanRecord r;
            r.id = core::Uuid::random();
            r.patientName = patients[i % 5];
            r.title = titles[i % 4];
            r.kind = i % 4 == 3 ? scans::ScanRecordKind::exocadHTML : scans::ScanRecordKind::nativeMesh;
            r.folderName = r.id.toString();
            for (int k = 0; k < i % 3; ++k)
                r.attachments.push_back({core::Uuid::random(), "1.2." + std::to_string(k), r.patientName,
                                         std::nullopt, std::nullopt, std::nullopt, {}});
            // Must come before the move below, which leaves `r` without a dependable folder name.
            std::filesystem::create_directories(root / r.folderName);
            records.push_back(std::move(r));
        }
        (void)scanlibrary::ScanLibraryIndex::save(root, records);
        // Opened only after the index is saved: the records are used below with no separate load
        // call.
        m_scans = std::make_unique<scanlibrary::ScanLibraryStore>(root);
        // Empty services are enough here, since the scans come from m_scans; the sidebar still
        // needs a library store to refer to.
        m_store = std::make_unique<library::LibraryStore>(library::LibraryStore::Services{});
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(14, 40, 14, 14);
        auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large);
        auto* inner = new QVBoxLayout(glass);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new home::SidebarView(*m_store, nullptr, m_scans.get());
        sidebar->setSection(home::LibrarySection::scans);
        if (!search.isEmpty())
            sidebar->setSearch(search);
        if (askDeletion && !m_scans->records().empty())
            sidebar->setScanPendingDeletion(m_scans->records()[1]);
        inner->addWidget(sidebar);
        outer->addWidget(glass);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(11, 14, 20));
        setPalette(palette);
    }

private:
    // Declared first, so it is destroyed last: the folder is removed only after both stores are
    // gone.
    QTemporaryDir m_folder;
    std::unique_ptr<scanlibrary::ScanLibraryStore> m_scans;
    std::unique_ptr<library::LibraryStore> m_store;
};

} // namespace

QUOR_REGISTER_SCREEN("sidebar-scans-empty", QSize(358, 800), [] { return std::make_unique<ScanSidebarScreen>(0, QString{}, false); }, {});
QUOR_REGISTER_SCREEN("sidebar-scans-list", QSize(358, 800), [] { return std::make_unique<ScanSidebarScreen>(12, QString{}, false); }, {});
// The query is Cyrillic, while the name it aims at is written "Schukin" in the records, so a hit
// depends on matching across scripts. Among 12 scans that patient has three, at i = 1, 6 and 11.
QUOR_REGISTER_SCREEN("sidebar-scans-search", QSize(358, 800), [] { return std::make_unique<ScanSidebarScreen>(12, QStringLiteral("щукин"), false); }, {});
QUOR_REGISTER_SCREEN("sidebar-scans-delete", QSize(358, 800), [] { return std::make_unique<ScanSidebarScreen>(12, QString{}, true); }, {});

} // namespace quor::screens
