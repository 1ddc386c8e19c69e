// The sliced copy of an editor document under edits made between its slices: whatever is typed,
// deleted or pasted meanwhile, the copy handed over is the document's text at that moment.
#include "app/editor/DocumentTextCopy.h"

#include "MainWindowTestSupport.h"
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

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

// Texts the editor holds in different shapes: one block per line, and lines long enough to be shown
// in pieces (document positions then run ahead of text positions).
QString shapedText(const QString& kind, int scale) {
    QString text;
    if (kind == QLatin1String("lines") || kind == QLatin1String("crlf lines")) {
        const QString end = kind == QLatin1String("lines") ? QStringLiteral("\n") : QStringLiteral("\r\n");
        for (int line = 0; line < 40 * scale; ++line) {
            text += QStringLiteral("line %1 你好 😀 x").arg(line) + end;
        }
    } else {
        for (int line = 0; line < 10 * scale; ++line) {
            text += QStringLiteral("- item %1\n").arg(line);
            if (line % 5 == 2) {
                // Some with spaces to cut after, some without.
                text +=
                    (line % 2 == 0 ? QStringLiteral("words 你好 ") : QStringLiteral("b😀")).repeated(3000) +
                    QStringLiteral("\n");
            }
        }
    }
    return text;
}

} // namespace

class DocumentTextCopyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyMatchesTheDocumentWhateverIsEditedMeanwhile();
    void steadyTypingInOnePlaceLetsTheCopyFinish();
    void goneDocumentAbandonsTheCopy();
    void editDuringTheCopyIsFollowed_data();
    void editDuringTheCopyIsFollowed();
    void documentInPiecesMatchesWhateverIsEditedMeanwhile();
    void largeDocumentIsCopiedInShortSlices_data();
    void largeDocumentIsCopiedInShortSlices();
};

void DocumentTextCopyTest::copyMatchesTheDocumentWhateverIsEditedMeanwhile() {
    for (quint32 seed = 1; seed <= 400; ++seed) {
        QRandomGenerator random(seed);
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        QTextCursor(&document).insertText(
            EditorDocumentText::toDocument(randomText(random, random.bounded(0, 300))));
        DocumentTextCopy copy(&document);
        copy.setPositionsPerSlice(1 + qsizetype(random.bounded(16)));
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
    copy.setPositionsPerSlice(64);
    std::optional<QStringList> pieces;
    connect(&copy, &DocumentTextCopy::finished, this, [&](const QStringList& result) { pieces = result; });
    QTextCursor caret(&document);
    caret.setPosition(document.characterCount() / 2);
    copy.start();
    int turns = 0;
    for (; !pieces && turns < 2000; ++turns) {
        caret.insertText(turns % 10 == 9 ? QStringLiteral("\n") : QStringLiteral("k"));
        copy.step();
    }
    QVERIFY2(pieces.has_value(), "the copy never finished");
    // Each end gets its half of about 16,000 positions at 64 a slice.
    QVERIFY2(turns < 400, qPrintable(QString::number(turns)));
    QCOMPARE(pieces->join(QString()), EditorDocumentText::text(document));
}

void DocumentTextCopyTest::goneDocumentAbandonsTheCopy() {
    auto* document = new QTextDocument;
    QTextCursor(document).insertText(QStringLiteral("a\nb\nc\nd"));
    DocumentTextCopy copy(document);
    copy.setPositionsPerSlice(1);
    QSignalSpy abandoned(&copy, &DocumentTextCopy::abandoned);
    QSignalSpy finished(&copy, &DocumentTextCopy::finished);
    copy.start();
    delete document;
    copy.step();
    QCOMPARE(abandoned.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!copy.isRunning());
}

namespace {

// Where an edit of the table goes: a share of the text's length, or one of the copy's own boundaries.
constexpr double kHeadEnd = -1;
constexpr double kTailStart = -2;

} // namespace

void DocumentTextCopyTest::editDuringTheCopyIsFollowed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("inserted");
    struct Edit {
        const char* name;
        double from;
        double to;
        const char* inserted;
    };
    const Edit edits[] = {
        {"insert before the head end", 0.15, 0.15, "new\ntext"},
        {"delete before the head end", 0.1, 0.2, ""},
        {"insert at the head end", kHeadEnd, kHeadEnd, "at\nhead"},
        {"delete across the head end", 0.25, 0.35, ""},
        {"insert between head and tail", 0.5, 0.5, "mid😀dle"},
        {"replace between head and tail", 0.45, 0.55, "\r\n"},
        {"insert at the tail start", kTailStart, kTailStart, "tail\n"},
        {"insert inside the tail", 0.95, 0.95, "late\n"},
        {"delete inside the tail", 0.85, 0.9, ""},
        {"delete from the gap into the tail", 0.6, 0.9, ""},
        {"delete spanning head and tail", 0.1, 0.95, ""},
        {"replace spanning head and tail", 0.2, 0.85, "x\ny"},
        {"delete at the start", 0, 0.01, ""},
        {"line break at the end", 1, 1, "\n"},
        {"replace the whole text", 0, 1, "all new"},
        {"delete the whole text", 0, 1, ""},
    };
    for (const char* kind : {"lines", "crlf lines", "long lines"}) {
        for (const Edit& edit : edits) {
            QTest::addRow("%s: %s", kind, edit.name)
                << QString::fromLatin1(kind) << edit.from << edit.to << QString::fromUtf8(edit.inserted);
        }
    }
}

