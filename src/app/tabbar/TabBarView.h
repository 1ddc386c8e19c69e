#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace tarnel {

// The strip of document tabs. It keeps no model: the controller pushes every title and the active
// index through reload(), and clicks come back as signals, whose receiver reloads the strip.
class TabBarView : public QWidget {
    Q_OBJECT
public:
    explicit TabBarView(QWidget* parent = nullptr);

    // Rebuilds one tab per title, the one at `activeIndex` highlighted (none when out of range) and
    // scrolled into view. The same titles and index as last time change nothing and build nothing.
    void reload(const QStringList& titles, int activeIndex);

    // The current tab items, left to right; each is named "tabItem" and holds the buttons
    // "tabTitle" and "tabClose", whose "tag" property is the tab's index.
    const QList<QWidget*>& items() const { return m_items; }
    QToolButton* addButton() const { return m_addButton; }

public Q_SLOTS:
    void tapAdd();

Q_SIGNALS:
    // A click on the title of the tab at `index`, on its close button, or on the add button. A receiver
    // may reload the strip from inside the signal.
    void tabSelected(int index);
    void tabCloseRequested(int index);
    void addRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tapTab(QAbstractButton* button);
    void tapClose(QAbstractButton* button);
    QWidget* makeTab(const QString& title, int index, bool active);
    void fitStack();
    void revealActiveTab();

    QScrollArea* m_scrollView = nullptr;
    QWidget* m_stack = nullptr;
    QHBoxLayout* m_stackLayout = nullptr;
    QToolButton* m_addButton = nullptr;
    QList<QWidget*> m_items;
    QStringList m_titles;
    int m_activeIndex = -1;
    bool m_loaded = false;
};

} // namespace tarnel
