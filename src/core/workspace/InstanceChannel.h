#pragma once

#include "core/workspace/LaunchRequest.h"

#include <QObject>

namespace tarnel {

// One application per user: a start first offers its request to a running instance, and otherwise
// becomes the instance that later starts hand their requests to.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        handedOver, // a running instance took the request: this start should end
        listening,  // this start is the instance now
        alone,      // neither was possible; this start runs on its own
    };

    using QObject::QObject;

    virtual Claim claim(const LaunchRequest& request) = 0;

Q_SIGNALS:
    // A later start's request, already checked.
    void requestReceived(const tarnel::LaunchRequest& request);
};

} // namespace tarnel
