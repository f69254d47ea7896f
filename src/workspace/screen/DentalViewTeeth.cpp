// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's teeth: notes mode, going to a tooth, pinning a view to its note,
// the notes panel, the toolbar note, the teeth sheet and storing a change of the labels.
#include "workspace/screen/DentalView.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/MPRToothView.h"
#include "workspace/model/MPRViewState.h"
#include "workspace/teeth/TeethSheet.h"
#include "workspace/bars/ToolbarHost.h"
#include "workspace/teeth/ToolbarToothNote.h"
#include "workspace/teeth/ToothNotesPanel.h"

#include "planning/StoredSeriesMeasurements.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"
#include "teeth/ToothNotesWriter.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "volume/Volume.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::workspace {

namespace {

using Triple = teeth::ToothNoteSlice::Triple;

// Together with vecOf this converts between the screen's vectors and the plain triples stored in a
// note; both keep the order x, y, z.
Triple tripleOf(const core::Vec3& v)
{
    return {v.x, v.y, v.z};
}

core::Vec3 vecOf(const Triple& t)
{
    return {t[0], t[1], t[2]};
}

// Turns a screen view into the form a note stores: the rotation's columns become the three axes,
// and the per-pane maps are keyed by plane name instead of enum value. viewStateOf is the inverse,
// so a field added here has to be added there as well.
teeth::ToothNoteSlice::View noteViewOf(const MPRViewState& state)
{
    teeth::ToothNoteSlice::View view;
    view.x = tripleOf(state.rotation.column(0));
    view.y = tripleOf(state.rotation.column(1));
    view.z = tripleOf(state.rotation.column(2));
    view.crosshair = tripleOf(state.crosshair);
    // Only panes that have an entry are written, so a pane without its own centre or zoom has none
    // after the way back either.
    for (const auto& [plane, centre] : state.paneCenters)
        view.centers[std::string(dentalPlaneName(plane))] = tripleOf(centre);
    for (const auto& [plane, zoom] : state.paneZooms)
        view.zooms[std::string(dentalPlaneName(plane))] = zoom;
    return view;
}

// Rebuilds a screen view from a stored one. The axes must go back as columns in the order
// noteViewOf took them, or the restored view would be turned differently.
MPRViewState viewStateOf(const teeth::ToothNoteSlice::View& view)
{
    MPRViewState state;
    state.rotation = volume::Mat3::fromColumns(vecOf(view.x), vecOf(view.y), vecOf(view.z));
    state.crosshair = vecOf(view.crosshair);
    // A plane name that is not recognised is skipped, and the rest of the view is still restored.
    for (const auto& [name, centre] : view.centers)
        if (const auto plane = dentalPlaneFromName(name))
            state.paneCenters[*plane] = vecOf(centre);
    for (const auto& [name, zoom] : view.zooms)
        if (const auto plane = dentalPlaneFromName(name))
            state.paneZooms[*plane] = zoom;
    return state;
}

// The two id types are converted through their text form, which avoids relying on how either lays
// out its bytes.
QUuid quuidOf(const core::Uuid& id)
{
    return QUuid::fromString(QString::fromStdString(id.toString()));
}

/// The notes writer of the application: its answers come back on the main thread.
teeth::ToothNotesDocument::BackgroundWriter backgroundNotesWriter()
{
    // A function-local static is initialised once, even with several threads, so the shared writer
    // gets its delivery hook on the first call and before anything is submitted through the
    // function returned below.
    static const bool deliverSet = [] {
        teeth::ToothNotesWriter::shared().setDeliver([](std::function<void()> answer) {
            // Without the application (it is going away) nobody waits for the answer.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(answer), Qt::QueuedConnection);
        });
        return true;
    }();
    (void)deliverSet;
    // The returned function captures nothing, so a document may keep it after the screen that set
    // it has gone.
    return [](const std::filesystem::path& file, std::string bytes, teeth::ToothNotesDocument::Written written) {
        teeth::ToothNotesWriter::shared().submit(file, std::move(bytes), std::move(written));
    };
}

/// The row shown in the notes panel's place when the notes could not be read.
QWidget* notesReadFailureRow(std::function<void()> retry, QWidget* parent)
{
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::small, parent);
    auto* row = new QHBoxLayout(glass);
    row->setContentsMargins(12, 12, 12, 12);
    auto* text = new QLabel(QStringLiteral("Не удалось прочитать заметки"), glass);
    text->setFont(ui::uiFont(13));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Palette::quorText().name()));
    row->addWidget(text, 0, Qt::AlignVCenter);
    auto* button = new ui::QuorButton(QStringLiteral("Повторить"), ui::QuorButtonKind::ghost, glass);
    // The handler's context is the row itself, so the connection ends with the row. A successful
    // retry replaces this row while its button's click is still being handled.
    QObject::connect(button, &ui::QuorButton::clicked, glass, [retry = std::move(retry)] { retry(); });
    row->addWidget(button, 0, Qt::AlignVCenter);
    return glass;
}

