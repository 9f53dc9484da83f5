#pragma once
// A cast of a control's parent kept while the parent stays the same object of
// the same class: labels and variables ask for their page on every record,
// and a cast across the page's two bases is dear.
#include "platform/vcl/Controls.h"

namespace kiv {

// A control's parent cast to T, kept while the parent stays the same.
template <typename T> class TParentCast {
public:
    // The parent cast to T, or null when it is null or no T; casts again only
    // when the parent or its class has changed since the last call.
    T* operator()(TWinControl* parent) const
    {
        if (!parent)
            return nullptr;
        const TClassInfo* cls = parent->ClassInfo();
        if (parent != FFrom || cls != FClass) {
            FTo = dynamic_cast<T*>(parent);
            FFrom = parent;
            FClass = cls;
        }
        return FTo;
    }

private:
    mutable const TWinControl* FFrom = nullptr;
    mutable const TClassInfo* FClass = nullptr;
    mutable T* FTo = nullptr;
};

} // namespace kiv
