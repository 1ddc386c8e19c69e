// The sliced copy of an editor document under edits made between its slices: whatever is typed,
// deleted or pasted meanwhile, the copy handed over is the document's text at that moment.
#include "app/editor/DocumentTextCopy.h"

#include "MainWindowTestSupport.h"
#include "app/editor/EditorDocumentText.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace tarnel;

namespace {

QString randomText(QRandomGenerator& random, int length) {
    static const QString alphabet = QStringLiteral("ab c\n\n你\r") + QChar(0x2029) + QStringLiteral("😀");
    QString text;
    while (text.size() < length) {
        text += alphabet.at(random.bounded(alphabet.size()));
    }
    return text;
}

void randomEdit(QTextDocument& document, QRandomGenerator& random) {
    const int length = document.characterCount() - 1;
    QTextCursor cursor(&document);
    // Edits anywhere, with the start and the end of the text as likely as the middle.
    const int choice = random.bounded(4);
    const int position = choice == 0 ? 0 : choice == 1 ? length : random.bounded(length + 1);
    cursor.setPosition(position);
    cursor.setPosition(std::min(length, position + random.bounded(6)), QTextCursor::KeepAnchor);
    if (random.bounded(3) == 0) {
        cursor.removeSelectedText();
    } else {
        cursor.insertText(EditorDocumentText::toDocument(randomText(random, random.bounded(1, 8))));
    }
}

} // namespace

class DocumentTextCopyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyMatchesTheDocumentWhateverIsEditedMeanwhile();
    void steadyTypingInOnePlaceLetsTheCopyFinish();
    void goneDocumentAbandonsTheCopy();
};

void DocumentTextCopyTest::copyMatchesTheDocumentWhateverIsEditedMeanwhile() {
    for (quint32 seed = 1; seed <= 400; ++seed) {
        QRandomGenerator random(seed);
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        QTextCursor(&document).insertText(
            EditorDocumentText::toDocument(randomText(random, random.bounded(0, 300))));
        DocumentTextCopy copy(&document);
        copy.setBlocksPerSlice(1 + int(random.bounded(4)));
        QStringList pieces;
        bool finished = false;
        connect(&copy, &DocumentTextCopy::finished, this, [&](const QStringList& result) {
            pieces = result;
            finished = true;
        });
        copy.start();
        // Edits anywhere for a while, then the copy runs out.
        const int editingTurns = int(random.bounded(60));
        for (int turn = 0; !finished && turn < 10000; ++turn) {
            for (int edits = turn < editingTurns ? int(random.bounded(3)) : 0; edits > 0; --edits) {
                randomEdit(document, random);
            }
            copy.step();
        }
        QVERIFY2(finished, qPrintable(QStringLiteral("seed %1 never finished").arg(seed)));
        QCOMPARE(pieces.join(QString()), EditorDocumentText::text(document));
    }
}

void DocumentTextCopyTest::steadyTypingInOnePlaceLetsTheCopyFinish() {
    // A key between every two slices, in the middle of a long text: the copy grows around the caret,
    // so it still finishes, and with what was typed last.
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    QString text;
    for (int line = 0; line < 2000; ++line) {
        text += QStringLiteral("line %1\n").arg(line);
    }
    QTextCursor(&document).insertText(text);
    DocumentTextCopy copy(&document);
    copy.setBlocksPerSlice(8);
    QStringList pieces;
    connect(&copy, &DocumentTextCopy::finished, this, [&](const QStringList& result) { pieces = result; });
    QTextCursor caret(&document);
    caret.setPosition(document.characterCount() / 2);
    copy.start();
    int turns = 0;
    for (; pieces.isEmpty() && turns < 2000; ++turns) {
        caret.insertText(turns % 10 == 9 ? QStringLiteral("\n") : QStringLiteral("k"));
        copy.step();
    }
    QVERIFY2(!pieces.isEmpty(), "the copy never finished");
    // Each end gets its half of 2,000 lines at 8 blocks a slice.
    QVERIFY2(turns < 400, qPrintable(QString::number(turns)));
    QCOMPARE(pieces.join(QString()), EditorDocumentText::text(document));
}

void DocumentTextCopyTest::goneDocumentAbandonsTheCopy() {
    auto* document = new QTextDocument;
    QTextCursor(document).insertText(QStringLiteral("a\nb\nc\nd"));
    DocumentTextCopy copy(document);
    copy.setBlocksPerSlice(1);
    QSignalSpy abandoned(&copy, &DocumentTextCopy::abandoned);
    QSignalSpy finished(&copy, &DocumentTextCopy::finished);
    copy.start();
    delete document;
    copy.step();
    QCOMPARE(abandoned.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!copy.isRunning());
}

TARNEL_APP_TEST_MAIN(DocumentTextCopyTest)
#include "DocumentTextCopyTest.moc"