/// The dock's place in notes mode: the notes panel while the notes are open, else the
/// read-failure row; it swaps when a retry opens them.
class NotesDock final : public QWidget {
public:
    // Builds the content first and then forwards the screen's signals to it. The handlers test
    // m_panel because there is no panel while the read-failure row is shown.
    NotesDock(DentalView& view, std::shared_ptr<const volume::Volume> volume, QWidget* parent)
        : QWidget(parent), m_view(view), m_volume(std::move(volume))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        connect(&view, &DentalView::notesDocumentChanged, this, [this] {
            // The screen emits this signal for edits inside the document as well as for a change
            // of document. Comparing pointers keeps the panel, and whatever is being typed in it,
            // through an edit.
            if (m_document != m_view.notesDocument())
                rebuild();
        });
        connect(&view, &DentalView::toothLabelsChanged, this, [this] {
            if (m_panel)
                m_panel->setLabels(m_view.toothLabels());
        });
        connect(&view, &DentalView::notesCollapsedChanged, this, [this](bool collapsed) {
            if (m_panel)
                m_panel->setCollapsed(collapsed);
        });
        connect(&view, &DentalView::noteFocusRequestChanged, this, [this](const core::Uuid& token) {
            if (m_panel)
                m_panel->setFocusRequest(quuidOf(token));
        });
        connect(&view, &DentalView::teethNumberingChanged, this, [this](bool running) {
            if (m_panel)
                m_panel->setNumbering(running);
        });
        connect(&view.vm(), &DentalViewModel::selectedToothChanged, this, [this] { followSelection(); });
    }

    // Null while the read-failure row stands in for the panel.
    ToothNotesPanel* panel() const { return m_panel; }

private:
    // Replaces the content to match the screen's current document. It runs once from the
    // constructor and afterwards only when the document pointer differs from m_document.
    void rebuild()
    {
        m_document = m_view.notesDocument();
        // The old content leaves the layout and is hidden right away so that it takes no space,
        // but it is deleted later because the call may come from its own retry button.
        if (m_content) {
            m_layout->removeWidget(m_content);
            m_content->hide();
            m_content->deleteLater();
        }
        // Cleared before the branch, so the signal handlers cannot reach the panel just scheduled
        // for deletion if no new one is made.
        m_panel = nullptr;
        if (!m_document) {
            // The retry captures the screen and not the dock, as reopening the document is the
            // screen's work; the resulting signal brings the dock back here.
            DentalView* view = &m_view;
            m_content = notesReadFailureRow([view] { view->openNotesDocument(); }, this);
        } else {
            // The actions keep the screen and the volume as they were when the panel was made.
            DentalView* view = &m_view;
            const std::shared_ptr<const volume::Volume> volume = m_volume;
            ToothNotesPanelActions actions;
            actions.retryNumbering = [view] { view->startTeethNumbering(); };
            actions.select = [view, volume](const teeth::ToothLabel& label,
                                            const std::optional<teeth::ToothNoteSlice>& slice) {
                if (volume)
                    view->goToTooth(label, *volume, slice);
            };
            // Without a volume there is nothing to pin, so the panel gets a default slice, just as
            // selecting a tooth then does nothing.
            actions.capture = [view, volume] {
                return volume ? view->captureNoteSlice(*volume) : teeth::ToothNoteSlice{};
            };
            m_panel = new ToothNotesPanel(m_document, std::move(actions), this);
            // The signals report only later changes, so a new panel is first brought up to the
            // screen's present state by hand.
            m_panel->setLabels(m_view.toothLabels());
            m_panel->setCollapsed(m_view.notesCollapsed());
            m_panel->setFocusRequest(quuidOf(m_view.noteFocusRequest()));
            m_panel->setNumbering(m_view.teethNumbering());
            // Collapsing runs both ways: this connection takes it from the panel to the screen,
            // and the one in the constructor takes it from the screen to the panel.
            connect(m_panel, &ToothNotesPanel::collapsedChanged, &m_view,
                    [view](bool collapsed) { view->setNotesCollapsed(collapsed); });
            m_content = m_panel;
            followSelection();
        }
        m_layout->addWidget(m_content);
        m_content->show();
        updateGeometry();
    }

    // Mirrors the model's selected tooth in the panel; with no tooth selected the panel's
    // selection is cleared.
    void followSelection()
    {
        if (!m_panel)
            return;
        const auto& tooth = m_view.vm().selectedTooth();
        m_panel->setSelectedID(tooth ? std::optional<core::Uuid>(tooth->labelID) : std::nullopt);
    }

    DentalView& m_view;
    std::shared_ptr<const volume::Volume> m_volume;
    // The document the present content was built for. It is what a change is compared with, and it
    // keeps the document alive for the dock after the screen has let go of it.
    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    QVBoxLayout* m_layout = nullptr;
    // Either the panel or the failure row. m_panel points to the same widget in the first case and
    // is null in the second.
    QWidget* m_content = nullptr;
    ToothNotesPanel* m_panel = nullptr;
};