// The copy is stopped where head and tail are partly copied and an edit lands somewhere; what it
// hands over in the end is the text after the edit.
void DocumentTextCopyTest::editDuringTheCopyIsFollowed() {
    QFETCH(QString, kind);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, inserted);
    MarkdownTextView view;
    view.setText(shapedText(kind, 10));
    QTextDocument* document = view.document();
    QCOMPARE(EditorPieces::mayHaveCuts(*document), kind == QLatin1String("long lines"));
    const qsizetype slice = (document->characterCount() - 1) / 10;
    DocumentTextCopy copy(document);
    copy.setPositionsPerSlice(slice);
    std::optional<QStringList> pieces;
    connect(&copy, &DocumentTextCopy::finished, this, [&](const QStringList& result) { pieces = result; });
    copy.start();
    // A key at 3/10 of the document: the head grows up to it in two more slices, then the tail takes
    // the last two tenths.
    const qsizetype caret = view.textPosition(int(3 * slice));
    QVERIFY(view.replaceRange(caret, 0, QStringLiteral("k")));
    for (int slices = 0; slices < 4; ++slices) {
        QVERIFY(!copy.step());
    }
    const qsizetype length = view.text().size();
    const auto place = [&](double where) -> qsizetype {
        if (where == kHeadEnd) {
            return caret;
        }
        if (where == kTailStart) {
            return view.textPosition(document->characterCount() - 1 - int(2 * slice));
        }
        return qsizetype(where * double(length));
    };
    const qsizetype start = place(from);
    QVERIFY(view.replaceRange(start, place(to) - start, inserted));
    for (int slices = 0; !pieces && slices < 100; ++slices) {
        copy.step();
    }
    QVERIFY2(pieces.has_value(), "the copy never finished");
    QCOMPARE(pieces->join(QString()), view.text());
    QCOMPARE(pieces->join(QString()), EditorDocumentText::text(*document));
}

void DocumentTextCopyTest::documentInPiecesMatchesWhateverIsEditedMeanwhile() {
    // Edits as the editor makes them, where cuts come and go with the text: long insertions without a
    // line break add cuts, deletions across a cut join pieces.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        MarkdownTextView view;
        QString text = randomText(random, random.bounded(0, 200));
        text.insert(random.bounded(text.size() + 1),
                    QStringLiteral("b").repeated(random.bounded(8200, 20000)));
        view.setText(text);
        QVERIFY(EditorPieces::mayHaveCuts(*view.document()));
        DocumentTextCopy copy(view.document());
        copy.setPositionsPerSlice(1 + view.document()->characterCount() / int(random.bounded(10, 40)));
        std::optional<QStringList> pieces;
        connect(&copy, &DocumentTextCopy::finished, this,
                [&](const QStringList& result) { pieces = result; });
        copy.start();
        for (int turn = 0; !pieces && turn < 1000; ++turn) {
            if (turn < 30) {
                const qsizetype length = view.text().size();
                const qsizetype at = random.bounded(length + 1);
                const qsizetype removed = std::min<qsizetype>(length - at, random.bounded(3) == 0 ? 5000 : 3);
                const QString added = random.bounded(4) == 0 ? QStringLiteral("c").repeated(6000)
                                                             : randomText(random, random.bounded(0, 6));
                QVERIFY(view.replaceRange(at, removed, added));
            }
            copy.step();
        }
        QVERIFY2(pieces.has_value(), qPrintable(QStringLiteral("seed %1 never finished").arg(seed)));
        QCOMPARE(pieces->join(QString()), view.text());
    }
}

void DocumentTextCopyTest::largeDocumentIsCopiedInShortSlices_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("readNs");
    QTest::addColumn<int>("fewestSlices");
    // The copy's clock here moves only when it is read, so each read of the document appears to take
    // `readNs` whatever its size and however fast this machine is.
    const qint64 ms = 1000 * 1000;
    for (const QString& kind : {QStringLiteral("lines"), QStringLiteral("long lines")}) {
        // Reads that take about their share of a slice: one read a slice, each a little longer than
        // the last, so megabytes still take many slices.
        QTest::newRow(qPrintable(kind + QStringLiteral(", reads near their share"))) << kind << ms << 4;
        // Reads slower than a whole slice: they shrink, so the copy takes far more slices than reads of
        // the first size would need (3 MB / 64 K positions).
        QTest::newRow(qPrintable(kind + QStringLiteral(", slow reads"))) << kind << 5 * ms << 96;
    }
}

// Megabytes of text, shown whole or in pieces, are copied in many slices, each ended once the clock
// says its time is used, with reads sized after the speed measured: a keystroke is handled between
// any two.
void DocumentTextCopyTest::largeDocumentIsCopiedInShortSlices() {
    QFETCH(QString, kind);
    QFETCH(qint64, readNs);
    QFETCH(int, fewestSlices);
    MarkdownTextView view;
    const QString text = shapedText(kind, kind == QLatin1String("lines") ? 5000 : 100);
    QVERIFY(text.size() > 3000000);
    view.setText(text);
    DocumentTextCopy copy(view.document());
    // Each question moves the clock by `readNs`; a read asks before and after itself.
    qint64 now = 0;
    copy.setClock([&now, readNs] { return now += readNs; });
    std::optional<QStringList> pieces;
    connect(&copy, &DocumentTextCopy::finished, this, [&](const QStringList& result) { pieces = result; });
    int slices = 1;
    copy.start();
    for (; !pieces && slices < 100000; ++slices) {
        copy.step();
    }
    QVERIFY(pieces.has_value());
    QVERIFY2(slices >= fewestSlices, qPrintable(QString::number(slices)));
    QCOMPARE(pieces->join(QString()), text);
}

TARNEL_APP_TEST_MAIN(DocumentTextCopyTest)
#include "DocumentTextCopyTest.moc"
