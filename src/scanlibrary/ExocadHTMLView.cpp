// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ExocadHTMLView.h"

#include "desktop/GpuContext.h"
#include "platform/PluginLibrary.h"
#include "platform/Log.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::scanlibrary {

// Fills a widget either with the page object made by the plugin or with a label that gives the
// reason it could not be shown. The constructor settles this once: m_page and m_failure are never
// both set, and the other methods test for them. It then registers the view with the controller,
// which forwards camera and snapshot requests to the page while both exist.
ExocadHTMLView::ExocadHTMLView(const std::filesystem::path& url, ExocadHTMLController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // QtWebEngine is large: it is loaded only when an exocad page is first shown. It
    // draws through Qt's global share context, which the GPU context makes.
    (void)desktop::GpuContext::shared();
    const auto entry = platform::PluginLibrary::entry<ExocadWebPagePlugin::Entry>(
        platform::PluginLibrary::pathOf(ExocadWebPagePlugin::fileName), ExocadWebPagePlugin::entryName);
    // An opened plugin can still return null, so m_page, not entry, decides what is shown below.
    if (entry)
        m_page.reset((*entry)(this));
    if (!m_page) {
        const QString reason = entry ? QStringLiteral("модуль просмотра не запустился")
                                     : QString::fromStdString(entry.error().message("просмотра exocad"));
        platform::Log::tools().error("exocad page view unavailable: " + reason.toStdString());
        m_failure = new QLabel(QStringLiteral("Страницу exocad не удалось показать: ") + reason + u'.', this);
        m_failure->setWordWrap(true);
        m_failure->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_failure);
    } else {
        layout->addWidget(m_page->widget());
        m_page->load(url);
    }
    controller.setView(this);
}

// m_page goes before the QWidget base deletes its children, so the page's widget still exists
// while the page is being destroyed.
ExocadHTMLView::~ExocadHTMLView() = default;

void ExocadHTMLView::setURL(const std::filesystem::path& url)
{
    // Registers again even when the page stays the same, since the controller may have been given
    // another view meanwhile.
    if (m_controller)
        m_controller->setView(this);
    // Both paths are normalised, so "a/./b.html" does not reload "a/b.html".
    if (!m_page || m_page->currentPage().lexically_normal() == url.lexically_normal())
        return;
    m_page->load(url);
}

std::optional<QString> ExocadHTMLView::failure() const
{
    if (!m_failure)
        return std::nullopt;
    return m_failure->text();
}

void ExocadHTMLController::callViewerFunction(scans::ScanStandardView view)
{
    if (m_view && m_view->page())
        m_view->page()->runScript(ExocadPageRules::cameraScript(view));
}

void ExocadHTMLController::snapshot(const std::function<void(const QImage&)>& done)
{
    if (m_view && m_view->page())
        done(m_view->page()->snapshot());
}

} // namespace quor::scanlibrary