/// Holds the chip of the selected tooth's note, made anew when the tooth, its label or
/// the document changes (the toolbar keeps the row while a chip is wanted).
class NoteChipSlot final : public QWidget {
public:
    NoteChipSlot(DentalView& view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        // rebuild() deletes the chip outright, so it waits for the next event-loop turn, when no
        // handler of the chip is still running. Several signals in one turn queue several
        // rebuilds, and the repeats stop at the comparison with the stored label.
        const auto later = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };
        connect(&view, &DentalView::toothLabelsChanged, this, later);
        connect(&view, &DentalView::notesDocumentChanged, this, later);
        connect(&view.vm(), &DentalViewModel::selectedToothChanged, this, later);
    }

private:
    void rebuild()
    {
        const auto note = m_view.selectedToothNote();
        std::optional<teeth::ToothLabel> label;
        // A note without a label id, or with one that is no longer among the labels, leaves
        // `label` empty and so produces no chip.
        if (note && note->labelID)
            for (const teeth::ToothLabel& each : m_view.toothLabels())
                if (each.id == *note->labelID) {
                    label = each;
                    break;
                }
        const auto document = m_view.notesDocument();
        // An unchanged chip is kept. Both the document and the whole label are compared, so a
        // relabelled tooth gets a new chip even though its id is the same.
        if (m_chip && label && document == m_document && label == m_label)
            return;
        delete m_chip;
        m_chip = nullptr;
        // Stored even when no chip follows, so these fields describe the latest state looked at
        // and not an earlier chip.
        m_document = document;
        m_label = label;
        if (!document || !label)
            return;
        DentalView* view = &m_view;
        // The chip only records which tooth's note is to be edited; the toolbar's noteEditor
        // factory then makes the editor from that id.
        m_chip = new ToolbarToothNote(document, *label, [view](const core::Uuid& id) { view->setToolbarNoteEditorID(id); },
                                      this);
        m_layout->addWidget(m_chip);
        m_chip->show();
        updateGeometry();
    }

    DentalView& m_view;
    QHBoxLayout* m_layout = nullptr;
    ToolbarToothNote* m_chip = nullptr;
    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    std::optional<teeth::ToothLabel> m_label;
};

/// Dims the workspace behind the teeth sheet and keeps the pointer off it while the
/// sheet is up; the sheet hangs from the top edge, centred.
class SheetScrim final : public QWidget {
public:
    // Takes the sheet over as its child, so deleting the scrim deletes the sheet too. The filter
    // on the parent is how the scrim learns of resizes, since it is not in a layout.
    SheetScrim(TeethSheet* sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
    {
        sheet->setParent(this);
        // The scrim must be able to hold focus, or Escape would not reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        parent->installEventFilter(this);
    }

    TeethSheet* sheet() const { return m_sheet; }

    void place()
    {
        setGeometry(parentWidget()->rect());
        const QSize size = m_sheet->size();
        // Centred across, and at most 60 pixels down. With a 700-pixel sheet, a height of 800
        // gives min(60, 100) = 60, 720 gives 20, and 600 gives -100, which is raised to 0 so the
        // sheet's top stays visible.
        m_sheet->move((width() - size.width()) / 2, std::max(0, std::min(60, height() - size.height())));
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The resize is only observed: the event is passed on, so the parent still handles it as
        // usual.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // An alpha of 90 out of 255 darkens the workspace by about a third and leaves it
        // recognisable.
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape emits the sheet's own signal, so it closes along the same path as a dismissal
        // from the sheet.
        if (event->key() == Qt::Key_Escape)
            emit m_sheet->dismissed();
        else
            QWidget::keyPressEvent(event);
    }

private:
    TeethSheet* m_sheet;
};

} // namespace

