#pragma once

#include <QWidget>

class QAction;
class QBoxLayout;
class QToolButton;

namespace tarnel {

class CommandActions;

// The command strip along the top of the main window. A passive view: every button shows one of the
// shared command actions (pressing it triggers the action); the controller drives the preview look.
class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit EditorToolbar(const CommandActions& actions, QWidget* parent = nullptr);

    // Preview button: text tint at full opacity when visible, muted tint at 0.45 when not.
    void setPreviewVisible(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* button(const CommandActions& actions, const QString& buttonName, const QString& command);
    QWidget* separator(bool tall);
    QBoxLayout* group(const QList<QWidget*>& widgets);

    QToolButton* m_previewButton = nullptr;
};

} // namespace tarnel
