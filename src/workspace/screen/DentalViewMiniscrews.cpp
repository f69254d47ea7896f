// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's miniscrews: selection, placement and re-aiming, size, deletion,
// the stored plan, the dock panel and the trajectory review sheet.
#include "workspace/screen/DentalView.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/MiniscrewEditing.h"
#include "desktop/SlicePanePath.h"
#include "workspace/screen/MiniscrewPanel.h"
#include "workspace/screen/MiniscrewReview.h"
#include "workspace/bars/ToolbarHost.h"

#include "planning/DentalPlaneGeometry.h"
#include "volume/Volume.h"

#include <algorithm>

namespace quor::workspace {

// Gives the toolbar host a factory rather than a finished panel, so the panel is built with
// whatever parent the host passes when it calls. The closure holds a raw pointer to this view and
// must not be called after the view is destroyed.
void DentalView::installMiniscrewPieces()
{
    m_toolbarHost->miniscrewPanel = [this](QWidget* parent) { return miniscrewDockPanel(parent); };
}

QWidget* DentalView::miniscrewDockPanel(QWidget* parent)
{
    return new MiniscrewPanel(*this, parent);
}

void DentalView::cancelMiniscrewPlacement()
{
    MiniscrewEditing::cancelPlacement(vm());
}

// Looks the selected id up in the current list at each call and returns a copy, so a later change
// of the list does not reach the caller. The result is empty both when nothing is selected and
// when the selected id is no longer in the list.
std::optional<planning::OrthodonticMiniscrew> DentalView::selectedMiniscrew() const
{
    const auto& id = vm().selectedMiniscrewID();
    if (!id)
        return std::nullopt;
    for (const planning::OrthodonticMiniscrew& screw : vm().miniscrews())
        if (screw.id == *id)
            return screw;
    return std::nullopt;
}

// A screw and an implant are not left selected together: taking a screw drops the implant
// selection.
void DentalView::selectMiniscrew(const core::Uuid& id)
{
    MiniscrewEditing::select(vm(), id);
    setSelectedImplantID(std::nullopt);
}

// Clears the selection as well as the placement. With nothing selected, resizeMiniscrew sets the
// model's own size instead of changing an existing screw.
void DentalView::startNewMiniscrew()
{
    vm().setSelectedMiniscrewID(std::nullopt);
    cancelMiniscrewPlacement();
}

// Changes nothing in the screw itself: its entry point and id are only noted in the model. The
// entry goes in first, so the id is not set while the entry still belongs to an earlier placement.
void DentalView::retargetMiniscrew(const planning::OrthodonticMiniscrew& screw)
{
    vm().setMiniscrewEntryMM(screw.entryMM);
    vm().setMiniscrewRetargetID(screw.id);
}

void DentalView::handleMiniscrewClick(const core::Vec3& point)
{
    // The two callbacks are the view's share of the click: moving the crosshair to the entry
    // point, and dropping the implant selection.
    MiniscrewEditing::handleClick(markupContext(), point,
                                  {[this](const core::Vec3& entry) { moveCrosshair(entry); },
                                   [this] { setSelectedImplantID(std::nullopt); }});
}

void DentalView::resizeMiniscrew(double diameter, double length)
{
    const planning::OrthodonticMiniscrew::Size size{diameter, length};
    if (const auto selected = selectedMiniscrew()) {
        // Asking for the size the screw already has opens no undo step. A screw of 1.6 by 8 set to
        // 1.6 by 8 again goes straight to closing the size editor.
        if (selected->size != size) {
            const core::Uuid id = selected->id;
            // The closure carries the id and size by value and finds the screw again in a fresh
            // copy of the list. If the screw is missing or the size is not valid, the list stays
            // as it was.
            performUndoableMarkupChange(QStringLiteral("Изменить размер минивинта"), [this, id, size] {
                auto list = vm().miniscrews();
                const auto found = std::ranges::find_if(list, [&id](const auto& screw) { return screw.id == id; });
                if (found != list.end() && size.isValid()) {
                    found->size = size;
                    vm().setMiniscrews(std::move(list));
                }
                saveMarkup();
            });
        }
    } else {
        vm().setMiniscrewSize(size);
    }
    vm().setEditingMiniscrewSize(false);
}

void DentalView::openMiniscrewReview(const planning::OrthodonticMiniscrew& screw)
{
    vm().setMiniscrewReview(screw);
}

void DentalView::deleteMiniscrew(const core::Uuid& id)
{
    // An unknown id returns before the undo call, so it leaves no empty step in the history.
    const auto& screws = vm().miniscrews();
    if (std::none_of(screws.begin(), screws.end(), [&id](const auto& screw) { return screw.id == id; }))
        return;
    // The caller's reference may point into the very selection or list entry that the steps below
    // clear, so the closure works on its own copy.
    const core::Uuid removed = id;
    performUndoableMarkupChange(QStringLiteral("Удалить минивинт"), [this, removed] {
        // Selection and a half-placed screw go before the list changes, so no observer of
        // the list sees a selection (or a re-aim) of a screw that is gone.
        MiniscrewEditing::cancelPlacement(vm());
        if (vm().selectedMiniscrewID() == removed)
            vm().setSelectedMiniscrewID(std::nullopt);
        auto list = vm().miniscrews();
        std::erase_if(list, [&removed](const auto& screw) { return screw.id == removed; });
        vm().setMiniscrews(std::move(list));
        saveMarkup();
    });
}

// Replaces the miniscrew state with that of a stored plan when a volume is loaded. Without a plan
// there is no mismatch, and the list simply becomes empty. m_series is dereferenced, so it must be
// set before this call.
void DentalView::restoreMiniscrewPlan(const std::optional<planning::StoredMiniscrewPlan>& plan,
                                      const volume::Volume& volume)
{
    const planning::MiniscrewVolumeGeometry current = planning::MiniscrewVolumeGeometry::current(volume, *m_series);
    vm().setMiniscrewGeometry(current);
    const bool mismatch = plan && !planning::MiniscrewVolumeGeometry::matches(plan->geometry, current);
    vm().setMiniscrewGeometryMismatch(mismatch);
    // A plan of another geometry shows nothing: its screws would stand in the wrong
    // places. Screws that cannot be shown again are left out here but stay on disk
    // (the save merges by id).
    std::vector<planning::OrthodonticMiniscrew> screws;
    if (plan && !mismatch)
        std::ranges::copy_if(plan->screws, std::back_inserter(screws),
                             [](const planning::OrthodonticMiniscrew& screw) { return screw.isValidStored(); });
    // The saved list is copied before the next line moves the vector away. Swapping the two lines
    // would store a moved-from list.
    vm().savedMiniscrews = screws;
    vm().setMiniscrews(std::move(screws));
    vm().setSelectedMiniscrewID(std::nullopt);
    vm().setShowsMiniscrewAxis(false);
    cancelMiniscrewPlacement();
}

// Takes the result of the review sheet as one undo step. The comparison is with the screw as it
// was when the sheet opened, not with the current list entry, so a sheet that changed nothing
// writes nothing.
void DentalView::applyReviewedMiniscrew(const planning::OrthodonticMiniscrew& edited,
                                        const planning::OrthodonticMiniscrew& opened)
{
    if (edited == opened)
        return;
    // The screw may have been deleted while the sheet was open. In that case the edit is dropped
    // instead of bringing the screw back.
    const auto& screws = vm().miniscrews();
    if (std::none_of(screws.begin(), screws.end(), [&edited](const auto& screw) { return screw.id == edited.id; }))
        return;
    performUndoableMarkupChange(QStringLiteral("Изменить траекторию минивинта"), [this, edited] {
        auto list = vm().miniscrews();
        const auto found =
            std::find_if(list.begin(), list.end(), [&edited](const auto& screw) { return screw.id == edited.id; });
        if (found != list.end()) {
            *found = edited;
            vm().setMiniscrews(std::move(list));
        }
        saveMarkup();
    });
}

// Brings the sheet in line with the model's request: it closes the sheet when the request or the
// volume is gone, and opens one when there is a request and no sheet yet.
void DentalView::syncMiniscrewReview()
{
    const auto& requested = vm().miniscrewReview();
    const auto volume = volumePtr();
    if (!requested || !volume) {
        if (m_miniscrewReviewSheet)
            m_miniscrewReviewSheet->close();
        return;
    }
    // A sheet that is already open stays on the screw it was opened with.
    if (m_miniscrewReviewSheet)
        return;
    MiniscrewReview::Inputs in;
    in.screw = *requested;
    in.volume = volume;
    in.texture = desktop::slicePaneTexture(vm().volumeTex()); // the CPU draws the sections on a software GL
    in.window = m_window;
    in.showsAxis = vm().showsMiniscrewAxis();
    in.alignedOrientation =
        planning::MiniscrewReviewOrientation::make(anatomicalFrame(), requested->direction);
    // A copy, because `requested` refers to model state that the finish handler below resets.
    const planning::OrthodonticMiniscrew opened = *requested;
    in.apply = [this, opened](const planning::OrthodonticMiniscrew& edited) { applyReviewedMiniscrew(edited, opened); };
    auto* sheet = new MiniscrewReview(std::move(in), this);
    m_miniscrewReviewSheet = sheet;
    DentalViewModel* model = &vm();
    QPointer<DentalView> self(this);
    // The sheet is the context object, so this connection ends with the sheet and the lambda
    // cannot run on a deleted one.
    connect(model, &DentalViewModel::showsMiniscrewAxisChanged, sheet, [sheet](bool on) { sheet->setShowsAxis(on); });
    connect(sheet, &QDialog::finished, this, [self, model] {
        if (!self)
            return;
        // Closed now, deleted later: a new request may open the next sheet at once.
        self->m_miniscrewReviewSheet = nullptr;
        // A series switch replaced the model meanwhile: the old one is gone.
        if (&self->vm() == model)
            model->setMiniscrewReview(std::nullopt);
    });
    // QDialog::open returns at once, so everything that has to happen after closing sits in the
    // finished handler above.
    sheet->open();
}

} // namespace quor::workspace
