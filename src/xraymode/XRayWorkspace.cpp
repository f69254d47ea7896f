// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayWorkspace.h"

#include "desktop/BackgroundTask.h"
#include "platform/Log.h"

#include <algorithm>
#include <type_traits>

namespace quor::xraymode {

namespace {

// Turns the library's error into the plain text that callbacks and m_libraryError carry.
std::string describe(const xray::XRayLibraryError& error)
{
    return error.message();
}

/// A library step that threw (out of memory, a decoder's exception) reads as one that
/// failed with the runner's sentence.
template <typename Value, typename Error>
std::expected<Value, std::string> flattened(desktop::BackgroundResult<std::expected<Value, Error>> result)
{
    // Two layers can fail: the outer result when the task itself threw, the inner one when the
    // library step reported an error. The outer one must be tested first, because without it there
    // is no inner result to look at.
    if (!result)
        return std::unexpected(result.error().message());
    if (!*result) {
        // The choice is made at compile time because both error types occur: loadCard() already
        // reports a string, while the library calls report an XRayLibraryError, and describe()
        // takes only the latter.
        if constexpr (std::is_same_v<Error, std::string>)
            return std::unexpected(std::move(result->error()));
        else
            return std::unexpected(describe(result->error()));
    }
    // A void step has no value to move out, so success is an empty expected.
    if constexpr (std::is_void_v<Value>)
        return {};
    else
        return std::move(**result);
}

// An id without an entry is simply ignored, so a caller needn't check whether the image was ever
// edited.
template <typename Map> void eraseKey(Map& map, const core::Uuid& id)
{
    map.erase(id);
}

} // namespace

// The session folder keeps its images under this one card id. It has to stay the same between
// runs: with another value loadSession() would no longer find what an earlier run stored. The
// literal is dereferenced without a test, so it must remain a valid UUID.
core::Uuid sessionCardID()
{
    static const core::Uuid id = *core::Uuid::parse("5E551014-0000-4000-8000-000000000000");
    return id;
}

XRayWorkspace::XRayWorkspace(xray::XRayLibrary library, QObject* parent)
    : QObject(parent), m_library(std::move(library))
{
}

// Must come before the first loadLibrary(), which tries to read the session only once. Without a
// folder unfiled images live in memory only and unfiledImagesAtRisk() counts them all.
void XRayWorkspace::setSessionFolder(std::filesystem::path folder)
{
    m_session.emplace(std::move(folder));
}

void XRayWorkspace::setLibraryError(std::optional<std::string> error)
{
    // An unchanged value sends no changed() signal, so listeners aren't refreshed for nothing. The
    // other two setters below that compare first work the same way.
    if (m_libraryError == error)
        return;
    m_libraryError = std::move(error);
    emit changed();
}

void XRayWorkspace::setCompareID(std::optional<core::Uuid> id)
{
    if (m_compareID == id)
        return;
    m_compareID = id;
    emit changed();
}

void XRayWorkspace::setShowGrid(bool on)
{
    if (m_showGrid == on)
        return;
    m_showGrid = on;
    emit changed();
}

// Changes only the copy in memory. The markup gets to disk when saveImageEdits() is called for
// this image; the same holds for notes and adjustments.
void XRayWorkspace::setImageMarkup(const core::Uuid& id, xray::XRayMarkup markup)
{
    m_markup[id] = std::move(markup);
    emit changed();
}

void XRayWorkspace::setImageNotes(const core::Uuid& id, xray::XRayImageNotes notes)
{
    m_notes[id] = std::move(notes);
    emit changed();
}

// The pointer leads into m_images. Adding or deleting an image or opening a card can invalidate
// it, so it must not be kept across such calls or a background task.
const XRayImage* XRayWorkspace::image(const core::Uuid& id) const
{
    const auto it = std::find_if(m_images.begin(), m_images.end(), [&](const XRayImage& i) { return i.id == id; });
    return it == m_images.end() ? nullptr : &*it;
}

const XRayImage* XRayWorkspace::selectedImage() const
{
    return m_selectedID ? image(*m_selectedID) : nullptr;
}

// An image is never compared with itself: equal ids count as no comparison.
const XRayImage* XRayWorkspace::compareImage() const
{
    if (!m_compareID || m_compareID == m_selectedID)
        return nullptr;
    return image(*m_compareID);
}

// Lists at most three images: the compared one first, then the rest from the end of the strip
// backwards. With A, B, C, D, E in the strip, E selected and B compared, the result is B, D, C.
std::vector<const XRayImage*> XRayWorkspace::comparisonCandidates() const
{
    std::vector<const XRayImage*> candidates;
    if (const XRayImage* compared = compareImage())
        candidates.push_back(compared);
    for (auto it = m_images.rbegin(); it != m_images.rend() && candidates.size() < 3; ++it) {
        if (it->id == m_selectedID || it->id == m_compareID)
            continue;
        candidates.push_back(&*it);
    }
    return candidates;
}

xray::XRayAdjustments XRayWorkspace::imageAdjustments(const core::Uuid& id) const
{
    // Looks up with find() because operator[] would add an entry. An image that was never edited
    // gets default values; markup and notes below do the same.
    const auto it = m_adjustments.find(id);
    return it == m_adjustments.end() ? xray::XRayAdjustments{} : it->second;
}

xray::XRayMarkup XRayWorkspace::imageMarkup(const core::Uuid& id) const
{
    const auto it = m_markup.find(id);
    return it == m_markup.end() ? xray::XRayMarkup{} : it->second;
}

xray::XRayImageNotes XRayWorkspace::imageNotes(const core::Uuid& id) const
{
    const auto it = m_notes.find(id);
    return it == m_notes.end() ? xray::XRayImageNotes{} : it->second;
}

std::size_t XRayWorkspace::unfiledImagesAtRisk() const
{
    // With a card open the unfiled images wait in the session list.
    const std::vector<XRayImage>& unfiled = m_activePatient ? m_sessionImages : m_images;
    // An image is at risk if no copy of it is in the session folder: with no folder that is each
    // unfiled image, otherwise those missing from m_sessionKept. Three unfiled images of which two
    // were kept give 1.
    return static_cast<std::size_t>(std::ranges::count_if(
        unfiled, [this](const XRayImage& image) { return !m_session || !m_sessionKept.contains(image.id); }));
}

// Combines the image's own data with the edits held in the maps at this moment. Later edits don't
// reach the returned record.
xray::XRayLibraryEntry XRayWorkspace::recordOf(const XRayImage& image) const
{
    xray::XRayLibraryEntry entry;
    entry.id = image.id;
    entry.title = image.title;
    entry.date = image.date;
    entry.source = image.sourceKind();
    entry.adjustments = imageAdjustments(image.id);
    entry.markup = imageMarkup(image.id);
    entry.notes = imageNotes(image.id);
    return entry;
}

std::expected<XRayImage, std::string> XRayWorkspace::imageOfStored(const xray::XRayLibrary::StoredImage& stored)
{
    const xray::XRayLibraryEntry& entry = stored.entry;
    if (entry.source == xray::XRayLibraryEntry::Source::pexamor) {
        // A sensor source is raw pixel data of one fixed size. Any other length is refused before
        // pixels are built from it.
        if (stored.source.size() != xray::sensorSourceByteCount)
            return std::unexpected(std::string(xray::failureMessage(xray::XRayImageFailure::rendering)));
        auto frame = std::make_shared<sensor::PexamorCorrectedFrame>();
        frame->pixels.resize(stored.source.size() / 2);
        // Each pixel is two bytes, the low one first: 0x34, 0x12 gives 0x1234.
        for (std::size_t i = 0; i < frame->pixels.size(); ++i)
            frame->pixels[i] = static_cast<std::uint16_t>(stored.source[2 * i] | (stored.source[2 * i + 1] << 8U));
        auto image = XRayImage::fromFrame(std::move(frame), entry.id, entry.title, entry.date, std::nullopt);
        if (!image)
            return std::unexpected(std::string(xray::failureMessage(image.error())));
        return std::move(*image);
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(stored.source);
    auto image = XRayImage::fromBytes(std::move(bytes), std::string(xray::sourceFileName(entry.source)), entry.id,
                                      entry.title, entry.date);
    if (!image)
        return std::unexpected(image.error().message);
    return std::move(*image);
}

// Runs on a background thread for patient cards and for the session folder alike. It works only on
// the library passed in and returns its result, so workspace members must not be used here.
std::expected<XRayWorkspace::LoadedCard, std::string> XRayWorkspace::loadCard(const xray::XRayLibrary& library,
                                                                             const core::Uuid& card)
{
    auto list = library.loadImages(card);
    if (!list)
        return std::unexpected(describe(list.error()));
    LoadedCard loaded;
    loaded.unreadable = list->unreadable;
    auto images = imagesOfStored(list->images);
    // Results and stored images correspond by index, which is how each image gets its own record.
    // One that can't be decoded is added to the unreadable count, and the rest of the card still
    // opens.
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!images[i]) {
            ++loaded.unreadable;
            continue;
        }
        loaded.images.emplace_back(std::move(*images[i]), list->images[i].entry);
    }
    return loaded;
}

