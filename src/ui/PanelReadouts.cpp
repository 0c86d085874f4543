/*
 * Converts the panel's raw slider values into the texts its knobs and faders show, and converts
 * typed texts back into slider values. Most readouts scale the 10-bit range 0..1023, and some of
 * them count from its centre, 512. The VCO pitch follows a piecewise-linear cents table, and its
 * inverse searches every value for the nearest cents. All the reverse functions go through
 * numberIn, which takes the first number in a text together with a minus sign directly before it.
 */
#include "ui/PanelReadouts.h"

#include "ui/SoftwareLfoPanel.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double fullScale = 1023.0;
constexpr double centre = 512.0;
constexpr double bendSteps = 12.0;
constexpr double progLevelSteps = 120.0;
constexpr double progLevelSpanDb = 24.0;
constexpr double progLevelFloorDb = -18.0;
constexpr int lastDivision = 16;

// One stretch of the pitch curve: inputs from..to map linearly onto cents.
struct CentsSegment
{
    int from;
    int to;
    int centsFrom;
    int centsTo;
};

// The segments rise and adjoin, each one ending where the next begins; centsAt depends on that
// order, because it takes the first segment whose end is not below the value.
constexpr std::array<CentsSegment, 16> centsCurve { {
    { 0, 4, -1200, -1200 },
    { 4, 58, -1200, -1031 },
    { 58, 113, -1031, -859 },
    { 113, 180, -859, -650 },
    { 180, 304, -650, -262 },
    { 304, 438, -262, -35 },
    { 438, 492, -35, 0 },
    { 492, 532, 0, 0 },
    { 532, 547, 0, 6 },
    { 547, 597, 6, 45 },
    { 597, 658, 45, 93 },
    { 658, 755, 93, 372 },
    { 755, 904, 372, 838 },
    { 904, 980, 838, 1075 },
    { 980, 1020, 1075, 1200 },
    { 1020, 1023, 1200, 1200 },
} };

// Positive numbers get an explicit "+", negative ones carry their own "-", and zero has no sign.
juce::String signedNumber (long n)
{
    return (n > 0 ? "+" : "") + juce::String ((juce::int64) n);
}

// The cents the pitch readout shows for a value.
long centsAt (double value)
{
    // The value is rounded and clamped to 0..1023 first, so out-of-range input falls on the end
    // segments. For example, 600 lies in 597..658 and gives 45 + 48 x 3/61 = 47.4, which is shown
    // as 47.
    const auto v = (int) juce::jlimit (0L, (long) fullScale, std::lround (value));
    for (const auto& s : centsCurve)
    {
        if (s.to < v)
            continue;
        const auto fraction = s.to == s.from ? 0.0 : (double) (v - s.from) / (s.to - s.from);
        return std::lround (s.centsFrom + (s.centsTo - s.centsFrom) * fraction);
    }
    return centsCurve.back().centsTo;
}
} // namespace

namespace PanelReadouts
{
juce::String bendText (double value)
{
    // 170.5 gives 170.5/1023 x 12 = 2, shown as "2 Note"; anything below 42.625 rounds to 0 and
    // shows "OFF".
    const auto n = std::lround (value / fullScale * bendSteps);
    return n == 0 ? juce::String ("OFF") : juce::String ((juce::int64) n) + " Note";
}

juce::String percentText (double value)
{
    return juce::String ((juce::int64) std::lround (value / fullScale * 100.0)) + "%";
}

juce::String signedPercentText (double value)
{
    // 0 gives -100%, 512 gives 0% and 1023 gives 99.8, which rounds to +100%.
    return signedNumber (std::lround ((value - centre) / centre * 100.0)) + "%";
}

juce::String signedText (double value)
{
    return signedNumber (std::lround (value) - (long) centre);
}

juce::String offsetText (double value, double centreValue, const juce::String& suffix)
{
    return signedNumber (std::lround (value - centreValue)) + suffix;
}

juce::String progLevelText (double value)
{
    // 0..120 spans 24 dB upward from -18: 90 gives "0.0 dB" and 120 gives "6.0 dB".
    return juce::String (value / progLevelSteps * progLevelSpanDb + progLevelFloorDb, 1) + " dB";
}

juce::String centsText (double value)
{
    return signedNumber (centsAt (value)) + " C";
}

juce::String lfoRateText (bool bpmMode, double rate)
{
    if (! bpmMode)
        return "FREE";
    // The rate is scaled to division indices 0..16 and clamped: 512 gives 8.008, which is index 8.
    const auto index = juce::jlimit (0L, (long) lastDivision, std::lround (rate / fullScale * lastDivision));
    return SoftwareLfoPanel::divisions[(int) index] + "  BPM";
}

double numberIn (const juce::String& text)
{
    // The bounds test makes looking one past the end return false instead of reading outside the
    // text.
    const auto isDigit = [&text] (int i) { return i < text.length() && juce::CharacterFunctions::isDigit (text[i]); };
    for (int i = 0; i < text.length(); ++i)
    {
        // A point starts a number only when a digit follows it, so ".5" reads as 0.5 but a lone
        // "." is skipped.
        const auto startsNumber = isDigit (i) || (text[i] == '.' && isDigit (i + 1));
        if (! startsNumber)
            continue;
        const auto magnitude = text.substring (i).getDoubleValue();
        // A minus counts only when it comes directly before the number: "+3 C" gives 3, "-3" gives
        // -3 and "- 3" gives 3.
        return i > 0 && text[i - 1] == '-' ? -magnitude : magnitude;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

double signedValue (const juce::String& text)
{
    return numberIn (text) + centre;
}

double offsetValue (const juce::String& text, double centreValue)
{
    return numberIn (text) + centreValue;
}

double progLevelValue (const juce::String& text)
{
    // This is the inverse of progLevelText: "0.0 dB" gives 90.
    return (numberIn (text) - progLevelFloorDb) / progLevelSpanDb * progLevelSteps;
}

double centsValue (const juce::String& text)
{
    const auto cents = numberIn (text);
    if (std::isnan (cents))
        return cents;
    // The curve is flat in places, so several values show the same cents: search them all.
    int best = (int) centre;
    for (int v = 0; v <= (int) fullScale; ++v)
    {
        const auto distance = std::abs ((double) centsAt (v) - cents);
        const auto bestDistance = std::abs ((double) centsAt (best) - cents);
        // All 1024 values are compared with the best so far, and a tie goes to the value nearer
        // 512. Typed "1200" matches 1020..1023 and gives 1020; typed "-1200" matches 0..4 and
        // gives 4.
        if (distance < bestDistance || (distance == bestDistance && std::abs (v - centre) < std::abs (best - centre)))
            best = v;
    }
    return best;
}
} // namespace PanelReadouts
