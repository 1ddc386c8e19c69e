/*
 * Reduces lists of durations to the figures of a report and prints them as a table. Samples are
 * kept in the order they were added, and quantile sorts a copy on each call.
 */
#include "support/WorkspaceSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tarnel::bench {

double WorkspaceSamples::quantile(double q) const {
    if (m_values.empty()) {
        return 0;
    }
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    // The rank counts from 1: for four values the median has rank 2, the lower of the middle two,
    // and q = 0.9 has rank 4. A q of 0 would give rank 0, so it is raised to 1 before the
    // subtraction.
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * double(sorted.size()));
    const size_t index = size_t(std::max(1.0, rank)) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

double WorkspaceSamples::mean() const {
    return m_values.empty()
               ? 0
               : std::accumulate(m_values.begin(), m_values.end(), 0.0) / double(m_values.size());
}

void WorkspaceReport::add(const QString& name, const WorkspaceSamples& samples, const QString& target) {
    // The row keeps its own copy, so samples added later do not show in it.
    m_rows.push_back({name, samples, target});
}

void WorkspaceReport::print() const {
    std::printf("\n%s\n", qPrintable(m_title));
    std::printf("%-58s %5s %10s %10s %10s %10s  %s\n", "measure", "n", "median ms", "p90 ms", "worst ms",
                "mean ms", "target");
    for (const Row& row : m_rows) {
        std::printf("%-58s %5zu %10.3f %10.3f %10.3f %10.3f  %s\n", qPrintable(row.name), row.samples.size(),
                    row.samples.median(), row.samples.quantile(0.9), row.samples.worst(), row.samples.mean(),
                    qPrintable(row.target));
    }
    for (const QString& line : m_notes) {
        std::printf("  %s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

} // namespace tarnel::bench
