#pragma once

namespace tarnel {

// Receiver of the tab strip's clicks; the main window controller implements it.
class TabBarViewDelegate {
public:
    virtual ~TabBarViewDelegate() = default;

    virtual void tabBarDidSelect(int index) = 0;
    virtual void tabBarDidClose(int index) = 0;
    virtual void tabBarDidAdd() = 0;

protected:
    TabBarViewDelegate() = default;
    TabBarViewDelegate(const TabBarViewDelegate&) = default;
    TabBarViewDelegate& operator=(const TabBarViewDelegate&) = default;
};

} // namespace tarnel
