#pragma once

#include "core/workspace/EditedSpans.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace tarnel {

// One open document. Tabs are shared (std::shared_ptr<EditorTab>): whoever holds one sees later
// changes made through the tab list.
class EditorTab {
public:
    // A new tab starts unchanged: both texts are `content`.
    explicit EditorTab(const QString& content, std::optional<QUrl> fileURL = std::nullopt);

    const QUuid& id() const { return m_id; }

    const std::optional<QUrl>& fileURL() const { return m_fileURL; }
    void setFileURL(std::optional<QUrl> url) { m_fileURL = std::move(url); }

    // The text as last copied from the editor.
    const QString& content() const;
    void setContent(const QString& text);

    // The editor holds newer text than content(): it is read from `source` only when content() is
    // first asked for, so an edit does not copy the whole text. `changed` is whether that text differs
    // from savedContent(). A later setContent() drops the source.
    void setPendingContent(std::function<QString()> source, bool changed);
    bool hasPendingContent() const { return bool(m_pendingSource); }

    // The text as last read from or written to the file.
    const QString& savedContent() const { return m_savedContent; }
    void setSavedContent(const QString& text);

    // Changed when the two texts differ under Unicode canonical equivalence (composed and decomposed
    // accents are the same text), so editing back to the saved text makes the tab unchanged again.
    bool isChanged() const;

    // The file name, or "未命名.md" without a file; " •" appended while changed.
    QString title() const;
    // The title as messages name the tab: with every " •" removed.
    QString plainTitle() const;

    // The name of the file a URL points at, as a file name component ("" for an empty path).
    static QString lastPathComponent(const QUrl& url);

    // How a span of a text compares with the stretch of `saved` it stands in place of, the two texts
    // being the same units around it: read through `slice(from, to)` from the text (`length` units),
    // widened to where normalisation cannot reach across.
    using Slice = std::function<QString(qsizetype from, qsizetype to)>;
    static EditedSpans::Comparison compareSpan(QStringView saved, const EditedSpans::Span& span,
                                               qsizetype length, const Slice& slice);
    // Whether two texts differ under canonical equivalence.
    static bool differ(QStringView a, QStringView b);
    // The lengths of the longest common start and end of two texts (not overlapping in either).
    static std::pair<qsizetype, qsizetype> commonEnds(QStringView a, QStringView b);

private:
    QUuid m_id;
    std::optional<QUrl> m_fileURL;
    mutable QString m_content;
    QString m_savedContent;
    mutable std::function<QString()> m_pendingSource;
    // Titles ask on every keystroke for every tab: keep the answer until one of the texts changes.
    // m_savedNFC serves only the whole-text fallback used when ICU's normalisation data is missing.
    mutable std::optional<bool> m_changed;
    mutable std::optional<QString> m_savedNFC;
};

} // namespace tarnel
