#pragma once

#include <QMenu>
#include <QStringList>

namespace tarnel {

// "最近打开": one item per file (its name, the full path as tooltip), then "清除列表".
class RecentFilesMenu : public QMenu {
    Q_OBJECT
public:
    explicit RecentFilesMenu(QWidget* parent = nullptr);

    void setPaths(const QStringList& paths);

Q_SIGNALS:
    void fileChosen(const QString& path);
    void clearRequested();
};

} // namespace tarnel
