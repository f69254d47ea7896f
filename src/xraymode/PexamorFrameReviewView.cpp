// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorFrameReviewView.h"

#include "desktop/BackgroundTask.h"
#include "sensor/PexamorSerialLink.h"
#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorPopover.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "ui/SaveFilePanel.h"
#include "ui/ScrollAreaStyle.h"
#include "xraymode/PexamorCaptureStatus.h"
#include "xraymode/XRayImageCanvas.h"
#include "xraymode/XRayInspector.h"
#include "xraymode/XRayPalette.h"
#include "xraymode/XRayPatientColumn.h"
#include "report/ReportPDF.h"
#include "xraymode/XRayPatientExport.h"
#include "xraymode/XRayReportPage.h"
#include "xraymode/XRayRowScroll.h"
#include "xraymode/XRaySheets.h"

#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::xraymode {

using ui::Palette;

namespace {

ui::QuorPanelButton* panelButton(const QString& title, const QString& icon, const QString& help, QWidget* parent)
{
    // The Qt parent owns the button, so callers keep plain pointers and do not delete them.
    auto* button = new ui::QuorPanelButton(title, icon, parent);
    button->setHelp(help);
    return button;
}

// A 1 pt column separator in the separator colour.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    // The painter is a temporary that ends with this statement, so it has released the widget
    // before the paint event returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::white(0.07)); }
};

