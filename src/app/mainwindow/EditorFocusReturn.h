#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tarnel {

// Gives keyboard focus back to the editor whenever another window of the application closes (a file
// panel, a question, the settings or About window) and none of them is left open. Without a window
// manager nothing else would: the focus would fall to the desktop and keys typed next would be lost.
class EditorFocusReturn : public QObject {
    Q_OBJECT
public:
    EditorFocusReturn(QWidget* mainWindow, std::function<void()> focusEditor, QObject* parent = nullptr);
    ~EditorFocusReturn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isSecondaryWindow(const QWidget* widget, const QWidget* mainWindow);
    void returnFocus();

    QPointer<QWidget> m_mainWindow;
    std::function<void()> m_focusEditor;
    bool m_scheduled = false;
};

} // namespace tarnel
