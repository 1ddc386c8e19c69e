#pragma once

#include <QString>

namespace tarnel {

// Why an offered image could not be used, told to the user in the status line.
struct ImageProblem {
    enum class Kind {
        Unreadable, // truncated, corrupt or in a format no installed reader knows
        TooLarge,   // its header claims more pixels than may be decoded
    };
    Kind kind;
    QString name; // the file name, or how the data arrived

    QString message() const;

    friend bool operator==(const ImageProblem&, const ImageProblem&) = default;
};

} // namespace tarnel
