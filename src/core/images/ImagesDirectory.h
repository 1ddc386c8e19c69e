#pragma once

#include <QString>
#include <optional>

namespace tarnel {

// Where the images of the active document go, and how its Markdown refers to them.
struct ImagesDirectory {
    QString dir;                           // absolute folder path
    std::optional<QString> relativePrefix; // "images" beside a saved document; absent otherwise

    friend bool operator==(const ImagesDirectory&, const ImagesDirectory&) = default;
};

} // namespace tarnel
