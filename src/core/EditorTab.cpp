/*
 * Holds a document's current and last saved text and derives its title from the file URL and the
 * comparison of the two. The setters drop cached results, and isChanged() works them out again on
 * demand.
 */
#include "core/EditorTab.h"

namespace tarnel {

namespace {
const QString changedMarker = QStringLiteral(" •");
}

EditorTab::EditorTab(const QString& content, std::optional<QUrl> fileURL)
    : id_(QUuid::createUuid()), fileURL_(std::move(fileURL)), content_(content), savedContent_(content) {}

// The normalized saved text stays cached, since only the current text changes here.
void EditorTab::setContent(const QString& text) {
    content_ = text;
    changed_.reset();
}

void EditorTab::setSavedContent(const QString& text) {
    savedContent_ = text;
    changed_.reset();
    savedNFC_.reset();
}

bool EditorTab::isChanged() const {
    if (!changed_) {
        if (content_ == savedContent_) {
            changed_ = false;
        } else {
            // Canonically equal spellings count as unchanged, such as é as one code point or as e
            // plus a combining accent.
            if (!savedNFC_) {
                savedNFC_ = savedContent_.normalized(QString::NormalizationForm_C);
            }
            changed_ = content_.normalized(QString::NormalizationForm_C) != *savedNFC_;
        }
    }
    return *changed_;
}

QString EditorTab::title() const {
    QString name = fileURL_ ? lastPathComponent(*fileURL_) : QStringLiteral("未命名.md");
    if (isChanged()) {
        name += changedMarker;
    }
    return name;
}

QString EditorTab::plainTitle() const {
    return title().remove(changedMarker);
}

// "/docs/a.md/" gives "a.md", "/" stays "/", and an empty path gives an empty name.
QString EditorTab::lastPathComponent(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path == u"/") {
        return path;
    }
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace tarnel
