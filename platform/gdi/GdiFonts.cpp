/*
 * Builds a QFont from a LOGFONTW record. The face name goes through a fixed substitution table,
 * then a check against the system's families, then one fallback family. Weight, style and
 * rendering hints come from the record. A negative height is a character height, a positive one a
 * cell height, and zero a default; a positive width becomes a stretch against the average
 * character width.
 */
#include "platform/gdi/GdiFonts.h"
#include "platform/rtl/KivMath.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

QString FaceOf(const LOGFONTW& lf)
{
    int n = 0;
    // The name may fill all LF_FACESIZE units with no terminating zero, so the scan stops at the
    // array's end.
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0)
        ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

// The font families of the system, once a GUI application exists to ask.
const QSet<QString>& InstalledFamilies()
{
    static const QSet<QString> none;
    // Without a QGuiApplication the font database is not asked, so every face missing from the
    // table falls back; the families set is filled on the first call made with one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return none;
    static const QSet<QString> families = [] {
        QSet<QString> set;
        for (const QString& f : QFontDatabase::families())
            set.insert(f.toLower());
        return set;
    }();
    return families;
}

} // namespace

QString SubstituteFaceName(const QString& faceName)
{
    static const struct {
        const char* face;
        const char* family;
    } table[] = {
        {"arial", "Liberation Sans"},        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"}, {"tahoma", "Liberation Sans"},
        {"verdana", "Liberation Sans"},      {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},       {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},  {"courier", "Liberation Mono"},
    };
    const QString key = faceName.trimmed().toLower();
    // Table entries win over installed families, and matching ignores case and surrounding spaces:
    // " Arial " gives "Liberation Sans".
    for (const auto& e : table)
        if (key == QLatin1String(e.face))
            return QString::fromLatin1(e.family);
    if (!key.isEmpty() && InstalledFamilies().contains(key))
        return faceName.trimmed();
    return QStringLiteral("DejaVu Sans");
}

namespace {

// The record's face, weight and style at no size yet.
QFont FaceFont(const LOGFONTW& lf)
{
    QFont font(SubstituteFaceName(FaceOf(lf)));
    int strategy = QFont::PreferMatch | QFont::NoSubpixelAntialias;
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        strategy |= QFont::NoAntialias;
    font.setStyleStrategy(QFont::StyleStrategy(strategy));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    // A weight of zero or below means normal; any other weight is clamped into 1..1000.
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp(int(lf.lfWeight), 1, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

// The character height per pixel of cell height of a face.
double CharacterPerCell(const QFont& face)
{
    QFont probe(face);
    // The large probe size keeps rounding in the metrics small; for example, an ascent plus
    // descent of 1280 gives a ratio of 0.8.
    probe.setPixelSize(1024);
    const QFontMetricsF m(probe);
    const double cell = m.ascent() + m.descent();
    return cell > 0 ? 1024.0 / cell : 1.0;
}

} // namespace

double CharacterHeightOfCell(const LOGFONTW& lf, double cell) { return cell * CharacterPerCell(FaceFont(lf)); }

QFont FontFromLogFont(const LOGFONTW& lf, int height, int width)
{
    QFont font = FaceFont(lf);
    int pixels = 0;
    if (height < 0) {
        // INT32_MIN cannot be negated, so it maps to the largest size.
        pixels = height == INT32_MIN ? MaxFontPixels : -height;
    } else if (height > 0) {
        // a cell height: find the character height whose ascent + descent it is
        pixels = int(std::min<double>(MaxFontPixels, std::nearbyint(height * CharacterPerCell(font))));
    } else {
        pixels = 13;
    }
    font.setPixelSize(std::clamp(pixels, 1, MaxFontPixels));

    if (width > 0) {
        const int natural = QFontMetrics(font).averageCharWidth();
        // For example, a width of 12 on a natural average of 8 gives a stretch of 150.
        if (natural > 0)
            font.setStretch(std::clamp(int(std::nearbyint(100.0 * width / natural)), 1, 4000));
    }
    return font;
}

} // namespace kiv
