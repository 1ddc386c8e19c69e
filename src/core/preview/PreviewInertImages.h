#pragma once

#include "core/markdown/MarkdownRenderer.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// Images the preview page could never show. The page loads no files: a local image reaches it embedded
// or not at all, and an element left with a file's address would only cost the page a blocked request and
// a broken-image box. Those elements are written as an inert element holding their alternative text
// instead, in the preview's page only (the renderer's own output keeps them as they are).
namespace tarnel::PreviewInertImages {

// The class of the element that stands for an image the page cannot load.
inline constexpr QLatin1StringView kClass("tarnel-missing-image");

// Whether the page would load a source given as it stands in an attribute: a data URL or an address on
// the web, with the scheme read the way the browser reads it (letter case, surrounding spaces and control
// characters, tabs and line breaks inside do not matter).
bool loadable(QStringView src);

// Rewrites every image element of the block whose source is not loadable into
// <span class="tarnel-missing-image">alt</span>, the alternative text shown as the browser would show it
// (markup in it stays text), and moves the places of the block's embedded data URLs along (their text is
// passed over unread). Only the renderer's own form of the element, outside any other tag, is
// rewritten. Returns how many were.
qsizetype rewrite(MarkdownRenderer::Block& block);

} // namespace tarnel::PreviewInertImages
