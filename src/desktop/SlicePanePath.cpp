// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/SlicePanePath.h"

#include "desktop/GpuContext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace quor::desktop {
namespace {

// Decides from the GL renderer name and two environment settings whether slices are drawn on the
// GPU and whether volume frames are shown as images. The two functions ending in `For` work from
// their arguments alone; their namesakes fetch the renderer name and the setting and pass them on.
// A renderer name set for testing takes the place of the context's in both.
std::optional<std::string> g_testRenderer; // main thread only

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool isSoftwareRenderer(std::string_view renderer)
{
    const std::string name = lowered(renderer);
    constexpr std::array<std::string_view, 3> software{"llvmpipe", "softpipe", "swrast"};
    // A substring is enough: Mesa puts more text around the word, as in "llvmpipe (LLVM ...)".
    return std::ranges::any_of(software, [&name](std::string_view s) { return name.find(s) != std::string::npos; });
}

bool slicePanesOnGpuFor(std::string_view renderer, std::string_view setting)
{
    const std::string forced = lowered(setting);
    if (forced == "gpu")
        return true;
    if (forced == "cpu")
        return false;
    return !isSoftwareRenderer(renderer);
}

bool slicePanesOnGpu()
{
    const char* setting = std::getenv("QUOR_SLICE_PANES");
    const std::string renderer = g_testRenderer ? *g_testRenderer : GpuContext::rendererName();
    // An unset variable becomes an empty view, which matches neither word, so the renderer
    // decides.
    return slicePanesOnGpuFor(renderer, setting ? std::string_view(setting) : std::string_view());
}

bool volumePaneDrawsImagesFor(std::string_view renderer, std::string_view setting)
{
    const std::string forced = lowered(setting);
    if (forced == "image")
        return true;
    if (forced == "gl")
        return false;
    return isSoftwareRenderer(renderer);
}

bool volumePaneDrawsImages()
{
    // Asking for the shared context comes first, so that the name read below is that of an
    // existing context; a test name needs none.
    if (!g_testRenderer && !GpuContext::shared())
        return false;
    const char* setting = std::getenv("QUOR_VOLUME_PANE");
    const std::string renderer = g_testRenderer ? *g_testRenderer : GpuContext::rendererName();
    return volumePaneDrawsImagesFor(renderer, setting ? std::string_view(setting) : std::string_view());
}

void setRendererNameForTesting(std::optional<std::string> renderer) { g_testRenderer = std::move(renderer); }

} // namespace quor::desktop
