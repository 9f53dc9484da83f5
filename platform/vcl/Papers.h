#pragma once
// The standard papers by their paper codes (DMPAPER numbering): width and
// length in portrait, in the unit in which the published definitions state
// them. docs/printing.md names the source of each figure.
#include <cstdint>
#include <span>

namespace kiv {

// A standard paper: its code, name and size.
struct TStandardPaper {
    int Code;
    double Width;
    double Length;
    bool Inches;  // else millimetres
};

// Every standard paper, by ascending code; the user-defined size (256) last,
// 0 by 0 inches.
std::span<const TStandardPaper> StandardPapers();
// The paper of a code, or null.
const TStandardPaper* StandardPaper(int code);

} // namespace kiv
