// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode's observable model: the open card, the strip's images, selection,
// comparison, the per-image edits and the library failure, over the patient library.
#pragma once

#include "xray/XRayLibrary.h"
#include "xraymode/XRayImage.h"

#include <QtCore/QObject>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor::xraymode {

/// Main thread only. Every library write comes before the matching change in memory.
/// Listing, loading, storing and restoring run off the main thread; their results are
/// applied when they arrive, except a list load or card opening that a newer one
/// superseded, which is dropped.
///
/// Unfiled images (captured or opened with no card open) are also kept in a session
/// folder when one is set, reloaded as unfiled by the first `loadLibrary`, and removed
/// from it once filed or deleted, so a quit does not lose them.
class XRayWorkspace : public QObject {
    Q_OBJECT
public:
    /// A failure's sentence; none for success.
    using Done = std::function<void(std::optional<std::string> failure)>;

    explicit XRayWorkspace(xray::XRayLibrary library, QObject* parent = nullptr);

    /// The folder that keeps unfiled images across runs (library format, one fixed card).
    void setSessionFolder(std::filesystem::path folder);

    const std::vector<XRayImage>& images() const { return m_images; }
    const std::vector<xray::XRayPatient>& patients() const { return m_patients; }
    const std::optional<xray::XRayPatient>& activePatient() const { return m_activePatient; }
    const std::optional<std::string>& libraryError() const { return m_libraryError; }
    const std::optional<core::Uuid>& selectedID() const { return m_selectedID; }
    const std::optional<core::Uuid>& compareID() const { return m_compareID; }
    bool showGrid() const { return m_showGrid; }
    const std::vector<XRayImage>& sessionImages() const { return m_sessionImages; }
    const std::optional<core::Uuid>& sessionSelection() const { return m_sessionSelection; }
    const std::map<core::Uuid, xray::XRayLibraryEntry>& records() const { return m_records; }
    const xray::XRayLibrary& library() const { return m_library; }

    void setLibraryError(std::optional<std::string> error);
    void setCompareID(std::optional<core::Uuid> id);
    void setShowGrid(bool on);
    void setImageMarkup(const core::Uuid& id, xray::XRayMarkup markup);
    void setImageNotes(const core::Uuid& id, xray::XRayImageNotes notes);

    const XRayImage* selectedImage() const;
    const XRayImage* compareImage() const;
    std::vector<const XRayImage*> comparisonCandidates() const;
    const XRayImage* image(const core::Uuid& id) const;
    xray::XRayAdjustments imageAdjustments(const core::Uuid& id) const;
    xray::XRayMarkup imageMarkup(const core::Uuid& id) const;
    xray::XRayImageNotes imageNotes(const core::Uuid& id) const;

    /// Lists the cards; a failure becomes `libraryError`. `done` runs when the list is in
    /// (or dropped as superseded).
    void loadLibrary(std::function<void()> done = {});
    void openPatient(std::optional<xray::XRayPatient> patient, bool reload, Done done);
    void attachSelectedImage(const xray::XRayPatient& patient, Done done);
    void storeInActivePatient(XRayImage image, Done done);
    std::optional<std::string> savePatient(const xray::XRayPatient& patient);
    std::optional<std::string> deleteImage(const core::Uuid& id);
    void selectImage(const core::Uuid& id);
    void addImage(XRayImage image);
    void setImageAdjustments(const xray::XRayAdjustments& adjustments, const core::Uuid& id);
    void saveImageEdits(const core::Uuid& id);
    void restoreLibrary(const std::filesystem::path& folder,
                        std::function<void(std::expected<xray::XRayLibrary::RestoreCounts, std::string>)> done);

    /// Unfiled images that only memory holds (no session folder set, or keeping one in it
    /// failed): the program's end loses them, so quitting asks first.
    std::size_t unfiledImagesAtRisk() const;

    /// The record the workspace files an image with: its id, title, date, source kind
    /// and current edits.
    xray::XRayLibraryEntry recordOf(const XRayImage& image) const;

    /// An image of a library record and its source bytes.
    static std::expected<XRayImage, std::string> imageOfStored(const xray::XRayLibrary::StoredImage& stored);

signals:
    void changed();

private:
    struct LoadedCard {
        std::vector<std::pair<XRayImage, xray::XRayLibraryEntry>> images;
        int unreadable = 0;
    };
    static std::expected<LoadedCard, std::string> loadCard(const xray::XRayLibrary& library, const core::Uuid& card);
    void applyOpened(std::optional<xray::XRayPatient> patient, LoadedCard loaded);
    void keepUnfiled(const XRayImage& image);
    void forgetUnfiled(const core::Uuid& id);
    void loadSession();

    xray::XRayLibrary m_library;
    std::vector<XRayImage> m_images;
    std::vector<xray::XRayPatient> m_patients;
    std::optional<xray::XRayPatient> m_activePatient;
    std::optional<std::string> m_libraryError;
    std::optional<core::Uuid> m_selectedID;
    std::optional<core::Uuid> m_compareID;
    bool m_showGrid = false;
    std::vector<XRayImage> m_sessionImages;
    std::optional<core::Uuid> m_sessionSelection;
    std::map<core::Uuid, xray::XRayAdjustments> m_adjustments;
    std::map<core::Uuid, xray::XRayMarkup> m_markup;
    std::map<core::Uuid, xray::XRayImageNotes> m_notes;
    std::map<core::Uuid, xray::XRayLibraryEntry> m_records;
    std::uint64_t m_listGeneration = 0;
    std::uint64_t m_openGeneration = 0;
    std::optional<xray::XRayLibrary> m_session;
    bool m_sessionLoaded = false;
    std::set<core::Uuid> m_sessionKept;
};

/// The images of library records, side by side on the shared pool (a card's sensor
/// frames each need their display rendering); one result per record, in order.
std::vector<std::expected<XRayImage, std::string>>
imagesOfStored(const std::vector<xray::XRayLibrary::StoredImage>& stored);

/// The card id under which the session folder keeps unfiled images.
core::Uuid sessionCardID();

} // namespace quor::xraymode