// A widget that fills itself with one colour.
class Filled : public QWidget {
public:
    Filled(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Builds the question without running it. The caller runs the box and tells consent from refusal
// by the button's role, so the delete button has to keep DestructiveRole; presentSurfaces compares
// against exactly that.
std::unique_ptr<QMessageBox> makeDeletionConfirmation(const PexamorFrameReview& review, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Удалить снимок?"),
                                             QStringLiteral("Удалить снимок?"), QMessageBox::NoButton, parent);
    box->setInformativeText(review.deletionMessage());
    box->addButton(QStringLiteral("Удалить снимок"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(*box);
    return box;
}

// Fills in the real file dialogs. They block until the user answers and report by value: a
// cancelled dialog is an empty list for images and none for the others, which is what the callers
// test before they start any work.
PexamorReviewDialogs PexamorReviewDialogs::standard()
{
    PexamorReviewDialogs dialogs;
    dialogs.chooseImages = [](QWidget* parent) {
        std::vector<std::filesystem::path> files;
        const QStringList chosen = QFileDialog::getOpenFileNames(
            parent, QStringLiteral("Открыть снимки"), QString(),
            QStringLiteral("Снимки (*.dcm *.dicom *.tif *.tiff *.png *.jpg *.jpeg);;Все файлы (*)"));
        // A cancelled dialog gives an empty list, so the loop does not run and the result stays
        // empty.
        for (const QString& file : chosen)
            files.emplace_back(file.toStdString());
        return files;
    };
    dialogs.chooseFolder = [](QWidget* parent, const QString& title,
                              bool canCreate) -> std::optional<std::filesystem::path> {
        // ReadOnly takes folder creation out of the dialog. startLibraryTransfer passes canCreate
        // as false for a restore, which reads a folder that already exists, and true for a backup.
        QFileDialog::Options options = QFileDialog::ShowDirsOnly;
        if (!canCreate)
            options |= QFileDialog::ReadOnly;
        const QString folder = QFileDialog::getExistingDirectory(parent, title, QString(), options);
        // Qt reports a cancelled dialog as an empty string. Turning it into none here keeps an
        // empty path from being taken for a chosen folder.
        if (folder.isEmpty())
            return std::nullopt;
        return std::filesystem::path(folder.toStdString());
    };
    dialogs.chooseModel = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Выберите CAI.mdl"), QString(),
                                                          QStringLiteral("Модель (*.mdl);;Все файлы (*)"));
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    dialogs.saveFile = [](QWidget* parent, const QString& suggested,
                          const QString& filter) -> std::optional<std::filesystem::path> {
        const QString file = ui::askSaveFileName(parent, QStringLiteral("Сохранить снимок"), suggested, filter);
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return dialogs;
}

// Builds the widgets once; later changes go through refresh, which shows, hides and enables them
// from the review's state. The connections and the first refresh come at the end because refresh
// dereferences nearly every member set here.
PexamorFrameReviewView::PexamorFrameReviewView(PexamorFrameReview& review, std::function<QWidget*()> setup,
                                               PexamorReviewDialogs dialogs, QWidget* parent)
    : QWidget(parent), m_review(review), m_setup(std::move(setup)), m_dialogs(std::move(dialogs))
{
    // Qt does not clear the background of a widget with this attribute, so paintEvent has to fill
    // the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    applyDarkPalette(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title's insets are its row's layout margins: a style sheet of an enclosing widget
    // resets a label's own contents margins when it polishes the label.
    auto* titleRow = new QWidget(this);
    titleRow->setFixedHeight(54);
    m_titleMargins = new QHBoxLayout(titleRow);
    m_titleMargins->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Рентген"), titleRow);
    m_title->setFont(ui::uiFont(24, QFont::DemiBold));
    m_title->setAccessibleName(QStringLiteral("Рентген"));
    m_titleMargins->addWidget(m_title);
    // Sets the title's starting margins for a window without a pill. It needs m_titleMargins, so
    // it comes after the row's layout is made.
    setPillTrailing(0);
    column->addWidget(titleRow);

    // Toolbar: the action row and the trailing view controls on one glass bar.
    m_toolbar = new QWidget(this);
    auto* toolbarMargins = new QHBoxLayout(m_toolbar);
    toolbarMargins->setContentsMargins(14, 0, 14, 14);
    auto* bar = new ui::QuorGlassBar(14, 10, 100, m_toolbar);
    bar->row()->setSpacing(8);
    toolbarMargins->addWidget(bar);
    m_cancel = panelButton(QStringLiteral("Отменить"), QStringLiteral("xmark"), QStringLiteral("Отменить захват"), bar);
    m_capture = panelButton(QStringLiteral("Сделать снимок"), QStringLiteral("dot.scope"),
                            QStringLiteral("Подготовить Pexamor Z1 к приёму кадра"), bar);
    m_capture->setProminent(true);
    m_patientsButton = panelButton(QStringLiteral("Пациенты"), QStringLiteral("person.crop.rectangle.stack"),
                                   QStringLiteral("Открыть библиотеку пациентов"), bar);
    m_open = panelButton(QStringLiteral("Открыть снимки…"), QStringLiteral("folder"),
                         QStringLiteral("Открыть DICOM, TIFF, PNG или JPEG"), bar);
    // The export and compare lists are filled by callbacks that read the workspace when they run,
    // so their entries do not need updating in refresh.
    m_export = new ui::QuorMenuButton(QStringLiteral("Экспорт"), 30, QStringLiteral("Сохранить файл или текущий вид снимка"),
                                      ui::ArrowEdge::bottom, [this](ui::QuorMenuList& menu) { fillExportMenu(menu); }, bar);
    m_compare = new ui::QuorMenuButton(QStringLiteral("Сравнение"), 30,
                                       QStringLiteral("Выбрать раскладку и снимки для сравнения"), ui::ArrowEdge::bottom,
                                       [this](ui::QuorMenuList& menu) { fillCompareMenu(menu); }, bar);
    // The leading row keeps its natural width and scrolls sideways in a window too
    // narrow for it; the trailing group keeps its place.
    auto* leading = new QWidget;
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(8);
    // A braced list in a range loop needs one element type. The controls are of two button
    // classes, so each is cast to QWidget. The order here is the order on screen, and cancel and
    // capture can sit side by side because refresh shows at most one of them.
    for (QWidget* control : {static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_capture),
                             static_cast<QWidget*>(m_patientsButton), static_cast<QWidget*>(m_open),
                             static_cast<QWidget*>(m_export), static_cast<QWidget*>(m_compare)})
        leadingRow->addWidget(control, 0, Qt::AlignVCenter);
    m_leadingScroll = new XRayRowScroll(leading, bar);
    // The stretch of 1 gives the bar's spare width to the scrolling row, while the trailing
    // layout, added without stretch, keeps its natural width.
    bar->row()->addWidget(m_leadingScroll, 1, Qt::AlignVCenter);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(2);
    m_inspectorToggle = new ui::QuorIconButton(QStringLiteral("sidebar.right"), bar);
    auto* gestures = new ui::QuorIconMenu(
        QStringLiteral("questionmark.circle"), QStringLiteral("Жесты режима «Рентген»"), ui::ArrowEdge::bottom,
        [](ui::QuorMenuList& menu) {
            auto* help = new QWidget;
            auto* lines = new QVBoxLayout(help);
            lines->setContentsMargins(8, 8, 8, 8);
            lines->setSpacing(8);
            lines->addWidget(new ui::QuorSectionLabel(QStringLiteral("Жесты"), true, help));
            for (const char* line : {"Щипок — масштаб под указателем", "Два пальца — сдвиг увеличенного снимка",
                                     "Двойное касание двумя пальцами — быстрый масштаб",
                                     "Alt — лупа, прокрутка с Alt — её размер"}) {
                auto* label = new QLabel(QString::fromUtf8(line), help);
                label->setFont(ui::uiFont(13));
                lines->addWidget(label);
            }
            menu.addWidget(help);
        },
        bar);
    m_sensor = panelButton(QStringLiteral("Датчик"), QStringLiteral("cable.connector"),
                           QStringLiteral("Открыть настройки датчика"), bar);
    trailing->addWidget(m_inspectorToggle);
    trailing->addWidget(gestures);
    trailing->addWidget(m_sensor);
    bar->row()->addLayout(trailing);
    column->addWidget(m_toolbar);
    column->addWidget(new ui::QuorHairline(this));

    // Body: patient column, viewer area, inspector.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_patients = new XRayPatientColumn(review, this);
    // The column and the canvases open the same menu, so rotating and deleting an image follow one
    // path wherever the menu was asked for.
    m_patients->showImageMenu = [this](const core::Uuid& image, QPoint at) { showImageMenu(image, at); };
    body->addWidget(m_patients);
    body->addWidget(new Separator(this));
    // The empty state and the viewer share this area. refreshViewer shows exactly one of them,
    // depending on whether an image is selected.
    auto* viewerStack = new QWidget(this);
    auto* viewerStackLayout = new QVBoxLayout(viewerStack);
    viewerStackLayout->setContentsMargins(0, 0, 0, 0);
    auto* empty = new Filled(Qt::black, viewerStack);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addWidget(new ui::QuorEmptyState(QStringLiteral("photo.on.rectangle"), QStringLiteral("Откройте снимок"),
                                                  QStringLiteral("DICOM, TIFF, PNG или JPEG"), 18, false, {}, empty));
    m_empty = empty;
    // This lighter fill shows through the one-pixel gaps that refreshViewer leaves between panes
    // and so draws the dividing lines.
    m_viewer = new Filled(Palette::white(0.12), viewerStack);
    viewerStackLayout->addWidget(m_empty);
    viewerStackLayout->addWidget(m_viewer);
    body->addWidget(viewerStack, 1);
    m_inspectorSeparator = new Separator(this);
    body->addWidget(m_inspectorSeparator);
    m_inspector = new XRayInspector(review, this);
    body->addWidget(m_inspector);
    column->addLayout(body, 1);
    column->addWidget(new ui::QuorHairline(this));

    auto* statusRow = new Filled(Palette::quorSurfaceRaised(), this);
    statusRow->setMinimumHeight(37);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(14, 8, 14, 8);
    m_status = new ui::QuorStatusNote(ui::QuorStatus::unknown, QString(), 12, statusRow);
    statusLayout->addWidget(m_status, 1);
    column->addWidget(statusRow);

    connect(m_capture, &ui::QuorPanelButton::clicked, this, [this] { m_review.requestCapture(); });
    connect(m_cancel, &ui::QuorPanelButton::clicked, this, [this] { m_review.cancelCapture(); });
    // The popover buttons change just a flag in the state. The resulting changed signal runs
    // refresh, and syncPopover then opens or closes the popover, so a flag set elsewhere has the
    // same effect as a click.
    connect(m_patientsButton, &ui::QuorPanelButton::clicked, this,
            [this] { m_review.edit([](PexamorReviewState& s) { s.showPatients = !s.showPatients; }); });
    connect(m_open, &ui::QuorPanelButton::clicked, this, [this] {
        // Checked before the dialog opens, so the user is not asked for files that a running
        // operation would keep from being imported.
        if (m_review.isBusy())
            return;
        const auto files = m_dialogs.chooseImages(this);
        if (!files.empty())
            m_review.importFiles(files);
    });
    connect(m_inspectorToggle, &ui::QuorIconButton::clicked, this,
            [this] { m_review.edit([](PexamorReviewState& s) { s.showInspector = !s.showInspector; }); });
    connect(m_sensor, &ui::QuorPanelButton::clicked, this,
            [this] { m_review.edit([](PexamorReviewState& s) { s.showSetup = !s.showSetup; }); });
    // Time passing emits no changed signal, so the waiting text needs its own tick. At 250 ms a
    // shown second is renewed about four times, which keeps it from visibly lagging. refreshStatus
    // starts and stops the timer.
    m_countdown.setInterval(250);
    connect(&m_countdown, &QTimer::timeout, this, &PexamorFrameReviewView::refreshStatus);
    connect(&review, &PexamorFrameReview::changed, this, &PexamorFrameReviewView::refresh);
    refresh();
}

// Moves the title clear of a pill whose right edge is at trailing, and back when trailing is zero
// or negative. For 100.3 the edge rounds up to 101 and the margin becomes 113; for 0.5 the sum is
// 13, which the lower bound raises to 14.
void PexamorFrameReviewView::setPillTrailing(double trailing)
{
    // 14 points from the leading edge, or 12 past the patient pill that would cover it.
    constexpr int titleInset = 14;
    constexpr int gapAfterPill = 12;
    const int leading = trailing > 0 ? std::max(titleInset, static_cast<int>(std::ceil(trailing)) + gapAfterPill)
                                     : titleInset;
    m_titleMargins->setContentsMargins(leading, 0, titleInset, 0);
}

// The popovers are created without a parent, so Qt's child deletion would not take them along with
// the view. They are closed here while the members they use still exist, and their closed handler
// arranges their deletion.
PexamorFrameReviewView::~PexamorFrameReviewView()
{
    if (m_patientsPopover)
        m_patientsPopover->close();
    if (m_setupPopover)
        m_setupPopover->close();
}

void PexamorFrameReviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // syncPopover does not open a popover while its anchor is hidden. Refreshing once the view is
    // visible opens one whose flag was set earlier.
    refresh();
}

void PexamorFrameReviewView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::quorBackground());
}