void XRayWorkspace::loadLibrary(std::function<void()> done)
{
    // Loads can overlap. Each takes a new number and applies its result only if no later one has
    // started, so a slow old listing can't replace a newer one.
    const std::uint64_t generation = ++m_listGeneration;
    if (!m_sessionLoaded)
        loadSession();
    // The task gets its own copy of the library object and doesn't touch the workspace from the
    // other thread.
    desktop::runInBackground(
        "x-ray patient list", this, [library = m_library] { return library.listPatients(); },
        [this, generation, done = std::move(done)](
            desktop::BackgroundResult<std::expected<xray::XRayLibrary::PatientList, xray::XRayLibraryError>> listed) {
            if (generation == m_listGeneration) {
                auto list = flattened(std::move(listed));
                if (list) {
                    m_patients = std::move(list->patients);
                    if (list->skipped > 0)
                        m_libraryError = "Не удалось прочитать карточек пациентов: " + std::to_string(list->skipped) + ".";
                } else {
                    // After a failure the previous patient list stays in place and only the
                    // message changes.
                    m_libraryError = "Не удалось прочитать библиотеку. " + list.error();
                }
                emit changed();
            }
            // Called for a superseded or failed load too. It carries no error; a failure is found
            // only in m_libraryError.
            if (done)
                done();
        });
}

