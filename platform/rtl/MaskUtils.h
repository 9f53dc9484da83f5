#pragma once
// Edit masks: "mask;save;blank". The mask holds input positions (0 digit,
// 9 optional digit, # optional digit or sign, L letter, l optional letter,
// A letter or digit, a optional, C any character, c optional) and literals
// (: time separator, / date separator, _ a blank, `\x` the character x, any
// other character itself), with > (upper case), < (lower case), <> (case
// left alone) and ! (short text fills the last positions). Save "0" means
// the value holds only the input characters; otherwise it may hold the
// literals too. Blank (default "_") fills positions the value leaves empty.
#include "platform/rtl/FormatSettings.h"

#include <QString>

namespace kiv {

// The value laid out in the edit mask for display: literals put in, case
// rules applied, empty positions filled with the blank. The characters are
// not checked against their positions; an empty mask gives the value as it is.
QString FormatMaskText(const QString& editMask, const QString& value);
QString FormatMaskText(const QString& editMask, const QString& value, const TFormatSettings& fs);

} // namespace kiv
