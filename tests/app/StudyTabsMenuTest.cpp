// SPDX-License-Identifier: LicenseRef-Quor
// The menu of open studies while the studies it lists change under it.
#include "app/AppScreens.h"
#include "home/StudyTabBar.h"
#include "library/LibraryStore.h"
#include "shell/ContentView.h"
#include "shell/ModeScreens.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

using namespace quor;

std::vector<dicom::DicomPatientPtr> twoStudies()
{
    std::vector<dicom::DicomPatientPtr> patients;
    for (const char* id : {"a", "b"}) {
        dicom::DicomMetadata header;
        header.patientName = std::string("ИВАНОВ^") + id;
        auto file = std::make_shared<dicom::DicomFile>(std::string("/tmp/") + id + "/1.dcm", header, core::ByteBuffer(),
                                                       std::nullopt, false, "1.2.840.10008.1.2.1");
        auto series = std::make_shared<dicom::DicomSeries>(id, "", "CT", 1, std::vector<dicom::DicomFilePtr>{file});
        auto study = std::make_shared<dicom::DicomStudy>(std::string("st") + id, "КЛКТ", "20240315",
                                                         std::vector<dicom::DicomSeriesPtr>{series});
        patients.push_back(std::make_shared<dicom::DicomPatient>(std::string("p") + id, "", header.patientName,
                                                                 std::vector<dicom::DicomStudyPtr>{study}));
    }
    return patients;
}

std::vector<ui::QuorPopover*> shownPopovers()
{
    std::vector<ui::QuorPopover*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* popover = qobject_cast<ui::QuorPopover*>(window); popover && popover->isVisible())
            shown.push_back(popover);
    return shown;
}

// Closing the last but one study from the tabs menu puts the single-study pill in place of
// the tab bar: the bar's menu, whose rows call into the bar, goes with it. Left on screen,
// a click on one of its rows used the bar that was gone and took the program down.
TEST(StudyTabsMenu, ClosingTheLastButOneStudyFromTheMenuTakesTheMenuAway)
{
    shell::ModeScreens program;
    app::registerScreens(program);
    shell::ModeScreens screens; // the program's tab bar; no mode screens, no volumes to build
    screens.tabBar = program.tabBar;
    library::LibraryStore store{library::LibraryStore::Services{}};
    store.setPatients(twoStudies());
    shell::ContentView view(store, screens, shell::ModeSwitches{});
    view.resize(1280, 720);
    view.show();
    store.openTab("a");
    store.openTab("b");
    auto* bar = view.findChild<home::StudyTabBar*>();
    ASSERT_NE(bar, nullptr);
    bar->setOpen(true);
    ASSERT_NE(bar->openList(), nullptr);
    ASSERT_EQ(shownPopovers().size(), 1u);

    ui::QuorCloseButton* closeB = nullptr;
    for (auto* button : bar->openList()->findChildren<ui::QuorCloseButton*>())
        if (button->objectName() == QStringLiteral("b"))
            closeB = button;
    ASSERT_NE(closeB, nullptr);
    emit closeB->clicked();
    QCoreApplication::processEvents();

    EXPECT_EQ(store.openTabs(), std::vector<std::string>{"a"});
    EXPECT_EQ(view.findChild<home::StudyTabBar*>(), nullptr) << "one study: the pill, not the tab bar";
    EXPECT_TRUE(shownPopovers().empty()) << "the tab bar's menu stayed on screen after the bar went";
}

} // namespace