void XRayWorkspace::openPatient(std::optional<xray::XRayPatient> patient, bool reload, Done done)
{
    const std::optional<core::Uuid> current = m_activePatient ? std::optional(m_activePatient->id) : std::nullopt;
    const std::optional<core::Uuid> wanted = patient ? std::optional(patient->id) : std::nullopt;
    // Asking for what is already open ends at once, with `done` called before this function
    // returns. `reload` bypasses this when the card has changed on disk.
    if (!reload && current == wanted) {
        if (done)
            done(std::nullopt);
        return;
    }
    // Counted for closing a card as well. A card still loading at that moment then finds a newer
    // number and doesn't open after the user has left it.
    const std::uint64_t generation = ++m_openGeneration;
    if (!patient) {
        applyOpened(std::nullopt, {});
        if (done)
            done(std::nullopt);
        return;
    }
    // The id is taken before either closure is built: their captures are made in an
    // unspecified order, and the second one moves the card away.
    const core::Uuid card = patient->id;
    desktop::runInBackground(
        "x-ray card", this, [library = m_library, card] { return loadCard(library, card); },
        [this, generation, patient = std::move(patient),
         done = std::move(done)](desktop::BackgroundResult<std::expected<LoadedCard, std::string>> opened) mutable {
            auto loaded = flattened(std::move(opened));
            // A newer opening superseded this one: its result is dropped unseen.
            if (generation != m_openGeneration) {
                if (done)
                    done(std::nullopt);
                return;
            }
            // A card that can't be read leaves the current one open and unchanged; only `done`
            // hears of the failure.
            if (!loaded) {
                if (done)
                    done(loaded.error());
                return;
            }
            // Applied before `done` runs, so the callback already finds the new card's images, as
            // attachSelectedImage() needs for its selection.
            applyOpened(std::move(patient), std::move(*loaded));
            if (done)
                done(std::nullopt);
        });
}

