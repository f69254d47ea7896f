// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewScreen.h"

#include "cephview/CephSourceChooser.h"
#include "cephview/CephView.h"
#include "cephview/CephViewDisplayPanel.h"
#include "cephview/CephViewExport.h"
#include "cephview/CephViewOverlay.h"
#include "cephview/CephViewToolbar.h"
#include "cephview/CephViewWidgets.h"
#include "cephview/OrtoCephCanvas.h"
#include "cephview/OrtoCephInteractLayer.h"
#include "cephview/OrtoCephLengthLabels.h"
#include "cephview/OrtoCephLengthLayer.h"
#include "cephview/CephViewLandmarkPanel.h"
#include "cephview/CephViewMetricsTable.h"
#include "cephview/OrtoCephPDFPagePicker.h"
#include "cephview/OrtoCephTemplateLibrary.h"
#include "cephview/OrtoCephTemplateEditor.h"
#include "cephview/OrtoCephTemplatesView.h"
#include "cephview/OrtoCephToothLayer.h"
#include "ui/QuorPopTransition.h"
#include "ui/Accessibility.h"
#include "ui/Glass.h"
#include "ui/Motion.h"
#include "ui/Palette.h"
#include "ui/ImageSavePanel.h"
#include "ui/QuorPanelButton.h"
#include "ui/SaveFilePanel.h"
#include "ui/SidewaysWheel.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::cephview {

