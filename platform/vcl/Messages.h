#pragma once
// Window messages of our own message queue. A message names its target by a
// handle that dies with the control; it carries integers only.
#include <cstdint>

namespace kiv {

using HWND = uint64_t;  // 0: no window
// The first parameter of a message.
using WPARAM = uint64_t;
// The second parameter of a message: a point, a pointer, a number.
using LPARAM = int64_t;
// What the handler of a message answers.
using LRESULT = int64_t;

// A message of the message queue: its number and parameters.
struct TMessage {
    // The message's number: a WM_ or CM_ constant.
    unsigned Msg = 0;
    // The first parameter; the message says what it holds.
    WPARAM WParam = 0;
    // The second parameter: a point (MakePointParam), a pointer that lives for
    // the call, or a number, as the message says.
    LPARAM LParam = 0;
    // What the handler answers; 0 unless it sets one.
    LRESULT Result = 0;
};

constexpr unsigned WM_NULL = 0x0000;
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_GETDLGCODE = 0x0087;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_USER = 0x0400;

constexpr unsigned VK_F11 = 0x7A;

// Mouse positions packed into an LPARAM: X in the low 16 bits, Y in the next
// 16, both signed.
constexpr LPARAM MakePointParam(int x, int y)
{
    return LPARAM((uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x)));
}
// The X a point parameter carries.
constexpr int PointParamX(LPARAM p) { return int16_t(uint16_t(uint64_t(p) & 0xFFFF)); }
// The Y a point parameter carries.
constexpr int PointParamY(LPARAM p) { return int16_t(uint16_t((uint64_t(p) >> 16) & 0xFFFF)); }
// Scroll codes of WM_HSCROLL and WM_VSCROLL (low word of WParam; the high
// word carries the position of SB_THUMBPOSITION and SB_THUMBTRACK).
constexpr unsigned SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
                   SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6,
                   SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// Answer of WM_GETDLGCODE: the control wants the arrow keys.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;

// Component messages: sent by a control to itself or its children.
constexpr unsigned CM_BASE = 0xB000;
constexpr unsigned CM_VISIBLECHANGED = CM_BASE + 1;
constexpr unsigned CM_FONTCHANGED = CM_BASE + 2;
constexpr unsigned CM_COLORCHANGED = CM_BASE + 3;
constexpr unsigned CM_PARENTFONTCHANGED = CM_BASE + 4;
constexpr unsigned CM_PARENTCOLORCHANGED = CM_BASE + 5;
constexpr unsigned CM_TEXTCHANGED = CM_BASE + 6;
// A designer asks a control under design whether it takes the mouse at the
// point in LParam (MakePointParam, client coordinates); the result is
// non-zero when it does.
constexpr unsigned CM_DESIGNHITTEST = CM_BASE + 28;
// Dragging over and dropping on a control: LParam points to a TDragMessage
// that lives for the call (sent only, never posted); the result is non-zero
// when the control accepts the object.
constexpr unsigned CM_DRAG = CM_BASE + 47;

// The step of a drag that CM_DRAG reports: entering, leaving, moving over, dropping.
enum class TDragMessage : uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop };

class TPersistent;

// The parameter record of CM_DRAG.
struct TDragRecord {
    TDragMessage Kind = TDragMessage::dmDragMove;
    TPersistent* Source = nullptr;  // the dragged object
    int X = 0, Y = 0;               // the point in the target's client coordinates
};
// A form frees itself when it handles this (posted by a closing form).
constexpr unsigned CM_RELEASE = CM_BASE + 7;

} // namespace kiv
