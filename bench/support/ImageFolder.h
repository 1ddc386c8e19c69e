#pragma once

#include <QStringList>
#include <QTemporaryDir>

namespace tarnel::bench {

// A temporary folder of image files (random bytes under .png names), removed with the object.
class ImageFolder {
public:
    ImageFolder(int count, qsizetype bytesEach);

    QString path() const { return dir.path(); }
    const QStringList& names() const { return fileNames; } // relative to path()
    QStringList absolutePaths() const;

private:
    QTemporaryDir dir;
    QStringList fileNames;
};

} // namespace tarnel::bench
