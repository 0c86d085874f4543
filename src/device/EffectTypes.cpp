/*
 * Fills the effect subtype tables with inclusive control-change bands that tile 0..127, and pairs
 * each array with its count for the two exported tables.
 */
#include "device/EffectTypes.h"

namespace EffectTypes
{
// "USER 1" to "USER 8" stand for the effect's eight user-unit slots.
const Band delayBands[delayCount] = {
    { "STEREO", 0, 6 },        { "MONO", 7, 12 },        { "PING PONG", 13, 19 },  { "HIPASS", 20, 25 },
    { "TAPE", 26, 31 },        { "ONE TAP", 32, 38 },    { "STEREO BPM", 39, 44 }, { "MONO BPM", 45, 51 },
    { "PING BPM", 52, 57 },    { "HIPASS BPM", 58, 63 }, { "TAPE BPM", 64, 70 },   { "DOUBLING", 71, 76 },
    { "USER 1", 77, 83 },      { "USER 2", 84, 89 },     { "USER 3", 90, 95 },     { "USER 4", 96, 102 },
    { "USER 5", 103, 108 },    { "USER 6", 109, 115 },   { "USER 7", 116, 121 },   { "USER 8", 122, 127 },
};

// Eighteen bands of seven values, except HALL (0..7) and HORROR (64..71), which take eight, so
// that the last band still ends at 127.
const Band reverbBands[reverbCount] = {
    { "HALL", 0, 7 },          { "SMOOTH", 8, 14 },      { "ARENA", 15, 21 },      { "PLATE", 22, 28 },
    { "ROOM", 29, 35 },        { "EARLY REF", 36, 42 },  { "SPACE", 43, 49 },      { "RISER", 50, 56 },
    { "SUBMARINE", 57, 63 },   { "HORROR", 64, 71 },     { "USER 1", 72, 78 },     { "USER 2", 79, 85 },
    { "USER 3", 86, 92 },      { "USER 4", 93, 99 },     { "USER 5", 100, 106 },   { "USER 6", 107, 113 },
    { "USER 7", 114, 120 },    { "USER 8", 121, 127 },
};

// Each table points at its array and carries that array's count, so neither count is written
// twice.
const Table delay { delayBands, delayCount };
const Table reverb { reverbBands, reverbCount };
} // namespace EffectTypes
