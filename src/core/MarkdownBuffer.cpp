/*
 * Grows a UTF-16 output buffer by hand and finally gives it away as a QString. Writers ask for
 * room first, write through the raw pointer, then advance size_.
 */
#include "core/MarkdownBuffer.h"

#include "core/MarkdownChars.h"

#include <algorithm>

namespace tarnel {

void MarkdownBuffer::grow(qsizetype extra) {
    // Doubling keeps repeated appends cheap: with capacity 64, size 60 and 10 extra units, the
    // result is 128.
    const qsizetype wanted = std::max({size_ + extra, capacity_ * 2, qsizetype(64)});
    // resize() keeps the content and leaves the new units uninitialised; they are written before use.
    storage_.resize(wanted);
    // resize() may move the storage, so the raw pointer must be fetched again.
    data_ = reinterpret_cast<char16_t*>(storage_.data());
    capacity_ = wanted;
}

void MarkdownBuffer::appendNumber(qsizetype value) {
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic also works for the smallest value, whose positive
    // counterpart does not fit qsizetype.
    quint64 rest = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        append(u'-');
    }
    char16_t* out = prepare(count);
    for (int i = 0; i < count; ++i) {
        // Digits were collected lowest first: 120 is stored as 0, 2, 1 and reversed here.
        out[i] = char16_t(digits[count - 1 - i]);
    }
    size_ += count;
}

void MarkdownBuffer::appendEscaped(QStringView text) {
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    reserve(size_ + n);
    for (qsizetype i = 0; i < n;) {
        const qsizetype special = MarkdownChars::findEscape(in, i, n);
        append(in + i, special - i);
        if (special == n) {
            break;
        }
        switch (in[special]) {
        case u'&':
            appendAscii("&amp;");
            break;
        case u'<':
            appendAscii("&lt;");
            break;
        case u'>':
            appendAscii("&gt;");
            break;
        default:
            appendAscii("&quot;");
            break;
        }
        i = special + 1;
    }
}

QString MarkdownBuffer::take() {
    // Cuts off the unwritten capacity before the text leaves.
    storage_.resize(size_);
    QString result = std::move(storage_);
    storage_ = QString();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return result;
}

} // namespace tarnel