namespace {

// Also enters the workspace: place() starts the canvas at this offset plus the height of the
// toolbar row.
constexpr int kToolbarTop = 10;

/// The dimmed backdrop under the source chooser, covering the whole screen. Its scrim
/// fades in its own painting: the chooser's glass card casts its shadow through a
/// graphics effect, and Qt cannot draw one graphics effect inside another (an opacity
/// effect on the backdrop made every frame of the fade fail to paint and log it).
class Backdrop final : public QWidget {
public:
    // The tween starts at 0, so the backdrop is fully transparent until fadeIn() runs. It is a
    // child of the backdrop and dies with it.
    explicit Backdrop(QWidget* parent) : QWidget(parent), m_scrim(new ui::Tween(0, this))
    {
        connect(m_scrim, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
    }

    ui::Tween& scrim() { return *m_scrim; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Painter opacity is defined for 0 to 1 only, so the tween's value is limited before use.
        painter.setOpacity(std::clamp(m_scrim->value(), 0.0, 1.0));
        painter.fillRect(rect(), ui::Palette::quorScrim());
    }

private:
    ui::Tween* m_scrim;
};

/// Brings the backdrop in: the scrim fades under the card, which stands in its layout's
/// frame with its shadow from the first frame (a glass card is never faded through an
/// effect). At once when motion is reduced.
void fadeIn(Backdrop* backdrop)
{
    if (ui::Accessibility::instance().reduceMotion()) {
        backdrop->scrim().set(1);
        return;
    }
    backdrop->scrim().animateTo(1, ui::Curve::easeOut(0.2));
}

/// Takes the backdrop away and then deletes it: the card goes at once, as a closed
/// popover does, and the scrim fades out behind it.
void fadeOut(Backdrop* backdrop)
{
    for (QWidget* child : backdrop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    // The reference may be captured below because the tween belongs to the backdrop, which is also
    // the context of the connection: neither outlives the other.
    ui::Tween& scrim = backdrop->scrim();
    // A scrim still at 0 was closed before its fade-in began. Animating from 0 to 0 need not
    // report a change, and the backdrop would then never be deleted, so it goes at once.
    if (ui::Accessibility::instance().reduceMotion() || scrim.value() == 0) {
        backdrop->hide();
        backdrop->deleteLater();
        return;
    }
    // The target is tested along with the value so that only a finished fade-out counts. Deletion
    // is deferred because this runs inside a signal of the tween, which the backdrop owns.
    QObject::connect(&scrim, &ui::Tween::changed, backdrop, [backdrop, &scrim] {
        if (scrim.target() == 0 && scrim.value() == 0)
            backdrop->deleteLater();
    });
    scrim.animateTo(0, ui::Curve::easeOut(0.2));
}

} // namespace

// Picks the widest toolbar form that fits between equal side margins, which keep it centred. At
// width 1200 with pillTrailing 100 the margins are 210 and the room is 780: a full width of 700
// fits, while 900 falls back to a compact width of 600.
CephToolbarPlacement cephToolbarPlacement(double width, double pillTrailing, double fullWidth, double compactWidth)
{
    // Leaves 12 beyond the trailing edge of the pill on the left, and 76 at the least when that
    // pill is short or absent.
    const double side = std::max(pillTrailing + 12.0, 76.0);
    const double symmetric = std::max(side, 210.0);
    const double room = width - 2.0 * symmetric;
    if (fullWidth <= room)
        return {CephToolbarPlacement::Kind::full, symmetric, symmetric};
    if (compactWidth <= room)
        return {CephToolbarPlacement::Kind::compact, symmetric, symmetric};
    // Neither form fits, so the compact one scrolls. It stays centred as long as the strip is at
    // least 240 wide.
    if (room >= 240.0)
        return {CephToolbarPlacement::Kind::scrolled, symmetric, symmetric};
    // Here centring is given up to gain width. At width 650 with pillTrailing 100 the symmetric
    // room would be 230; a leading margin of 112 and a trailing one of 210 leave 328.
    return {CephToolbarPlacement::Kind::scrolled, side, 210.0};
}

// ---------------------------------------------------------------- screen

CephViewScreen::CephViewScreen(std::unique_ptr<CephView> model, QWidget* parent)
    : QWidget(parent), m_view(std::move(model))
{
    setObjectName(QStringLiteral("cephView"));
    // The callbacks below capture this plain pointer and do not own the model; m_view does.
    CephView* view = m_view.get();
    m_canvas = new OrtoCephCanvas(this);
    m_canvas->setOnLoupeScroll([view](double step) { view->adjustLoupe(step); });
    m_canvas->setOnTogglePoints([view] { view->togglePointsVisible(); });
    OrtoCephOverlay* host = m_canvas->overlay();
    // The tracing is painted only in the ruler state, so it does not appear under the calibration
    // view or the geometry warning.
    host->setPainter([view](QPainter& painter, QSizeF size) {
        if (cephOverlayState(*view) == CephOverlayState::ruler)
            drawCephCanvas(painter, size, *view);
    });
    // The order of creation matters: among children of one parent, Qt puts a later one above an
    // earlier one, so the tool layers come after the notes overlay.
    m_overlay = new CephViewOverlay(*view, host);
    m_interact = new OrtoCephInteractLayer(host);
    // The callbacks are matched by position. Moving and placing have the same signature, so
    // swapping them would still compile. A drag is bracketed by beginEdit() and, at its end,
    // saveMarkup() followed by commitEdit().
    m_interact->setCallbacks({[view] { view->beginEdit(); },
                              [view](ceph::CephLandmark landmark, core::Vec2 point) { view->moveLandmark(landmark, point); },
                              [view](ceph::CephLandmark landmark, core::Vec2 point) { view->placeLandmark(landmark, point); },
                              [view] {
                                  view->saveMarkup();
                                  view->commitEdit(QStringLiteral("Изменить точку"));
                              }});
    m_lengthLayer = new OrtoCephLengthLayer(host);
    // Same bracket as for landmarks, but the layer supplies the name of the edit because it can
    // both add and move a segment.
    m_lengthLayer->setCallbacks({[view] { view->beginEdit(); },
                                 [view](const ceph::CephLengthSegment& segment) { view->addLength(segment); },
                                 [view](std::size_t index, const ceph::CephLengthSegment& segment) {
                                     view->moveLength(index, segment);
                                 },
                                 [view](const QString& name) {
                                     view->saveMarkup();
                                     view->commitEdit(name);
                                 }});
    m_toothLayer = new OrtoCephToothLayer(host);
    // Gets the start of the drag along with the current point, so the model can work from the
    // origin and need not add up small steps.
    m_toothLayer->setCallbacks({[view] { view->beginEdit(); },
                                [view](const OrtoCephToothLayer::Target& target, core::Vec2 start, core::Vec2 current) {
                                    view->dragSilhouette(target, start, current);
                                },
                                [view](const QString& name) {
                                    view->saveMarkup();
                                    view->commitEdit(name);
                                }});
    m_lengthLabels = new OrtoCephLengthLabels(host);
    m_lengthLabels->setOnRemove([view](std::size_t index) { view->removeLength(index); });
    // The picture has its own signal, so the many other state changes that run refresh() do not
    // hand the image to the canvas again.
    connect(view, &CephView::imageChanged, this, [this] { m_canvas->setImage(m_view->state().image); });

    m_placeholder = new QWidget(this);
    auto* column = new QVBoxLayout(m_placeholder);
    column->setSpacing(10);
    column->addStretch(1);
    m_spinner = new CephSpinner(20, ui::Palette::quorAccent(), m_placeholder);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_status = cephLabel({}, 13, QFont::Normal, ui::Palette::quorTextQuaternary(), m_placeholder);
    m_status->setObjectName(QStringLiteral("placeholderStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    // Across the whole area, centred within it: a wrapping label held at its own width by
    // an alignment gets the height of one line for the lines it wraps into.
    column->addWidget(m_status);
    m_chooseSource = new ui::QuorPanelButton(QStringLiteral("Выбрать источник"), {}, m_placeholder);
    m_chooseSource->setProminent(true);
    m_chooseSource->setHelp(QStringLiteral("ТРГ из КЛКТ или готовый снимок"));
    connect(m_chooseSource, &ui::QuorPanelButton::clicked, this, [this] { m_view->showSourceChooser(); });
    column->addWidget(m_chooseSource, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Builds one toolbar in its glass pill and returns the toolbar through the reference. Both the
    // full and the compact one exist from the start, so place() can read both size hints and only
    // has to choose which to show.
    const auto pill = [this](bool compact, CephViewToolbar*& toolbar) {
        auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
        auto* row = new QHBoxLayout(glass);
        row->setContentsMargins(0, 0, 0, 0);
        toolbar = new CephViewToolbar(*m_view, compact, glass);
        row->addWidget(toolbar);
        connect(toolbar, &CephViewToolbar::exportImageRequested, this, &CephViewScreen::exportImage);
        connect(toolbar, &CephViewToolbar::exportReportRequested, this, &CephViewScreen::exportReport);
        return glass;
    };
    m_fullPill = pill(false, m_fullToolbar);
    m_compactPill = pill(true, m_compactToolbar);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // A mouse wheel reaches the buttons past the window's edge.
    ui::scrollSidewaysByWheel(*m_scroll);
    // Starts hidden and empty; place() moves the compact pill into it when neither form fits the
    // window.
    m_scroll->hide();

    m_landmarkPanel = new CephViewLandmarkPanel(*view, this);
    // Hidden explicitly, because refresh() takes isHidden() as the sign that the panel has yet to
    // pop in.
    m_landmarkPanel->hide();
    m_metricsTable = new CephViewMetricsTable(*view, this);
    m_metricsTable->hide();

    m_displayBar = new ui::QuorGlassBar(14, 10, 100, this);
    m_displayPanel = new CephViewDisplayPanel(*m_view, m_displayBar);
    m_displayBar->row()->addWidget(m_displayPanel);

    // The first refresh() has to stay last in the constructor: it and the place() it ends with
    // touch every widget created above.
    connect(m_view.get(), &CephView::changed, this, &CephViewScreen::refresh);
    refresh();
}

CephViewScreen::~CephViewScreen() = default;

// An unchanged value returns early, which spares a full layout pass.
void CephViewScreen::setPillTrailing(double trailing)
{
    if (trailing == m_pillTrailing)
        return;
    m_pillTrailing = trailing;
    place();
}

void CephViewScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::Palette::quorBackground());
}

void CephViewScreen::showEvent(QShowEvent*)
{
    place();
}

void CephViewScreen::resizeEvent(QResizeEvent*)
{
    place();
}

// Runs on each change of the model and brings the widgets in line with its state. Steps that must
// happen once, such as a pop-in, opening the chooser or queueing an alert or sheet, are guarded by
// what is already showing, so repeated calls do not repeat them.
void CephViewScreen::refresh()
{
    const CephViewState& s = m_view->state();
    // Both are needed: after the first projection has landed there is a slice but no image until
    // its render finishes, and the placeholder stays up until then.
    const bool hasImage = !s.image.isNull() && s.slice;
    m_canvas->setVisible(hasImage);
    m_placeholder->setVisible(!hasImage);
    m_spinner->setVisible(s.building);
    m_status->setText(s.status);
    m_status->setVisible(!s.status.isEmpty());
    m_chooseSource->setVisible(!s.sourceRecord && !s.building);
    refreshLayers();
    const bool panelWanted = s.pointsMode && s.axis == volume::Volume::CephAxis::lateral;
    // isHidden() and not isVisible(): the latter is also false while a parent is hidden, and the
    // panel would then pop in again on each refresh.
    if (panelWanted && m_landmarkPanel->isHidden()) {
        m_landmarkPanel->show();
        ui::popIn(m_landmarkPanel, QPointF(1, 0));
    } else if (!panelWanted) {
        m_landmarkPanel->hide();
    }
    const bool tableWanted = s.showMetrics && m_view->markupFitsImage();
    if (tableWanted && m_metricsTable->isHidden()) {
        m_metricsTable->show();
        ui::popIn(m_metricsTable, QPointF(0, 0));
    } else if (!tableWanted) {
        m_metricsTable->hide();
    }

    if (s.showSourceChooser && !m_chooser) {
        // Created anew for each opening, with the card centred between two stretches. It needs its
        // geometry set here because no layout of the screen manages it.
        auto* backdrop = new Backdrop(this);
        auto* layout = new QVBoxLayout(backdrop);
        layout->addStretch(1);
        CephView* model = m_view.get();
        auto* chooser = new CephSourceChooser(
            static_cast<bool>(model->series()), [model] { model->createFromCBCT(); },
            [model] { model->openCephFile(); }, [model] { model->cancelSourceChooser(); },
            [model] { model->openLibrary(); }, backdrop);
        layout->addWidget(chooser, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        m_chooser = backdrop;
        backdrop->setGeometry(rect());
        backdrop->show();
        backdrop->raise();
        fadeIn(backdrop);
    } else if (!s.showSourceChooser && m_chooser) {
        // Its own button may be what closed it: it stops taking input now, and is
        // deleted once its scrim has faded, after the click.
        auto* leaving = static_cast<Backdrop*>(m_chooser.data());
        // Forgotten before the fade starts, so a chooser requested meanwhile gets a backdrop of
        // its own while this one is still fading.
        m_chooser = nullptr;
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        fadeOut(leaving);
    }
    // Alerts open after this change has been handled, one at a time.
    if ((s.sourceError || s.analysisSaveFailed) && !m_alertOpen)
        QMetaObject::invokeMethod(this, &CephViewScreen::showAlerts, Qt::QueuedConnection);
    // Must come before the test below: it clears m_sheet when the current sheet is no longer
    // wanted, so another one that is waiting can be queued in the same pass.
    closeFinishedSheet();
    if ((s.pendingPDF || s.templateSheet || s.showLibrary) && !m_sheet)
        QMetaObject::invokeMethod(this, &CephViewScreen::showSheets, Qt::QueuedConnection);
    // Last, because the visibility and contents set above can change the size hints that the
    // layout reads.
    place();
}

void CephViewScreen::setRendererActive(bool active)
{
    m_canvas->setRendererActive(active);
}

// Each tool layer needs the ruler state, its own mode and markup that fits the image. While a
// layer's conditions fail it is hidden and its inputs are left as they were.
void CephViewScreen::refreshLayers()
{
    const CephViewState& s = m_view->state();
    m_canvas->setResetID(QString::fromStdString(m_view->markupKey()));
    const bool ruler = cephOverlayState(*m_view) == CephOverlayState::ruler;
    const bool fits = m_view->markupFitsImage();
    // Markup that does not fit the shown image yields an empty set of points instead of points in
    // wrong places.
    const ceph::CephPoints display = fits ? m_view->displayLandmarks() : ceph::CephPoints{};
    ceph::CephLandmarkSet unavailable;
    for (const auto& [landmark, note] : m_view->unavailableNotes())
        unavailable.insert(landmark);
    const auto untouchedList = m_view->untouchedAILandmarks();
    const ceph::CephLandmarkSet untouched(untouchedList.begin(), untouchedList.end());
    const ceph::CephLandmarkSet hidden(s.hidden.begin(), s.hidden.end());

    m_interact->setVisible(ruler && s.pointsMode && fits);
    // isVisible() is true only when the parents are shown as well, which is why refresh() sets the
    // canvas's visibility before it calls this.
    if (m_interact->isVisible())
        m_interact->setInputs({s.image, display, s.activeLandmark, unavailable, s.loupeDiameter, s.pointsVisible,
                               hidden, untouched});
    const bool lengths = ruler && s.lengthMode && fits;
    m_lengthLayer->setVisible(lengths);
    if (lengths)
        m_lengthLayer->setInputs(
            {s.image, display, hidden, s.pointsVisible, s.loupeDiameter, m_view->displaySegments()});
    const bool teeth = ruler && s.toothMode && fits;
    m_toothLayer->setVisible(teeth);
    if (teeth)
        m_toothLayer->setContours(m_view->toothContours());
    // The labels belong to the length tool and go away with the points; otherwise drawCephCanvas()
    // labels the segments itself.
    m_lengthLabels->setVisible(lengths && s.pointsVisible);
    if (m_lengthLabels->isVisible()) {
        QStringList labels;
        for (const QString& label : m_view->lengthLabels())
            labels.push_back(label);
        m_lengthLabels->setSegments(m_view->displaySegments(), labels);
    }
    // The tracing is drawn from the model's state by the painter callback, so Qt cannot know that
    // it changed and has to be asked for a repaint.
    m_canvas->overlay()->update();
}

void CephViewScreen::showAlerts()
{
    // Catches a second queued call that arrives while a box is open.
    if (m_alertOpen)
        return;
    const CephViewState& s = m_view->state();
    // Set before exec(), whose nested event loop keeps delivering model changes; refresh() would
    // otherwise queue another alert on top of this one.
    m_alertOpen = true;
    if (s.analysisSaveFailed) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Не удалось сохранить анализ для снимка"),
                        QStringLiteral("Не удалось сохранить анализ для снимка"), QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral("Проверьте доступ к хранилищу и попробуйте снова."));
        box.addButton(QStringLiteral("ОК"), QMessageBox::RejectRole);
        box.exec();
        // Cleared before the dismissal, so that a refresh it sets off can queue the other alert.
        // With both errors pending, the failed save is shown first and the source error follows.
        m_alertOpen = false;
        m_view->dismissAnalysisSaveFailed();
        return;
    }
    if (s.sourceError) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Не удалось открыть ТРГ"),
                        QStringLiteral("Не удалось открыть ТРГ"), QMessageBox::NoButton, this);
        box.setInformativeText(*s.sourceError);
        QPushButton* other = box.addButton(QStringLiteral("Выбрать другой файл"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box.exec();
        m_alertOpen = false;
        // The choice is read first; then the old error is dismissed before the file panel opens,
        // so it is not still pending when the next file is tried.
        const bool chooseAnother = box.clickedButton() == other;
        m_view->dismissSourceError();
        if (chooseAnother)
            m_view->openCephFile();
        return;
    }
    // Reached when the condition that queued this call has been cleared in the meantime.
    m_alertOpen = false;
}

void CephViewScreen::setLibraryView(LibraryViewFactory factory)
{
    m_libraryView = std::move(factory);
}

// Opens one sheet, with a pending PDF ahead of templates and templates ahead of the library. The
// others stay requested in the state and get their turn from a later refresh().
void CephViewScreen::showSheets()
{
    if (m_sheet)
        return;
    const CephViewState& s = m_view->state();
    CephView* view = m_view.get();
    if (s.pendingPDF) {
        m_sheet = new OrtoCephPDFPagePicker(
            {*s.pendingPDF, s.pendingPDFPageCount}, [view](int page) { view->openPDFPage(page); },
            [view] { view->cancelPDFPage(); }, this);
        m_sheetKind = SheetKind::pdf;
    } else if (s.templateSheet) {
        // Stays empty when the analysis in use is not a template, as get_if then returns null.
        std::optional<ceph::OrtoCephTemplate> current;
        if (const auto* templ = std::get_if<ceph::OrtoCephTemplate>(&s.analysis))
            current = *templ;
        // templateSheet is an optional flag: being set asks for the sheet, and its value picks the
        // page, true for creating and false for the library.
        const auto route =
            *s.templateSheet ? OrtoCephTemplatesView::Route::create : OrtoCephTemplatesView::Route::library;
        m_sheet = new OrtoCephTemplatesView(
            route, OrtoCephTemplateLibrary::shared(), current,
            [view](const ceph::OrtoCephTemplate& chosen) { view->chooseTemplate(chosen); },
            [view] { view->templateSheetClosed(); }, this);
        m_sheetKind = SheetKind::templates;
    } else if (s.showLibrary) {
        if (!m_libraryView) {
            // No library browser in this program: the sheet goes at once.
            view->libraryClosed();
            return;
        }
        m_sheet = m_libraryView(*view, this);
        m_sheetKind = SheetKind::library;
    }
    // Covers a request withdrawn while the call was queued, and a factory that returned no widget.
    if (!m_sheet)
        return;
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks only the window it belongs to. The sheet is shown without a nested loop, so this
    // returns at once and closeFinishedSheet() ends it later.
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
}

// The state decides when a sheet ends. Cancelling the page picker, for instance, calls
// cancelPDFPage(); once pendingPDF is empty, the next refresh() arrives here and removes the
// picker.
void CephViewScreen::closeFinishedSheet()
{
    if (!m_sheet)
        return;
    const CephViewState& s = m_view->state();
    const bool wanted = (m_sheetKind == SheetKind::pdf && s.pendingPDF) ||
                        (m_sheetKind == SheetKind::templates && s.templateSheet) ||
                        (m_sheetKind == SheetKind::library && s.showLibrary);
    // The sheets never close themselves (closing one only asks to cancel): the screen
    // takes a sheet away once the state no longer asks for it.
    if (wanted)
        return;
    // Kept aside because the member is reset before the library case below needs it.
    const SheetKind kind = m_sheetKind;
    m_sheet->hide();
    // Deferred, since the refresh may have been set off by a button of this very sheet, whose
    // handler is still running.
    m_sheet->deleteLater();
    m_sheet = nullptr;
    m_sheetKind = SheetKind::none;
    // The library sheet's going opens the file panel when it asked for an import.
    if (kind == SheetKind::library)
        QMetaObject::invokeMethod(m_view.get(), &CephView::libraryClosed, Qt::QueuedConnection);
}

// Lays everything out from the edges inwards: the toolbar row at the top, the display bar at the
// bottom, then canvas and panels in what is left. Later raise() calls win, so the stacking order
// follows the order of the code.
void CephViewScreen::place()
{
    const double w = width();
    const double h = height();
    const QSize full = m_fullPill->sizeHint();
    const QSize compact = m_compactPill->sizeHint();
    const CephToolbarPlacement placement = cephToolbarPlacement(w, m_pillTrailing, full.width(), compact.width());
    int rowHeight = full.height();
    m_fullPill->setVisible(placement.kind == CephToolbarPlacement::Kind::full);
    m_scroll->setVisible(placement.kind == CephToolbarPlacement::Kind::scrolled);
    if (placement.kind == CephToolbarPlacement::Kind::full) {
        m_fullPill->setParent(this);
        m_fullPill->setGeometry(static_cast<int>(std::lround((w - full.width()) / 2.0)), kToolbarTop, full.width(),
                                full.height());
        m_compactPill->hide();
    } else if (placement.kind == CephToolbarPlacement::Kind::compact) {
        // The compact pill has two homes, the screen and the scroll area. It is taken out first so
        // that the scroll area gives up its ownership before the pill gets its new parent.
        if (m_scroll->widget() == m_compactPill)
            m_scroll->takeWidget();
        m_compactPill->setParent(this);
        m_compactPill->setGeometry(static_cast<int>(std::lround((w - compact.width()) / 2.0)), kToolbarTop,
                                   compact.width(), compact.height());
        // Needed after a move, because Qt hides a widget when its parent changes.
        m_compactPill->show();
        rowHeight = compact.height();
    } else {
        if (m_scroll->widget() != m_compactPill)
            m_scroll->setWidget(m_compactPill);
        // The scroll area does not resize its widget by default, so the pill gets its full compact
        // size here and the part that does not fit is reached by scrolling.
        m_compactPill->resize(compact);
        m_compactPill->show();
        const double scrollWidth = std::max(0.0, w - placement.leading - placement.trailing);
        m_scroll->setGeometry(static_cast<int>(placement.leading), kToolbarTop, static_cast<int>(scrollWidth),
                              compact.height());
        rowHeight = compact.height();
    }
    m_fullPill->raise();
    m_compactPill->raise();
    m_scroll->raise();

    const double barWidth = std::max(0.0, w - 24.0);
    // Has to precede the bar's size hint, because the arrangement chosen for this width determines
    // how tall the bar becomes.
    m_displayPanel->arrange(w, barWidth - 20.0);
    // A new arrangement replaces the panel's layout: the bar's layout still holds the size
    // it read while the panel had none, and the bar would be placed at the height of its
    // margins, its controls squeezed to nothing.
    if (QLayout* panelLayout = m_displayPanel->layout())
        panelLayout->activate();
    if (QLayout* barLayout = m_displayBar->layout())
        barLayout->invalidate();
    const QSize bar = m_displayBar->sizeHint();
    const int barTop = static_cast<int>(h) - 10 - bar.height();
    m_displayBar->setGeometry(12, barTop, static_cast<int>(barWidth), bar.height());
    m_displayBar->raise();

    const int top = kToolbarTop + rowHeight;
    // The strip between toolbar and display bar, never of negative height. At height 800 with a
    // toolbar row of 44 and a bar of 60, it starts at 54 and ends at 730, so it is 676 high.
    const QRect workspace(0, top, static_cast<int>(w), std::max(0, barTop - top));
    const int panelHeight = std::min(460, std::max(0, workspace.height() - 12));
    // QRect::right() is the last pixel inside, one less than the width here. At width 1200 the
    // panel starts at 1199 - 260 = 939. It floats over the canvas, which keeps the full width.
    m_landmarkPanel->setGeometry(workspace.right() - 10 - 250, top + 6, 250, panelHeight);
    m_landmarkPanel->raise();
    // The table is no taller than its contents, and is cut to 520 or to the strip less 12,
    // whichever is smaller.
    const int tableHeight = std::min({520, m_metricsTable->sizeHint().height(), std::max(0, workspace.height() - 12)});
    m_metricsTable->setGeometry(10, top + 6, 300, tableHeight);
    m_metricsTable->raise();
    m_canvas->setGeometry(workspace);
    // Shares the canvas's rectangle; refresh() shows one or the other, so they do not overlap on
    // screen.
    m_placeholder->setGeometry(workspace);
    // Raised last, so the backdrop covers the toolbar, the bar and the panels that were raised
    // above it in this pass.
    if (m_chooser) {
        m_chooser->setGeometry(rect());
        m_chooser->raise();
    }
}

namespace {

// Shared by both exports, which return without a message when it is false. It needs a millimetre
// scale and a finished picture, with slice and image both present.
bool exportAllowed(const CephView& view)
{
    return view.hasMillimetreScale() && view.finalImageReady() && view.state().slice && !view.state().image.isNull();
}

} // namespace

void CephViewScreen::exportImage()
{
    if (!exportAllowed(*m_view))
        return;
    // Takes the picture and the proposed name from the model as they are at the press.
    ui::savePanoramaImage(cephExportImage(*m_view, false), cephImageExportName(*m_view), this);
}

void CephViewScreen::exportReport()
{
    if (!exportAllowed(*m_view))
        return;
    // A consistent copy of the state at the press, drawn before the panel opens.
    const QByteArray pdf = makeCephReportPDF(cephReportInput(*m_view));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Proposes a name built from the patient's name in the documents folder; the dialog may return
    // a different path.
    const QString proposed = QDir(folder).filePath(cephReportFileName(cephReportPatientName(*m_view)));
    const QString path = ui::askSaveFileName(this, QStringLiteral("Сохранить PDF"), proposed, QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled, and the finished PDF bytes are dropped without
    // a trace on disk.
    if (path.isEmpty())
        return;
    // A failed write is reported with the text that writeCephReport() returned; success shows no
    // message.
    if (auto written = writeCephReport(pdf, path); !written) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Не удалось сохранить файл"), written.error(),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

} // namespace quor::cephview