// ---- notes document ------------------------------------------------------------------------

void DentalView::openNotesDocument()
{
    // Opens the notes of the current series, or retries after a failure. A failed read becomes a
    // null document, which the dock shows as its retry row.
    auto opened = teeth::ToothNotesDocument::shared(seriesID(), teeth::FindingsStore::shared());
    // A notes file that cannot be read is not reported here: the dock offers the retry.
    std::shared_ptr<teeth::ToothNotesDocument> document = opened ? *opened : nullptr;
    // The old document is closed before the member is overwritten, because its observer can only
    // be removed while the pointer is still held. If a retry fails again, both sides are null and
    // nothing is emitted, so the row stays.
    if (document != m_notesDocument) {
        closeNotesDocument();
        m_notesDocument = std::move(document);
        if (m_notesDocument) {
            // The writer is in place before anyone hears of the document, so an edit prompted by
            // the signal below already has a way to disk.
            m_notesDocument->setWriter(backgroundNotesWriter());
            // Each change inside the document is passed on as the screen's own signal. The
            // observer captures this screen, so closeNotesDocument has to remove it.
            m_notesObserver = m_notesDocument->addObserver([this] {
                scheduleToolbarRefresh();
                emit notesDocumentChanged();
            });
        }
        emit notesDocumentChanged();
    }
    // Runs even when the document was already open, since the labels may have changed since the
    // notes were last matched to them.
    if (m_notesDocument)
        m_notesDocument->reconcile(toothLabels());
}

void DentalView::closeNotesDocument()
{
    // The document is shared and can outlive this screen's pointer, so its callback into the
    // screen is taken off before the pointer is dropped. An observer id of 0 means none is
    // registered.
    if (m_notesDocument && m_notesObserver)
        m_notesDocument->removeObserver(m_notesObserver);
    m_notesObserver = 0;
    m_notesDocument.reset();
    // The notes written so far reach the disk before the screen goes.
    teeth::ToothNotesWriter::shared().flush();
}

std::optional<teeth::ToothNote> DentalView::selectedToothNote() const
{
    const auto& tooth = vm().selectedTooth();
    if (!tooth || !m_notesDocument)
        return std::nullopt;
    // The note is copied out, so the result stays valid if the document changes afterwards.
    if (const teeth::ToothNote* note = m_notesDocument->note(tooth->labelID))
        return *note;
    return std::nullopt;
}

std::set<core::Uuid, teeth::UuidLess> DentalView::notedToothIDs() const
{
    std::set<core::Uuid, teeth::UuidLess> ids;
    // Without an open document the set is empty. Notes not tied to a label are passed over, and
    // several notes on one label count once.
    if (m_notesDocument)
        for (const teeth::ToothNote& note : m_notesDocument->notes())
            if (note.labelID)
                ids.insert(*note.labelID);
    return ids;
}

void DentalView::saveToothFindings()
{
    teeth::SeriesFindings findings;
    findings.seriesUID = seriesID();
    findings.toothLabels = toothLabels();
    // Keeps the outcome of the save, inverted: true means the labels on screen have not been
    // stored. The notes document goes along when one is open and is null otherwise.
    m_toothFindingsUnsaved =
        !teeth::FindingsStore::shared().saveLabelChange(findings, toothSections(), m_notesDocument.get());
}

// ---- notes mode and going to a tooth ---------------------------------------------------------

void DentalView::toggleNotesMode()
{
    setNotesMode(!m_notesMode);
    // Leaving notes mode changes nothing but the flag; the steps below are for entering it.
    if (!m_notesMode)
        return;
    // A half-drawn measurement is dropped together with its tool, so that clicks in notes mode do
    // not carry on adding points to it.
    setTool(planning::MeasurementTool::pan);
    setInProgressMeasurement(std::nullopt);
    if (vm().inProgressPlane())
        vm().setInProgressPlane(std::nullopt);
    setNotesCollapsed(false);
    // A document that failed to open earlier is still null here, so entering the mode is also
    // another attempt at reading it.
    if (!m_notesDocument)
        openNotesDocument();
    // Notes hang on labelled teeth, so numbering is started when there are none yet.
    if (toothLabels().empty())
        startTeethNumbering();
}

