// SPDX-License-Identifier: LicenseRef-Quor
// The start screen: empty, with three recent studies (synthetic thumbnails), narrow,
// and with the release notes open.
#include "ScreenRegistry.h"

#include "desktop/UserDefaults.h"
#include "dicom/DicomWriter.h"
#include "home/PurposeFooter.h"
#include "home/StartScreen.h"
#include "home/StartScreenBackdrop.h"
#include "home/StartScreenDropZone.h"
#include "library/LibraryStore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cmath>
#include <fstream>

namespace {

using namespace quor;

// Elements land in the data set in call order, and DICOM wants ascending tags, so callers must add
// them in that order.
void appendText(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::string_view vr,
                std::string_view text)
{
    dicom::appendDicomElement(buffers.dataSet, group, element, vr, dicom::dicomValueData(text, vr));
}

void appendUS(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    // Low byte first: 160 becomes A0 00.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    dicom::appendDicomElement(buffers.dataSet, group, element, "US", bytes);
}

/// An axial-looking CT slice: a bright ring (bone) around soft tissue, shifted by `variant`.
void writeSlice(const std::filesystem::path& path, int variant)
{
    constexpr std::uint16_t size = 160;
    dicom::Part10Buffers buffers =
        dicom::makeFileMetaGroup(dicom::ctImageStorageUID, "1.2.3", dicom::quorImplementationClassUID);
    appendText(buffers, 0x0008, 0x0060, "CS", "CT");
    appendUS(buffers, 0x0028, 0x0002, 1);
    appendText(buffers, 0x0028, 0x0004, "CS", "MONOCHROME2");
    appendUS(buffers, 0x0028, 0x0010, size);
    appendUS(buffers, 0x0028, 0x0011, size);
    // 16 bits allocated and stored, high bit 15, signed. These must agree with the int16 values
    // written below, or air at -1000 would read as a large positive number.
    appendUS(buffers, 0x0028, 0x0100, 16);
    appendUS(buffers, 0x0028, 0x0101, 16);
    appendUS(buffers, 0x0028, 0x0102, 15);
    appendUS(buffers, 0x0028, 0x0103, 1);
    // With the width of 2000 this window spans about -600 to 1400, so the bone rim comes out white
    // and the air black.
    const double center[1] = {400};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1050, center);
    const double width[1] = {2000};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1051, width);
    std::vector<std::uint8_t> pixels(std::size_t{size} * size * 2);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The variant changes the width, not the position: the half-width is 58 pixels for 0
            // and 64 for 1, which still fits the 160 pixel slice.
            const double dx = (x - 80.0) / (58.0 + variant * 6);
            const double dy = (y - 84.0) / 48.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            double hu = -1000;
            if (r < 1.0)
                hu = 40 + 30 * std::sin(x * 0.2 + variant);
            // Comes after the soft tissue so that it overwrites the outer part of the ellipse with
            // bone.
            if (r > 0.82 && r < 1.0)
                hu = 1400;
            const auto value = static_cast<std::int16_t>(hu);
            const auto index = static_cast<std::size_t>(y * size + x) * 2;
            // Going through uint16 keeps the shift free of sign bits. -1000 is FC18 in hex and is
            // stored as 18 FC.
            pixels[index] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF);
            pixels[index + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
        }
    dicom::appendPixelDataElement(buffers, pixels);
    const auto bytes = dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The start screen over a store with `recents` opened studies, owning what it uses.
