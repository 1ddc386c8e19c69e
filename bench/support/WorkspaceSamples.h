#pragma once

#include <QString>
#include <vector>

namespace tarnel::bench {

// Durations of one measured operation, in milliseconds, and the figures the targets are stated in.
class WorkspaceSamples {
public:
    void add(double milliseconds) { m_values.push_back(milliseconds); }
    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }

    double median() const { return quantile(0.5); }
    // The nearest-rank quantile, q in [0, 1]: quantile(1) is the worst.
    double quantile(double q) const;
    double worst() const { return quantile(1.0); }
    double mean() const;

private:
    std::vector<double> m_values;
};

// A table of named sample sets, printed as aligned rows after the runs.
class WorkspaceReport {
public:
    explicit WorkspaceReport(QString title) : m_title(std::move(title)) {}

    // Adds a row; `target` is the stated limit in words ("" for none).
    void add(const QString& name, const WorkspaceSamples& samples, const QString& target = {});
    void note(const QString& line) { m_notes.push_back(line); }
    void print() const;

private:
    struct Row {
        QString name;
        WorkspaceSamples samples;
        QString target;
    };
    QString m_title;
    std::vector<Row> m_rows;
    std::vector<QString> m_notes;
};

} // namespace tarnel::bench
