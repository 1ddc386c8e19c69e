#pragma once

#include <QString>
#include <QStringView>
#include <cstring>
#include <utility>

namespace tarnel {

// Growable UTF-16 output written straight into a QString's storage: the renderer builds a whole
// page in one buffer with few reallocations and no temporary strings, and take() hands the text
// over without a copy. Capacity is allocated exactly as asked (no power-of-two rounding) and grows
// by half, so a well-estimated buffer is the only large block a call allocates.
class MarkdownBuffer {
public:
    MarkdownBuffer() = default;
    MarkdownBuffer(const MarkdownBuffer&) = delete;
    MarkdownBuffer& operator=(const MarkdownBuffer&) = delete;

    qsizetype size() const { return size_; }
    qsizetype capacity() const { return capacity_; }
    qsizetype available() const { return capacity_ - size_; }
    const char16_t* data() const { return data_; }
    char16_t* data() { return data_; }
    QStringView view() const { return QStringView(data_, size_); }
    QStringView view(qsizetype from) const { return QStringView(data_ + from, size_ - from); }

    void clear() { size_ = 0; }
    void truncate(qsizetype size) { size_ = size; }
    // Capacity for at least `capacity` units in total, allocated exactly.
    void reserve(qsizetype capacity) {
        if (capacity > capacity_) {
            reallocate(capacity);
        }
    }
    // Room for `extra` more units; returns where they go. Pair with commit().
    char16_t* prepare(qsizetype extra) {
        if (capacity_ - size_ < extra) {
            grow(extra);
        }
        return data_ + size_;
    }
    void commit(const char16_t* end) { size_ = end - data_; }

    void append(char16_t c) {
        if (size_ == capacity_) {
            grow(1);
        }
        data_[size_++] = c;
    }
    void append(QStringView text) { append(text.utf16(), text.size()); }
    void append(const char16_t* text, qsizetype length) {
        if (length > 0) {
            std::memcpy(prepare(length), text, size_t(length) * sizeof(char16_t));
            size_ += length;
        }
    }
    // ASCII literal, written without a conversion object.
    template <size_t N>
    void appendAscii(const char (&text)[N]) {
        appendAscii(text, qsizetype(N - 1));
    }
    void appendAscii(const char* text, qsizetype length) {
        char16_t* out = prepare(length);
        for (qsizetype i = 0; i < length; ++i) {
            out[i] = char16_t(static_cast<unsigned char>(text[i]));
        }
        size_ += length;
    }
    void appendNumber(qsizetype value);
    // The shared four-step escape: & < > " become entities, everything else is copied.
    void appendEscaped(QStringView text) { appendEscaped(text.utf16(), text.size()); }
    void appendEscaped(const char16_t* text, qsizetype length);

    QString take();
    void swap(MarkdownBuffer& other) noexcept {
        storage_.swap(other.storage_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    void grow(qsizetype extra);
    void reallocate(qsizetype capacity);

    QString storage_;
    char16_t* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

} // namespace tarnel
