#pragma once

#include <QtGlobal>

namespace tarnel {

// Where a text being edited may differ from a reference text: its first prefix() and last suffix()
// units are known to be the reference's. Kept up to date from each change's position and size, so
// whether the text still equals the reference can be decided by reading only the stretch between.
class EditedSpan {
public:
    // The text's first `prefix` and last `suffix` units are the reference's.
    void reset(qsizetype prefix, qsizetype suffix) {
        m_prefix = prefix;
        m_suffix = suffix;
    }

    // A change replaced the text from `position` on by `added` units; the text is now `length` long.
    void changed(qsizetype position, qsizetype added, qsizetype length) {
        m_prefix = qBound(qsizetype(0), qMin(m_prefix, position), length);
        m_suffix = qBound(qsizetype(0), qMin(m_suffix, length - position - added), length - m_prefix);
    }

    qsizetype prefix() const { return m_prefix; }
    qsizetype suffix() const { return m_suffix; }

private:
    qsizetype m_prefix = 0;
    qsizetype m_suffix = 0;
};

} // namespace tarnel
