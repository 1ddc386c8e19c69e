/*
 * Fills a temporary folder with files of pseudo-random bytes for the benchmarks to use as images,
 * and ends the process when the folder or a file cannot be written.
 */
#include "support/ImageFolder.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tarnel::bench {

ImageFolder::ImageFolder(int count, qsizetype bytesEach) {
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        std::exit(1);
    }
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < count; ++i) {
        QByteArray bytes(bytesEach, Qt::Uninitialized);
        for (char& b : bytes) {
            b = char(rng());
        }
        // Padded to two digits: 3 gives img-03.png, 100 gives img-100.png.
        const QString name = QStringLiteral("img-%1.png").arg(i, 2, 10, QLatin1Char('0'));
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        fileNames << name;
    }
}

QStringList ImageFolder::absolutePaths() const {
    QStringList paths;
    for (const QString& name : fileNames) {
        paths << dir.filePath(name);
    }
    return paths;
}

} // namespace tarnel::bench
