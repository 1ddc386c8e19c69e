#include "core/markdown/MarkdownBlocks.h"

#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownScan.h"

#include <algorithm>
#include <string>

namespace tarnel {

using namespace MarkdownChars;

namespace {

// Lines of a text as views into it: "\r\n" counts as "\n", a lone "\r" stays in its line, and a
// text with n line feeds has n + 1 lines.
class LineCursor {
public:
    explicit LineCursor(QStringView text) : text_(text) {}

    bool next(QStringView* line) {
        if (done_) {
            return false;
        }
        const qsizetype feed = findUnit(text_.utf16(), position_, text_.size(), u'\n');
        if (feed >= text_.size()) {
            *line = text_.sliced(position_);
            done_ = true;
            return true;
        }
        qsizetype end = feed;
        if (end > position_ && text_[end - 1] == u'\r') {
            --end;
        }
        *line = text_.sliced(position_, end - position_);
        position_ = feed + 1;
        return true;
    }

private:
    QStringView text_;
    qsizetype position_ = 0;
    bool done_ = false;
};

} // namespace

MarkdownBlocks::MarkdownBlocks() : table_(formatter_) {}

std::optional<MarkdownBlocks::Task> MarkdownBlocks::parseTask(QStringView line) {
    const char16_t* s = line.utf16();
    const qsizetype n = line.size();
    qsizetype i = 0;
    qsizetype next;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i >= n || (s[i] != u'-' && s[i] != u'*')) {
        return std::nullopt;
    }
    const qsizetype afterBullet = ++i;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i == afterBullet || i + 3 > n || s[i] != u'[' || s[i + 2] != u']') {
        return std::nullopt;
    }
    const char16_t mark = s[i + 1];
    if (mark != u' ' && mark != u'x' && mark != u'X') {
        return std::nullopt;
    }
    const qsizetype afterBox = i += 3;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i == afterBox) {
        return std::nullopt;
    }
    // The greedy space run ends before a non-space, so backtracking cannot help: (.*) runs to the
    // first line terminator, and "$" holds only at the end or before one final terminator.
    qsizetype end = i;
    while (end < n && !isLineTerminator(s[end])) {
        ++end;
    }
    const bool atEnd = end == n || end == n - 1 || (end == n - 2 && s[end] == u'\r' && s[end + 1] == u'\n');
    if (!atEnd) {
        return std::nullopt;
    }
    return Task{mark != u' ', line.sliced(i, end - i)};
}

qsizetype MarkdownBlocks::orderedMarker(QStringView line) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    qsizetype next;
    while (i < n && isDigit(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i == 0 || i >= n || line.utf16()[i] != u'.') {
        return 0;
    }
    const qsizetype afterDot = ++i;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    return i == afterDot ? 0 : i;
}

void MarkdownBlocks::piece() {
    if (!firstPiece_) {
        out_->append(u'\n');
    }
    firstPiece_ = false;
}

void MarkdownBlocks::closeList() {
    switch (list_) {
    case ListKind::None:
        return;
    case ListKind::Ordered:
        piece();
        out_->appendAscii("</ol>");
        break;
    case ListKind::Unordered:
    case ListKind::Task:
        piece();
        out_->appendAscii("</ul>");
        break;
    }
    list_ = ListKind::None;
}

void MarkdownBlocks::openList(ListKind kind) {
    if (list_ == kind) {
        return;
    }
    closeList();
    piece();
    switch (kind) {
    case ListKind::Ordered:
        out_->appendAscii("<ol>");
        break;
    case ListKind::Task:
        out_->appendAscii("<ul class=\"task-list\">");
        break;
    default:
        out_->appendAscii("<ul>");
        break;
    }
    list_ = kind;
}

void MarkdownBlocks::inlinePiece(const char* open, QStringView text, const char* close) {
    piece();
    out_->appendAscii(open, qsizetype(std::char_traits<char>::length(open)));
    formatter_.format(text, *out_);
    out_->appendAscii(close, qsizetype(std::char_traits<char>::length(close)));
}

void MarkdownBlocks::appendCode() {
    for (size_t i = 0; i < code_.size(); ++i) {
        if (i > 0) {
            out_->append(u'\n');
        }
        out_->appendEscaped(code_[i]);
    }
    code_.clear();
}

void MarkdownBlocks::closeFence() {
    piece();
    out_->appendAscii("<pre><code class=\"language-");
    out_->appendEscaped(language_);
    out_->appendAscii("\">");
    appendCode();
    out_->appendAscii("</code></pre>");
    language_ = QStringView();
    inCode_ = false;
}

void MarkdownBlocks::flushOpenCode() {
    piece();
    out_->appendAscii("<pre><code>");
    appendCode();
    out_->appendAscii("</code></pre>");
    inCode_ = false;
}

