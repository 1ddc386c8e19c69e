/*
 * Answers a display query with no facts, whatever display it names.
 */
#include "platform/NoDisplayProbe.h"

namespace tarnel {

std::optional<QuickBackendChoice::DisplayFacts> NoDisplayProbe::query(const QByteArray&) {
    return std::nullopt;
}

} // namespace tarnel
