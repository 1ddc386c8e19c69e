#pragma once

#include <QPointer>
#include <QWidget>
#include <initializer_list>

class QBoxLayout;
class QToolButton;

namespace tarnel {

class EditorToolbarDelegate;

// The command strip along the top of the main window. A passive view: every button forwards to one
// delegate call; the controller drives the preview and busy looks through the setters.
class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit EditorToolbar(QWidget* parent = nullptr);

    // Held weakly: once `lifetimeOwner` is destroyed (or when either is null) presses do nothing.
    // The owner is normally the QObject that implements the delegate.
    void setDelegate(EditorToolbarDelegate* delegate, QObject* lifetimeOwner);

    // The toolbar shows no document title; the text is accepted and ignored.
    void setDocumentTitle(const QString& title);
    // Preview button: text tint at full opacity when visible, muted tint at 0.45 when not.
    void setPreviewVisible(bool visible);
    // AI button: disabled, 0.45 opacity and tooltip "补全中…" while busy.
    void setAIBusy(bool busy);

    // The code block inserted by the code button: "\n```\ncode\n```\n".
    static QString codeBlockSnippet();

public slots:
    void tapNew();
    void tapOpen();
    void tapSave();
    void tapBold();
    void tapItalic();
    void tapH1();
    void tapH2();
    void tapH3();
    void tapBullet();
    void tapNumber();
    void tapQuote();
    void tapCode();
    void tapLink();
    void tapImage();
    void tapPreview();
    void tapAI();
    void tapSettings();
    void tapAbout();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Action = void (EditorToolbar::*)();

    // Calls the delegate only while its owner is alive.
    template <typename Call>
    void forward(Call call) const;
    QToolButton* iconButton(const QString& symbol, const QString& tooltip, const char* name, Action action);
    QToolButton* textButton(const QString& title, const QString& tooltip, const char* name, Action action);
    QWidget* separator(bool tall);
    QBoxLayout* group(std::initializer_list<QWidget*> widgets);
    void setTint(QToolButton* button, const QString& symbol, const QColor& tint);

    EditorToolbarDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateOwner;
    QToolButton* m_previewButton = nullptr;
    QToolButton* m_aiButton = nullptr;
};

} // namespace tarnel
