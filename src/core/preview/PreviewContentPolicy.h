#pragma once

#include "core/markdown/MarkdownRenderer.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// What a preview page may do, stated in the page itself: its own fixed style sheet and script (by
// their hashes) and images from data URLs and the web; no other script, no inline
// handlers or javascript: URLs, no connections, frames, plugins, forms or base element.
namespace tarnel::PreviewContentPolicy {

// The policy text, for the page's Content-Security-Policy.
QString policy();

// The page with the policy as the first element of its head, ahead of anything it governs.
QString apply(QStringView page);

// The page made of `page`'s frame and blocks with the policy applied, as UTF-8: what the web view loads.
// A long page holds its blocks in groups of `groupSize` (PreviewGroups; 0: no groups).
QByteArray served(const MarkdownRenderer::Page& page, int groupSize);

} // namespace tarnel::PreviewContentPolicy
