#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

const TClassInfo& TCustomPanel::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TCustomPanel>(QStringLiteral("TCustomPanel"), &TWinControl::StaticClassInfo());
    return info;
}

const TClassInfo& TPaintBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TPaintBox>(QStringLiteral("TPaintBox"), &TGraphicControl::StaticClassInfo());
    return info;
}

} // namespace kiv