void XRayWorkspace::applyOpened(std::optional<xray::XRayPatient> patient, LoadedCard loaded)
{
    // Leaving the unfiled strip parks its images and selection for the return. Leaving a card
    // removes that card's edits from the shared maps, while the entries of parked images stay.
    // Edits not yet written by saveImageEdits() are gone with the card.
    if (!m_activePatient) {
        m_sessionImages = m_images;
        m_sessionSelection = m_selectedID;
    } else {
        for (const auto& [id, record] : m_records) {
            eraseKey(m_adjustments, id);
            eraseKey(m_markup, id);
            eraseKey(m_notes, id);
        }
    }
    // Cleared only now, because the loop above needs the ids to know which edits belong to the
    // card.
    m_records.clear();
    m_activePatient = std::move(patient);
    m_compareID.reset();
    m_showGrid = false;
    if (m_activePatient) {
        m_images.clear();
        for (auto& [image, record] : loaded.images) {
            m_adjustments[image.id] = record.adjustments;
            m_markup[image.id] = record.markup;
            m_notes[image.id] = record.notes;
            m_records[image.id] = record;
            // Moved last: the lines above still read the image's id.
            m_images.push_back(std::move(image));
        }
        m_selectedID = m_images.empty() ? std::nullopt : std::optional(m_images.back().id);
        // Also clears an older message when every image of the card could be read.
        m_libraryError = loaded.unreadable > 0
                             ? std::optional("Не удалось открыть снимков в карточке: " + std::to_string(loaded.unreadable) + ".")
                             : std::nullopt;
    } else {
        m_images = m_sessionImages;
        m_selectedID = m_sessionSelection;
        m_libraryError.reset();
    }
    // Sent once, after card, images, selection and edits agree again; a signal sent earlier would
    // show listeners a mixture of two cards.
    emit changed();
}

void XRayWorkspace::storeInActivePatient(XRayImage image, Done done)
{
    if (!m_activePatient) {
        // The copy for the session folder is made first, because addImage() takes the image away.
        keepUnfiled(image);
        addImage(std::move(image));
        if (done)
            done(std::nullopt);
        return;
    }
    // The target card is fixed at the start. If the user opens another card while the file is
    // written, the image still goes to the one that was open when it arrived.
    const core::Uuid card = m_activePatient->id;
    xray::XRayLibraryEntry record = recordOf(image);
    // The bytes are taken before either closure is built: their captures are made in an
    // unspecified order, and the second one moves the image away (GCC builds it first).
    std::vector<std::uint8_t> bytes = image.sourceBytes();
    desktop::runInBackground(
        "x-ray image store", this,
        [library = m_library, card, record, bytes = std::move(bytes)] { return library.storeImage(card, record, bytes); },
        [this, card, record, image = std::move(image),
         done = std::move(done)](desktop::BackgroundResult<std::expected<void, xray::XRayLibraryError>> result) mutable {
            const auto stored = flattened(std::move(result));
            if (stored) {
                // If a different card is open by now, the image is safely on disk in its own card
                // and doesn't belong in the current strip.
                if (m_activePatient && m_activePatient->id == card) {
                    // Entered before addImage() sends changed(), so a listener that saves edits at
                    // once finds the record.
                    m_records[image.id] = record;
                    addImage(std::move(image));
                }
                if (done)
                    done(std::nullopt);
                return;
            }
            // The image is kept unfiled. With no card open any more it joins the strip at
            // once; parked in the session list it would be overwritten by the next opening.
            keepUnfiled(image);
            if (!m_activePatient) {
                addImage(std::move(image));
            } else {
                m_sessionSelection = image.id;
                m_sessionImages.push_back(std::move(image));
                emit changed();
            }
            if (done)
                done(stored.error());
        });
}

