#pragma once

#include <QObject>
#include <QStringView>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace tarnel {

// Keeps the number of user-perceived characters of one editor document up to date as it changes,
// so the status bar can show it after every keystroke without reading the whole text: each block
// (with the line break that ends it) is counted on its own, and an edit recounts only the blocks it
// touched. Clusters never cross a line feed, and "\r\n" ends inside one block, so the block counts add
// up to the count of the whole text.
class EditorCharacterCounter : public QObject {
    Q_OBJECT
public:
    // Counts the document now and follows its changes; a child of the document, so it goes with it.
    // The document must already have its layout (QTextDocument reports changes only then). `text`, when
    // given, is the document's whole text as it was just loaded: the first count reads that instead of
    // copying every block out of the document.
    explicit EditorCharacterCounter(QTextDocument* document, std::optional<QStringView> text = std::nullopt);

    // The counter attached to the document, creating it on first use.
    static EditorCharacterCounter* of(QTextDocument* document);

    qsizetype count() const { return m_total; }

    // Blocks counted since construction; tells tests and benchmarks how much an edit cost.
    qsizetype blocksCounted() const { return m_blocksCounted; }

private:
    void contentsChanged(int position, int charsRemoved, int charsAdded);
    void recountAll();
    void countAll(QStringView text);
    int countBlock(const QTextBlock& block);

    QTextDocument* m_document;
    std::vector<int> m_perBlock;
    qsizetype m_total = 0;
    qsizetype m_blocksCounted = 0;
};

} // namespace tarnel
