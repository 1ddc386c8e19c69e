#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>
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
    const QString& content() const { return m_content; }
    void setContent(const QString& text);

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

private:
    QUuid m_id;
    std::optional<QUrl> m_fileURL;
    QString m_content;
    QString m_savedContent;
    // Titles ask on every keystroke for every tab: keep the answer until one of the texts changes.
    // m_savedNFC serves only the whole-text fallback used when ICU's normalisation data is missing.
    mutable std::optional<bool> m_changed;
    mutable std::optional<QString> m_savedNFC;
};

} // namespace tarnel
