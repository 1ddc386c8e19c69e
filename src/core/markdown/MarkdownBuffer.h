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

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    qsizetype available() const { return m_capacity - m_size; }
    const char16_t* data() const { return m_data; }
    char16_t* data() { return m_data; }
    QStringView view() const { return QStringView(m_data, m_size); }
    QStringView view(qsizetype from) const { return QStringView(m_data + from, m_size - from); }

    void clear() { m_size = 0; }
    void truncate(qsizetype size) { m_size = size; }
    // Capacity for at least `capacity` units in total, allocated exactly.
    void reserve(qsizetype capacity) {
        if (capacity > m_capacity) {
            reallocate(capacity);
        }
    }
    // Room for `extra` more units; returns where they go. Pair with commit().
    char16_t* prepare(qsizetype extra) {
        if (m_capacity - m_size < extra) {
            grow(extra);
        }
        return m_data + m_size;
    }
    void commit(const char16_t* end) { m_size = end - m_data; }

    void append(char16_t c) {
        if (m_size == m_capacity) {
            grow(1);
        }
        m_data[m_size++] = c;
    }
    void append(QStringView text) { append(text.utf16(), text.size()); }
    void append(const char16_t* text, qsizetype length) {
        if (length > 0) {
            std::memcpy(prepare(length), text, size_t(length) * sizeof(char16_t));
            m_size += length;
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
        m_size += length;
    }
    void appendNumber(qsizetype value);
    // The shared four-step escape: & < > " become entities, everything else is copied.
    void appendEscaped(QStringView text) { appendEscaped(text.utf16(), text.size()); }
    void appendEscaped(const char16_t* text, qsizetype length);

    QString take();
    void swap(MarkdownBuffer& other) noexcept {
        m_storage.swap(other.m_storage);
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void grow(qsizetype extra);
    void reallocate(qsizetype capacity);

    QString m_storage;
    char16_t* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace tarnel