// Follows the layout's order, not the map's: the selected image comes first, then the compared
// ones. An id without a canvas is left out, so the list can be shorter than the layout.
QList<XRayImageCanvas*> PexamorFrameReviewView::canvases() const
{
    QList<XRayImageCanvas*> list;
    for (const core::Uuid& id : m_layoutIDs)
        if (auto it = m_canvases.find(id); it != m_canvases.end())
            list.push_back(it->second);
    return list;
}

// Brings the widgets in line with the review and the workspace. It recomputes everything from
// their present state and keeps no record of what changed, so calling it again does no harm. It
// may run while another edit is being reported, so anything that blocks has to be deferred, as the
// dialogs at the end are.
void PexamorFrameReviewView::refresh()
{
    const XRayWorkspace& workspace = m_review.workspace();
    const PexamorReviewState& state = m_review.state();
    const bool busy = m_review.isBusy();
    // The request and the background task can end at different moments. Testing both keeps the
    // cancel button in place, and the capture button hidden, until neither is left.
    const bool capturing = state.captureRequest || state.captureTaskActive;
    const bool selected = workspace.selectedImage() != nullptr;
    m_cancel->setVisible(capturing);
    m_cancel->setEnabled(m_review.canCancelCapture());
    // Without the correction runtime the capture button is hidden, not greyed out. While a capture
    // runs the cancel button takes its place.
    m_capture->setVisible(!capturing && m_review.runtimeAvailable());
    m_capture->setEnabled(!busy);
    m_patientsButton->setEnabled(!busy);
    m_open->setEnabled(!busy);
    m_export->setVisible(selected);
    m_export->setEnabled(!busy);
    m_compare->setVisible(selected);
    // Comparing needs a second image. Unlike its neighbours this button does not look at busy,
    // because its menu changes just the layout and not the images.
    m_compare->setEnabled(workspace.images().size() >= 2);
    m_inspectorToggle->setEnabled(selected);
    m_inspectorToggle->setActive(state.showInspector && selected);
    const QString inspectorHelp = state.showInspector ? QStringLiteral("Скрыть настройки изображения")
                                                      : QStringLiteral("Показать настройки изображения");
    m_inspectorToggle->setHelp(inspectorHelp);
    m_inspectorToggle->setAccessibleName(inspectorHelp);
    m_sensor->setEnabled(!busy);
    // The wish to see the inspector stays in the state when nothing is selected, so the panel
    // comes back by itself with the next selected image.
    const bool inspector = state.showInspector && selected;
    m_inspectorSeparator->setVisible(inspector);
    m_inspector->setVisible(inspector);
    refreshViewer();
    refreshStatus();
    // The popovers come after the buttons they hang on, because opening one depends on the anchor
    // being visible and uses its position.
    syncPopover(m_patientsPopover, state.showPatients, m_patientsButton, &PexamorFrameReviewView::makePatientList,
                &PexamorReviewState::showPatients);
    syncPopover(m_setupPopover, state.showSetup, m_sensor, &PexamorFrameReviewView::makeSetupPanel,
                &PexamorReviewState::showSetup);
    // The dialogs run their own event loop, which must not start inside the changed signal that
    // led here. The zero timer runs them once control is back in the event loop. While one is open
    // m_presenting stops further timers.
    if (!m_presenting && (state.patientEditor || state.notesImage || state.imagePendingDeletion ||
                          state.showScaleCalibration))
        QTimer::singleShot(0, this, &PexamorFrameReviewView::presentSurfaces);
}

