/*
 * Draws the palette pictures of report components on demand. A table built on first use maps each
 * upper-case class name to a drawing function. ZeqPalettePicture looks the name up, prepares a 24
 * by 24 silver image with a 10-pixel font and lets the function paint on it.
 * ZeqPalettePictureNames lists the table's keys in the map's sorted order.
 */
#include "designer/ZeqPics.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace kiv {

namespace {

// Every drawing below takes its pens and fills from these constants.
const QColor Black(0, 0, 0), White(255, 255, 255), Grey(128, 128, 128), Silver(192, 192, 192);
const QColor Navy(0, 0, 128), Blue(0, 0, 255), Maroon(128, 0, 0), Red(255, 0, 0), Green(0, 128, 0);
const QColor Olive(128, 128, 0), Teal(0, 128, 128), Yellow(255, 255, 0);

using TDraw = std::function<void(QPainter&)>;

// The small "A" of text on a label.
void Letter(QPainter& p, int x, int y, const QColor& c)
{
    // Three strokes from (x, y) in a cell 6 wide and 8 high: two slants that meet at the top and a
    // crossbar 5 down.
    p.setPen(c);
    p.drawLine(x, y + 8, x + 3, y);
    p.drawLine(x + 3, y, x + 6, y + 8);
    p.drawLine(x + 1, y + 5, x + 5, y + 5);
}

// A label's frame: white field with a dark outline.
void Field(QPainter& p, const QRect& r)
{
    p.fillRect(r, White);
    p.setPen(Grey);
    // Shrunk by one because a stroked QRect covers its size plus the pen width; this keeps the
    // outline on the filled area.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

const std::map<QString, TDraw>& Drawings()
{
    // A function-local static, built on the first call and shared by both public functions.
    static const std::map<QString, TDraw> map = {
        {QStringLiteral("TZEQVARLABEL"),
         [](QPainter& p) {
             Field(p, QRect(2, 6, 20, 12));
             Letter(p, 4, 8, Navy);
             p.setPen(Red);
             // The x sits in the right half of the field, beside the letter.
             p.drawText(QRect(11, 6, 10, 12), Qt::AlignCenter, QStringLiteral("x"));
         }},
        {QStringLiteral("TZEQTEXTLABEL"),
         [](QPainter& p) {
             Field(p, QRect(2, 6, 20, 12));
             Letter(p, 4, 8, Black);
             Letter(p, 12, 8, Black);
         }},
        {QStringLiteral("TZEQTOTALVARLABEL"),
         [](QPainter& p) {
             Field(p, QRect(2, 6, 20, 12));
             p.setPen(Maroon);
             // A sum sign.
             p.drawLine(6, 8, 12, 8);
             p.drawLine(6, 8, 9, 12);
             p.drawLine(9, 12, 6, 16);
             p.drawLine(6, 16, 12, 16);
             p.setPen(Black);
             // Two short bars to the right of the sign.
             p.drawLine(15, 10, 19, 10);
             p.drawLine(15, 14, 19, 14);
         }},
        {QStringLiteral("TZEQLINE"),
         [](QPainter& p) {
             p.setPen(QPen(Black, 2));
             p.drawLine(3, 12, 21, 12);
         }},
        {QStringLiteral("TZEQSHAPE"),
         [](QPainter& p) {
             p.setPen(Black);
             p.setBrush(Teal);
             // Each shape is filled with the brush set just before it, so the yellow ellipse
             // overlaps the teal rectangle.
             p.drawRect(3, 4, 11, 9);
             p.setBrush(Yellow);
             p.drawEllipse(9, 10, 12, 10);
         }},
        {QStringLiteral("TZEQIMAGELABEL"),
         [](QPainter& p) {
             p.fillRect(3, 4, 18, 16, Blue);
             p.fillRect(3, 14, 18, 6, Green);
             p.setBrush(Yellow);
             p.setPen(Yellow);
             p.drawEllipse(14, 6, 4, 4);
             p.setPen(Black);
             p.setBrush(Qt::NoBrush);
             // The outline is 17 by 15 so that, with the pen, it covers the same 18 by 16 as the
             // fills.
             p.drawRect(3, 4, 17, 15);
         }},
        {QStringLiteral("TZEQVERTICALDIVIDER"),
         [](QPainter& p) {
             p.setPen(QPen(Black, 2));
             p.drawLine(12, 2, 12, 22);
             p.setPen(Grey);
             p.drawLine(4, 8, 9, 8);
             p.drawLine(15, 8, 20, 8);
             p.drawLine(4, 14, 9, 14);
             p.drawLine(15, 14, 20, 14);
         }},
        {QStringLiteral("TZEQCHECKLABEL"),
         [](QPainter& p) {
             Field(p, QRect(6, 6, 12, 12));
             p.setPen(QPen(Black, 2));
             p.drawLine(8, 12, 11, 15);
             p.drawLine(11, 15, 16, 8);
         }},
        {QStringLiteral("TZEQBARCODELABEL"),
         [](QPainter& p) {
             p.fillRect(3, 4, 18, 16, White);
             int x = 4;
             // A bar is drawn only if it ends by x 20, and a skipped bar does not move x. The
             // seventh bar (width 2) at x 19 would end at 21 and is dropped, while the eighth
             // (width 1) still fits at 19, so 7 of the 10 bars show.
             for (int w : {1, 2, 1, 1, 3, 1, 2, 1, 1, 2})
                 if (x + w <= 20) {
                     p.fillRect(x, 5, w, 14, Black);
                     x += w + 1;
                 }
         }},
        {QStringLiteral("TZEQCUSTOMLABEL"),
         [](QPainter& p) {
             Field(p, QRect(2, 6, 20, 12));
             p.setPen(Olive);
             p.drawText(QRect(2, 6, 20, 12), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("TZEQREPORTBUTTON"),
         [](QPainter& p) {
             p.fillRect(2, 6, 20, 12, Silver);
             // White top and left edges with grey bottom and right edges give a raised look.
             p.setPen(White);
             p.drawLine(2, 6, 21, 6);
             p.drawLine(2, 6, 2, 17);
             p.setPen(Grey);
             p.drawLine(3, 17, 21, 17);
             p.drawLine(21, 7, 21, 17);
             p.fillRect(7, 9, 10, 6, White);
             p.setPen(Navy);
             p.drawLine(8, 11, 15, 11);
             p.drawLine(8, 13, 13, 13);
         }},
        {QStringLiteral("TZEQRICHTEXTLABEL"),
         [](QPainter& p) {
             Field(p, QRect(2, 3, 20, 18));
             p.setPen(Red);
             p.drawLine(4, 7, 18, 7);
             p.setPen(Blue);
             p.drawLine(4, 11, 14, 11);
             p.setPen(Green);
             p.drawLine(4, 15, 19, 15);
         }},
        {QStringLiteral("TZEQREPORT"),
         [](QPainter& p) {
             // A page with bands.
             p.fillRect(4, 2, 16, 20, White);
             p.setPen(Black);
             p.drawRect(4, 2, 15, 19);
             p.fillRect(5, 3, 14, 3, Navy);
             p.setPen(Grey);
             for (int y : {9, 12, 15})
                 p.drawLine(6, y, 17, y);
             p.fillRect(5, 18, 14, 3, Teal);
         }},
        {QStringLiteral("TKIVMETER"),
         [](QPainter& p) {
             p.fillRect(2, 8, 20, 8, White);
             // The blue part covers 11 of the 20 pixels of the white track.
             p.fillRect(3, 9, 11, 6, Blue);
             p.setPen(Black);
             p.drawRect(2, 8, 19, 7);
         }},
        {QStringLiteral("TKIVPREVIEW"),
         [](QPainter& p) {
             p.fillRect(2, 2, 20, 20, Grey);
             p.fillRect(6, 4, 12, 16, White);
             p.setPen(Black);
             p.drawRect(6, 4, 11, 15);
             p.setPen(Silver);
             for (int y : {7, 10, 13, 16})
                 p.drawLine(8, y, 15, y);
         }},
    };
    return map;
}

} // namespace

QImage ZeqPalettePicture(const QString& upperClassName)
{
    // The lookup is exact: a name not already in upper case finds nothing and gives a null image.
    const auto it = Drawings().find(upperClassName);
    if (it == Drawings().end())
        return QImage();
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Silver);
    QPainter p(&image);
    QFont f = p.font();
    // 10 pixels is the size that the drawText entries fit into their 12-pixel-high fields.
    f.setPixelSize(10);
    p.setFont(f);
    it->second(p);
    return image;
}

QStringList ZeqPalettePictureNames()
{
    QStringList names;
    for (const auto& e : Drawings())
        names << e.first;
    return names;
}

} // namespace kiv
