#include "app/toolbar/EditorToolbar.h"

#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"
#include "app/toolbar/EditorToolbarDelegate.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace tarnel {

namespace {

constexpr int kHeight = 44;
constexpr int kIconButtonWidth = 28;
constexpr int kTextButtonWidth = 30;
constexpr int kButtonHeight = 28;
// Drawing size of a symbol configured at 13 points.
constexpr int kIconSize = 20;
constexpr qreal kDimmed = 0.45;

const QString kAITooltip = QStringLiteral("AI 补全");
const QString kAIBusyTooltip = QStringLiteral("补全中…");
const QString kPreviewSymbol = QStringLiteral("rectangle.split.2x1");

void setOpacity(QWidget* widget, qreal opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

EditorToolbar::EditorToolbar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);

    auto* fileGroup = group({
        iconButton(QStringLiteral("doc.badge.plus"), QStringLiteral("新建"), "tapNew",
                   &EditorToolbar::tapNew),
        iconButton(QStringLiteral("folder"), QStringLiteral("打开"), "tapOpen", &EditorToolbar::tapOpen),
        iconButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("保存"), "tapSave",
                   &EditorToolbar::tapSave),
    });
    auto* formatGroup = group({
        iconButton(QStringLiteral("bold"), QStringLiteral("加粗"), "tapBold", &EditorToolbar::tapBold),
        iconButton(QStringLiteral("italic"), QStringLiteral("斜体"), "tapItalic", &EditorToolbar::tapItalic),
        separator(false),
        textButton(QStringLiteral("H1"), QStringLiteral("一级标题"), "tapH1", &EditorToolbar::tapH1),
        textButton(QStringLiteral("H2"), QStringLiteral("二级标题"), "tapH2", &EditorToolbar::tapH2),
        textButton(QStringLiteral("H3"), QStringLiteral("三级标题"), "tapH3", &EditorToolbar::tapH3),
        separator(false),
        iconButton(QStringLiteral("list.bullet"), QStringLiteral("无序列表"), "tapBullet",
                   &EditorToolbar::tapBullet),
        iconButton(QStringLiteral("list.number"), QStringLiteral("有序列表"), "tapNumber",
                   &EditorToolbar::tapNumber),
        iconButton(QStringLiteral("text.quote"), QStringLiteral("引用"), "tapQuote",
                   &EditorToolbar::tapQuote),
        iconButton(QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("代码块"),
                   "tapCode", &EditorToolbar::tapCode),
        separator(false),
        iconButton(QStringLiteral("link"), QStringLiteral("链接"), "tapLink", &EditorToolbar::tapLink),
        iconButton(QStringLiteral("photo"), QStringLiteral("插入图片"), "tapImage", &EditorToolbar::tapImage),
    });
    m_previewButton =
        iconButton(kPreviewSymbol, QStringLiteral("切换预览"), "tapPreview", &EditorToolbar::tapPreview);
    m_aiButton = iconButton(QStringLiteral("wand.and.stars"), kAITooltip, "tapAI", &EditorToolbar::tapAI);
    auto* rightGroup = group({
        m_previewButton,
        m_aiButton,
        iconButton(QStringLiteral("gearshape"), QStringLiteral("设置"), "tapSettings",
                   &EditorToolbar::tapSettings),
        iconButton(QStringLiteral("info.circle"), QStringLiteral("关于"), "tapAbout",
                   &EditorToolbar::tapAbout),
    });

    // Vertical margins of 6 bound the row; the row itself is centred in the 44-pixel strip.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    row->addLayout(fileGroup);
    row->addWidget(separator(true), 0, Qt::AlignVCenter);
    row->addLayout(formatGroup);
    row->addStretch(1);
    row->addLayout(rightGroup);
}

void EditorToolbar::setDelegate(EditorToolbarDelegate* delegate, QObject* lifetimeOwner) {
    m_delegate = delegate;
    m_delegateOwner = lifetimeOwner;
}

void EditorToolbar::setDocumentTitle(const QString& title) {
    Q_UNUSED(title);
}

