// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorFrameReview.h"

#include "core/Text.h"
#include "desktop/BackgroundTask.h"
#include "xraymode/PexamorCaptureJob.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quor::xraymode {

namespace {

// Holds the review screen's state and turns the user's actions into changes of the workspace:
// patient cards, image edits, imports, deletions, backups and model installs. Changes to `m_state`
// are announced by `changed`. Longer operations share one path: they return when `isBusy()`, raise
// the busy flag, continue in a callback, record a notice or failure, and lower the flag before
// calling `done`. Image edits are made in the workspace first and written out by `saveImageEdits`,
// which takes only the image's id.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::optional<double> calibrationLengthMM(std::string_view typed)
{
    std::string text = trimmed(typed);
    // A decimal comma is accepted, and `from_chars` ignores the locale, so " 12,5 " gives 12.5
    // everywhere. A thousands separator is not: "1,234.5" becomes "1.234.5", where parsing stops
    // at the second point and the text is refused below.
    std::replace(text.begin(), text.end(), ',', '.');
    double length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The whole text must be a number, so "12 mm" is refused. `from_chars` also reads "inf" and
    // "nan", which is why finiteness is tested apart from the sign.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(length) || length <= 0)
        return std::nullopt;
    return length;
}

PexamorFrameReview::PexamorFrameReview(XRayWorkspace& workspace, PexamorFrameReviewService service, QObject* parent)
    : QObject(parent), m_workspace(&workspace), m_service(std::move(service))
{
    // Taken as the baseline for `workspaceChanged`, so a first signal with the same selection does
    // not reset the tool.
    m_lastSelection = workspace.selectedID();
    connect(&workspace, &XRayWorkspace::changed, this, &PexamorFrameReview::workspaceChanged);
}

PexamorFrameReview::~PexamorFrameReview()
{
    // Leaving the screen cancels a capture that has no frame yet; one that has goes on
    // to the workspace without the screen.
    if (m_job)
        m_job->cancel();
}

void PexamorFrameReview::edit(const std::function<void(PexamorReviewState&)>& change)
{
    // The signal comes after the whole change, so listeners never see half of it. `change` itself
    // should not rely on them having run.
    change(m_state);
    emit changed();
}

void PexamorFrameReview::setCalibration(std::optional<sensor::PexamorCalibration> calibration)
{
    m_calibration = std::move(calibration);
    emit changed();
}

void PexamorFrameReview::setBridge(std::optional<sensor::PexamorBridge> bridge)
{
    m_bridge = std::move(bridge);
    emit changed();
}

void PexamorFrameReview::setSetupBusy(bool busy)
{
    if (m_setupBusy == busy)
        return;
    m_setupBusy = busy;
    emit changed();
}

void PexamorFrameReview::setSensor(std::shared_ptr<sensor::PexamorSensor> sensor, sensor::PexamorUsbQueue* queue)
{
    // The sensor is shared, but the queue is a plain pointer that is not owned and must outlive
    // the jobs using it. A job copies both when it is built, so a new sensor takes effect with the
    // next capture.
    m_sensor = std::move(sensor);
    m_queue = queue;
}

void PexamorFrameReview::setReviewBusy(bool busy)
{
    // Setting the same value again emits nothing, so `reviewBusyChanged` marks real transitions
    // only.
    if (m_reviewBusy == busy)
        return;
    m_reviewBusy = busy;
    emit reviewBusyChanged(busy);
    emit changed();
}

bool PexamorFrameReview::isBusy() const
{
    // `captureTaskActive` covers the time after a cancel, when the request is already cleared but
    // the job has not ended.
    return m_setupBusy || m_reviewBusy || m_state.captureRequest || m_state.captureTaskActive;
}

bool PexamorFrameReview::runtimeAvailable() const
{
    // Calling an empty `std::function` throws, so a service without this check counts as having no
    // runtime.
    return m_service.isRuntimeAvailable && m_service.isRuntimeAvailable();
}

bool PexamorFrameReview::correctionReady() const
{
    return m_calibration && m_state.modelURL && runtimeAvailable();
}

bool PexamorFrameReview::canCapture() const
{
    // `correctionReady()` must stay first: it proves that `m_calibration` holds a value before it
    // is dereferenced.
    return correctionReady() && m_bridge && m_calibration->supportsTestCapture;
}

void PexamorFrameReview::workspaceChanged()
{
    // The workspace emits `changed` for more than selection, for example edits. Only another image
    // brings back the edited view and the pan tool; otherwise a saved mark would take the tool out
    // of the user's hand.
    if (m_workspace->selectedID() != m_lastSelection) {
        m_lastSelection = m_workspace->selectedID();
        m_state.showOriginal = false;
        m_state.tool = xray::XRayTool::pan;
    }
    emit changed();
}

void PexamorFrameReview::shown()
{
    // An already known model is kept, so showing the screen again does not replace one set by
    // `installModel`.
    if (!m_state.modelURL && m_service.modelURL)
        m_state.modelURL = m_service.modelURL();
    m_workspace->loadLibrary();
    emit changed();
}

void PexamorFrameReview::selectPatient(std::optional<xray::XRayPatient> patient, bool attachSelected,
                                       XRayWorkspace::Done done)
{
    if (isBusy())
        return;
    setReviewBusy(true);
    edit([](PexamorReviewState& s) {
        s.failure.reset();
        s.notice.reset();
    });
    QPointer<PexamorFrameReview> self(this);
    auto finish = [self, done = std::move(done)](std::optional<std::string> failure) {
        // Only the screen's own state depends on `self`; `done` is called even when the screen has
        // gone, so the caller still learns the result.
        if (self)
            self->setReviewBusy(false);
        if (done)
            done(std::move(failure));
    };
    // Attaching needs a patient. Without one the request falls through to `openPatient` with an
    // empty value, which is also how `savePatientCard` leaves an archived card.
    if (attachSelected && patient)
        m_workspace->attachSelectedImage(*patient, std::move(finish));
    else
        m_workspace->openPatient(std::move(patient), false, std::move(finish));
}

void PexamorFrameReview::choosePatient(std::optional<xray::XRayPatient> patient, bool attach)
{
    edit([](PexamorReviewState& s) { s.showPatients = false; });
    QPointer<PexamorFrameReview> self(this);
    // `selectPatient` clears the old failure before it starts, so the one recorded here belongs to
    // this choice.
    selectPatient(std::move(patient), attach, [self](std::optional<std::string> failure) {
        if (self && failure)
            self->edit([&](PexamorReviewState& s) { s.failure = *failure; });
    });
}

void PexamorFrameReview::startNewPatient()
{
    // The new id is not among the workspace's patients until the card is saved, and that is how
    // `patientEditorIsNew` recognises it.
    xray::XRayPatient blank;
    blank.id = core::Uuid::random();
    editPatient(blank);
}

void PexamorFrameReview::editPatient(const xray::XRayPatient& patient)
{
    edit([&](PexamorReviewState& s) {
        s.showPatients = false;
        s.patientEditor = patient;
    });
}

bool PexamorFrameReview::patientEditorIsNew() const
{
    if (!m_state.patientEditor)
        return false;
    const auto& patients = m_workspace->patients();
    return std::none_of(patients.begin(), patients.end(),
                        [&](const xray::XRayPatient& p) { return p.id == m_state.patientEditor->id; });
}

bool PexamorFrameReview::patientEditorCanAttach() const
{
    // Attaching is offered only for a new card, with no card open and an image selected, that is,
    // when the image on screen has no patient yet.
    return patientEditorIsNew() && !m_workspace->activePatient() && m_workspace->selectedImage();
}

void PexamorFrameReview::savePatientCard(const xray::XRayPatient& patient, bool attach, XRayWorkspace::Done done)
{
    // Determined before saving, since the saved card may be in this list afterwards and would no
    // longer look new.
    const bool isNew = std::none_of(m_workspace->patients().begin(), m_workspace->patients().end(),
                                    [&](const xray::XRayPatient& p) { return p.id == patient.id; });
    if (auto failure = m_workspace->savePatient(patient)) {
        // Unlike in `selectPatient`, `done` is called here without a test, so it must not be
        // empty.
        done(failure);
        return;
    }
    const auto& open = m_workspace->activePatient();
    // Three outcomes follow a save: archiving the open card closes it, a new card is opened (with
    // the image if `attach`), and an edit of a known card leaves the selection as it is. An unset
    // `archived` counts as not archived.
    if (patient.archived.value_or(false) && open && open->id == patient.id) {
        selectPatient(std::nullopt, false, std::move(done));
        return;
    }
    if (isNew) {
        selectPatient(patient, attach, std::move(done));
        return;
    }
    done(std::nullopt);
}

void PexamorFrameReview::saveNotes(const core::Uuid& image, xray::XRayImageNotes notes)
{
    m_workspace->setImageNotes(image, std::move(notes));
    m_workspace->saveImageEdits(image);
}

void PexamorFrameReview::requestDeletion(const core::Uuid& image)
{
    if (isBusy())
        return;
    edit([&](PexamorReviewState& s) { s.imagePendingDeletion = image; });
}

QString PexamorFrameReview::deletionMessage() const
{
    // The image may have left the workspace since the request; the title is then empty and the
    // quotes stand alone.
    const XRayImage* image = m_state.imagePendingDeletion ? m_workspace->image(*m_state.imagePendingDeletion) : nullptr;
    const QString title = image ? QString::fromStdString(image->title) : QString();
    return QStringLiteral("«") + title + QStringLiteral("» будет удалён из ") +
           (m_workspace->activePatient() ? QStringLiteral("карточки пациента") : QStringLiteral("сеанса")) +
           QStringLiteral(".");
}

void PexamorFrameReview::confirmDeletion()
{
    // Copied before the reset, and reset even when the deletion is refused, so the pending
    // question does not linger.
    const auto image = m_state.imagePendingDeletion;
    m_state.imagePendingDeletion.reset();
    if (!image || isBusy()) {
        emit changed();
        return;
    }
    m_state.failure.reset();
    m_state.notice.reset();
    if (auto failure = m_workspace->deleteImage(*image))
        m_state.failure = "Не удалось удалить снимок. " + *failure;
    else
        m_state.notice = "Снимок удалён";
    emit changed();
}

// The progress of one import, shared by its asynchronous steps. `next` is the index of the file to
// load next; `loadFailures` pairs a file's name with its message.
struct ImportRun {
    std::vector<std::filesystem::path> files;
    std::size_t next = 0;
    std::vector<std::pair<std::string, std::string>> loadFailures;
    std::function<void()> done;
};

void PexamorFrameReview::importFiles(std::expected<std::vector<std::filesystem::path>, std::string> result,
                                     std::function<void()> done)
{
    if (isBusy())
        return;
    setReviewBusy(true);
    m_state.failure.reset();
    m_state.notice.reset();
    emit changed();
    if (!result) {
        m_state.failure = result.error();
        // Lowered before `done`, so the caller may start another operation from it.
        setReviewBusy(false);
        if (done)
            done();
        return;
    }
    auto run = std::make_shared<ImportRun>();
    run->files = std::move(*result);
    run->done = std::move(done);
    importNext(std::move(run));
}

void PexamorFrameReview::importNext(std::shared_ptr<ImportRun> run)
{
    // Files are handled one after another: each callback calls this method again, and the end is
    // reached when `next` equals the file count. With three files of which one fails, the summary
    // names that file and its reason; with two failures it gives only their number. An empty list
    // ends at once.
    if (run->next >= run->files.size()) {
        std::optional<std::string> loadSummary;
        if (run->loadFailures.size() == 1) {
            const auto& [name, message] = run->loadFailures.front();
            loadSummary = "«" + name + "»: " + message;
        } else if (run->loadFailures.size() > 1) {
            loadSummary = "Не удалось открыть файлов: " + std::to_string(run->loadFailures.size()) + ".";
        }
        // An image kept without its patient must not be hidden by the load failures:
        // both are said.
        if (loadSummary)
            m_state.failure = m_state.failure ? *m_state.failure + " " + *loadSummary : *loadSummary;
        setReviewBusy(false);
        emit changed();
        if (run->done)
            run->done();
        return;
    }
    // Advanced before the load starts, so a file that fails is not tried again and the import
    // always moves on.
    const std::filesystem::path file = run->files[run->next++];
    desktop::runInBackground(
        "x-ray file import", this,
        [file] { return XRayImage::loadFile(file, core::Uuid::random(), std::nullopt, xrayNow()); },
        [this, run, file](desktop::BackgroundResult<std::expected<XRayImage, XRayLoadError>> loaded) {
            // A decoder that threw counts as a file that did not open; the others go on.
            if (!loaded) {
                run->loadFailures.emplace_back(file.filename().string(), loaded.error().message());
                importNext(run);
                return;
            }
            auto& image = *loaded;
            if (!image) {
                run->loadFailures.emplace_back(file.filename().string(), image.error().message);
                importNext(run);
                return;
            }
            // The workspace is not owned by the screen and may answer after the screen has gone;
            // the rest of the import then stops.
            QPointer<PexamorFrameReview> self(this);
            m_workspace->storeInActivePatient(std::move(*image), [self, run](std::optional<std::string> failure) {
                if (!self)
                    return;
                if (failure)
                    self->m_state.failure = "Снимок оставлен без пациента. " + *failure;
                self->importNext(run);
            });
        });
}

void PexamorFrameReview::rotateImage(const core::Uuid& image, bool clockwise)
{
    if (isBusy())
        return;
    // Rotation is an adjustment, which the original view leaves out, so the edited view is brought
    // back.
    if (m_workspace->selectedID() == image)
        m_state.showOriginal = false;
    xray::XRayAdjustments adjustments = m_workspace->imageAdjustments(image);
    // In a mirrored image a turn appears the other way round, so the direction is swapped: a
    // clockwise turn of an unmirrored image takes 3 to (3 + 1) % 4 = 0, of a mirrored one 0 to (0
    // + 3) % 4 = 3. Three is used in place of -1 because `%` in C++ would give a negative result
    // for 0 - 1.
    const int step = clockwise != adjustments.mirrored ? 1 : 3;
    adjustments.quarterTurns = (adjustments.quarterTurns + step) % 4;
    m_workspace->setImageAdjustments(adjustments, image);
    m_workspace->saveImageEdits(image);
}

void PexamorFrameReview::appendMark(const xray::XRayMark& mark, const core::Uuid& image)
{
    xray::XRayMarkup markup = m_workspace->imageMarkup(image);
    markup.marks.push_back(mark);
    m_workspace->setImageMarkup(image, std::move(markup));
    m_workspace->saveImageEdits(image);
}

void PexamorFrameReview::writeAdjustments(const xray::XRayAdjustments& adjustments)
{
    const auto selected = m_workspace->selectedID();
    // While the original is shown, adjustments must not change behind it.
    if (!selected || m_state.showOriginal)
        return;
    // Changed in the workspace only; `saveSelectedEdits` does the writing, so a run of small
    // changes can be saved once.
    m_workspace->setImageAdjustments(adjustments, *selected);
}

void PexamorFrameReview::saveSelectedEdits()
{
    if (const auto selected = m_workspace->selectedID())
        m_workspace->saveImageEdits(*selected);
}

void PexamorFrameReview::setTool(xray::XRayTool tool)
{
    edit([&](PexamorReviewState& s) { s.tool = tool; });
}

void PexamorFrameReview::applyScaleCalibration()
{
    m_state.showScaleCalibration = false;
    const std::optional<double> length = calibrationLengthMM(m_state.calibrationLength);
    const XRayImage* image = m_workspace->selectedImage();
    bool applied = false;
    if (image && length) {
        xray::XRayMarkup markup = m_workspace->imageMarkup(image->id);
        // `calibrate` works on a copy, so when it refuses, the workspace keeps its markup. No
        // image, an unusable length and a refusal here all end in the one message below.
        if (markup.calibrate(*length, image->preview.width(), image->preview.height(), image->calibratedPixelSize)) {
            // Copied first, because `image` points into the workspace and the change that follows
            // may not leave it valid.
            const core::Uuid id = image->id;
            m_workspace->setImageMarkup(id, std::move(markup));
            m_workspace->saveImageEdits(id);
            m_state.failure.reset();
            applied = true;
        }
    }
    if (!applied)
        m_state.failure = "Введите положительную длину последнего отрезка в миллиметрах.";
    emit changed();
}

void PexamorFrameReview::backUpOrRestoreLibrary(bool restore, const std::filesystem::path& folder,
                                                std::function<void()> done)
{
    if (isBusy())
        return;
    setReviewBusy(true);
    m_state.failure.reset();
    emit changed();
    QPointer<PexamorFrameReview> self(this);
    // The common ending of backup and restore. `failure` is assigned even when empty, so success
    // clears an old one, while a missing notice leaves the previous notice in place.
    const auto finish = [self, done](std::optional<std::string> notice, std::optional<std::string> failure) {
        if (self) {
            if (notice)
                self->m_state.notice = std::move(notice);
            self->m_state.failure = std::move(failure);
            self->setReviewBusy(false);
            emit self->changed();
        }
        if (done)
            done();
    };
    if (restore) {
        // A restore goes through the workspace, which shows the library's contents; a backup only
        // reads, so it works on the library directly below.
        m_workspace->restoreLibrary(folder, [finish](std::expected<xray::XRayLibrary::RestoreCounts, std::string> counts) {
            if (!counts) {
                finish(std::nullopt, counts.error());
                return;
            }
            std::string notice = "Восстановлено карточек: " + std::to_string(counts->cards) + " · снимков: " +
                                 std::to_string(counts->images);
            // Unreadable cards or images of the backup were left out: say so, as a backup does.
            if (counts->skippedCards > 0 || counts->skippedImages > 0)
                notice += " · пропущено карточек: " + std::to_string(counts->skippedCards) +
                          ", снимков: " + std::to_string(counts->skippedImages);
            finish(std::move(notice), std::nullopt);
        });
        return;
    }
    // `library` is copied into the task on this thread, so the background work does not touch the
    // workspace.
    desktop::runInBackground(
        "x-ray library backup", this, [library = m_workspace->library(), folder] { return library.backup(folder); },
        [finish](desktop::BackgroundResult<std::expected<xray::XRayLibrary::Backup, xray::XRayLibraryError>> run) {
            // `run` fails when the task itself threw, `backup` when the library reported an error.
            if (!run) {
                finish(std::nullopt, run.error().message());
                return;
            }
            const auto& backup = *run;
            if (!backup) {
                finish(std::nullopt, backup.error().message());
                return;
            }
            // Only the folder's name is shown, not its path. If either count is above zero both
            // are given, for example "пропущено карточек: 1, снимков: 0".
            std::string notice = "Резервная копия сохранена · " + backup->folder.filename().string();
            // Unreadable cards or images were left out: say so beside the folder.
            if (backup->skippedCards > 0 || backup->skippedImages > 0)
                notice += " · пропущено карточек: " + std::to_string(backup->skippedCards) +
                          ", снимков: " + std::to_string(backup->skippedImages);
            finish(std::move(notice), std::nullopt);
        });
}

void PexamorFrameReview::installModel(const std::filesystem::path& file, std::function<void()> done)
{
    if (isBusy() || !m_service.installModel)
        return;
    setReviewBusy(true);
    desktop::runInBackground(
        "x-ray model install", this, [install = m_service.installModel, file] { return install(file); },
        [this, done = std::move(done)](desktop::BackgroundResult<std::expected<std::filesystem::path, std::string>> run) {
            // Starts as an error and is then filled from `run`, so a task that threw and an
            // installer that refused are handled by the same branch.
            std::expected<std::filesystem::path, std::string> installed(std::unexpect, std::string());
            if (run)
                installed = std::move(*run);
            else
                installed = std::unexpected(run.error().message());
            if (installed) {
                // `correctionReady()` tests this path and a capture passes it to its job, so the
                // next capture uses the new model. On failure the previous path stays.
                m_state.modelURL = *installed;
                m_state.failure.reset();
            } else {
                m_state.failure = installed.error();
            }
            setReviewBusy(false);
            emit changed();
            if (done)
                done();
        });
}

} // namespace quor::xraymode