void XRayWorkspace::attachSelectedImage(const xray::XRayPatient& patient, Done done)
{
    const XRayImage* selected = selectedImage();
    // Applies only to unfiled images. With a card open or nothing selected there is no work, and
    // `done` gets no failure.
    if (m_activePatient || !selected) {
        if (done)
            done(std::nullopt);
        return;
    }
    // Copied because the pointer leads into m_images, which may change while the task runs.
    XRayImage image = *selected;
    const xray::XRayLibraryEntry record = recordOf(image);
    desktop::runInBackground(
        "x-ray image attach", this,
        [library = m_library, card = patient.id, record, bytes = image.sourceBytes()] {
            return library.storeImage(card, record, bytes);
        },
        [this, patient, id = image.id,
         done = std::move(done)](desktop::BackgroundResult<std::expected<void, xray::XRayLibraryError>> result) mutable {
            if (const auto stored = flattened(std::move(result)); !stored) {
                if (done)
                    done(stored.error());
                return;
            }
            // The session copy is removed only after the card has stored the image, so a failed
            // attach loses nothing.
            forgetUnfiled(id);
            // Must happen before openPatient(), which parks the current strip as the unfiled list.
            // An image left in it would return as unfiled once the card is closed.
            std::erase_if(m_images, [&](const XRayImage& i) { return i.id == id; });
            m_selectedID = m_images.empty() ? std::nullopt : std::optional(m_images.back().id);
            emit changed();
            openPatient(patient, false, [this, id, done = std::move(done)](std::optional<std::string> failure) {
                // Opening a card selects its last image, which need not be the attached one.
                if (!failure)
                    selectImage(id);
                if (done)
                    done(failure);
            });
        });
}

std::optional<std::string> XRayWorkspace::savePatient(const xray::XRayPatient& patient)
{
    // Writes on the calling thread and before any change in memory, so after a failure the lists
    // still match the disk.
    if (auto saved = m_library.savePatient(patient); !saved)
        return describe(saved.error());
    // Replaces a card with the same id or adds a new one. The changed card moves to the end of
    // m_patients, which doesn't show in the patient list because that sorts by name.
    std::erase_if(m_patients, [&](const xray::XRayPatient& p) { return p.id == patient.id; });
    m_patients.push_back(patient);
    // The open card is held as a separate copy and has to be updated too, or it would keep the old
    // name and number.
    if (m_activePatient && m_activePatient->id == patient.id)
        m_activePatient = patient;
    emit changed();
    return std::nullopt;
}

std::optional<std::string> XRayWorkspace::deleteImage(const core::Uuid& id)
{
    const auto it = std::find_if(m_images.begin(), m_images.end(), [&](const XRayImage& i) { return i.id == id; });
    // An unknown id counts as already deleted and gives no error.
    if (it == m_images.end())
        return std::nullopt;
    if (m_activePatient) {
        // The file goes first. If that fails, the function returns with the strip, selection and
        // edits untouched.
        if (auto deleted = m_library.deleteImage(m_activePatient->id, id); !deleted)
            return describe(deleted.error());
    } else {
        forgetUnfiled(id);
    }
    // Taken before erase(), which invalidates the iterator.
    const auto index = static_cast<std::size_t>(it - m_images.begin());
    m_images.erase(it);
    m_records.erase(id);
    m_adjustments.erase(id);
    m_markup.erase(id);
    m_notes.erase(id);
    if (m_compareID == id)
        m_compareID.reset();
    // The selection moves to the image that slid into the gap, or to the new last one. In a strip
    // of four, deleting index 1 selects index 1 again; deleting index 3 leaves three images and
    // min(3, 2) gives 2.
    if (m_selectedID == id) {
        if (m_images.empty())
            m_selectedID.reset();
        else
            m_selectedID = m_images[std::min(index, m_images.size() - 1)].id;
        // The neighbour just selected may be the compared image, which would then be compared with
        // itself.
        if (m_compareID && m_compareID == m_selectedID)
            m_compareID.reset();
    }
    // Deleting from four images down to three closes the grid.
    if (m_images.size() <= 3)
        m_showGrid = false;
    emit changed();
    return std::nullopt;
}

