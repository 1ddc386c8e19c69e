/*
 * Builds the fixed-size About window once and shows that same window again on later calls.
 * shared() creates the controller, whose constructor places an AboutView inside a top-level
 * widget. The view takes its texts from the controller's static helpers and its picture from
 * iconPixmap, which tries each candidate path through loadCandidate and falls back to a symbol
 * from IconFactory. appIconCandidates registers the compiled-in resources before it returns paths
 * into them. A QApplication must exist before first use, because widgets and the application font
 * are needed.
 */
#include "app/about/AboutWindowController.h"

#include "app/common/WindowPlacement.h"
#include "app/theme/IconFactory.h"
#include "app/theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

// resources.qrc is compiled into a static library and nothing else refers to it, so without this
// reference the linker drops it and ":/AppIcon.svg" is missing. Must sit outside any namespace.
static void initApplicationResources() {
    // The static's initialiser runs on the first call only, so later calls cost nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace tarnel {

namespace {

// Logical pixels. The window and the view inside it both take this fixed size, so text added to
// the column has to fit within it.
constexpr int kWidth = 440;
constexpr int kHeight = 560;
constexpr int kIconSide = 80;
constexpr int kSideInset = 36;

const QString kContactAddress = QStringLiteral("tarnel@example.com");

// Keeps the application's font family but sets the size in pixels, so the text keeps its
// proportion to the fixed window whatever point size the desktop uses.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Plain text format shows characters such as "<" or "&" as they are instead of parsing them as
// markup. The parent owns the label. Text is centred unless the caller sets another alignment
// afterwards.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    result->setTextFormat(Qt::PlainText);
    result->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Theme::setTextTint(result, colour);
    return result;
}

// Keeps a wrapping label 36 pixels in from both edges of the view.
QLayout* inset(QWidget* widget) {
    // Created without a parent; the addLayout call that receives it takes ownership.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kSideInset, 0, kSideInset, 0);
    row->addWidget(widget);
    return row;
}

// Returns a null pixmap when the file is missing or cannot be read, which tells iconPixmap to try
// the next path. With side 80 and ratio 2 the target is 160 device pixels: an SVG of 512 × 256 is
// drawn at 160 × 80 and shows as 80 × 40 logical pixels.
QPixmap loadCandidate(const QString& path, int side, qreal ratio) {
    if (!QFile::exists(path)) {
        return {};
    }
    const int devicePixels = qRound(side * ratio);
    QPixmap result;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        QSize size = renderer.defaultSize();
        size.scale(devicePixels, devicePixels, Qt::KeepAspectRatio);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it must be cleared before the drawing is
        // laid over it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        result = QPixmap::fromImage(image);
    } else {
        QPixmap loaded(path);
        if (loaded.isNull()) {
            return {};
        }
        result = loaded.scaled(devicePixels, devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Set last, because the scaling above works in device pixels. Without it a 160-pixel image
    // would count as 160 logical pixels and overflow its 80-pixel label.
    result.setDevicePixelRatio(ratio);
    return result;
}

// The window's content: built once, all children fixed.
class AboutView final : public QWidget {
public:
    explicit AboutView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("aboutView"));
        setFixedSize(kWidth, kHeight);
        // A child widget does not paint its own background by default; without this the palette
        // colour set below would not show.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Theme::background());
        setPalette(palette);

        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("aboutIcon"));
        icon->setFixedSize(kIconSide, kIconSide);
        icon->setAlignment(Qt::AlignCenter);
        // The label holds only a picture, so screen readers need a name for it.
        icon->setAccessibleName(QStringLiteral("Tarnel"));
        icon->setPixmap(AboutWindowController::iconPixmap(AboutWindowController::appIconCandidates(),
                                                          kIconSide, qApp->devicePixelRatio()));

        auto* name = label(QStringLiteral("Tarnel"), systemFont(24, QFont::DemiBold), Theme::text(), this);
        name->setObjectName(QStringLiteral("aboutName"));

        // No build number is passed, so versionLine fills in its default for that part.
        auto* version = label(AboutWindowController::versionLine(QCoreApplication::applicationVersion(), {}),
                              systemFont(12), Theme::secondary(), this);
        version->setObjectName(QStringLiteral("aboutVersion"));

        auto* description =
            label(AboutWindowController::descriptionText(), systemFont(13), Theme::text(), this);
        description->setObjectName(QStringLiteral("aboutDescription"));
        description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        description->setWordWrap(true);

        auto* credit = label(QStringLiteral("由 Tarnel 开发者设计与制作"), systemFont(13, QFont::Medium),
                             Theme::text(), this);
        credit->setObjectName(QStringLiteral("aboutCredit"));

        // Built without label(), which forces plain text; the link needs rich text. The single arg
        // call replaces both occurrences of %1, the link target and the visible text.
        auto* contact = new QLabel(this);
        contact->setObjectName(QStringLiteral("aboutContact"));
        contact->setFont(systemFont(12));
        contact->setTextFormat(Qt::RichText);
        contact->setText(QStringLiteral("<a href=\"mailto:%1\" style=\"text-decoration: underline;\">%1</a>")
                             .arg(kContactAddress));
        contact->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Clicking the link hands it to the desktop's mail handler; otherwise the label would
        // merely emit linkActivated.
        contact->setOpenExternalLinks(true);
        contact->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

        auto* feedback = label(QStringLiteral("欢迎投递意见和建议，包括商业合作。"), systemFont(12),
                               Theme::secondary(), this);
        feedback->setObjectName(QStringLiteral("aboutFeedback"));
        feedback->setWordWrap(true);

        auto* tagline = label(QStringLiteral("纯文本，专注写作。"), systemFont(12, QFont::Medium),
                              Theme::secondary(), this);
        tagline->setObjectName(QStringLiteral("aboutTagline"));

        auto* copyright =
            label(QStringLiteral("© 2025 Tarnel. 保留所有权利。"), systemFont(11), Theme::muted(), this);
        copyright->setObjectName(QStringLiteral("aboutCopyright"));

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 24, 0, 16);
        column->setSpacing(0);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(name, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        column->addWidget(version, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        // Wrapping labels go in through inset() rather than with AlignHCenter: an aligned widget
        // gets only its preferred width, while this row gives it the full 440 - 2 × 36 = 368
        // pixels.
        column->addLayout(inset(description));
        column->addSpacing(16);
        column->addWidget(credit, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        column->addWidget(contact, 0, Qt::AlignHCenter);
        column->addSpacing(6);
        column->addLayout(inset(feedback));
        column->addSpacing(14);
        column->addWidget(tagline, 0, Qt::AlignHCenter);
        column->addStretch(1);
        column->addWidget(copyright, 0, Qt::AlignHCenter);
    }
};

} // namespace

