#pragma once

#include <string>
#include <string_view>

namespace tarnel::bench {

// The Markdown renderers we compare against, UTF-8 in and HTML out, as their own documentation uses them.
std::string md4cHtml(std::string_view markdown);     // md4c with the GitHub dialect
std::string cmarkGfmHtml(std::string_view markdown); // cmark-gfm with the table and task-list extensions

} // namespace tarnel::bench
