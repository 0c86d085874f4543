#pragma once

#include "device/PatchData.h"

#include <array>
#include <optional>

// Where a program record keeps its parameters: the byte offsets, widths and encodings of the parameters that the panel
// refresh, the host-parameter seed and the software LFO's baseline writer read or write, and the bytes of the 31
// parameters that the software LFOs drive by control change, keyed by their target number (36 to 66).
//
// Reading never fails: a byte at or beyond the end of the record reads as 0, and a wide value whose high byte lies
// beyond the end reads as its low byte alone. Writing grows a record shorter than 1024 bytes to exactly 1024 zero-filled
// bytes first; a longer record keeps its length. Bytes that no constant names are carried along as stored.
namespace ParamLayout
{
// A wide value is two bytes, little-endian: low eight bits first. A 10-bit parameter holds 0..1023 in it.

// Oscillators, mixer and filter.
constexpr int portamento = 17;       // byte, 0..127 (CC 5)
constexpr int voiceModeDepth = 19;   // 19-20: wide, 0..1023 (CC 27)
constexpr int voiceMode = 21;        // byte, see voiceMode* values
constexpr int vco1Wave = 22;         // byte, wave index 0..2; above 2 reads as 2 (waveIndexFromByte)
constexpr int vco1Octave = 23;       // byte, 0 16', 1 8', 2 4', 3 2'
constexpr int vco1Pitch = 24;        // 24-25: wide, 0..1023, 512 = no detune (CC 34)
constexpr int vco1Shape = 26;        // 26-27: wide, 0..1023 (CC 36)
constexpr int vco2Wave = 28;         // byte, as vco1Wave
constexpr int vco2Octave = 29;       // byte, as vco1Octave
constexpr int vco2Pitch = 30;        // 30-31: wide, as vco1Pitch (CC 35)
constexpr int vco2Shape = 32;        // 32-33: wide, 0..1023 (CC 37)
constexpr int sync = 34;             // byte, 0 off, any other value on
constexpr int ring = 35;             // byte, 0 off, any other value on; wins over sync when both are on
constexpr int crossMod = 36;         // 36-37: wide, 0..1023 (CC 41)
constexpr int multiType = 38;        // byte, 0 NOISE, 1 VPM, 2 USER; above 2 counts as USER (engineTypeFromByte)
constexpr int noiseSubtype = 39;     // byte, 0-based position in the noise subtype list
constexpr int vpmSubtype = 40;       // byte, 0-based position in the VPM subtype list
constexpr int userOscillator = 41;   // byte, 0-based user oscillator slot
// Multi-engine shape and shift: one pair per engine, each wide 0..1023. CC 54 and CC 104 move the pair of the
// program's engine type (multiShapeOffset, multiShiftOffset); NRPNs 0x14-0x16 and 0x17-0x19 set a pair directly.
constexpr int noiseShape = 42;       // 42-43 (NRPN 0x14)
constexpr int vpmShape = 44;         // 44-45 (NRPN 0x15)
constexpr int userShape = 46;        // 46-47 (NRPN 0x16)
constexpr int noiseShift = 48;       // 48-49 (NRPN 0x17)
constexpr int vpmShift = 50;         // 50-51 (NRPN 0x18)
constexpr int userShift = 52;        // 52-53 (NRPN 0x19)
constexpr int mixerVco1 = 54;        // 54-55: wide, 0..1023 (CC 39)
constexpr int mixerVco2 = 56;        // 56-57: wide, 0..1023 (CC 40)
constexpr int mixerMulti = 58;       // 58-59: wide, 0..1023 (CC 33)
constexpr int cutoff = 60;           // 60-61: wide, 0..1023 (CC 43)
constexpr int resonance = 62;        // 62-63: wide, 0..1023 (CC 44)
constexpr int drive = 64;            // byte, 0 "0", 1 "50", 2 "100"
constexpr int keyTrack = 65;         // byte, as drive

// Envelopes and LFO.
constexpr int ampEgAttack = 66;      // 66-67: wide, 0..1023 (CC 16)
constexpr int ampEgDecay = 68;       // 68-69: wide, 0..1023 (CC 17)
constexpr int ampEgSustain = 70;     // 70-71: wide, 0..1023 (CC 18)
constexpr int ampEgRelease = 72;     // 72-73: wide, 0..1023 (CC 19)
constexpr int egAttack = 74;         // 74-75: wide, 0..1023 (CC 20)
constexpr int egDecay = 76;          // 76-77: wide, 0..1023 (CC 21)
constexpr int egInt = 78;            // 78-79: wide, 0..1023, 512 = no modulation (CC 22)
constexpr int egTarget = 80;         // byte, 0 CUTOFF, 1 PITCH 2, 2 PITCH
constexpr int lfoWave = 81;          // byte, 0 SQR, 1 TRI, 2 SAW
constexpr int lfoMode = 82;          // byte, 0 1-SHOT, 1 NORMAL, 2 BPM
constexpr int lfoRate = 83;          // 83-84: wide, 0..1023; a note division in BPM mode (CC 24)
constexpr int lfoInt = 85;           // 85-86: wide, 0..1023, 512 = no modulation (CC 26)
constexpr int lfoTarget = 87;        // byte, 0 CUTOFF, 1 SHAPE, 2 PITCH
constexpr int egVelocity = 128;      // byte, 0..127, the EG "VEL" fader truncated to an integer
constexpr int ampEgVelocity = 129;   // byte, 0..127, the AMP EG "VEL" fader truncated to an integer

// Effects.
constexpr int modOn = 88;            // byte, 0 off, any other value on
constexpr int modTime = 95;          // 95-96: wide, 0..1023 (CC 28)
constexpr int modDepth = 97;         // 97-98: wide, 0..1023 (CC 29)
constexpr int delayOn = 99;          // byte, 0 off, any other value on
constexpr int delayTime = 101;       // 101-102: wide, 0..1023 (CC 105)
constexpr int delayDepth = 103;      // 103-104: wide, 0..1023 (CC 106)
constexpr int reverbOn = 105;        // byte, 0 off, any other value on
constexpr int reverbTime = 107;      // 107-108: wide, 0..1023 (CC 108)
constexpr int reverbDepth = 109;     // 109-110: wide, 0..1023 (CC 109)
constexpr int delayMix = 151;        // 151-152: wide, 0..1023; CC 107 carries it as the wide value >> 3
constexpr int reverbMix = 153;       // 153-154: wide, as delayMix (CC 110)

// Joystick, assigns, voice and arpeggiator.
constexpr int joyYPlusAssign = 113;  // byte, 0..28 into the joystick assign list (NRPN 34)
constexpr int joyYPlusRange = 114;   // byte, 0..200, 100 = centre (NRPN 35)
constexpr int joyYMinusAssign = 115; // byte, as joyYPlusAssign (NRPN 36)
constexpr int joyYMinusRange = 116;  // byte, as joyYPlusRange (NRPN 37)
constexpr int multiOctave = 130;     // byte, 0 16', 1 8', 2 4', 3 2' (NRPN 58)
constexpr int multiRouting = 131;    // byte, 0 PRE VCF; written 1, read any non-zero, as POST VCF
constexpr int vpmParams = 136;       // 136-141: VPM parameters 1 to 6 (paramRowToByte)
constexpr int userParams = 142;      // 142-147: user oscillator parameters 1 to 6 (paramRowToByte)
constexpr int aftertouchAssign = 155; // byte, the aftertouch combo's item id 1..29; 0 selects no item
constexpr int arpGateTime = 1022;    // byte, 1..73 (gateTimeToByte)
constexpr int arpRate = 1023;        // byte, the arp rate combo's item id 1..11; 0 selects no item

constexpr int paramRowCount = 6;     // VPM and user oscillator parameter rows

// Values of the voice mode byte.
constexpr int voiceModeArpLatch = 1;
constexpr int voiceModeChord = 2;
constexpr int voiceModeUnison = 3;
constexpr int voiceModePoly = 4;

// Values of the multi engine type byte.
constexpr int multiTypeNoise = 0;
constexpr int multiTypeVpm = 1;
constexpr int multiTypeUser = 2;

// The engine type a stored type byte selects: 0 NOISE, 1 VPM, and 2 USER for 2 and anything above. Every reader and
// writer of the shape and shift pairs goes through this one rule.
// Any thread; real-time safe.
int engineTypeFromByte (int stored) noexcept;

// The engine type of a program (byte 38; a record too short to hold it reads as NOISE).
// Any thread; real-time safe.
int engineType (const PatchData& program) noexcept;

// The low byte of the shape or shift pair of an engine type (limited as engineTypeFromByte).
// Any thread; real-time safe.
int multiShapeOffset (int engineType) noexcept;
int multiShiftOffset (int engineType) noexcept;

constexpr int byteMax = 255;
constexpr int wideMax = 0xFFFF;
constexpr int tenBitMax = 1023;
constexpr int sevenBitMax = 127;

// How a software-LFO target's value sits in the record.
enum class Encoding
{
    byte,        // one byte, the control-change value 0..127
    wide,        // a wide value, 0..1023
    wideSevenBit // a wide value read shifted right by 3 (0..127) and written shifted left by 3
};

// Which multi-engine pair a target follows, if any.
enum class EnginePair
{
    none,  // a fixed offset
    shape, // the shape pair of the program's engine type
    shift  // the shift pair of the program's engine type
};

// The bytes of one parameter that the software LFOs drive by control change.
struct TargetBytes
{
    int target;           // software-LFO target number, 36..66
    int offset;           // the byte, or the low byte of a wide value; -1 for an engine pair (targetOffset)
    Encoding encoding;
    int maxValue;         // highest value in the parameter's own units: 1023, or 127 for the 7-bit ones
    bool baselineWritten; // false for the multi-engine shape, which is never rewritten from a baseline
    EnginePair enginePair;
};

constexpr int firstDirectTarget = 36;
constexpr int lastDirectTarget = 66;
constexpr int directTargetCount = lastDirectTarget - firstDirectTarget + 1;

// Every direct-CC target in target order (row = target - 36).
extern const std::array<TargetBytes, directTargetCount> directTargets;

// The bytes of a target, or nullptr for a number outside 36..66.
// Any thread; real-time safe.
const TargetBytes* findTarget (int target) noexcept;

// Where a target's value lies in this program: its fixed offset, or for the multi-engine shape (46) and shift (36)
// the pair of the program's engine type.
// Any thread; real-time safe.
int targetOffset (const TargetBytes& row, const PatchData& program) noexcept;

// One byte: 0..255, or 0 for an offset outside the record.
// Any thread; real-time safe.
int readByte (const PatchData& program, int offset) noexcept;

// A wide value (low byte at offset): 0..65535; the low byte alone when the high byte lies beyond the end.
// Any thread; real-time safe.
int readWide (const PatchData& program, int offset) noexcept;

// Grows a short record to 1024 bytes, then stores value limited to 0..255. An offset that lies outside the record
// even after that growth changes nothing and returns false.
// Any thread on a program it owns; not real-time safe (may allocate).
bool writeByte (PatchData& program, int offset, int value);

// Grows a short record to 1024 bytes, then stores value limited to 0..65535 low byte first; a high byte that lies
// beyond the end is not stored. An offset that lies outside the record even after the growth changes nothing and
// returns false.
// Any thread on a program it owns; not real-time safe (may allocate).
bool writeWide (PatchData& program, int offset, int value);

// The value of a direct-CC target in its own units (0..1023, or 0..127 for targets 37 to 39 in a well-formed program),
// as the panel refresh and the host-parameter seed read it, from the pair of the program's engine type for 36 and
// 46; nothing for a number outside 36..66. The bytes are
// returned as stored, so a program from outside can exceed the range: callers limit it to the row's maxValue.
// Any thread; real-time safe.
std::optional<int> readTarget (const PatchData& program, int target) noexcept;

// Writes a parameter value into a target's bytes, as readTarget reads them: value limited to the target's range,
// wide targets low byte first, the delay and reverb mix as the value << 3, the multi-engine shape (46) and shift (36)
// into the pair of the program's engine type. Returns false, the record untouched, for a number outside 36..66;
// otherwise grows a short record to 1024 bytes first.
// Any thread on a program it owns; not real-time safe (may allocate).
bool writeTarget (PatchData& program, int target, int value);

// Writes a software-LFO baseline into a target's bytes: lround of the baseline limited to the target's range (a value
// that is not finite counts as 0), wide targets low byte first, the delay and reverb mix as the value << 3, the
// multi-engine shift (36) into the pair of the program's engine type only. The multi-engine shape (46) and numbers
// outside 36..66 are left alone: returns false and the record is untouched, also in length. Otherwise grows a short
// record to 1024 bytes first and returns true.
// Any thread on a program it owns; not real-time safe (may allocate).
bool writeTargetBaseline (PatchData& program, int target, double baseline);

// The number a switch of segmentCount segments stores for a segment whose control-change value is ccValue:
// lround (ccValue x (segmentCount - 1) / 127), and 0 for a switch of one segment (or none).
// Any thread; real-time safe.
int positionValue (int ccValue, int segmentCount) noexcept;

// The VCO wave selector's index for a stored wave byte: the byte, limited to 0..2.
// Any thread; real-time safe.
int waveIndexFromByte (int stored) noexcept;

// The SYNC/RING switch segment for bytes 34 and 35: 2 RING when ring is on, else 1 SYNC when sync is on, else 0 OFF.
// Any thread; real-time safe.
int syncRingSegment (int syncByte, int ringByte) noexcept;

// The arpeggiator gate-time byte for a fader value 0..1023 (limited): lround (fader x 72 / 1023) + 1, so 1..73.
// Any thread; real-time safe.
int gateTimeToByte (double fader) noexcept;

// The fader value for a stored gate-time byte: (stored - 1) x 1023 / 72; a stored 0 gives a value below the fader's
// range, which the fader limits to 0.
// Any thread; real-time safe.
double gateTimeFromByte (int stored) noexcept;

// A multi-engine parameter row (VPM bytes 136-141, user oscillator bytes 142-147) by the row's
// MultiEngineUserParams::ParamDef::kind: stored = shown - 1 for a stepped row, shown for a percent row, shown + 100
// for a VPM row (-100..100); limited to 0..255. A kind that is none of these stores the shown value.
// Any thread; real-time safe.
int paramRowToByte (int kind, int shown) noexcept;

// The value a multi-engine parameter row shows for its stored byte: the inverse of paramRowToByte, unlimited.
// Any thread; real-time safe.
int paramRowFromByte (int kind, int stored) noexcept;
} // namespace ParamLayout