AboutWindowController& AboutWindowController::shared() {
    // Lives for the whole process, like the application's other windows.
    static AboutWindowController* const instance = new AboutWindowController;
    return *instance;
}

AboutWindowController::AboutWindowController() {
    // CustomizeWindowHint drops the default title bar buttons, so only the title and the close
    // button listed here are requested.
    m_window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint);
    m_window->setObjectName(QStringLiteral("aboutWindow"));
    m_window->setWindowTitle(QStringLiteral("关于 Tarnel"));
    // Closing the main window ends the application even while this one is open.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setFixedSize(kWidth, kHeight);
    Theme::apply(m_window);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AboutView(m_window));
}

void AboutWindowController::show() {
    WindowPlacement::present(m_window);
}

// Both values are substituted in one arg call, so a "%" sequence inside the first is not taken for
// a placeholder. For example, "2.1" with an empty build gives "版本 2.1（100）".
QString AboutWindowController::versionLine(const QString& shortVersion, const QString& buildVersion) {
    const QString shown = shortVersion.isEmpty() ? QStringLiteral("1.0.0") : shortVersion;
    const QString build = buildVersion.isEmpty() ? QStringLiteral("100") : buildVersion;
    return QStringLiteral("版本 %1（%2）").arg(shown, build);
}

QString AboutWindowController::descriptionText() {
    return QStringLiteral("Tarnel 是一款原生 macOS Markdown 写作工具。\n\n"
                          "功能：\n"
                          "· 多标签页编写、打开、保存 Markdown 文件\n"
                          "· 实时预览，支持任务勾选列表\n"
                          "· 插入或粘贴图片，自动生成 Markdown 地址\n"
                          "· 配置 DeepSeek API，一键 AI 补全续写\n\n"
                          "愿每一次落笔都轻松自在。");
}

QStringList AboutWindowController::appIconCandidates() {
    // Must run before any returned path is opened, or the resource lookup finds nothing.
    initApplicationResources();
    return {QStringLiteral(":/AppIcon.png"), QStringLiteral(":/AppIcon.svg")};
}

// A candidate that exists but fails to decode is skipped like a missing one. An empty list goes
// straight to the symbol.
QPixmap AboutWindowController::iconPixmap(const QStringList& resourceCandidates, int side,
                                          qreal devicePixelRatio) {
    for (const QString& path : resourceCandidates) {
        QPixmap loaded = loadCandidate(path, side, devicePixelRatio);
        if (!loaded.isNull()) {
            return loaded;
        }
    }
    return IconFactory::pixmap(QStringLiteral("doc.richtext"), Theme::text(), side, devicePixelRatio);
}

} // namespace tarnel
