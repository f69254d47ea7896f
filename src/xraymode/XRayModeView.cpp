// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayModeView.h"

#include "library/LibraryStore.h"
#include "shell/DetailArea.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorStatus.h"
#include "xray/XRayDICOM.h"
#include "xraymode/XRayPalette.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace quor::xraymode {

namespace {

// Puts the X-ray screen together from long-lived services, a sensor setup panel and a review view.
// makeXRayModeScreen() gets the services from the object that keeps them, so a new view continues
// with the same workspace and sensor. In XRayModeView, feedReview() passes calibration, bridge and
// busy state from the setup to the review, while the review's own busy state goes back to the
// setup. The panel draws itself from a snapshot and is rebuilt whole after each change. Dropped
// films wait in a list until the review is free.
QLabel* textLabel(const QString& text, QWidget* parent, double size, QFont::Weight weight, bool secondary,
                  bool monospaced = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, weight, monospaced));
    label->setWordWrap(true);
    if (secondary)
        label->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
    return label;
}

} // namespace

// Takes ownership of the workspace through the Qt parent link, so the pointer must not be null and
// the workspace is destroyed along with the services.
XRayModeServices::XRayModeServices(XRayWorkspace* workspace, std::shared_ptr<sensor::PexamorSensor> sensor,
                                   QObject* parent)
    : QObject(parent), m_workspace(workspace), m_sensor(std::move(sensor))
{
    m_workspace->setParent(this);
}

// The services are found by type among the object's direct children, so the first call creates
// them and later calls with the same object return the same ones. This is how the workspace
// outlives a single view.
XRayModeServices& detailXRayServices(QObject& detail)
{
    auto* services = detail.findChild<XRayModeServices*>(QString(), Qt::FindDirectChildrenOnly);
    if (!services) {
        const std::filesystem::path data = sensor::PexamorCalibration::xrayDataFolder();
        auto* workspace = new XRayWorkspace(xray::XRayLibrary(data / "Library"));
        workspace->setSessionFolder(data / "Session");
        // Making `detail` the parent is what lets the next call find these services, and it ties
        // their lifetime to that object.
        services = new XRayModeServices(workspace, sensor::makeSystemSensor(), &detail);
    }
    return *services;
}

// Adds up the counts of the services found at any depth below the application's top-level widgets.
std::size_t unfiledImagesAtRisk()
{
    std::size_t count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (const XRayModeServices* services : window->findChildren<XRayModeServices*>())
            count += services->workspace().unfiledImagesAtRisk();
    }
    return count;
}

// Copies what the panel shows into plain values, so one rebuild works from one consistent state.
// Two flags are derived: the firmware counts as supported when the setup has a bridge to capture
// with, and the calibration matches when a matching one exists.
XRaySetupView XRaySetupView::of(const XRaySensorSetup& setup)
{
    XRaySetupView view;
    view.bridges = setup.bridges();
    view.selected = setup.selectedBridge();
    view.identity = setup.identity();
    view.operation = setup.operation();
    view.errorMessage = setup.errorMessage();
    view.firmwareSupported = setup.captureBridge().has_value();
    view.calibrationMatches = setup.matchingCalibration().has_value();
    view.calibrationError = setup.calibrationError();
    view.loadingCalibration = setup.loadingCalibration();
    view.busy = setup.busy();
    return view;
}

