#pragma once

#include "core/search/SearchQuery.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnel {

// The bar under the editor: a search field with its match count, previous and next, a case toggle,
// and a second row for replacing. A view only: it reports what the user asks for and shows the count.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    SearchQuery query() const;
    void setSearchText(const QString& text);
    QString replacement() const;

    void setReplaceRowVisible(bool visible);
    bool isReplaceRowVisible() const;
    // Focuses the search field with its whole text selected.
    void focusSearchField();
    void focusReplaceField();
    void setCountText(const QString& text);

    QLineEdit* searchField() const { return m_searchField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QLabel* countLabel() const { return m_count; }

Q_SIGNALS:
    void queryChanged();
    void nextRequested();
    void previousRequested();
    void replaceRequested();
    void replaceAllRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button(const QString& title, const char* name);

    QLineEdit* m_searchField = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_caseToggle = nullptr;
    QPushButton* m_replaceToggle = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLineEdit* m_replaceField = nullptr;
};

} // namespace tarnel
