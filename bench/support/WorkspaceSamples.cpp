#include "support/WorkspaceSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tarnel::bench {

double WorkspaceSamples::quantile(double q) const {
    if (values_.empty()) {
        return 0;
    }
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * double(sorted.size()));
    const size_t index = size_t(std::max(1.0, rank)) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

double WorkspaceSamples::mean() const {
    return values_.empty() ? 0
                           : std::accumulate(values_.begin(), values_.end(), 0.0) / double(values_.size());
}

void WorkspaceReport::add(const QString& name, const WorkspaceSamples& samples, const QString& target) {
    rows_.push_back({name, samples, target});
}

void WorkspaceReport::print() const {
    std::printf("\n%s\n", qPrintable(title_));
    std::printf("%-58s %5s %10s %10s %10s %10s  %s\n", "measure", "n", "median ms", "p90 ms", "worst ms",
                "mean ms", "target");
    for (const Row& row : rows_) {
        std::printf("%-58s %5zu %10.3f %10.3f %10.3f %10.3f  %s\n", qPrintable(row.name), row.samples.size(),
                    row.samples.median(), row.samples.quantile(0.9), row.samples.worst(), row.samples.mean(),
                    qPrintable(row.target));
    }
    for (const QString& line : notes_) {
        std::printf("  %s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

} // namespace tarnel::bench