// The state arrives as a function, so each rebuild reads it afresh. It is called from this
// constructor already and must be usable by then.
XRaySetupPanel::XRaySetupPanel(std::function<XRaySetupView()> state, XRaySetupActions actions, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_actions(std::move(actions))
{
    applyDarkPalette(this);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Deletes the panel's content and builds it again from a fresh snapshot. Because the buttons are
// deleted at once, a button's own click handler must not call this directly but put it off to the
// event loop.
void XRaySetupPanel::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // takeAt() hands over the layout item but doesn't delete the widget in it, so both are deleted
    // here.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const XRaySetupView view = m_state();
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    column->addWidget(content);
    auto* title = textLabel(QStringLiteral("Датчик Pexamor"), content, 16, QFont::DemiBold, false);
    title->setAccessibleName(title->text());
    stack->addWidget(title);

    using ui::QuorStatus;
    const auto note = [content](QuorStatus status, const QString& text) {
        return new ui::QuorStatusNote(status, text, 12, content);
    };
    // Refers into the local snapshot, so it must not be captured by callbacks that run after this
    // function.
    const auto& identity = view.identity;
    // The order of these tests decides which message wins. A running operation hides an older
    // error or answer, an error hides an identity, and unsupported firmware is tested before the
    // plain success message, which would otherwise cover it.
    if (view.operation == XRaySensorSetup::Operation::discovery) {
        stack->addWidget(note(QuorStatus::unknown, QStringLiteral("Поиск устройств…")));
    } else if (view.operation == XRaySensorSetup::Operation::identification) {
        stack->addWidget(note(QuorStatus::unknown, QStringLiteral("Проверка датчика…")));
    } else if (view.errorMessage) {
        stack->addWidget(note(QuorStatus::warn, QStringLiteral("Ошибка подключения")));
        stack->addWidget(textLabel(QString::fromStdString(*view.errorMessage), content, 13, QFont::Normal, true));
    } else if (identity && !view.firmwareSupported) {
        stack->addWidget(note(QuorStatus::warn, QStringLiteral("Эта версия прошивки датчика не поддерживает захват")));
    } else if (identity) {
        stack->addWidget(note(QuorStatus::good, QStringLiteral("Датчик ответил")));
    } else if (!view.bridges.empty()) {
        stack->addWidget(note(QuorStatus::unknown, QStringLiteral("Датчик ещё не проверен")));
    } else {
        stack->addWidget(note(QuorStatus::unknown, QStringLiteral("USB-мост не найден")));
        stack->addWidget(
            textLabel(QStringLiteral("Подключите датчик к компьютеру и обновите список."), content, 13, QFont::Normal, true));
    }
    if (!view.bridges.empty()) {
        stack->addWidget(textLabel(QStringLiteral("USB-мост"), content, 13, QFont::Medium, false));
        // The menu callback runs after this function has returned, so it captures the snapshot by
        // value.
        auto* menu = new ui::QuorMenuButton(
            view.selected ? bridgeLabel(*view.selected) : QStringLiteral("Выберите устройство"), 30,
            QStringLiteral("Выбрать USB-мост датчика Pexamor"), ui::ArrowEdge::bottom,
            [this, view](ui::QuorMenuList& list) {
                for (const auto& bridge : view.bridges) {
                    ui::QuorMenuItem::Options options;
                    options.title = bridgeLabel(bridge);
                    // Comparing the optional with a bridge is false when nothing is selected, so
                    // no entry is ticked then.
                    options.selected = view.selected == bridge;
                    list.addItem(options, [this, bridge] {
                        if (m_actions.selectBridge)
                            m_actions.selectBridge(bridge);
                    });
                }
            },
            content);
        menu->setEnabled(!view.busy);
        stack->addWidget(menu, 0, Qt::AlignLeft);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* check = new ui::QuorButton(QStringLiteral("Проверить датчик"), ui::QuorButtonKind::primary, content);
    check->setIcon(QStringLiteral("checkmark.circle"));
    check->setCompact(true);
    // Each button shows as busy only for its own operation, while any running work disables both.
    check->setBusy(view.operation == XRaySensorSetup::Operation::identification);
    check->setEnabled(view.selected.has_value() && !view.busy);
    auto* refresh = new ui::QuorButton(QStringLiteral("Обновить"), ui::QuorButtonKind::ghost, content);
    refresh->setIcon(QStringLiteral("arrow.clockwise"));
    refresh->setCompact(true);
    refresh->setBusy(view.operation == XRaySensorSetup::Operation::discovery);
    refresh->setEnabled(!view.busy);
    // Actions may be left unset. Calling an empty std::function throws, so each handler checks
    // first.
    connect(check, &ui::QuorButton::clicked, this, [this] {
        if (m_actions.identify)
            m_actions.identify();
    });
    connect(refresh, &ui::QuorButton::clicked, this, [this] {
        if (m_actions.discover)
            m_actions.discover();
    });
    buttons->addWidget(check);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    // Everything below describes an identified sensor or its calibration, so the panel ends here
    // until the sensor has answered.
    if (!identity)
        return;
    auto* details = new ui::QuorButton(QStringLiteral("Сведения о датчике"), ui::QuorButtonKind::ghost, content);
    details->setCompact(true);
    details->setIcon(m_detailsOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    connect(details, &ui::QuorButton::clicked, this, [this] {
        m_detailsOpen = !m_detailsOpen;
        // The rebuild deletes the button that was just clicked, so it waits until the click has
        // been handled. m_detailsOpen is a member and survives the rebuild.
        QTimer::singleShot(0, this, &XRaySetupPanel::rebuild);
    });
    stack->addWidget(details, 0, Qt::AlignLeft);
    if (m_detailsOpen) {
        for (const auto& [label, value] : {std::pair{QStringLiteral("Версия детектора"), identity->detectorFirmware},
                                           std::pair{QStringLiteral("Серийный номер датчика"), identity->detectorSerial},
                                           std::pair{QStringLiteral("Версия контроллера"), identity->controllerFirmware}}) {
            auto* row = new QWidget(content);
            auto* rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(4);
            rowLayout->addWidget(textLabel(label, row, 12, QFont::Normal, true));
            auto* shown = textLabel(QString::fromStdString(value), row, 13, QFont::Medium, false, true);
            // Lets the user select a version or serial number with the mouse and copy it.
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            rowLayout->addWidget(shown);
            stack->addWidget(row);
        }
    }
    stack->addWidget(textLabel(QStringLiteral("Заводская калибровка"), content, 13, QFont::Medium, false));
    // The request for an archive appears only when there is neither a match nor an error. An error
    // is shown in its own words below, even beside a match.
    if (view.calibrationMatches)
        stack->addWidget(note(QuorStatus::good, QStringLiteral("Архив соответствует серийному номеру")));
    else if (!view.calibrationError)
        stack->addWidget(note(QuorStatus::unknown, QStringLiteral("Требуется Calibration.zip из комплекта датчика")));
    if (view.calibrationError)
        stack->addWidget(textLabel(QString::fromStdString(*view.calibrationError), content, 13, QFont::Normal, true));
    auto* choose = new ui::QuorButton(QStringLiteral("Выбрать Calibration.zip…"), ui::QuorButtonKind::ghost, content);
    choose->setIcon(QStringLiteral("archivebox"));
    choose->setBusy(view.loadingCalibration);
    choose->setEnabled(!view.busy);
    connect(choose, &ui::QuorButton::clicked, this, [this] {
        if (m_actions.chooseArchive)
            m_actions.chooseArchive();
    });
    stack->addWidget(choose, 0, Qt::AlignLeft);
}

// Creates the setup before the review, since the review's capture callback goes through the setup,
// and connects the two in both directions. Both are children of this view and are destroyed with
// it.
XRayModeView::XRayModeView(XRayWorkspace& workspace, std::shared_ptr<sensor::PexamorSensor> sensor,
                           sensor::PexamorUsbQueue& queue, PexamorFrameReviewService service,
                           PexamorReviewDialogs dialogs, QWidget* parent)
    : QWidget(parent)
{
    // The setup gets a copy of the shared pointer, because the parameter is moved into the review
    // two lines below.
    m_setup = new XRaySensorSetup(sensor, queue, this);
    m_review = new PexamorFrameReview(workspace, std::move(service), this);
    m_review->setSensor(std::move(sensor), &queue);
    m_review->setRawFrameFolder(sensor::PexamorCalibration::xrayDataFolder() / "Unprocessed");
    // Before a capture the review asks the setup for a prepared sensor; the answer comes through
    // `done` and may be empty.
    m_review->setPrepareCapture([this](std::function<void(std::optional<PexamorPreparedSensor>)> done) {
        m_setup->prepareCapture(std::move(done));
    });
    m_view = new PexamorFrameReviewView(
        *m_review,
        [this]() -> QWidget* {
            XRaySetupActions actions;
            actions.identify = [this] { m_setup->identify(); };
            actions.discover = [this] { m_setup->discover(); };
            actions.selectBridge = [this](const sensor::PexamorBridge& bridge) { m_setup->selectBridge(bridge); };
            actions.chooseArchive = [this] { chooseArchive(); };
            // Created without a parent, so whoever calls this factory takes the panel over. Its
            // callbacks use this view's setup and must not run after the view is gone.
            auto* panel = new XRaySetupPanel([this] { return XRaySetupView::of(*m_setup); }, std::move(actions));
            // The rebuild is put off because the change may come from a click on one of the
            // panel's own buttons. With the panel as context, Qt drops the call if the panel is
            // destroyed first.
            connect(m_setup, &XRaySensorSetup::changed, panel,
                    [panel] { QTimer::singleShot(0, panel, &XRaySetupPanel::rebuild); });
            return panel;
        },
        std::move(dialogs), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_setup, &XRaySensorSetup::changed, this, &XRayModeView::feedReview);
    connect(m_review, &PexamorFrameReview::reviewBusyChanged, m_setup, &XRaySensorSetup::setReviewBusy);
    // A drop waits for the work running; it starts after that work has told its outcome.
    connect(m_review, &PexamorFrameReview::changed, this, [this] {
        // Several changes may queue several calls. The first one to start an import empties the
        // list, and the rest find nothing to do.
        if (!m_droppedFilms.empty() && !m_review->isBusy())
            QTimer::singleShot(0, this, &XRayModeView::importDroppedFilms);
    });
    // Hands over the starting state, since no change has been signalled yet.
    feedReview();
}

// Looks only at the name, ignoring case: "scan.TIFF" gives ".tiff" and matches, while a name
// without an extension gives an empty string and doesn't.
bool isFilmFileName(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::string_view films[] = {".tif", ".tiff", ".png", ".jpg", ".jpeg", ".dcm", ".dicom"};
    return std::ranges::find(films, extension) != std::end(films);
}

// The first item decides for the whole drop. False leaves the drop to the caller; true means the
// files were taken, though their import may still have to wait.
bool XRayModeView::takeDroppedFiles(const std::vector<std::filesystem::path>& items)
{
    std::error_code error;
    // Using the error code keeps an unreadable path from throwing; it counts as no regular file. A
    // folder is turned down here too.
    if (items.empty() || !std::filesystem::is_regular_file(items.front(), error))
        return false;
    // A film without a film's extension (as sensors and archives write them) is told from a
    // CT slice by its content; anything else still goes to the CT library.
    if (!isFilmFileName(items.front()) && !xray::XRayDICOM::isFilmByContent(items.front()))
        return false;
    // Appending keeps films from an earlier drop that is still waiting, and both go into the same
    // import.
    m_droppedFilms.insert(m_droppedFilms.end(), items.begin(), items.end());
    importDroppedFilms();
    return true;
}

// Called straight after a drop and again when the review becomes free. If the review is still
// busy, the list stays as it is for the next change.
void XRayModeView::importDroppedFilms()
{
    if (m_droppedFilms.empty() || m_review->isBusy())
        return;
    // The list is emptied before the import begins, so a change signalled during the import can't
    // start the same files again.
    m_review->importFiles(std::exchange(m_droppedFilms, {}));
}

// Runs on each change of the setup. Calibration and bridge may be empty, and passing that on
// clears what the review held before.
void XRayModeView::feedReview()
{
    m_review->setCalibration(m_setup->matchingCalibration());
    m_review->setBridge(m_setup->captureBridge());
    m_review->setSetupBusy(m_setup->setupBusy());
}

// Needs an identified sensor, because the archive is matched against its serial number, and does
// nothing while the setup is busy. The setup panel is closed before the file dialog opens.
void XRayModeView::chooseArchive()
{
    if (m_setup->busy() || !m_setup->identity())
        return;
    m_review->edit([](PexamorReviewState& s) { s.showSetup = false; });
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Выберите Calibration.zip"), QString(),
                                                      QStringLiteral("ZIP (*.zip)"));
    if (file.isEmpty())
        return; // a cancel shows nothing
    m_setup->importCalibration(std::filesystem::path(file.toStdString()));
}

// Runs each time the view is shown, not just the first, so the device list is searched again when
// the user returns to the screen.
void XRayModeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_review->shown();
    m_setup->discover();
}

// Returns null when the context has neither a detail area nor a store, so the caller must allow
// for that. The detail area is preferred as keeper, and the view itself is returned without a
// parent.
QWidget* makeXRayModeScreen(const shell::ModeScreenContext& context)
{
    QObject* keeper = context.detail ? static_cast<QObject*>(context.detail) : static_cast<QObject*>(context.store);
    if (!keeper)
        return nullptr;
    XRayModeServices& services = detailXRayServices(*keeper);
    auto* view = new XRayModeView(services.workspace(), services.sensor(), sensor::PexamorUsbQueue::shared(),
                                  PexamorFrameReviewService::standard());
    if (context.detail) {
        PexamorFrameReviewView* review = &view->reviewView();
        // The current value is set before connecting, because the signal reports only later
        // changes. The review view is the receiver, so Qt drops the connection when it is
        // destroyed.
        review->setPillTrailing(context.detail->pillTrailing());
        QObject::connect(context.detail, &shell::DetailArea::pillTrailingChanged, review,
                         &PexamorFrameReviewView::setPillTrailing);
    }
    return view;
}

} // namespace quor::xraymode
