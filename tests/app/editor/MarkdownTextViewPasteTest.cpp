// Images and text entering the editor through the real clipboard (Ctrl+V, the paste slot, the
// context menu) and through drops, with the image handler taking or refusing what it is offered.
#include "app/editor/MarkdownTextView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace tarnel;

namespace {

// Built on the first call and shared afterwards, so expected sizes and bytes come from the same
// pixels. It is 5 wide and 3 high, so a result with width and height swapped fails the size
// comparison.
const QImage& screenshot() {
    static const QImage image = [] {
        QImage made(5, 3, QImage::Format_RGB32);
        made.fill(Qt::darkGreen);
        return made;
    }();
    return image;
}

// Encodes anew on each call. Comparing the handler's bytes with a fresh call works because the
// same pixels and encoder settings give the same PNG bytes.
QByteArray screenshotPng() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    screenshot().save(&buffer, "png");
    return buffer.data();
}

// Returns an object without a parent; whoever receives it must pass it on to an owner, which here
// is the clipboard. An empty text adds no text format at all, so the data then holds the image
// alone.
QMimeData* clipboardData(bool withImage, const QString& text) {
    auto* data = new QMimeData;
    if (withImage) {
        // Raw bytes are stored under the MIME type instead of a QImage, so a test can check that
        // exactly these bytes reach the handler.
        data->setData(QStringLiteral("image/png"), screenshotPng());
    }
    if (!text.isEmpty()) {
        data->setText(text);
    }
    return data;
}

// The editor in a window whose menu bar has its own Ctrl+V item, as in the application; a handler
// that writes down what it was given and where the selection was at that moment.
struct Editor {
    QWidget window;
    // Has no parent at first; adding it to the layout in the constructor makes it a child of the
    // window, which then deletes it.
    MarkdownTextView* view = new MarkdownTextView;
    QAction* menuPaste = new QAction(QStringLiteral("粘贴"), &window);
    int menuPasteRuns = 0;
    QList<PastedImage> offered;
    // Filled in step with offered, one entry per call. In the drop test it shows where the caret
    // stood while the handler was running, not just afterwards.
    QList<TextRange> selectionsWhenOffered;
    // Read each time the handler runs, so a test may change it after installHandler() to turn
    // taking into refusing.
    bool answer = true;

    // Leaves a shown, focused editor with "ab" and the caret at 1, between the letters. Text
    // inserted there appears as "a…b", which tells an insertion at the caret from one at either
    // end.
    Editor() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        // The window's action and the editor compete for the same key. Qt first asks the focused
        // widget whether it wants the key for itself, and triggers the action if it does not;
        // menuPasteRuns shows which of them won.
        menuPaste->setShortcut(QKeySequence::Paste);
        window.addAction(menuPaste);
        QObject::connect(menuPaste, &QAction::triggered, [this] { ++menuPasteRuns; });
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        view->setFocus();
        view->setText(QStringLiteral("ab"));
        view->setSelectedRange(1, 0);
    }

    void installHandler() {
        // The lambda keeps a pointer to this Editor, so the object has to stay where it is and
        // outlive any paste. The returned value tells the view whether the image was taken (true)
        // or the text should be used (false).
        view->setImagePasteHandler([this](const PastedImage& image) {
            offered << image;
            selectionsWhenOffered << view->selectedRange();
            return answer;
        });
    }

    // Looks the action up by object name, since the visible label can change with the translation.
    // Returns null when the menu has no such entry.
    QAction* contextMenuPaste(QMenu* menu) const {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("edit-paste")) {
                return action;
            }
        }
        return nullptr;
    }
};

using Recipe = std::function<void(QMimeData&, const QTemporaryDir&)>;

// The clipboard takes ownership of data. The formats are polled rather than compared once, because
// a system clipboard may show new content with a delay.
void putOnClipboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
    QTRY_COMPARE(QGuiApplication::clipboard()->mimeData()->formats(), data->formats());
}

} // namespace

// Lets QTest keep a Recipe in a column of the data table. The macro specialises a Qt template, so
// it has to stand at global scope, after the alias.
Q_DECLARE_METATYPE(Recipe)

class MarkdownTextViewPasteTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    // Writes the two files that the "file" recipe of drop_data() refers to: one real image and one
    // plain text file.
    void initTestCase() {
        QVERIFY(m_files.isValid());
        QVERIFY(screenshot().save(m_files.filePath("shot.png")));
        QFile text(m_files.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("notes\n");
    }

    // The clipboard in controlV() carries "fallback" in each row, and the caret is at 1, so
    // "afallbackb" means the text was pasted and "ab" means nothing was.
    void controlV_data() {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("offers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("menuPasteRuns");
        // The text stays "ab" although "fallback" is on the clipboard too: a taken image ends the
        // paste.
        QTest::newRow("image taken") << true << true << true << false << 1 << "ab" << 0;
        QTest::newRow("image refused: text pasted")
            << true << false << true << false << 1 << "afallbackb" << 0;
        QTest::newRow("no handler: text pasted") << false << false << true << false << 0 << "afallbackb" << 0;
        QTest::newRow("text only: handler not asked")
            << true << true << false << false << 0 << "afallbackb" << 0;
        // A read-only editor does not claim the key; the menu item gets it.
        QTest::newRow("read-only") << true << true << true << true << 0 << "ab" << 1;
    }

    // Presses the real key, so the result covers the choice between editor and menu item as well
    // as the paste itself.
    void controlV() {
        QFETCH(bool, handler);
        QFETCH(bool, answer);
        QFETCH(bool, image);
        QFETCH(bool, readOnly);
        Editor editor;
        // Shortcuts are matched against the active window, so the key must not be sent before
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&editor.window));
        if (handler) {
            editor.installHandler();
        }
        editor.answer = answer;
        editor.view->setReadOnly(readOnly);
        putOnClipboard(clipboardData(image, QStringLiteral("fallback")));

        QTest::keyClick(editor.view, Qt::Key_V, Qt::ControlModifier);
        // QTEST compares with the column of the same name and needs the same type, hence the cast
        // of the list size to int.
        QTEST(int(editor.offered.size()), "offers");
        QTEST(editor.view->text(), "text");
        QTEST(editor.menuPasteRuns, "menuPasteRuns");
        if (!editor.offered.isEmpty()) {
            QCOMPARE(editor.offered.first().image.size(), screenshot().size());
            QCOMPARE(editor.offered.first().pngBytes, screenshotPng());
            // The selection is still the caret at 1, so the handler sees the state from before any
            // change. The extra parentheses keep the comma inside the braces from splitting the
            // macro's arguments.
            QCOMPARE(editor.selectionsWhenOffered.first(), (TextRange{1, 0}));
        }
    }

    // Ctrl+Shift+V and Ctrl+Alt+V must neither reach the handler nor insert the clipboard text.
    void otherPasteKeysAreNotPaste() {
        Editor editor;
        QVERIFY(QTest::qWaitForWindowActive(&editor.window));
        editor.installHandler();
        putOnClipboard(clipboardData(true, QStringLiteral("fallback")));
        QTest::keyClick(editor.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(editor.view, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(editor.offered.size(), 0);
        QVERIFY(!editor.view->text().contains(QStringLiteral("fallback")));
    }

    // Runs as one sequence on one editor; the number of offers grows 1, 2, 3 as the slot, the menu
    // action and the refused paste each ask the handler once.
    void pasteSlotAndContextMenu() {
        Editor editor;
        QVERIFY(QTest::qWaitForWindowActive(&editor.window));
        putOnClipboard(clipboardData(true, QString()));
        {
            std::unique_ptr<QMenu> menu(editor.view->createStandardContextMenu());
            QAction* paste = editor.contextMenuPaste(menu.get());
            QVERIFY(paste != nullptr);
            QVERIFY(!paste->isEnabled()); // an image alone is nothing to paste without a handler
        }
        editor.installHandler();
        editor.view->pasteSmart();
        QCOMPARE(editor.offered.size(), 1);
        // A new menu is built because the first one was created before the handler was there.
        std::unique_ptr<QMenu> menu(editor.view->createStandardContextMenu());
        QAction* paste = editor.contextMenuPaste(menu.get());
        QVERIFY(paste->isEnabled());
        paste->trigger();
        QCOMPARE(editor.offered.size(), 2);
        QCOMPARE(editor.view->text(), QStringLiteral("ab"));

        editor.answer = false;
        // The caret is still at 1, since the two taken images changed nothing. The line break and
        // the no-break space must arrive as they are, although QPlainTextEdit's own plain text
        // would turn the latter into a space.
        putOnClipboard(clipboardData(true, QStringLiteral("\r\n1\u00A02")));
        editor.view->pasteSmart();
        QCOMPARE(editor.offered.size(), 3);
        QCOMPARE(editor.view->text(), QStringLiteral("a\r\n1\u00A02b"));
    }

    // Pastes and copies carry plain text only.
    void plainTextOnly() {
        Editor editor;
        QVERIFY(QTest::qWaitForWindowActive(&editor.window));
        auto* rich = new QMimeData;
        rich->setHtml(QStringLiteral("<b>bold</b>"));
        putOnClipboard(rich);
        // HTML without a text format inserts nothing; it is not converted to text.
        editor.view->pasteSmart();
        QCOMPARE(editor.view->text(), QStringLiteral("ab"));
        auto* both = new QMimeData;
        both->setHtml(QStringLiteral("<b>bold</b>"));
        both->setText(QStringLiteral("**bold**"));
        putOnClipboard(both);
        editor.view->pasteSmart();
        // With both formats present the plain text goes in literally, asterisks included.
        QCOMPARE(editor.view->text(), QStringLiteral("a**bold**b"));

        editor.view->selectAll();
        editor.view->copy();
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(),
                 QStringList{QStringLiteral("text/plain")});
    }

    // "entered" is the answer to the drag entering, "accepted" the answer to the drop itself. A
    // refused image can still be accepted as text, so "answer" alone does not decide either.
    void drop_data() {
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<int>("offers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("insertsText"); // the drop's text, as the plain text view reads it
        const Recipe png = [](QMimeData& d, auto&) { d.setData("image/png", screenshotPng()); };
        // The text file comes first, so the single expected offer shows that the image is found
        // behind a file that is not one.
        const Recipe file = [](QMimeData& d, const QTemporaryDir& dir) {
            d.setUrls({QUrl::fromLocalFile(dir.filePath("notes.txt")),
                       QUrl::fromLocalFile(dir.filePath("shot.png"))});
        };
        const Recipe pngAndText = [](QMimeData& d, auto&) {
            d.setData("image/png", screenshotPng());
            d.setText("dropped");
        };
        const Recipe text = [](QMimeData& d, auto&) { d.setText("dropped"); };
        QTest::newRow("image bytes taken") << png << true << true << true << 1 << true << false;
        QTest::newRow("image file taken: no path inserted")
            << file << true << true << true << 1 << true << false;
        QTest::newRow("image file refused: file urls as text")
            << file << true << false << true << 1 << true << true;
        QTest::newRow("image and text refused") << pngAndText << true << false << true << 1 << true << true;
        QTest::newRow("image file without handler") << file << false << false << true << 0 << true << true;
        // Neither a handler nor readable text is there to use the data, so the drag is already
        // turned away on entering.
        QTest::newRow("image bytes without handler") << png << false << false << false << 0 << false << false;
        QTest::newRow("text") << text << true << true << true << 0 << true << true;
    }

    void drop() {
        QFETCH(Recipe, recipe);
        QFETCH(bool, handler);
        QFETCH(bool, answer);
        Editor editor;
        QVERIFY(QTest::qWaitForWindowActive(&editor.window));
        if (handler) {
            editor.installHandler();
        }
        editor.answer = answer;
        // Puts the caret at the end, away from the drop point. The later check for {1, 0} then
        // proves that the caret moved to the drop point before the handler was asked.
        editor.view->setSelectedRange(2, 0);
        // The events below keep just a pointer to this object, so it has to live until the last of
        // them is handled.
        QMimeData data;
        recipe(data, m_files);

        // Over the gap between "a" and "b".
        QTextCursor between(editor.view->document());
        between.setPosition(1);
        const QRect caret = editor.view->cursorRect(between);
        // One pixel right of the caret between the letters is still nearest to position 1.
        const QPoint point(caret.x() + 1, caret.center().y());
        // The events go to the viewport in the order of a real drag: enter, move, drop. The
        // viewport is the widget under the mouse in a scroll area.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.view->viewport(), &enter);
        QTEST(enter.isAccepted(), "entered");
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.view->viewport(), &move);
        QDropEvent dropped(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.view->viewport(), &dropped);

        QTEST(int(editor.offered.size()), "offers");
        QTEST(dropped.isAccepted(), "accepted");
        QFETCH(bool, insertsText);
        // Guards the comparison below: with an empty text, "a" + "" + "b" would equal "ab" and the
        // row would pass without any insertion.
        QVERIFY(!insertsText || !data.text().isEmpty());
        // For the "text" row this expects "adroppedb". For file URLs, text() gives the URLs as a
        // string, since no separate text was set.
        QCOMPARE(editor.view->text(), insertsText ? QStringLiteral("a") + data.text() + QStringLiteral("b")
                                                  : QStringLiteral("ab"));
        if (!editor.offered.isEmpty()) {
            QCOMPARE(editor.offered.first().image.size(), screenshot().size());
            QCOMPARE(editor.offered.first().pngBytes, screenshotPng());
            QCOMPARE(editor.selectionsWhenOffered.first(), (TextRange{1, 0}));
        }
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the program to link.
QTEST_MAIN(MarkdownTextViewPasteTest)
#include "MarkdownTextViewPasteTest.moc"
