#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>

class QWidget;

namespace tarnel {

// The About window: icon, name, version, description and credits. One shared instance, built on
// first use and kept for the rest of the process; closing the window only hides it.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    static AboutWindowController& shared();

    // Brings the application to the front, centres the window on the screen, shows it and makes it
    // the active window. Repeated calls show the same window again.
    void show();

    QWidget* window() const { return m_window; }

    // "版本 1.0.0（100）"; a missing value stands as "1.0.0" and "100" respectively.
    static QString versionLine(const QString& shortVersion, const QString& buildVersion);
    // The description paragraph with the feature list and its closing sentence.
    static QString descriptionText();
    // The first candidate resource that loads (PNG or SVG), scaled proportionally into a square of
    // `side` logical pixels; otherwise the "doc.richtext" symbol in the text colour.
    static QPixmap iconPixmap(const QStringList& resourceCandidates, int side, qreal devicePixelRatio);
    // Where the application icon is looked for, first match wins.
    static QStringList appIconCandidates();

    AboutWindowController(const AboutWindowController&) = delete;
    AboutWindowController& operator=(const AboutWindowController&) = delete;

private:
    AboutWindowController();

    QWidget* m_window = nullptr;
};

} // namespace tarnel