void DentalView::selectTooth(const core::Uuid& labelID)
{
    // The selection logic lives outside the screen, so it is handed the labels and sections along
    // with two callbacks for what only the screen can do: show a message and animate the view.
    const MPRToothView::ToothSelection selection{
        toothLabels(), toothSections(), [this](const QString& text) { showTransientMessage(text); },
        [this](const MPRViewState& target, double seconds) { animateView(target, seconds); }};
    MPRToothView::selectTooth(vm(), selection, labelID);
}

// Shows the toolbar, the notes panel and the crosshair, then takes one of two ways: to the pinned
// view if the slice fits this volume, or to the tooth itself.
void DentalView::goToTooth(const teeth::ToothLabel& label, const volume::Volume& volume,
                           const std::optional<teeth::ToothNoteSlice>& slice)
{
    if (m_mprToolbarHidden)
        setToolbarHidden(false);
    // The panel is opened before focus is requested, so the note's field is visible when focus
    // arrives.
    setNotesCollapsed(false);
    requestNoteFocus();
    setHideCrosshair(false);
    if (slice) {
        // The pin holds coordinates of the volume it was taken in, so it is used only if the
        // fingerprint of this volume lets the slice yield a view.
        if (const auto view = slice->viewState(planning::VolumeGeometryFingerprint::of(volume))) {
            // The pinned view is shown as stored, without turning it onto the tooth.
            vm().setSelectedTooth(
                MPRSelectedTooth{label.id, static_cast<int>(label.fdi), MPRToothView::Alignment::none});
            animateView(viewStateOf(*view), 0.35);
            return;
        }
    }
    selectTooth(label.id);
    // Reached with a slice only when it did not fit the volume; a tooth without a pin is opened
    // with no message.
    if (slice)
        showTransientMessage(QStringLiteral("Размеры объёма изменились. Открыт центр зуба."));
}

teeth::ToothNoteSlice DentalView::captureNoteSlice(const volume::Volume& volume) const
{
    // While the view moves, the pin is where it is going, not a frame on the way.
    const MPRViewState state = vm().viewAnimTarget ? *vm().viewAnimTarget : vm().currentViewState();
    // The volume's fingerprint is stored with the view, and goToTooth checks against it when the
    // pin is opened.
    return teeth::ToothNoteSlice::capture(noteViewOf(state), planning::VolumeGeometryFingerprint::of(volume));
}

void DentalView::pickTooth(const core::Uuid& labelID)
{
    const auto volume = volumePtr();
    // The iterator is compared with the end() of another toothLabels() call, so that function has
    // to keep returning the same list by reference.
    const auto label = std::ranges::find_if(toothLabels(), [&](const teeth::ToothLabel& l) { return l.id == labelID; });
    // A badge can outlive its label (the labels were reloaded under the pane): the pick
    // then takes the ordinary selection path rather than the notes navigation.
    if (m_notesMode && volume && label != toothLabels().end())
        goToTooth(*label, *volume, std::nullopt);
    else
        selectTooth(labelID);
}

void DentalView::pickToothNumber(int fdi)
{
    // If two labels carry the same number the first one is taken; a number with no label does
    // nothing.
    const auto label = std::ranges::find_if(toothLabels(), [fdi](const teeth::ToothLabel& l) { return l.fdi == fdi; });
    if (label != toothLabels().end())
        pickTooth(label->id);
}

QWidget* DentalView::notesPanel(std::shared_ptr<const volume::Volume> volume, QWidget* parent)
{
    return new NotesDock(*this, std::move(volume), parent);
}

// ---- toolbar note ------------------------------------------------------------------------------

std::optional<teeth::ToothLabel> DentalView::toolbarNoteLabel() const
{
    const auto& tooth = vm().selectedTooth();
    // The editor belongs to the selected tooth. Once another tooth is selected the ids differ and
    // there is no label to edit, even though the editor id is still set.
    if (!m_toolbarNoteEditorID || !tooth || tooth->labelID != *m_toolbarNoteEditorID)
        return std::nullopt;
    for (const teeth::ToothLabel& label : toothLabels())
        if (label.id == *m_toolbarNoteEditorID)
            return label;
    return std::nullopt;
}

