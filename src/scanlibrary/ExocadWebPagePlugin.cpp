// SPDX-License-Identifier: LicenseRef-Quor
// The exocad page plugin: QtWebEngine, loaded only when a page is first shown.
#include "scanlibrary/ExocadPageRules.h"
#include "scanlibrary/ExocadWebPage.h"

#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineWidgets/QWebEngineView>

#include <memory>

namespace quor::scanlibrary {

namespace {

/// Refuses every request of the profile but the page itself, data:, blob: and about:.
class RequestLock : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Until this is called m_page is empty, and navigationAllowed then refuses every local file.
    void setPage(const std::filesystem::path& page) { m_page = page; }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Requests that pass the rule are left untouched and proceed normally.
        if (!ExocadPageRules::navigationAllowed(info.requestUrl(), m_page))
            info.block(true);
    }

private:
    std::filesystem::path m_page;
};

// Web page that answers the engine's questions itself: permission requests are denied, navigation
// follows the shared rule and new windows are not created. The request filter covers what the page
// fetches, this class covers where it goes.
class LockedPage : public QWebEnginePage {
public:
    LockedPage(QWebEngineProfile* profile, const RequestLock& lock, QObject* parent)
        : QWebEnginePage(profile, parent), m_lock(lock)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }
    // Written by WebPage::load together with the filter's copy; the two must name the same file.
    std::filesystem::path page;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // The navigation type and the main-frame flag are ignored, so links, reloads and frames
        // are held to the same rule.
        return ExocadPageRules::navigationAllowed(url, page);
    }
    // Null tells the engine that no window was made, which drops the request.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const RequestLock& m_lock;
};

/// Puts the WebRTC switch into the engine's flags; read when the first profile starts
/// the engine, which happens in this plugin.
void limitWebRtc()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains(ExocadPageRules::webRtcPolicySwitch))
        return;
    // Flags already in the environment are kept: empty flags become just the switch, and "--a"
    // becomes "--a" followed by a space and the switch. The check above keeps a second call from
    // adding it twice.
    flags += QByteArray(flags.isEmpty() ? "" : " ") + ExocadPageRules::webRtcPolicySwitch;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QWebEngineScript script(const QString& name, const QString& source, QWebEngineScript::InjectionPoint point,
                        bool subFrames)
{
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(point);
    // Main world means the script shares its globals with the page's own code. In an isolated
    // world, replacing window.fetch would not change what the page sees.
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(subFrames);
    return s;
}

// Ties the view, its profile, the request filter and the page together. The constructor sets up
// the profile and installs both scripts before any content is loaded; load then opens the one
// allowed file. The Qt objects are children of the view, which belongs to the parent widget, not
// to this object.
class WebPage : public ExocadWebPage {
public:
    explicit WebPage(QWidget* parent)
        : m_view(new QWebEngineView(parent)),
          // A profile without a storage name keeps nothing on disk and dies with the view.
          m_profile(new QWebEngineProfile(m_view)), m_lock(new RequestLock(m_profile))
    {
        m_profile->setUrlRequestInterceptor(m_lock);
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* settings = m_profile->settings();
        // Scripting has to stay on: the camera presets and the interface hiding both work through
        // JavaScript in the page.
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        m_page = new LockedPage(m_profile, *m_lock, m_view);
        // The lock goes into every frame: a frame the page makes itself would otherwise
        // hand it fresh network functions.
        m_page->scripts().insert(script(QStringLiteral("quor-network-lock"), ExocadPageRules::networkLockScript(),
                                        QWebEngineScript::DocumentCreation, true));
        // Waits for the document to be ready because it appends to document.head, and runs in the
        // main frame only.
        m_page->scripts().insert(script(QStringLiteral("quor-interface"), ExocadPageRules::interfaceHidingScript(),
                                        QWebEngineScript::DocumentReady, false));
        m_page->setBackgroundColor(Qt::transparent);
        m_view->setPage(m_page);
    }

    // Must run while the view still exists. If the parent deleted the view first, its children
    // would go with it and both pointers here would dangle.
    ~WebPage() override
    {
        // The page must go before its profile; both are children of the view.
        delete m_page;
        delete m_profile;
    }

    QWidget* widget() override { return m_view; }
    void load(const std::filesystem::path& page) override
    {
        m_current = page;
        m_page->page = page;
        // The page and the filter must both learn the new path before the load starts, or the
        // file's own navigation and request would be refused.
        m_lock->setPage(page);
        m_page->load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    }
    std::filesystem::path currentPage() const override { return m_current; }
    void runScript(const QString& source, std::function<void(const QVariant&)> done) override
    {
        // An empty std::function throws when called, so a callback is passed on only when there is
        // one.
        if (done)
            m_page->runJavaScript(source, QWebEngineScript::MainWorld, [done](const QVariant& v) { done(v); });
        else
            m_page->runJavaScript(source, QWebEngineScript::MainWorld);
    }
    QImage snapshot() override { return m_view->grab().toImage(); }

private:
    QWebEngineView* m_view;
    QWebEngineProfile* m_profile;
    RequestLock* m_lock;
    LockedPage* m_page = nullptr;
    std::filesystem::path m_current;
};

} // namespace

} // namespace quor::scanlibrary

extern "C" __attribute__((visibility("default"))) quor::scanlibrary::ExocadWebPage*
quor_exocad_web_page_create(QWidget* parent)
{
    quor::scanlibrary::limitWebRtc();
    return new quor::scanlibrary::WebPage(parent);
}