void XRayWorkspace::selectImage(const core::Uuid& id)
{
    if (!image(id))
        return;
    // Selecting the compared image swaps the two: with A selected and B compared, choosing B
    // leaves B selected and A compared.
    if (m_compareID == id)
        m_compareID = m_selectedID;
    m_selectedID = id;
    emit changed();
}

void XRayWorkspace::addImage(XRayImage image)
{
    // Read before the move. The changed() signal comes from selectImage(), so none is sent here.
    const core::Uuid id = image.id;
    m_images.push_back(std::move(image));
    selectImage(id);
}

void XRayWorkspace::setImageAdjustments(const xray::XRayAdjustments& adjustments, const core::Uuid& id)
{
    m_adjustments[id] = adjustments;
    emit changed();
}

void XRayWorkspace::saveImageEdits(const core::Uuid& id)
{
    // m_records has entries only for images of the open card, so a missing record means the image
    // is unfiled or not known here.
    const auto record = m_records.find(id);
    if (!m_activePatient || record == m_records.end()) {
        // Unfiled images keep their edits in the session folder, quietly.
        if (m_session && m_sessionKept.contains(id)) {
            // image() searches the visible strip only. While a card is open the unfiled images are
            // parked, and nothing is written for them.
            if (const XRayImage* unfiled = image(id))
                (void)m_session->saveEntry(sessionCardID(), recordOf(*unfiled));
        }
        return;
    }
    // Starts from the stored record, so title, date and source stay as they were and only the
    // three kinds of edits change.
    xray::XRayLibraryEntry entry = record->second;
    entry.adjustments = imageAdjustments(id);
    entry.markup = imageMarkup(id);
    entry.notes = imageNotes(id);
    if (auto saved = m_library.saveEntry(m_activePatient->id, entry); !saved) {
        m_libraryError = "Не удалось сохранить изменения снимка. " + describe(saved.error());
        emit changed();
        return;
    }
    // Updated only after the file was written, so m_records keeps describing what is on disk.
    record->second = std::move(entry);
}

void XRayWorkspace::restoreLibrary(
    const std::filesystem::path& folder,
    std::function<void(std::expected<xray::XRayLibrary::RestoreCounts, std::string>)> done)
{
    using Restored = std::expected<xray::XRayLibrary::RestoreCounts, xray::XRayLibrary::RestoreError>;
    desktop::runInBackground(
        "x-ray library restore", this, [library = m_library, folder] { return library.restore(folder); },
        [this, done = std::move(done)](desktop::BackgroundResult<Restored> result) {
            // Three outcomes follow: the task threw, the restore stopped with an error, or it
            // finished. `done` is called without a test in each of them, so the caller has to
            // supply it.
            if (!result) {
                // The restore broke off somewhere: what it merged stays on disk, show it.
                loadLibrary();
                done(std::unexpected(result.error().message()));
                return;
            }
            const Restored& restored = *result;
            if (!restored) {
                std::string message = describe(restored.error().error);
                const auto added = restored.error().added;
                // The counts are added only if something was merged before the error, for example
                // two cards and no images.
                if (added.cards > 0 || added.images > 0)
                    message += " Уже добавлено карточек: " + std::to_string(added.cards) + ", снимков: " +
                               std::to_string(added.images) + ".";
                // What was merged stays on disk: show it.
                loadLibrary();
                done(std::unexpected(std::move(message)));
                return;
            }
            const auto counts = *restored;
            // Runs after the open card has been read again, or directly when none is open. The
            // caller hears of success only once the patient list has been loaded as well.
            const auto finish = [this, counts, done](std::optional<std::string> failure) {
                if (failure) {
                    done(std::unexpected(*failure));
                    return;
                }
                loadLibrary([counts, done] { done(counts); });
            };
            // `reload` must be true: the card is already open, and openPatient() would otherwise
            // return without reading the restored images.
            if (m_activePatient)
                openPatient(m_activePatient, true, finish);
            else
                finish(std::nullopt);
        });
}