void DentalView::fillToothNoteState(ToolbarState& state) const
{
    const auto note = selectedToothNote();
    // A note can exist without a chip: the chip also needs the note's label to be among the
    // current labels. NoteChipSlot::rebuild applies the same test, and the two must agree or the
    // toolbar would keep an empty row.
    state.selectedToothHasNote = note.has_value();
    state.noteChipShown =
        note && note->labelID &&
        std::ranges::any_of(toothLabels(), [&](const teeth::ToothLabel& l) { return l.id == *note->labelID; });
    state.noteEditorShown = m_notesDocument && toolbarNoteLabel().has_value();
}

// ---- teeth sheet -------------------------------------------------------------------------------

TeethSheet* DentalView::teethSheet() const
{
    // The cast of a null host gives null, so callers get no sheet while it is closed.
    const auto* scrim = dynamic_cast<const SheetScrim*>(m_teethSheetHost.data());
    return scrim ? scrim->sheet() : nullptr;
}

void DentalView::syncTeethSheet()
{
    if (!m_showTeethSheet) {
        // Closing may come from the sheet's own button: it goes after that press.
        if (m_teethSheetHost) {
            // The pointer is cleared at once although deletion comes later, so opening the sheet
            // again in the same turn builds a new one instead of reusing the one on its way out.
            m_teethSheetHost->hide();
            m_teethSheetHost->deleteLater();
            m_teethSheetHost = nullptr;
        }
        return;
    }
    if (!m_teethSheetHost) {
        // The sheet reads and writes the labels through the screen, so its edits raise the same
        // change signal as any other edit of them.
        ToothLabelsBinding binding{[this] { return toothLabels(); },
                                   [this](std::vector<teeth::ToothLabel> labels) { setToothLabels(std::move(labels)); }};
        auto* sheet = new TeethSheet(std::move(binding), [this] { saveToothFindings(); }, m_undoStack.data());
        auto* scrim = new SheetScrim(sheet, this);
        // Dismissal only clears the flag; the flag's change signal leads back to this function,
        // which takes the sheet down.
        connect(sheet, &TeethSheet::dismissed, this, [this] { setShowTeethSheet(false); });
        m_teethSheetHost = scrim;
        scrim->show();
        scrim->setFocus();
    }
    // Also reached when the sheet is already up, which puts it back in place. The static cast
    // relies on m_teethSheetHost being given nothing but a SheetScrim.
    static_cast<SheetScrim*>(m_teethSheetHost.data())->place();
}

// ---- wiring ------------------------------------------------------------------------------------

void DentalView::installTeethPieces()
{
    // The toolbar host is given factories, not widgets. The volume is read when the panel is made,
    // so a new panel works with the volume current at that moment.
    m_toolbarHost->toothNotesBar = [this](QWidget* parent) { return notesPanel(volumePtr(), parent); };
    m_toolbarHost->noteChip = [this](QWidget* parent) { return new NoteChipSlot(*this, parent); };
    m_toolbarHost->noteEditor = [this](QWidget* parent) -> QWidget* {
        const auto label = toolbarNoteLabel();
        // The host may ask after the selection or the document has gone, and a null answer means
        // no editor.
        if (!label || !m_notesDocument)
            return nullptr;
        auto* editor = new ToolbarToothNoteEditor(m_notesDocument, *label,
                                                  [this] { setToolbarNoteEditorID(std::nullopt); }, parent);
        // Once the editor has left the screen (another tooth, notes mode, the toolbar
        // hidden, the label gone) it stays closed.
        connect(editor, &QObject::destroyed, this, [this, id = label->id] {
            // The id is compared because an old editor may be destroyed after another was opened:
            // if A's editor goes while the id is already B, B's stays open.
            if (m_toolbarNoteEditorID == id)
                setToolbarNoteEditorID(std::nullopt);
        });
        return editor;
    };
    const auto refresh = [this] { scheduleToolbarRefresh(); };
    connect(this, &DentalView::toolbarNoteEditorIDChanged, this, refresh);
    connect(this, &DentalView::notesDocumentChanged, this, refresh);
    connect(this, &DentalView::showTeethSheetChanged, this, [this] { syncTeethSheet(); });
    // The change may have come from the sheet itself, so its refresh waits until that edit has
    // finished. With the sheet as the timer's context, the refresh is dropped if the sheet is
    // deleted first.
    connect(this, &DentalView::toothLabelsChanged, this, [this] {
        if (TeethSheet* sheet = teethSheet())
            QTimer::singleShot(0, sheet, [sheet] { sheet->refresh(); });
    });
}

} // namespace quor::workspace