bool MarkdownBlocks::handled(QStringView line, qsizetype index) {
    const char16_t* s = line.utf16();
    const qsizetype n = line.size();
    const char16_t first = n == 0 ? 0 : s[0];
    if (first == u'`' && n >= 3 && s[1] == u'`' && s[2] == u'`' && isWholeClusters(line, 0, 3)) {
        if (inCode_) {
            closeFence();
        } else {
            closeList();
            language_ = trimmed(line.sliced(3));
            code_.clear();
            inCode_ = true;
        }
        return true;
    }
    if (inCode_) {
        code_.push_back(line);
        return true;
    }
    if (isBlank(line)) {
        closeList();
        return true;
    }
    if (first == u'#') {
        static constexpr const char* kOpen[] = {"<h1>", "<h2>", "<h3>", "<h4>"};
        static constexpr const char* kClose[] = {"</h1>", "</h2>", "</h3>", "</h4>"};
        static constexpr QLatin1StringView kMarker[] = {QLatin1StringView("# "), QLatin1StringView("## "),
                                                        QLatin1StringView("### "),
                                                        QLatin1StringView("#### ")};
        for (int level = 0; level < 4; ++level) {
            if (startsWith(line, kMarker[level])) {
                closeList();
                inlinePiece(kOpen[level], line.sliced(level + 2), kClose[level]);
                return true;
            }
        }
        return false;
    }
    if (first == u'>' && startsWith(line, QLatin1StringView("> "))) {
        closeList();
        inlinePiece("<blockquote><p>", line.sliced(2), "</p></blockquote>");
        return true;
    }
    if (n == 3 && (first == u'-' || first == u'*') && s[1] == first && s[2] == first) {
        closeList();
        piece();
        out_->appendAscii("<hr>");
        return true;
    }
    if (const std::optional<Task> task = parseTask(line)) {
        openList(ListKind::Task);
        piece();
        if (task->checked) {
            out_->appendAscii("<li class=\"task-list-item checked\"><input type=\"checkbox\" data-line=\"");
            out_->appendNumber(index);
            out_->appendAscii("\" checked><span>");
        } else {
            out_->appendAscii("<li class=\"task-list-item\"><input type=\"checkbox\" data-line=\"");
            out_->appendNumber(index);
            out_->appendAscii("\"><span>");
        }
        formatter_.format(task->text, *out_);
        out_->appendAscii("</span></li>");
        return true;
    }
    if (const qsizetype marker = orderedMarker(line)) {
        openList(ListKind::Ordered);
        inlinePiece("<li>", line.sliced(marker), "</li>");
        return true;
    }
    if ((first == u'-' || first == u'*') && n >= 2 && s[1] == u' ' && isWholeClusters(line, 0, 2)) {
        openList(ListKind::Unordered);
        inlinePiece("<li>", line.sliced(2), "</li>");
        return true;
    }
    return false;
}

void MarkdownBlocks::makeRoom(qsizetype consumed, qsizetype lineLength) {
    // The output so far predicts the rest: documents are rarely much denser at the end than at the
    // start, so the estimate made at a sixteenth of the input (with a tenth to spare) mostly holds
    // to the end. Room for twice each line keeps growth out of the appends for all but unusually
    // dense lines, and a shortfall grows by a quarter at least, so reallocations stay few.
    const qsizetype written = out_->size() - outStart_;
    const qsizetype rest = inputSize_ - consumed;
    const qsizetype needed = out_->size() + 2 * lineLength + 256;
    const auto projected = qsizetype(double(rest) * double(written) / double(consumed) * 1.1) + out_->size() +
                           2 * lineLength + 256;
    if (consumed >= checkAt_) {
        checkAt_ = inputSize_ + 1;
        out_->reserve(projected);
    }
    if (out_->capacity() < needed) {
        out_->reserve(std::max({needed, projected, out_->capacity() + out_->capacity() / 4}));
    }
}

void MarkdownBlocks::convert(QStringView markdown, MarkdownBuffer& out) {
    out_ = &out;
    firstPiece_ = true;
    list_ = ListKind::None;
    inCode_ = false;
    code_.clear();
    outStart_ = out.size();
    inputSize_ = markdown.size();
    // A large document is sized from its first sixteenth: that much is converted into a small
    // block, which then grows (once, while it is small) to what the rest will need, so the one large
    // block is allocated at about its final size. Typical documents grow by a half (tags,
    // entities), which is what small ones get at once.
    if (inputSize_ >= 65536) {
        checkAt_ = inputSize_ / 16;
        out.reserve(out.size() + checkAt_ + checkAt_ / 2 + 4096);
    } else {
        checkAt_ = inputSize_ + 1;
        out.reserve(out.size() + inputSize_ + inputSize_ / 2 + 64);
    }

    formatter_.setReadableEnd(markdown.utf16() + markdown.size());

    LineCursor cursor(markdown);
    QStringView line;
    qsizetype index = 0;
    for (bool more = cursor.next(&line); more; more = cursor.next(&line), ++index) {
        const qsizetype consumed = line.utf16() - markdown.utf16();
        if (consumed > 0 && (consumed >= checkAt_ || out.available() < 2 * line.size() + 256)) {
            makeRoom(consumed, line.size());
        }
        if (handled(line, index)) {
            continue;
        }
        const unsigned seen = formatter_.scan(line);
        LineCursor scan = cursor;
        QStringView next;
        if ((seen & MarkdownScan::kPipe) && contains(line, u'|') && scan.next(&next) &&
            contains(next, QLatin1StringView("---"))) {
            closeList();
            rows_.assign(1, line);
            for (scan = cursor; scan.next(&next) && contains(next, u'|'); cursor = scan) {
                rows_.push_back(next);
            }
            if (rows_.size() >= 2) {
                piece();
                table_.render(rows_, out);
                index += qsizetype(rows_.size()) - 1;
                continue;
            }
            // A lone row would make an empty table: show the line as the paragraph it would be.
        }
        closeList();
        piece();
        out.appendAscii("<p>");
        formatter_.formatScanned(line, seen, out);
        out.appendAscii("</p>");
    }
    if (inCode_) {
        flushOpenCode();
    }
    closeList();
    formatter_.setReadableEnd(nullptr);
    out_ = nullptr;
}

} // namespace tarnel