class HomeScreen : public QWidget {
public:
    HomeScreen(int recents, bool notesOpen)
    {
        // The settings file sits in the temporary folder, so each screen starts from the values
        // set here and not from the user's own.
        defaults = std::make_unique<desktop::UserDefaults>(folder.filePath(QStringLiteral("q.conf")));
        defaults->setValue(QStringLiteral("showPanoMode"), true);
        defaults->setValue(QStringLiteral("showAnatomyMode"), true);
        // The third entry has empty name parts and an empty date, which shows how a card copes
        // with missing patient data.
        const char* names[] = {"ИВАНОВА^МАРИЯ^СЕРГЕЕВНА", "PETROV^PETR", "^"};
        const char* dates[] = {"20240315", "20231102", ""};
        std::vector<dicom::DicomPatientPtr> patients;
        const auto now = std::chrono::system_clock::now();
        for (int i = 0; i < recents; ++i) {
            const std::filesystem::path studyFolder =
                std::filesystem::path(folder.path().toStdString()) / ("study" + std::to_string(i));
            std::filesystem::create_directories(studyFolder);
            // The third study gets a folder but no slice, so there is no file in it to make a
            // thumbnail from.
            if (i < 2)
                writeSlice(studyFolder / "slice.dcm", i);
            auto series = std::make_shared<dicom::DicomSeries>("s" + std::to_string(i), "", "CT", 1);
            // Each study is stamped one hour earlier than the one before, so study 0 is the most
            // recent and the order is definite.
            auto study = std::make_shared<dicom::DicomStudy>("st" + std::to_string(i), "", dates[i % 3],
                                                             std::vector<dicom::DicomSeriesPtr>{series}, studyFolder,
                                                             now - std::chrono::hours(i));
            patients.push_back(std::make_shared<dicom::DicomPatient>("p" + std::to_string(i), "ID-" + std::to_string(40 + i),
                                                                     names[i % 3],
                                                                     std::vector<dicom::DicomStudyPtr>{study}));
        }
        library::LibraryStore::Services services;
        // Returns the same list that is set directly below, so loading through the service gives
        // the same patients; the capture holds its own copy of the list.
        services.loadLibrary = [patients] { return patients; };
        store = std::make_unique<library::LibraryStore>(std::move(services));
        store->setPatients(patients);
        home::StartScreenHooks hooks;
        hooks.defaults = defaults.get();
        screen = new home::StartScreen(*store, hooks, this);
        if (notesOpen) {
            home::WhatsNewState state{.isExpanded = true, .expandedItemID = "crosshair-from-3d"};
            screen->whatsNew()->setState(state);
        }
    }
    // There is no layout, so the start screen is fitted by hand. Qt holds back the resize event of
    // a hidden widget until it is shown, by which time the constructor has set the pointer.
    void resizeEvent(QResizeEvent*) override { screen->setGeometry(rect()); }

    QTemporaryDir folder;
    std::unique_ptr<desktop::UserDefaults> defaults;
    std::unique_ptr<library::LibraryStore> store;
    home::StartScreen* screen = nullptr;
};

// Expects a HomeScreen, as the cast is unchecked. It jumps the backdrop to the end of its
// animations, then runs events for a fixed 900 ms so that other loading and transitions can
// proceed; no state is checked at the end.
void settleScreen(QWidget& widget)
{
    auto& home = static_cast<HomeScreen&>(widget);
    home.screen->backdrop()->finishAnimations();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 900)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// With no recents the loop over studies never runs and the store holds an empty list.
QUOR_REGISTER_SCREEN("home-start-empty", QSize(1100, 760), [] { return std::make_unique<HomeScreen>(0, false); },
                     settleScreen);
QUOR_REGISTER_SCREEN("home-start-recents", QSize(1100, 860), [] { return std::make_unique<HomeScreen>(3, false); },
                     settleScreen);
// The default window with one recent study: the row is one card wide.
QUOR_REGISTER_SCREEN("home-start-one-recent", QSize(1200, 800), [] { return std::make_unique<HomeScreen>(1, false); },
                     settleScreen);
// Same three studies as the recents screen; only the window is narrower.
QUOR_REGISTER_SCREEN("home-start-narrow", QSize(480, 700), [] { return std::make_unique<HomeScreen>(3, false); },
                     settleScreen);
QUOR_REGISTER_SCREEN("home-start-notes", QSize(1100, 900), [] { return std::make_unique<HomeScreen>(3, true); },
                     settleScreen);
QUOR_REGISTER_SCREEN("home-start-hover", QSize(1100, 760), [] { return std::make_unique<HomeScreen>(0, false); },
                     [](QWidget& widget) {
                         // Set before settling, so the change to the hover look falls within the
                         // 900 ms wait.
                         static_cast<HomeScreen&>(widget).screen->setFileHovering(true);
                         settleScreen(widget);
                     });
QUOR_REGISTER_SCREEN("home-purpose-footer", QSize(200, 90), [] {
    auto panel = std::make_unique<QWidget>();
    // Makes the panel paint its palette's window colour, which is set to a dark tone below, behind
    // the footer.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(17, 22, 31));
    panel->setPalette(palette);
    auto* footer = new home::PurposeFooter(panel.get());
    // Placed by hand at full width, leaving 20 pixels above and 10 below in the 90 pixel high
    // panel.
    footer->setGeometry(0, 20, 200, 60);
    return panel;
}, {});
