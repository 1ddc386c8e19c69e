// md4c's own command-line converter (md2html) reduced to what the process benchmark compares: read a
// whole file, render it with md4c's HTML renderer (CommonMark, md2html's default), write it out.
#include <cstdio>
#include <md4c-html.h>
#include <string>

namespace {

void append(const MD_CHAR* text, MD_SIZE size, void* out) {
    static_cast<std::string*>(out)->append(text, size);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: md4c-render FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string input;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        input.append(chunk, got);
    }
    std::fclose(in);
    std::string output;
    output.reserve(input.size() + input.size() / 8);
    if (md_html(input.data(), MD_SIZE(input.size()), append, &output, 0, 0) != 0) {
        std::fprintf(stderr, "md4c-render: rendering failed\n");
        return 1;
    }
    return std::fwrite(output.data(), 1, output.size(), stdout) == output.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