// Called by refresh and by the countdown timer. The line is computed against the monotonic clock,
// so setting the system time does not disturb a countdown.
void PexamorFrameReviewView::refreshStatus()
{
    const auto note = captureStatusLine(m_review, sensor::PexamorSerialLink::monotonicMilliseconds());
    m_status->setVisible(note.has_value());
    if (note) {
        m_status->setStatus(note->status);
        m_status->setText(note->text);
    }
    const auto& progress = m_review.state().captureProgress;
    const bool counting = progress && progress->kind == sensor::PexamorCaptureProgress::Kind::waiting;
    // Starting an active timer would restart its interval, and refreshes arriving faster than 250
    // ms would keep putting off the tick. So it is started just once for a wait, and stopped as
    // soon as the progress is of another kind or gone.
    if (counting && !m_countdown.isActive())
        m_countdown.start();
    else if (!counting)
        m_countdown.stop();
}

// Finds the canvas of an image or makes it on first use, so there is at most one for each id.
// refreshViewer deletes those whose image leaves the layout.
XRayImageCanvas* PexamorFrameReviewView::canvasFor(const XRayImage& image)
{
    if (auto it = m_canvases.find(image.id); it != m_canvases.end())
        return it->second;
    auto* canvas = new XRayImageCanvas(image, m_viewer);
    // The callbacks hold the id by value instead of the image, since the canvas may outlive the
    // reference passed in. The review looks the image up again when a callback runs.
    const core::Uuid id = image.id;
    canvas->rotate = [this, id](bool clockwise) { m_review.rotateImage(id, clockwise); };
    canvas->addMark = [this, id](const xray::XRayMark& mark) { m_review.appendMark(mark, id); };
    canvas->showMenu = [this, id](QPoint at) { showImageMenu(id, at); };
    m_canvases.emplace(id, canvas);
    return canvas;
}

// Works in three steps: choose the panes, rebuild the layout if they differ from the last ones,
// then hand each canvas its inputs. The last step runs on every refresh, so a changed tool or
// adjustment reaches a canvas without a new layout.
void PexamorFrameReviewView::refreshViewer()
{
    const XRayWorkspace& workspace = m_review.workspace();
    const PexamorReviewState& state = m_review.state();
    const XRayImage* selected = workspace.selectedImage();
    m_empty->setVisible(!selected);
    m_viewer->setVisible(selected != nullptr);
    std::vector<const XRayImage*> panes;
    // The grid takes precedence over a single compared image: with the grid on, compareImage is
    // not consulted. Without a selection there are no panes at all.
    const bool grid = selected && workspace.showGrid();
    if (selected) {
        panes.push_back(selected);
        if (grid) {
            for (const XRayImage* candidate : workspace.comparisonCandidates())
                panes.push_back(candidate);
        } else if (const XRayImage* compared = workspace.compareImage()) {
            panes.push_back(compared);
        }
    }
    std::vector<core::Uuid> ids;
    for (const XRayImage* image : panes)
        ids.push_back(image->id);
    // Canvases keep their zoom and drawing state while their image stays in place.
    if (ids != m_layoutIDs || grid != m_layoutGrid) {
        // Deletes the canvases that are no longer shown before the old layout goes. Deleting a
        // widget also takes it out of its layout, and erase returns the next valid iterator, so
        // the loop advances by itself only when it keeps an entry. Going from A and B to B and C
        // deletes A's canvas and keeps B's with its zoom.
        for (auto it = m_canvases.begin(); it != m_canvases.end();) {
            if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
                delete it->second;
                it = m_canvases.erase(it);
            } else {
                ++it;
            }
        }
        // A widget accepts a new layout only after the old one is gone. Deleting a layout frees
        // the rows nested in it but not the widgets, which remain children of m_viewer and are
        // placed again below.
        delete m_viewer->layout();
        auto* rows = new QVBoxLayout(m_viewer);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(1);
        QHBoxLayout* row = nullptr;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            // The grid breaks after two panes: with four, indexes 0 and 1 go in the first row and
            // 2 and 3 in the second. Outside the grid the panes share one row. Equal stretch gives
            // rows and panes the same share of the space.
            if (!row || (grid && i == 2)) {
                row = new QHBoxLayout;
                row->setSpacing(1);
                rows->addLayout(row, 1);
            }
            row->addWidget(canvasFor(*panes[i]), 1);
        }
        // Recorded after the rebuild, so the next refresh with the same ids in the same order
        // skips it. The order counts: swapping the selected and compared images lays out again but
        // keeps both canvases.
        m_layoutIDs = ids;
        m_layoutGrid = grid;
    }
    const bool comparing = panes.size() > 1;
    for (const XRayImage* image : panes) {
        const bool primary = image == selected;
        XRayImageCanvas::Inputs inputs;
        // The original view applies to the selected pane alone. It leaves adjustments, marks and
        // tool at their defaults, while the panes beside it still show their edits.
        if (primary && state.showOriginal) {
            inputs.originalView = true;
        } else {
            inputs.adjustments = workspace.imageAdjustments(image->id);
            inputs.markup = workspace.imageMarkup(image->id);
            // Drawing and measuring tools work just in the selected pane; the others get the pan
            // tool, so a mark cannot land on an image that is there for comparison.
            inputs.tool = primary ? state.tool : xray::XRayTool::pan;
        }
        inputs.comparing = comparing;
        inputs.rotationDisabled = m_review.isBusy();
        canvasFor(*image)->setInputs(std::move(inputs));
    }
}

// Opens the menu at a point in global coordinates, the same kind that syncPopover passes to
// showAt. The menu and popover are made anew for each request.
void PexamorFrameReviewView::showImageMenu(const core::Uuid& image, QPoint at)
{
    auto* list = new ui::QuorMenuList(std::nullopt);
    // Read once, when the menu is built. An item that was enabled then can still be chosen after
    // work has begun, and the decision then rests with the review.
    const bool busy = m_review.isBusy();
    // Capturing the reference parameter by value copies the id, which the action needs because the
    // menu stays open after this method has returned.
    list->addItem(menuItem(QStringLiteral("Повернуть влево на 90°"), QStringLiteral("rotate.left")),
                  [this, image] { m_review.rotateImage(image, false); })
        ->setEnabled(!busy);
    list->addItem(menuItem(QStringLiteral("Повернуть вправо на 90°"), QStringLiteral("rotate.right")),
                  [this, image] { m_review.rotateImage(image, true); })
        ->setEnabled(!busy);
    list->addDivider();
    ui::QuorMenuItem::Options remove = menuItem(QStringLiteral("Удалить снимок…"), QStringLiteral("trash"));
    remove.destructive = true;
    // This only asks for the deletion. The pending id in the state makes refresh schedule
    // presentSurfaces, which puts the question to the user.
    list->addItem(remove, [this, image] { m_review.requestDeletion(image); })->setEnabled(!busy);
    auto* popover = new ui::QuorPopover(list, ui::ArrowEdge::top);
    // Choosing an item closes the popover, and its closed signal then deletes it. With deleteLater
    // the deletion waits until the handler of the chosen item has returned.
    list->setDismiss([popover] { popover->close(); });
    connect(popover, &ui::QuorPopover::closed, popover, &QObject::deleteLater);
    popover->showAt(QRect(at, QSize(1, 1)));
}

