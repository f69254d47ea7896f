// SPDX-License-Identifier: LicenseRef-Quor
// Which scan models are drawn as contours over which CT series, shown or not and how opaque.
#pragma once

#include "scans/IOSContourModel.h"
#include "scans/LoadedScanModel.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanlibrary {

/// The program's one store of scan contours over CT slices: the series they belong to,
/// the models, whether they are shown and their opacity. `revision` grows with every
/// update, even one with equal models, so panes always recut. A write that leaves a
/// field unchanged signals nothing (every write of the models signals). Main thread.
class IOSContourStore final : public QObject {
    Q_OBJECT
public:
    using Models = std::shared_ptr<const std::vector<scans::IOSContourModel>>;

    explicit IOSContourStore(QObject* parent = nullptr);
    static IOSContourStore& shared();

    const std::optional<std::string>& seriesUID() const { return m_seriesUID; }
    /// Never null; shared so that every pane holds the same list without copying meshes.
    const Models& models() const { return m_models; }
    bool isVisible() const { return m_isVisible; }
    double opacity() const { return m_opacity; }
    std::int64_t revision() const { return m_revision; }

    void setVisible(bool visible);
    void setOpacity(double opacity);

    /// Sets the series, then the models, then counts a revision.
    void update(std::optional<std::string> seriesUID, std::vector<scans::IOSContourModel> models);
    /// Drops the contours of these models (a deleted scan's) and keeps the others; nothing
    /// changes, and nothing signals, when none of them is held.
    void removeModels(const std::vector<core::Uuid>& modelIDs);
    /// The scan viewer's form: every loaded model except CT surfaces becomes a contour
    /// model, and the contours are shown.
    void updateFromScan(std::optional<std::string> seriesUID, const std::vector<scans::LoadedScanModel>& models);

    /// The store belongs to `seriesUID` and holds at least one model, shown or hidden:
    /// only then has that series' workspace a scan to show or hide.
    bool holdsModelsFor(const std::string& seriesUID) const;
    /// The models to draw over `seriesUID`'s slices: none when the contours are hidden
    /// or belong to another series.
    Models shownFor(const std::string& seriesUID) const;

signals:
    void seriesUIDChanged();
    void modelsChanged();
    void isVisibleChanged();
    void opacityChanged();
    void revisionChanged();

private:
    std::optional<std::string> m_seriesUID;
    Models m_models = std::make_shared<const std::vector<scans::IOSContourModel>>();
    bool m_isVisible = true;
    double m_opacity = 0.9;
    std::int64_t m_revision = 0;
};

} // namespace quor::scanlibrary
