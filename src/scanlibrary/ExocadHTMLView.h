// SPDX-License-Identifier: LicenseRef-Quor
// The exocad page of a scan that is still a page, shown locked down, and its controller.
#pragma once

#include "scanlibrary/ExocadPageRules.h"
#include "scanlibrary/ExocadWebPage.h"
#include "scans/ScanStandardView.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QLabel;

namespace quor::scanlibrary {


class ExocadHTMLController;

/// Shows the exocad page `url` through the page plugin, opened on first use. When the
/// plugin is missing the view says so instead. Main thread.
class ExocadHTMLView : public QWidget {
    Q_OBJECT
public:
    ExocadHTMLView(const std::filesystem::path& url, ExocadHTMLController& controller, QWidget* parent = nullptr);
    ~ExocadHTMLView() override;

    /// Loads `url` unless it is the page already shown.
    void setURL(const std::filesystem::path& url);
    ExocadWebPage* page() const { return m_page.get(); }
    /// The sentence shown in place of the page when the plugin could not be opened.
    std::optional<QString> failure() const;

private:
    std::unique_ptr<ExocadWebPage> m_page;
    QLabel* m_failure = nullptr;
    QPointer<ExocadHTMLController> m_controller;
};

/// Lets the scan viewer drive the shown page: camera presets and snapshots. Holds the
/// view weakly; with no view it does nothing.
class ExocadHTMLController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setView(ExocadHTMLView* view) { m_view = view; }
    ExocadHTMLView* view() const { return m_view; }
    void callViewerFunction(scans::ScanStandardView view);
    /// Hands a picture of the page to `done`; never calls it without a view.
    void snapshot(const std::function<void(const QImage&)>& done);

private:
    QPointer<ExocadHTMLView> m_view;
};

} // namespace quor::scanlibrary
