// SPDX-License-Identifier: LicenseRef-Quor
// What the exocad page plugin offers: a locked-down web page in a widget.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QImage>

#include <filesystem>
#include <functional>

class QWidget;

namespace quor::scanlibrary {

/// A web view that shows one local exocad page and nothing else: an off-the-record
/// profile, every request but the page itself and data:, blob: and about: refused,
/// no windows, no file access beyond the page, and the page's network functions
/// replaced by ones that fail. Made by the plugin; main thread.
class ExocadWebPage {
public:
    virtual ~ExocadWebPage() = default;
    /// The view to place; owned by the widget given at creation.
    virtual QWidget* widget() = 0;
    /// Shows `page` (a local file); it becomes the only file the view may open.
    virtual void load(const std::filesystem::path& page) = 0;
    /// The page last loaded, empty before any.
    virtual std::filesystem::path currentPage() const = 0;
    /// Runs `script` in the page; `done`, when given, receives its result.
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done = {}) = 0;
    /// A picture of the visible area.
    virtual QImage snapshot() = 0;
};

namespace ExocadWebPagePlugin {
inline constexpr char fileName[] = "quor_exocad_view.so";
inline constexpr char entryName[] = "quor_exocad_web_page_create";
/// Makes a page whose widget is a child of `parent`; the caller owns the page.
using Entry = ExocadWebPage* (*)(QWidget* parent);
} // namespace ExocadWebPagePlugin

} // namespace quor::scanlibrary
