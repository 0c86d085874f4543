// The texts the panel shows for knob and fader values.
#include "ui/PanelReadouts.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One row of the table: the name that becomes the test's suffix, the formatter under test, the raw
// control value fed to it and the exact text it must give back.
struct TextCase
{
    const char* name;
    // A std::function, so plain formatters and lambdas that fix an extra argument, as bpm does
    // with its BPM flag, fit the same column.
    std::function<juce::String (double)> text;
    double value;
    const char* expected;
};

class PanelReadoutText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (PanelReadoutText, ShowsTheValueAsTheSynthesizerNamesIt)
{
    // The expected C string is wrapped in juce::String so both sides compare as text, not as
    // pointers.
    EXPECT_EQ (GetParam().text (GetParam().value), juce::String (GetParam().expected));
}

// The cents scale has flat stretches: 0 and 4 both give -1200 C, and 492 to 532 all give 0 C.
// Input out of range, such as -3 or 5000, ends at the nearer end.
const auto cents = [] (double v) { return PanelReadouts::centsText (v); };
// With the flag true the rate reads as a note length followed by two spaces and BPM. The RateFree
// row passes false and gets FREE for the same 512.
const auto bpm = [] (double v) { return PanelReadouts::lfoRateText (true, v); };

// The last argument turns each row's name into the test suffix, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P (
    Cases, PanelReadoutText,
    ::testing::Values (
        TextCase { "CentsBottom", cents, 0, "-1200 C" },
        TextCase { "CentsFlatStart", cents, 4, "-1200 C" },
        TextCase { "CentsSegmentEnd", cents, 58, "-1031 C" },
        TextCase { "CentsJustBelowZero", cents, 491, "-1 C" },
        TextCase { "CentsZeroStart", cents, 492, "0 C" },
        TextCase { "CentsZeroEnd", cents, 532, "0 C" },
        TextCase { "CentsInterpolated", cents, 540, "+3 C" },
        TextCase { "CentsSix", cents, 547, "+6 C" },
        TextCase { "CentsFortyFive", cents, 597, "+45 C" },
        TextCase { "CentsTopStart", cents, 1020, "+1200 C" },
        TextCase { "CentsTop", cents, 1023, "+1200 C" },
        TextCase { "CentsClampedAbove", cents, 5000, "+1200 C" },
        TextCase { "CentsClampedBelow", cents, -3, "-1200 C" },
        TextCase { "BendOff", PanelReadouts::bendText, 0, "OFF" },
        TextCase { "BendStart", PanelReadouts::bendText, 170.5, "2 Note" },
        TextCase { "BendTop", PanelReadouts::bendText, 1023, "12 Note" },
        TextCase { "PercentStart", PanelReadouts::percentText, 767.25, "75%" },
        TextCase { "SignedPercentCentre", PanelReadouts::signedPercentText, 512, "0%" },
        TextCase { "SignedPercentTop", PanelReadouts::signedPercentText, 1023, "+100%" },
        TextCase { "SignedPercentBottom", PanelReadouts::signedPercentText, 0, "-100%" },
        TextCase { "SignedAboveCentre", PanelReadouts::signedText, 513, "+1" },
        TextCase { "SignedBottom", PanelReadouts::signedText, 0, "-512" },
        TextCase { "ProgLevelBottom", PanelReadouts::progLevelText, 0, "-18.0 dB" },
        TextCase { "ProgLevelStart", PanelReadouts::progLevelText, 90, "0.0 dB" },
        TextCase { "ProgLevelTop", PanelReadouts::progLevelText, 120, "6.0 dB" },
        TextCase { "RateTop", bpm, 1023, "1/64  BPM" },
        TextCase { "RateBottom", bpm, 0, "4  BPM" },
        TextCase { "RateMiddle", bpm, 512, "3/16  BPM" },
        TextCase { "RateFree", [] (double v) { return PanelReadouts::lfoRateText (false, v); }, 512, "FREE" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