// Makes one popover match its flag in the state. The two member pointers, one building the content
// and one naming the flag, let the patient list and the setup panel share this code. Nothing
// happens when flag and popover already agree.
void PexamorFrameReviewView::syncPopover(QPointer<ui::QuorPopover>& popover, bool wanted, QWidget* anchor,
                                         QWidget* (PexamorFrameReviewView::*make)(), bool PexamorReviewState::*flag)
{
    // With a hidden anchor there is no place to open at, so the flag stays set and a later refresh
    // tries again.
    if (wanted && !popover && anchor->isVisible()) {
        popover = new ui::QuorPopover((this->*make)(), ui::ArrowEdge::bottom);
        QPointer<PexamorFrameReviewView> self(this);
        // The popover can close by itself, for instance on a click outside it, and the flag has to
        // follow or the next refresh would open it again. If the flag is already false the closing
        // came from the state, and the test avoids a needless second changed signal. self guards
        // against a view that is gone by then.
        connect(popover, &ui::QuorPopover::closed, popover, [self, flag, raw = popover.data()] {
            raw->deleteLater();
            if (self && self->m_review.state().*flag)
                self->m_review.edit([flag](PexamorReviewState& s) { s.*flag = false; });
        });
        popover->showAt(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
    } else if (!wanted && popover) {
        popover->close();
        // The popover object may live on until its deferred deletion. Clearing the pointer now
        // lets a flag set again before that build a new one.
        popover.clear();
    }
}

// Builds the list from the workspace as it is at opening time. The zero timers let the list's own
// click handler return before the action runs, because an action may close the popover that holds
// the list, as startLibraryTransfer does. With the view as the timer's context, an action is
// dropped if the view goes first.
QWidget* PexamorFrameReviewView::makePatientList()
{
    const XRayWorkspace& workspace = m_review.workspace();
    XRayPatientLibraryView::Callbacks callbacks;
    callbacks.onCreate = [this] { QTimer::singleShot(0, this, [this] { m_review.startNewPatient(); }); };
    callbacks.onEdit = [this](const xray::XRayPatient& patient) {
        QTimer::singleShot(0, this, [this, patient] { m_review.editPatient(patient); });
    };
    callbacks.onSelect = [this](std::optional<xray::XRayPatient> patient, bool attach) {
        QTimer::singleShot(0, this, [this, patient, attach] { m_review.choosePatient(patient, attach); });
    };
    callbacks.onBackup = [this] { QTimer::singleShot(0, this, [this] { startLibraryTransfer(false); }); };
    callbacks.onRestore = [this] { QTimer::singleShot(0, this, [this] { startLibraryTransfer(true); }); };
    // The last condition offers attaching just when an image is selected and no card is open, so
    // an image shown under one patient is not offered to another.
    auto* list = new XRayPatientLibraryView(workspace.patients(), workspace.activePatient(),
                                      !workspace.activePatient() && workspace.selectedImage(), std::move(callbacks));
    applyDarkPalette(list);
    return list;
}

void PexamorFrameReviewView::startLibraryTransfer(bool restore)
{
    // The list closes before the busy test, so it also closes when the transfer is refused, and it
    // does not stand open behind the folder dialog.
    m_review.edit([](PexamorReviewState& s) { s.showPatients = false; });
    if (m_review.isBusy())
        return;
    const auto folder = m_dialogs.chooseFolder(this,
                                               restore ? QStringLiteral("Выберите папку резервной копии Quor")
                                                       : QStringLiteral("Выберите папку для резервной копии"),
                                               !restore);
    if (folder)
        m_review.backUpOrRestoreLibrary(restore, *folder);
}

// Built anew at each opening, so the model note, the button's label and its enabled state are
// those of that moment and do not change while the panel stays open.
QWidget* PexamorFrameReviewView::makeSetupPanel()
{
    auto* scroll = new QScrollArea;
    applyDarkPalette(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(338);
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    // The container's part is optional: both an empty function and a null widget are passed over.
    // The layout gives the widget to the panel, which takes it along when the popover is deleted,
    // so the function has to make a new widget for each opening.
    if (m_setup)
        if (QWidget* setup = m_setup())
            column->addWidget(setup);
    column->addWidget(new ui::QuorHairline(panel));
    if (!m_review.runtimeAvailable()) {
        column->addWidget(new ui::QuorStatusNote(ui::QuorStatus::warn, QStringLiteral("Модуль коррекции недоступен в этой сборке"),
                                                 12, panel));
    } else {
        const bool loaded = m_review.state().modelURL.has_value();
        column->addWidget(new ui::QuorStatusNote(loaded ? ui::QuorStatus::good : ui::QuorStatus::unknown,
                                                 loaded ? QStringLiteral("CAI.mdl загружен") : QStringLiteral("Требуется CAI.mdl"),
                                                 12, panel));
        auto* choose = new ui::QuorButton(loaded ? QStringLiteral("Заменить CAI.mdl…") : QStringLiteral("Выбрать CAI.mdl…"),
                                          ui::QuorButtonKind::ghost, panel);
        choose->setIcon(QStringLiteral("doc"));
        choose->setCompact(true);
        choose->setEnabled(!m_review.isBusy());
        connect(choose, &ui::QuorButton::clicked, this, &PexamorFrameReviewView::chooseCorrectionModel);
        column->addWidget(choose, 0, Qt::AlignLeft);
    }
    if (m_review.calibration() && !m_review.calibration()->supportsTestCapture)
        column->addWidget(new ui::QuorStatusNote(ui::QuorStatus::warn,
                                                 QStringLiteral("Этот профиль калибровки не поддерживает захват"), 12, panel));
    column->addStretch(1);
    scroll->setWidget(panel);
    // The height follows the content between two bounds, so this comes after the last row is
    // added. A hint of 120 gives 200, a hint of 350 stays 350, and 900 is held to 490 with the
    // rest reached by scrolling.
    scroll->setMinimumHeight(std::min(490, std::max(200, panel->sizeHint().height())));
    scroll->setMaximumHeight(490);
    return scroll;
}

void PexamorFrameReviewView::chooseCorrectionModel()
{
    // The panel closes first. It is built anew at its next opening and then shows whether a model
    // is loaded.
    m_review.edit([](PexamorReviewState& s) { s.showSetup = false; });
    const auto file = m_dialogs.chooseModel(this);
    if (file)
        m_review.installModel(*file);
}

// Runs one dialog that the state asks for and clears its request afterwards, since a request left
// in place would bring the dialog back at the next refresh. If several are set, the order of the
// branches decides: card, notes, deletion, scale.
void PexamorFrameReviewView::presentSurfaces()
{
    // Several refreshes can queue this call before the first one runs. The later calls may then
    // arrive inside the open dialog's event loop, where this test turns them away.
    if (m_presenting)
        return;
    m_presenting = true;
    const PexamorReviewState& state = m_review.state();
    XRayWorkspace& workspace = m_review.workspace();
    if (state.patientEditor) {
        XRayPatientEditor editor(*state.patientEditor, m_review.patientEditorIsNew(), m_review.patientEditorCanAttach(),
                                 [this](const xray::XRayPatient& patient, bool attach, XRayWorkspace::Done done) {
                                     m_review.savePatientCard(patient, attach, std::move(done));
                                 },
                                 this);
        editor.exec();
        m_review.edit([](PexamorReviewState& s) { s.patientEditor.reset(); });
    } else if (state.notesImage) {
        // state refers to the live state, which can change while the editor's event loop runs, so
        // the id is copied first.
        const core::Uuid id = *state.notesImage;
        XRayImageNotesEditor editor(workspace.imageNotes(id),
                                    [this, id](xray::XRayImageNotes notes) { m_review.saveNotes(id, std::move(notes)); },
                                    this);
        editor.exec();
        m_review.edit([](PexamorReviewState& s) { s.notesImage.reset(); });
    } else if (state.imagePendingDeletion) {
        const auto box = makeDeletionConfirmation(m_review, this);
        box->exec();
        // Closing the box without a button can leave this null, so it is tested before its role is
        // read. Only the destructive role counts as consent.
        QAbstractButton* clicked = box->clickedButton();
        if (clicked && box->buttonRole(clicked) == QMessageBox::DestructiveRole)
            m_review.confirmDeletion();
        else
            m_review.edit([](PexamorReviewState& s) { s.imagePendingDeletion.reset(); });
    } else if (state.showScaleCalibration) {
        QDialog dialog(this);
        applyDarkPalette(&dialog);
        dialog.setWindowTitle(QStringLiteral("Калибровка линейки"));
        auto* column = new QVBoxLayout(&dialog);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        auto* heading = new QLabel(QStringLiteral("Калибровка линейки"), &dialog);
        heading->setFont(ui::uiFont(15, QFont::DemiBold));
        column->addWidget(heading);
        auto* message = new QLabel(QStringLiteral("Укажите известную длину последнего отрезка на снимке в миллиметрах."),
                                   &dialog);
        message->setWordWrap(true);
        column->addWidget(message);
        auto* field = new ui::QuorTextField(QStringLiteral("Длина в мм"), &dialog);
        // Starts from the length kept in the state, so the text typed last time is offered again.
        field->setText(QString::fromStdString(state.calibrationLength));
        column->addWidget(field);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, &dialog);
        auto* apply = new ui::QuorButton(QStringLiteral("Применить"), ui::QuorButtonKind::primary, &dialog);
        buttons->addWidget(cancel);
        buttons->addWidget(apply);
        column->addLayout(buttons);
        connect(cancel, &ui::QuorButton::clicked, &dialog, &QDialog::reject);
        connect(apply, &ui::QuorButton::clicked, &dialog, &QDialog::accept);
        // Return in the field applies, as the button would, while the length reads as one.
        if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
            connect(line, &QLineEdit::returnPressed, &dialog, [&dialog, field] {
                // Return closes the dialog only when the text reads as a positive length: 12,5 is
                // accepted, while abc or 0 leaves it open for correction.
                if (calibrationLengthMM(field->text().toStdString()))
                    dialog.accept();
            });
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // The typed text goes into the state before applyScaleCalibration, which takes no
        // argument. It is stored after a cancel too, and the flag is cleared in both cases. The
        // dialog lives on the stack, so field is still valid here.
        m_review.edit([&](PexamorReviewState& s) {
            s.calibrationLength = field->text().toStdString();
            s.showScaleCalibration = false;
        });
        if (accepted)
            m_review.applyScaleCalibration();
    }
    m_presenting = false;
}

void PexamorFrameReviewView::fillCompareMenu(ui::QuorMenuList& menu)
{
    XRayWorkspace& workspace = m_review.workspace();
    const bool grid = workspace.showGrid();
    // Marked as current when neither the grid nor a compared image is in use. Choosing it clears
    // both, since clearing the grid alone would bring a compared image back into view.
    menu.addItem(menuItem(QStringLiteral("Один снимок (1×1)"), QStringLiteral("rectangle"),
                          !grid && !workspace.compareImage()),
                 [&workspace] {
                     workspace.setShowGrid(false);
                     workspace.setCompareID(std::nullopt);
                 });
    menu.addItem(menuItem(QStringLiteral("Четыре снимка (2×2)"), QStringLiteral("square.grid.2x2"), grid),
                 [&workspace] { workspace.setShowGrid(true); })
        ->setEnabled(workspace.images().size() >= 4);
    menu.addDivider();
    auto* caption = new QWidget;
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(8, 4, 8, 4);
    captionLayout->addWidget(new ui::QuorSectionLabel(QStringLiteral("Второй снимок"), true, caption));
    menu.addWidget(caption);
    std::vector<const XRayImage*> candidates;
    const auto& images = workspace.images();
    // Walks the images backwards and leaves out the selected one: for A, B, C with B selected the
    // rows are C, then A. The pointers serve just to build the rows; the actions keep ids.
    for (auto it = images.rbegin(); it != images.rend(); ++it)
        if (it->id != workspace.selectedID())
            candidates.push_back(&*it);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list lies on the menu's dark panel: the area and its rows let it show through,
    // or the default window colour puts the light rows on a light box.
    scroll->setStyleSheet(ui::clearScrollAreaStyle());
    // Shows at most five rows of 36: three candidates make 108, eight make 180 and scroll. The
    // height is fixed because a scroll area would not shrink to a short list by itself.
    scroll->setFixedSize(240, static_cast<int>(std::min<std::size_t>(candidates.size(), 5)) * 36);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    for (const XRayImage* candidate : candidates) {
        const core::Uuid id = candidate->id;
        auto* row = new ui::QuorMenuItem(
            menuItem(toQString(candidate->title), {}, !grid && workspace.compareID() == id), [&workspace, &menu, id] {
                // The grid has to go off as well, because refreshViewer ignores the compared image
                // while the grid is on.
                workspace.setShowGrid(false);
                workspace.setCompareID(id);
                // These rows sit in a scroll area and are not added through addItem, so the action
                // closes the menu itself.
                menu.dismiss();
            });
        row->setHelp(toQString(candidate->title));
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    menu.addWidget(scroll);
}

void PexamorFrameReviewView::fillExportMenu(ui::QuorMenuList& menu)
{
    const XRayWorkspace& workspace = m_review.workspace();
    const XRayImage* image = workspace.selectedImage();
    // Without a selected image the menu stays empty, as there would be no id for its actions to
    // carry.
    if (!image)
        return;
    const core::Uuid id = image->id;
    const bool tiff = image->isSensorImage() || sourceExtension(*image) == "tiff";
    menu.addItem(menuItem(tiff ? QStringLiteral("Сохранить исходный TIFF…") : QStringLiteral("Сохранить копию исходника…"),
                          QStringLiteral("doc")),
                 [this, id] { exportImage(id, ExportKind::source); });
    // The DICOM entries are offered for sensor images alone, and the one with patient data also
    // needs an open card. exportImage checks the card again, since it can be closed after the menu
    // was filled.
    if (image->isSensorImage()) {
        menu.addItem(menuItem(QStringLiteral("Экспортировать 16-битный DICOM…"), QStringLiteral("doc.badge.arrow.up")),
                     [this, id] { exportImage(id, ExportKind::dicom16); });
        if (workspace.activePatient())
            menu.addItem(menuItem(QStringLiteral("Экспортировать DICOM с данными пациента…"),
                                  QStringLiteral("person.text.rectangle")),
                         [this, id] { exportImage(id, ExportKind::dicomWithPatient); });
    }
    menu.addItem(menuItem(QStringLiteral("Экспортировать вид в PNG…"), QStringLiteral("photo")),
                 [this, id] { exportImage(id, ExportKind::viewPNG); });
    menu.addDivider();
    menu.addItem(menuItem(QStringLiteral("Отчёт по снимку в PDF…"), QStringLiteral("doc.text")),
                 [this, id] { makeReport({id}, false); });
    menu.addItem(menuItem(QStringLiteral("Печать снимка…"), QStringLiteral("printer")), [this, id] { makeReport({id}, true); });
    if (workspace.activePatient()) {
        menu.addItem(menuItem(QStringLiteral("Отчёт по снимкам пациента в PDF…"), QStringLiteral("doc.on.doc")), [this] {
            // The ids are gathered when the entry is chosen, not when the menu is filled, so the
            // report covers the images present at that moment.
            std::vector<core::Uuid> all;
            for (const XRayImage& each : m_review.workspace().images())
                all.push_back(each.id);
            makeReport(all, false);
        });
        menu.addDivider();
        menu.addItem(menuItem(QStringLiteral("Сохранить исходники пациента…"), QStringLiteral("folder")),
                     [this] { exportPatientImages(false); });
        menu.addItem(menuItem(QStringLiteral("Сохранить снимки пациента в PNG…"), QStringLiteral("photo.on.rectangle")),
                     [this] { exportPatientImages(true); });
    }
}

// Asks for the target on the main thread, writes in the background and reports back on the view.
// The inputs are fixed before the save dialog opens, so the file holds the image as it was when
// the export was chosen.
void PexamorFrameReviewView::exportImage(const core::Uuid& id, ExportKind kind)
{
    if (m_review.isBusy())
        return;
    const XRayImage* found = m_review.workspace().image(id);
    if (!found)
        return;
    // The worker runs while the main thread may change or remove the image in the workspace, so it
    // gets a copy, not the pointer.
    const XRayImage image = *found;
    // An image shown in its original view is exported with default adjustments and no marks. This
    // holds just for the selected image; any other keeps its edits even while the original view is
    // on.
    const bool original = m_review.state().showOriginal && m_review.workspace().selectedID() == id;
    const xray::XRayAdjustments adjustments = original ? xray::XRayAdjustments{} : m_review.workspace().imageAdjustments(id);
    const xray::XRayMarkup markup = original ? xray::XRayMarkup{} : m_review.workspace().imageMarkup(id);
    const QString suggested = toQString(suggestedExportName(image, kind));
    QString filter;
    switch (kind) {
    case ExportKind::source: filter = QStringLiteral("*.") + toQString(sourceExtension(image)); break;
    case ExportKind::viewPNG: filter = QStringLiteral("PNG (*.png)"); break;
    case ExportKind::dicom16:
    case ExportKind::dicomWithPatient: filter = QStringLiteral("DICOM (*.dcm)"); break;
    }
    auto target = m_dialogs.saveFile(this, suggested, filter);
    if (!target)
        return;
    // The chosen name is put through the filter's extension before anything uses it, so the
    // written file and the name in the notice agree.
    target = std::filesystem::path(
        ui::pathWithFilterExtension(QString::fromStdString(target->string()), filter).toStdString());
    std::optional<xray::XRayPatient> patient;
    // The card is read after the dialog, during which it could have been closed. Without one the
    // export stops with a message, because writeDICOM would otherwise be given a null patient.
    // Nothing is marked busy yet, so this return has nothing to undo.
    if (kind == ExportKind::dicomWithPatient) {
        patient = m_review.workspace().activePatient();
        if (!patient) {
            m_review.edit([](PexamorReviewState& s) { s.failure = "Не удалось найти карточку пациента."; });
            return;
        }
    }
    // Set only once no early return is left. The completion handler below clears it after success
    // and failure alike.
    m_review.setReviewBusy(true);
    desktop::runInBackground(
        "x-ray image export", this,
        [image, kind, adjustments, markup, original, patient, target = *target]() -> std::expected<void, std::string> {
            switch (kind) {
            case ExportKind::source: return writeSource(image, target);
            case ExportKind::viewPNG: return writeViewPNG(image, adjustments, markup, original, target);
            case ExportKind::dicom16: return writeDICOM(image, nullptr, target);
            // The pointer refers to the lambda's own copy of the patient, which lives for the
            // whole write.
            case ExportKind::dicomWithPatient: return writeDICOM(image, patient ? &*patient : nullptr, target);
            }
            return {};
        },
        [this, name = target->filename().string()](desktop::BackgroundResult<std::expected<void, std::string>> run) {
            // Two things can fail: the background run itself, or the writing within it. Both
            // become one result here, so the user sees a message in either case.
            const std::expected<void, std::string> written =
                run ? *run : std::expected<void, std::string>(std::unexpect, run.error().message());
            m_review.edit([&](PexamorReviewState& s) {
                if (written) {
                    s.failure.reset();
                    s.notice = "Сохранено: " + name;
                } else {
                    s.failure = written.error();
                }
            });
            m_review.setReviewBusy(false);
        });
}

// Gathers copies that a worker can use without touching the workspace. Ids with no image are
// skipped, so the result may be shorter than the request; exportPatientImages therefore counts the
// items and not the ids.
std::vector<XRayExportItem> PexamorFrameReviewView::exportItems(const std::vector<core::Uuid>& images) const
{
    // The selected image shown unprocessed exports without its adjustments and marks.
    const XRayWorkspace& workspace = m_review.workspace();
    std::vector<XRayExportItem> items;
    for (const core::Uuid& id : images) {
        const XRayImage* image = workspace.image(id);
        if (!image)
            continue;
        const bool original = m_review.state().showOriginal && workspace.selectedID() == id;
        XRayExportItem& item = items.emplace_back();
        item.image = *image;
        if (!original) {
            item.adjustments = workspace.imageAdjustments(id);
            item.markup = workspace.imageMarkup(id);
        }
        // Notes are not part of the picture, so they go along even when the original view leaves
        // out adjustments and marks.
        item.notes = workspace.imageNotes(id);
    }
    return items;
}

// Renders the pictures in the background and lays out the pages on the main thread, where printing
// and saving can show their dialogs. The items and the patient are taken at the start, so edits
// made during rendering do not mix into the report.
void PexamorFrameReviewView::makeReport(const std::vector<core::Uuid>& images, bool print)
{
    if (m_review.isBusy() || images.empty())
        return;
    m_review.setReviewBusy(true);
    m_review.edit([](PexamorReviewState& s) { s.failure.reset(); });
    auto items = exportItems(images);
    const auto patient = m_review.workspace().activePatient();
    desktop::runInBackground(
        "x-ray report", this, [items] { return renderReportPictures(items); },
        [this, items, patient, print](desktop::BackgroundResult<std::expected<std::vector<QImage>, std::string>> run) {
            // Starts as an error with no text because the type needs some value; one of the two
            // branches below replaces it.
            std::expected<std::vector<QImage>, std::string> pictures(std::unexpect, std::string());
            if (run)
                pictures = std::move(*run);
            else
                pictures = std::unexpected(run.error().message());
            if (!pictures) {
                m_review.edit([&](PexamorReviewState& s) { s.failure = pictures.error(); });
                m_review.setReviewBusy(false);
                return;
            }
            // Items and pictures belong together by position, and the pictures were rendered from
            // a copy of these same items.
            const auto pages = makeXRayReportPages(items, *pictures, patient);
            // The work on the images is done, so the review is released before the print or save
            // step, which may wait for the user.
            m_review.setReviewBusy(false);
            if (print)
                report::ReportPDF::print(pages, this);
            else
                report::ReportPDF::save(pages, QStringLiteral("Quor-XRay-Report"), this);
        });
}

void PexamorFrameReviewView::exportPatientImages(bool png)
{
    XRayWorkspace& workspace = m_review.workspace();
    // Needs an open card and at least one image, so the folder dialog does not appear when there
    // is nothing to export.
    if (m_review.isBusy() || !workspace.activePatient() || workspace.images().empty())
        return;
    const auto folder = m_dialogs.chooseFolder(this, QStringLiteral("Выберите папку для снимков"), true);
    if (!folder)
        return;
    std::vector<core::Uuid> ids;
    for (const XRayImage& image : workspace.images())
        ids.push_back(image.id);
    std::vector<XRayExportItem> items = exportItems(ids);
    m_review.setReviewBusy(true);
    m_review.edit([](PexamorReviewState& s) { s.failure.reset(); });
    // Taken before the items move into the worker's lambda, after which the vector here no longer
    // holds them. The notice needs the number later.
    const std::size_t count = items.size();
    desktop::runInBackground(
        "x-ray patient export", this,
        [items = std::move(items), png, folder = *folder] { return exportXRayImages(items, png, folder); },
        [this, count](desktop::BackgroundResult<std::expected<std::filesystem::path, std::string>> run) {
            std::expected<std::filesystem::path, std::string> exported(std::unexpect, std::string());
            if (run)
                exported = std::move(*run);
            else
                exported = std::unexpected(run.error().message());
            m_review.edit([&](PexamorReviewState& s) {
                // The notice gives the count and just the last part of the returned path: three
                // images in a folder named Export end in "3 · Export".
                if (exported)
                    s.notice = "Сохранено снимков: " + std::to_string(count) + " · " + exported->filename().string();
                else
                    s.failure = exported.error();
            });
            m_review.setReviewBusy(false);
        });
}

} // namespace quor::xraymode