void XRayWorkspace::keepUnfiled(const XRayImage& image)
{
    if (!m_session)
        return;
    const core::Uuid card = sessionCardID();
    // Images are stored under a card, so the first unfiled image creates a holder card for the
    // session. Later ones find its file and skip this.
    if (!std::filesystem::exists(m_session->cardFolder(card) / xray::patientFileName)) {
        xray::XRayPatient holder;
        holder.id = card;
        holder.name = "Сеанс";
        if (auto saved = m_session->savePatient(holder); !saved) {
            platform::Logger("xray").error("Session folder unavailable: " + saved.error().message());
            return;
        }
    }
    // A failure is only logged and the image stays usable in memory. Its id isn't added to
    // m_sessionKept, so unfiledImagesAtRisk() counts it.
    if (auto stored = m_session->storeImage(card, recordOf(image), image.sourceBytes()); !stored) {
        platform::Logger("xray").error("Unfiled image not kept in the session folder: " + stored.error().message());
        return;
    }
    m_sessionKept.insert(image.id);
}

void XRayWorkspace::forgetUnfiled(const core::Uuid& id)
{
    if (!m_session || !m_sessionKept.contains(id))
        return;
    (void)m_session->deleteImage(sessionCardID(), id);
    // Forgotten whether or not the file could be deleted, so later edits are no longer written to
    // the session copy.
    m_sessionKept.erase(id);
}

void XRayWorkspace::loadSession()
{
    // Set before the folder test and before the task starts, so later calls of loadLibrary() don't
    // read the session again.
    m_sessionLoaded = true;
    if (!m_session)
        return;
    desktop::runInBackground(
        "x-ray session", this, [session = *m_session] { return loadCard(session, sessionCardID()); },
        [this](desktop::BackgroundResult<std::expected<LoadedCard, std::string>> result) {
            if (!result) {
                // The kept images stay on disk for the next run; this one is told.
                setLibraryError(result.error().message());
                return;
            }
            auto& loaded = *result;
            // The result isn't passed through flattened() because the two failures are treated
            // differently: a thrown error is reported above, while an unreadable or empty session
            // card is passed over silently.
            if (!loaded || loaded->images.empty())
                return;
            for (auto& [image, record] : loaded->images) {
                // Images may have arrived while the folder was being read; those already in the
                // strip or kept in the session are skipped, so none appears twice. `this->` is
                // needed because the loop variable hides the method of the same name.
                if (this->image(image.id) || m_sessionKept.contains(image.id))
                    continue;
                m_sessionKept.insert(image.id);
                m_adjustments[image.id] = record.adjustments;
                m_markup[image.id] = record.markup;
                m_notes[image.id] = record.notes;
                // The user may have opened a card in the meantime. Restored images then join the
                // parked list and appear when the card is closed, instead of mixing with the
                // patient's own.
                if (m_activePatient) {
                    m_sessionSelection = image.id;
                    m_sessionImages.push_back(std::move(image));
                } else {
                    m_selectedID = image.id;
                    m_images.push_back(std::move(image));
                }
            }
            emit changed();
        });
}

} // namespace quor::xraymode
