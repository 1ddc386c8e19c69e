#include "app/tabbar/TabBarView.h"

#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace tarnel {

namespace {

constexpr int kHeight = 34;
constexpr int kItemHeight = 26;
constexpr int kAddButtonSide = 24;
constexpr int kCloseButtonSide = 16;
// Drawing sizes of the "plus" symbol at 12 points and the "xmark" symbol at 9 points.
constexpr int kAddIconSize = 18;
constexpr int kCloseIconSize = 14;

const char* const kTagProperty = "tag";

// Exists so that a tab is a distinct widget type; draws its own rounded background.
class TabItemView final : public QWidget {
public:
    TabItemView(bool active, QWidget* parent) : QWidget(parent), m_active(active) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_active) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::line(), 1));
        painter.setBrush(Theme::background());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }

private:
    bool m_active;
};

} // namespace

TabBarView::TabBarView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    // One sheet for every button the strip will ever hold: cheaper than a sheet per rebuilt button.
    setStyleSheet(Theme::flatButtonStyleSheet(QStringLiteral("QToolButton#tabTitle"), 0, false) +
                  Theme::flatButtonStyleSheet(QStringLiteral("QToolButton#tabClose"), 4) +
                  Theme::flatButtonStyleSheet(QStringLiteral("QToolButton#addButton"), 6));

    // Long rows run past the visible area and are clipped; the wheel scrolls them sideways.
    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("tabScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->viewport()->installEventFilter(this);

    m_stack = new QWidget;
    m_stack->setObjectName(QStringLiteral("tabStack"));
    m_stackLayout = new QHBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(10, 4, 10, 4);
    m_stackLayout->setSpacing(4);
    m_scrollView->setWidget(m_stack);
    // setWidget() turns background filling on; the strip's panel colour must show through.
    m_stack->setAutoFillBackground(false);

    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_addButton->setFixedSize(kAddButtonSide, kAddButtonSide);
    m_addButton->setIconSize(QSize(kAddIconSize, kAddIconSize));
    m_addButton->setIcon(IconFactory::icon(QStringLiteral("plus"), Theme::toolbarIcon()));
    m_addButton->setToolTip(QStringLiteral("新建标签页"));
    m_addButton->setAccessibleName(QStringLiteral("新建标签页"));
    Theme::setTextTint(m_addButton, Theme::toolbarIcon());
    connect(m_addButton, &QToolButton::clicked, this, &TabBarView::tapAdd);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 0);
    row->setSpacing(4);
    row->addWidget(m_scrollView, 1);
    row->addWidget(m_addButton, 0, Qt::AlignVCenter);
    fitStack();
}

void TabBarView::reload(const QStringList& titles, int activeIndex) {
    // Called on every keystroke; most calls repeat the last state exactly.
    if (m_loaded && titles == m_titles && activeIndex == m_activeIndex) {
        return;
    }
    m_loaded = true;
    m_titles = titles;
    m_activeIndex = activeIndex;

    // A click may be what triggered this reload, so its button must outlive the call: detach the
    // old items now and delete them once control is back in the event loop.
    for (QWidget* item : std::as_const(m_items)) {
        m_stackLayout->removeWidget(item);
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    m_items.clear();
    for (int index = 0; index < titles.size(); ++index) {
        QWidget* item = makeTab(titles.at(index), index, index == activeIndex);
        m_stackLayout->addWidget(item, 0, Qt::AlignVCenter);
        m_items.append(item);
    }
    // Lay out now rather than on the next turn of the event loop, so the strip is never seen half-built.
    for (QWidget* item : std::as_const(m_items)) {
        item->show();
    }
    fitStack();
    m_stackLayout->activate();
    revealActiveTab();
}

// A tab the user switched to, opened or added must not stay hidden past the edge of the strip.
void TabBarView::revealActiveTab() {
    if (m_activeIndex >= 0 && m_activeIndex < m_items.size()) {
        m_scrollView->ensureWidgetVisible(m_items.at(m_activeIndex), 10, 0);
    }
}

QWidget* TabBarView::makeTab(const QString& title, int index, bool active) {
    auto* item = new TabItemView(active, m_stack);
    item->setObjectName(QStringLiteral("tabItem"));
    item->setFixedHeight(kItemHeight);

    auto* titleButton = new QToolButton(item);
    titleButton->setObjectName(QStringLiteral("tabTitle"));
    titleButton->setFocusPolicy(Qt::NoFocus);
    titleButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    titleButton->setText(title);
    titleButton->setProperty(kTagProperty, index);
    QFont font = titleButton->font();
    font.setPixelSize(12);
    font.setWeight(active ? QFont::DemiBold : QFont::Normal);
    titleButton->setFont(font);
    Theme::setTextTint(titleButton, active ? Theme::text() : Theme::secondary());
    connect(titleButton, &QToolButton::clicked, this, [this, titleButton] { tapTab(titleButton); });

    auto* closeButton = new QToolButton(item);
    closeButton->setObjectName(QStringLiteral("tabClose"));
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    closeButton->setFixedSize(kCloseButtonSide, kCloseButtonSide);
    closeButton->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    closeButton->setIcon(IconFactory::icon(QStringLiteral("xmark"), Theme::muted()));
    closeButton->setToolTip(QStringLiteral("关闭"));
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    closeButton->setProperty(kTagProperty, index);
    connect(closeButton, &QToolButton::clicked, this, [this, closeButton] { tapClose(closeButton); });

    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(10, 0, 6, 0);
    layout->setSpacing(2);
    layout->addWidget(titleButton, 0, Qt::AlignVCenter);
    layout->addWidget(closeButton, 0, Qt::AlignVCenter);
    return item;
}

void TabBarView::tapTab(QAbstractButton* button) {
    Q_EMIT tabSelected(button->property(kTagProperty).toInt());
}

void TabBarView::tapClose(QAbstractButton* button) {
    Q_EMIT tabCloseRequested(button->property(kTagProperty).toInt());
}

void TabBarView::tapAdd() {
    Q_EMIT addRequested();
}

void TabBarView::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line());
}

bool TabBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport()) {
        if (event->type() == QEvent::Resize) {
            fitStack();
            revealActiveTab();
        } else if (event->type() == QEvent::Wheel) {
            // The row only scrolls sideways; a vertical wheel moves it too.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                         : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
            QScrollBar* bar = m_scrollView->horizontalScrollBar();
            bar->setValue(bar->value() - delta);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The row is as wide as its tabs and as tall as the visible area.
void TabBarView::fitStack() {
    m_stack->resize(m_stackLayout->sizeHint().width(), m_scrollView->viewport()->height());
}

} // namespace tarnel
