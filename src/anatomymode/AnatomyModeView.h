// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy mode's screen of one series: gets the volume and its GPU texture from the
// store (cached or built, with progress), shows a failure note when that fails, and hosts
// the anatomy workspace once the volume exists.
#pragma once

#include "library/LibraryStore.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>

namespace quor::desktop {
class UserDefaults;
}
namespace quor::volume {
class VolumeWorkCancellation;
}

namespace quor::anatomymode {

class AnatomyView;
class WaitNote;

/// Shows, in this order of precedence: the build's failure sentence, the graphics-card note
/// when no texture could be made, the progress block while the volume builds, else the
/// workspace. Coming on screen reuses the store's cached volume and texture or starts the
/// build; leaving the screen cancels the one running task (the store's shared build goes
/// on). Its steps go to the anatomy log as "[Anatomy] AnatomyModeView..." lines with the
/// last ten characters of the series id and the error's kind, never paths or names.
/// Main thread only.
class AnatomyModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr char textureFailedText[] =
        "Видеокарта не смогла подготовить 3D-объём. MPR и «Пано» работают как обычно.";
    static constexpr char buildingText[] = "Сборка 3D-объёма…";

    AnatomyModeView(dicom::DicomSeriesPtr series, library::LibraryStore& store,
                    desktop::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~AnatomyModeView() override;

    /// The hosting mode became the active one (true) or was left; handed to the workspace.
    void setRendererActive(bool active);
    void setPillTrailing(double trailing);

    const library::LibraryStore::VolumePtr& volume() const { return m_volume; }
    const library::LibraryStore::TexturePtr& volumeTexture() const { return m_volumeTex; }
    const std::optional<std::string>& buildError() const { return m_buildError; }
    double buildProgress() const { return m_buildProgress; }
    bool textureFailed() const { return m_textureFailed; }
    bool hasTask() const { return m_task != nullptr; }
    AnatomyView* workspace() const { return m_workspace; }
    /// The widget in front: the failure note, the progress block or the workspace.
    QWidget* shownContent() const { return m_shown; }

    /// The last ten characters of a series id (all of a shorter one).
    static std::string shortID(const std::string& seriesID);
    /// The log's name of a build error kind.
    static std::string errorKindName(volume::VolumeBuilder::BuildError::Kind kind);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void appear();
    void cancelTask();
    void startTextureTask();
    void buildVolume();
    void refresh();
    void setProgress(std::int64_t done, std::int64_t total);

    dicom::DicomSeriesPtr m_series;
    library::LibraryStore& m_store;
    desktop::UserDefaults* m_defaults;
    library::LibraryStore::VolumePtr m_volume;
    library::LibraryStore::TexturePtr m_volumeTex;
    std::optional<std::string> m_buildError;
    double m_buildProgress = 0.0;
    /// The one running task: its cancellation flag, shared with the store's request.
    std::shared_ptr<volume::VolumeWorkCancellation> m_task;
    bool m_textureFailed = false;
    bool m_rendererActive = true;
    double m_pillTrailing = 0.0;

    QWidget* m_shown = nullptr;
    QWidget* m_note = nullptr;
    WaitNote* m_progressBlock = nullptr;
    AnatomyView* m_workspace = nullptr;
};

} // namespace quor::anatomymode
