#pragma once

#include <QDateTime>

namespace tarnel {

// The current time, injectable so that time-stamped names can be tested.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace tarnel
