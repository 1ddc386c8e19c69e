/*
 * Wraps two C libraries so that each takes a whole Markdown text and hands back its HTML as a
 * string of its own.
 */
#include "support/OtherRenderers.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <md4c-html.h>

namespace tarnel::bench {

std::string md4cHtml(std::string_view markdown) {
    std::string out;
    // md4c delivers the HTML in pieces; having no captures, the lambda converts to the C callback
    // and gets the string through the user pointer.
    const auto append = [](const MD_CHAR* text, MD_SIZE size, void* target) {
        static_cast<std::string*>(target)->append(text, size);
    };
    md_html(markdown.data(), MD_SIZE(markdown.size()), append, &out, MD_DIALECT_GITHUB, 0);
    return out;
}

std::string cmarkGfmHtml(std::string_view markdown) {
    // A static initialiser, so the registration runs once, before the first lookup by name.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    std::string out(html);
    // The HTML came from cmark's default allocator, so it goes back there once copied.
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return out;
}

} // namespace tarnel::bench
