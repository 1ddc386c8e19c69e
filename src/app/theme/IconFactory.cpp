#include "app/theme/IconFactory.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace tarnel::IconFactory {

namespace {

// Renders into a transparent image, then fills with the tint through SourceIn so antialiased
// edges keep their coverage as alpha.
QImage tinted(QSvgRenderer& renderer, const QColor& tint, QSize devicePixels) {
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    return image;
}

class TintedSvgEngine final : public QIconEngine {
public:
    TintedSvgEngine(QString path, QColor tint) : m_path(std::move(path)), m_tint(tint) {}

    QIconEngine* clone() const override { return new TintedSvgEngine(m_path, m_tint); }
    QString key() const override { return QStringLiteral("tarnel-tinted-svg"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize devicePixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
        QSvgRenderer renderer(m_path);
        QImage image = tinted(renderer, m_tint, devicePixels);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    // `size` is in device pixels (QIcon scales the request first and sets the pixel ratio afterwards).
    // Buttons ask on every paint, so each size is drawn once.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty()) {
            return {};
        }
        const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
        auto found = m_drawn.constFind(key);
        if (found != m_drawn.constEnd()) {
            return *found;
        }
        QSvgRenderer renderer(m_path);
        const QPixmap drawn = QPixmap::fromImage(tinted(renderer, m_tint, size));
        m_drawn.insert(key, drawn);
        return drawn;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    bool isNull() override { return false; }

private:
    QString m_path;
    QColor m_tint;
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QString resourcePath(const QString& symbol) {
    return QStringLiteral(":/icons/%1.svg").arg(symbol);
}

bool hasSymbol(const QString& symbol) {
    return !symbol.isEmpty() && QFile::exists(resourcePath(symbol));
}

QPixmap pixmap(const QString& symbol, const QColor& tint, int logicalSize, qreal devicePixelRatio) {
    if (!hasSymbol(symbol) || logicalSize <= 0) {
        return {};
    }
    QSvgRenderer renderer(resourcePath(symbol));
    if (!renderer.isValid()) {
        return {};
    }
    const int side = static_cast<int>(std::lround(logicalSize * devicePixelRatio));
    QPixmap result = QPixmap::fromImage(tinted(renderer, tint, QSize(side, side)));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString& symbol, const QColor& tint) {
    // Icons are shared (the tab strip asks for the same close icon on every rebuild). GUI thread only,
    // like QIcon itself.
    static QHash<QString, QIcon> made;
    const QString key = symbol + QLatin1Char('|') + tint.name(QColor::HexArgb);
    auto found = made.constFind(key);
    if (found != made.constEnd()) {
        return *found;
    }
    if (!hasSymbol(symbol)) {
        return {};
    }
    const QIcon result(new TintedSvgEngine(resourcePath(symbol), tint));
    made.insert(key, result);
    return result;
}

} // namespace tarnel::IconFactory