void EditorToolbar::setPreviewVisible(bool visible) {
    if (m_previewButton == nullptr) {
        return;
    }
    setTint(m_previewButton, kPreviewSymbol, visible ? Theme::text() : Theme::muted());
    setOpacity(m_previewButton, visible ? 1.0 : kDimmed);
}

void EditorToolbar::setAIBusy(bool busy) {
    if (m_aiButton == nullptr) {
        return;
    }
    m_aiButton->setEnabled(!busy);
    setOpacity(m_aiButton, busy ? kDimmed : 1.0);
    m_aiButton->setToolTip(busy ? kAIBusyTooltip : kAITooltip);
}

QString EditorToolbar::codeBlockSnippet() {
    return QStringLiteral("\n```\ncode\n```\n");
}

template <typename Call>
void EditorToolbar::forward(Call call) const {
    if (!m_delegateOwner.isNull() && m_delegate != nullptr) {
        call(*m_delegate);
    }
}

void EditorToolbar::tapNew() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarNewDocument(); });
}

void EditorToolbar::tapOpen() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarOpenDocument(); });
}

void EditorToolbar::tapSave() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarSaveDocument(); });
}

void EditorToolbar::tapBold() {
    forward([](EditorToolbarDelegate& delegate) {
        delegate.toolbarWrapSelection(QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("粗体"));
    });
}

void EditorToolbar::tapItalic() {
    forward([](EditorToolbarDelegate& delegate) {
        delegate.toolbarWrapSelection(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("斜体"));
    });
}

void EditorToolbar::tapH1() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("# ")); });
}

void EditorToolbar::tapH2() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("## ")); });
}

void EditorToolbar::tapH3() {
    forward(
        [](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("### ")); });
}

void EditorToolbar::tapBullet() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("- ")); });
}

void EditorToolbar::tapNumber() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("1. ")); });
}

void EditorToolbar::tapQuote() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertLinePrefix(QStringLiteral("> ")); });
}

void EditorToolbar::tapCode() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertSnippet(codeBlockSnippet()); });
}

void EditorToolbar::tapLink() {
    forward([](EditorToolbarDelegate& delegate) {
        delegate.toolbarWrapSelection(QStringLiteral("["), QStringLiteral("](url)"),
                                      QStringLiteral("链接文字"));
    });
}

void EditorToolbar::tapImage() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarInsertImage(); });
}

void EditorToolbar::tapPreview() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarTogglePreview(); });
}

void EditorToolbar::tapAI() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarAIComplete(); });
}

void EditorToolbar::tapSettings() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarOpenSettings(); });
}

void EditorToolbar::tapAbout() {
    forward([](EditorToolbarDelegate& delegate) { delegate.toolbarShowAbout(); });
}

void EditorToolbar::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::toolbar());
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line());
}

QToolButton* EditorToolbar::iconButton(const QString& symbol, const QString& tooltip, const char* name,
                                       Action action) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(kIconButtonWidth, kButtonHeight);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAccessibleDescription(tooltip);
    Theme::styleFlatButton(button, Theme::toolbarIcon(), 6);
    setTint(button, symbol, Theme::toolbarIcon());
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

QToolButton* EditorToolbar::textButton(const QString& title, const QString& tooltip, const char* name,
                                       Action action) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(title);
    button->setFixedSize(kTextButtonWidth, kButtonHeight);
    button->setToolTip(tooltip);
    QFont font = button->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    Theme::styleFlatButton(button, Theme::toolbarIcon(), 6);
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

QWidget* EditorToolbar::separator(bool tall) {
    auto* line = new QWidget(this);
    line->setObjectName(tall ? QStringLiteral("tallSeparator") : QStringLiteral("separator"));
    line->setFixedSize(1, tall ? 18 : 14);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::line());
    line->setPalette(palette);
    return line;
}

QBoxLayout* EditorToolbar::group(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    return layout;
}

void EditorToolbar::setTint(QToolButton* button, const QString& symbol, const QColor& tint) {
    button->setIcon(IconFactory::icon(symbol, tint));
}

} // namespace tarnel
