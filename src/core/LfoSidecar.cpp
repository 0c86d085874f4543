/*
 * Reads and writes the LFO sidecar text: a version line and two comment lines, then one line per
 * library slot holding the slot number, nine fields each for LFO2 and LFO3, and six logic and
 * crossfade fields. parseLine turns one line into a slot entry, with values passed through
 * SoftwareLfoEngine::keptInRange, and parse collects every such line. Saving is two steps.
 * fileLines splits the existing text and asks the caller which slot lines are to be replaced.
 * merge then writes the header anew, keeps every other line byte for byte, and puts the caller's
 * own entries in slot order. kindOf tells a foreign or binary file apart before any of this.
 */
#include "core/LfoSidecar.h"

#include "core/PatchLibrary.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace
{
constexpr std::string_view versionLine = "XD-EDITOR-LFO 1";
// parseLine skips any line starting with this tag, whatever version follows, so header lines of
// other versions never read as slot lines.
constexpr std::string_view headerTag = "XD-EDITOR-LFO";
constexpr std::string_view versionPrefix = "XD-EDITOR-LFO ";
constexpr std::string_view ownVersion = "1";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view lfoComment
    = "# slot, then for LFO2 and LFO3: waveform rateMode rate keyTrackNote slew keySync phaseDeg target depth";
constexpr std::string_view logicComment = "# then: logicFunction logicTarget logicDepth xfadeMix xfadeTarget xfadeDepth";
constexpr std::string_view crLf = "\r\n";
constexpr int phaseDecimals = 4;
// Must match the nine fields that appendLfo writes and readLfo reads, in the same order, and the
// names in lfoComment.
constexpr int fieldsPerLfo = 9;

// What C's isspace accepts in the "C" locale.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Also true for an empty text, which is how empty tokens and empty lines are dropped.
bool isBlank (std::string_view text) noexcept
{
    for (const char c : text)
        if (! isSpace (c))
            return false;
    return true;
}

// Control bytes that text files hold: tab, line feed, vertical tab, form feed and carriage return.
bool isTextControl (char c) noexcept
{
    // kindOf accepts only these below the space character; any other control byte marks the text
    // as not text.
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLineEnd (char c) noexcept
{
    return c == '\n' || c == '\r';
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

std::string_view withoutByteOrderMark (std::string_view line) noexcept
{
    // Only a mark at the very start is removed.
    return line.substr (0, byteOrderMark.size()) == byteOrderMark ? line.substr (byteOrderMark.size()) : line;
}

std::string_view withoutLineEnd (std::string_view line) noexcept
{
    // LF is taken first, then CR, so "\n", "\r\n" and a lone "\r" are all removed.
    if (! line.empty() && line.back() == '\n')
        line.remove_suffix (1);
    if (! line.empty() && line.back() == '\r')
        line.remove_suffix (1);
    return line;
}

// The lines of a text, each with its line end (LF, CR LF or CR; none on a last line without one).
std::vector<std::string_view> linesWithEnds (std::string_view text)
{
    // A CR directly followed by LF is one line end, and a lone CR ends a line too. For example
    // "a\r\nb\rc" gives "a\r\n", "b\r" and "c". Empty text gives no lines, and a final line end
    // adds no empty line after it.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find_first_of ("\r\n", start);
        if (end == std::string_view::npos)
        {
            lines.push_back (text.substr (start));
            break;
        }
        ++end;
        if (text[end - 1] == '\r' && end < text.size() && text[end] == '\n')
            ++end;
        lines.push_back (text.substr (start, end - start));
        start = end;
    }
    return lines;
}

// The version a line names after "XD-EDITOR-LFO ", without surrounding white space; nothing for another line.
std::optional<std::string_view> versionOf (std::string_view line) noexcept
{
    // The prefix includes the space, so "XD-EDITOR-LFO" alone gives nothing, while "XD-EDITOR-LFO
    // 1 " gives "1".
    if (line.substr (0, versionPrefix.size()) != versionPrefix)
        return std::nullopt;
    return trimmed (line.substr (versionPrefix.size()));
}

// One of the three lines that headerLines writes.
bool isOwnHeaderLine (std::string_view line) noexcept
{
    // The version line matches after trimming, so extra white space around the "1" still counts as
    // the own header.
    return line == lfoComment || line == logicComment || versionOf (line) == ownVersion;
}

size_t skipSpace (std::string_view text, size_t pos) noexcept
{
    while (pos < text.size() && isSpace (text[pos]))
        ++pos;
    return pos;
}

size_t skipDigits (std::string_view text, size_t pos) noexcept
{
    while (pos < text.size() && isDigit (text[pos]))
        ++pos;
    return pos;
}

void appendLfo (std::string& line, const LfoSidecar::Snapshot::LfoState& lfo)
{
    // Each field is preceded by one space, so the fields follow the slot number that formatLine
    // puts first.
    const auto field = [&line] (const std::string& text) { line += ' '; line += text; };
    field (std::to_string (lfo.waveform));
    field (std::to_string (lfo.rateMode));
    field (std::to_string (lfo.rate));
    field (std::to_string (lfo.keyTrackNote));
    field (std::to_string (lfo.slew));
    field (lfo.keySync ? "1" : "0");
    field (juce::String (lfo.phaseDeg, phaseDecimals).toStdString());
    field (std::to_string (lfo.target));
    field (std::to_string (lfo.depth));
}

LfoSidecar::Snapshot::LfoState readLfo (const std::vector<std::string_view>& tokens, size_t first)
{
    LfoSidecar::Snapshot::LfoState lfo;
    // The caller has checked that tokens up to first + 8 exist. Raw values are read here;
    // parseLine limits their range afterwards.
    lfo.waveform = LfoSidecar::leadingInt (tokens[first]);
    lfo.rateMode = LfoSidecar::leadingInt (tokens[first + 1]);
    lfo.rate = LfoSidecar::leadingInt (tokens[first + 2]);
    lfo.keyTrackNote = LfoSidecar::leadingInt (tokens[first + 3]);
    lfo.slew = LfoSidecar::leadingInt (tokens[first + 4]);
    // Any non-zero number reads as on.
    lfo.keySync = LfoSidecar::leadingInt (tokens[first + 5]) != 0;
    lfo.phaseDeg = LfoSidecar::leadingDouble (tokens[first + 6]);
    lfo.target = LfoSidecar::leadingInt (tokens[first + 7]);
    lfo.depth = LfoSidecar::leadingInt (tokens[first + 8]);
    return lfo;
}
} // namespace

std::string LfoSidecar::headerLines()
{
    std::string text;
    for (const auto line : { versionLine, lfoComment, logicComment })
    {
        text += line;
        text += crLf;
    }
    return text;
}

std::string LfoSidecar::formatLine (int slot, const Snapshot& snapshot)
{
    std::string line = std::to_string (slot);
    appendLfo (line, snapshot.lfo2);
    appendLfo (line, snapshot.lfo3);
    for (const int value : { snapshot.logicFunction, snapshot.logicTarget, snapshot.logicDepth, snapshot.xfadeMix,
                             snapshot.xfadeTarget, snapshot.xfadeDepth })
    {
        line += ' ';
        line += std::to_string (value);
    }
    return line;
}

std::optional<LfoSidecar::Entry> LfoSidecar::parseLine (std::string_view line)
{
    // Comment lines, header lines of any version and blank lines are not slot lines.
    if (line.substr (0, 1) == "#" || line.substr (0, headerTag.size()) == headerTag || isBlank (line))
        return std::nullopt;

    // Split at every space; runs of spaces give empty tokens, which are dropped (tabs do not separate).
    std::vector<std::string_view> tokens;
    tokens.reserve (fieldCount);
    // The "<=" lets a line ending in a space close cleanly. Collecting stops at fieldCount tokens,
    // so extra fields at the end are ignored.
    for (size_t start = 0; start <= line.size() && tokens.size() < (size_t) fieldCount;)
    {
        auto end = line.find (' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        const auto token = line.substr (start, end - start);
        if (! isBlank (token))
            tokens.push_back (token);
        start = end + 1;
    }
    // A short line is not a slot line; fileLines keeps it as plain text.
    if (tokens.size() < (size_t) fieldCount)
        return std::nullopt;

    Entry entry;
    entry.slot = leadingInt (tokens[0]);
    // A slot outside 0..numSlots-1 rejects the whole line.
    if (entry.slot < 0 || entry.slot >= PatchLibrary::numSlots)
        return std::nullopt;

    Snapshot s;
    s.lfo2 = readLfo (tokens, 1);
    s.lfo3 = readLfo (tokens, 1 + fieldsPerLfo);
    constexpr size_t logicFirst = 1 + 2 * fieldsPerLfo;
    s.logicFunction = leadingInt (tokens[logicFirst]);
    s.logicTarget = leadingInt (tokens[logicFirst + 1]);
    s.logicDepth = leadingInt (tokens[logicFirst + 2]);
    s.xfadeMix = leadingInt (tokens[logicFirst + 3]);
    s.xfadeTarget = leadingInt (tokens[logicFirst + 4]);
    s.xfadeDepth = leadingInt (tokens[logicFirst + 5]);

    entry.snapshot = SoftwareLfoEngine::keptInRange (s);
    return entry;
}

std::vector<std::string_view> LfoSidecar::splitLines (std::string_view text)
{
    auto lines = linesWithEnds (text);
    for (auto& line : lines)
        line = withoutLineEnd (line);
    return lines;
}

std::vector<LfoSidecar::Entry> LfoSidecar::parse (std::string_view text)
{
    std::vector<Entry> entries;
    // Lines naming the same slot twice all come back, in file order.
    for (const auto line : splitLines (text))
        if (auto entry = parseLine (line))
            entries.push_back (*entry);
    return entries;
}

LfoSidecar::Kind LfoSidecar::kindOf (std::string_view text) noexcept
{
    // The version is checked first, so a header of another version reports otherVersion even if
    // binary bytes follow. A text without a version line can still be ours.
    if (const auto version = versionOf (firstLine (text)); version.has_value() && *version != ownVersion)
        return Kind::otherVersion;
    // The cast to unsigned char makes bytes of 0x80 and above (UTF-8) pass.
    for (const char c : text)
        if (static_cast<unsigned char> (c) < ' ' && ! isTextControl (c))
            return Kind::notText;
    return Kind::ours;
}

std::string_view LfoSidecar::firstLine (std::string_view text) noexcept
{
    text = withoutByteOrderMark (text);
    // With no line end, find_first_of gives npos, and the min keeps the whole text.
    return text.substr (0, std::min (text.size(), text.find_first_of ("\r\n")));
}

std::vector<LfoSidecar::FileLine> LfoSidecar::fileLines (std::string_view text,
                                                         const std::function<bool (const Entry& entry)>& replaced)
{
    std::vector<FileLine> lines;
    bool first = true;
    // Own header lines are dropped wherever they stand. The byte-order mark is stripped for the
    // check only on the first line.
    for (const auto line : linesWithEnds (text))
    {
        const auto body = withoutLineEnd (line);
        // The header is written anew, once; a byte-order mark in front of it goes with it.
        if (isOwnHeaderLine (first ? withoutByteOrderMark (body) : body))
        {
            first = false;
            continue;
        }
        first = false;
        const auto entry = parseLine (body);
        if (entry.has_value())
            lines.push_back ({ line, entry->slot, entry->snapshot, replaced (*entry) });
        else
            lines.push_back ({ line, -1, {}, false });
    }
    return lines;
}

std::string LfoSidecar::merge (const std::vector<FileLine>& lines, std::vector<Entry> own)
{
    std::sort (own.begin(), own.end(), [] (const Entry& a, const Entry& b) { return a.slot < b.slot; });
    // Marks own entries already written in the place of a replaced line, so ownBelow does not
    // write them again.
    std::vector<bool> placed (own.size(), false);
    const auto ownOf = [&own] (int slot) {
        const auto it = std::lower_bound (own.begin(), own.end(), slot,
                                          [] (const Entry& e, int s) { return e.slot < s; });
        // Gives own.size() when no own entry has this slot.
        return it != own.end() && it->slot == slot ? (size_t) (it - own.begin()) : own.size();
    };

    // The lines in their order: kept bytes, or an own entry in the place of its slot's first replaced line.
    struct Item
    {
        std::string_view bytes;
        int slot;
        size_t own; // own.size() for a kept line
    };
    std::vector<Item> items;
    // With no own entries and only blank kept lines, merge returns an empty string instead of a
    // file holding just the header.
    bool content = ! own.empty();
    for (const auto& line : lines)
    {
        if (! line.replaced)
        {
            content = content || ! isBlank (line.bytes);
            items.push_back ({ line.bytes, line.slot, own.size() });
        }
        else if (const auto i = ownOf (line.slot); i < own.size() && ! placed[i])
        {
            placed[i] = true;
            items.push_back ({ {}, line.slot, i });
        }
    }
    if (! content)
        return {};

    std::string text = headerLines();
    const auto writeOwn = [&] (size_t i) {
        text += formatLine (own[i].slot, own[i].snapshot);
        text += crLf;
    };
    size_t next = 0;
    // next only moves forward over the sorted entries, so each unplaced own entry is written at
    // most once.
    const auto ownBelow = [&] (int slot) {
        for (; next < own.size() && own[next].slot < slot; ++next)
            if (! placed[next])
                writeOwn (next);
    };
    const auto write = [&] (const Item& item) {
        if (item.own < own.size())
        {
            writeOwn (item.own);
            return;
        }
        text += item.bytes;
        // A kept last line without a line end gets CR LF, so whatever follows starts on its own
        // line.
        if (! item.bytes.empty() && ! isLineEnd (item.bytes.back()))
            text += crLf;
    };
    // Lines that are no slot lines wait for the slot line after them, and stay with it.
    std::vector<const Item*> waiting;
    const auto writeWaiting = [&] {
        for (const auto* item : waiting)
            write (*item);
        waiting.clear();
    };

    // Before the first slot line the waiting lines lead the file; after it, own entries below the next slot come
    // first, so the waiting lines stay with the slot line below them.
    bool slotLineSeen = false;
    // For example, with kept lines "5 …", "# c", "9 …" and an own entry for slot 7, the item for
    // slot 9 first writes 7, then "# c", then "9 …". Without a slot line before it, "# c" would
    // come before 7.
    const auto writeUpTo = [&] (int slot) {
        if (slotLineSeen)
            ownBelow (slot);
        writeWaiting();
        ownBelow (slot);
    };
    for (const auto& item : items)
    {
        if (item.slot < 0)
        {
            waiting.push_back (&item);
            continue;
        }
        writeUpTo (item.slot);
        write (item);
        slotLineSeen = true;
    }
    // Writes own entries above every kept slot line, then any trailing non-slot lines.
    writeUpTo (std::numeric_limits<int>::max());
    return text;
}

// Reads as far as the digits go: "12abc" gives 12, while "", "-" and "x" give 0. Too many digits
// clamp to INT_MAX, or to INT_MIN for a minus sign, since limit is one past INT_MAX.
int LfoSidecar::leadingInt (std::string_view token) noexcept
{
    size_t pos = skipSpace (token, 0);
    bool negative = false;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-'))
        negative = token[pos++] == '-';

    // Held one past the int range at most, so it never overflows.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    for (; pos < token.size() && isDigit (token[pos]); ++pos)
        value = std::min (limit, value * 10 + (token[pos] - '0'));

    if (negative)
        return (int) std::max ((long long) std::numeric_limits<int>::min(), -value);
    return (int) std::min ((long long) std::numeric_limits<int>::max(), value);
}

double LfoSidecar::leadingDouble (std::string_view token) noexcept
{
    size_t pos = skipSpace (token, 0);
    bool negative = false;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-'))
        negative = token[pos++] == '-';

    const size_t start = pos;
    pos = skipDigits (token, pos);
    // There must be a digit before or after the point: ".5" and "5." read, while "." gives 0.0.
    bool digits = pos > start;
    if (pos < token.size() && token[pos] == '.')
    {
        const size_t fraction = pos + 1;
        pos = skipDigits (token, fraction);
        digits = digits || pos > fraction;
    }
    if (! digits)
        return 0.0;

    // An exponent counts only with at least one digit.
    if (pos < token.size() && (token[pos] == 'e' || token[pos] == 'E'))
    {
        size_t exponent = pos + 1;
        if (exponent < token.size() && (token[exponent] == '+' || token[exponent] == '-'))
            ++exponent;
        const size_t end = skipDigits (token, exponent);
        if (end > exponent)
            pos = end;
    }

    double value = 0.0;
    // The sign is handled apart, because from_chars does not accept a leading '+'. from_chars
    // ignores the locale, so '.' is always the decimal point. A failure such as an out-of-range
    // value gives 0.0.
    const auto result = std::from_chars (token.data() + start, token.data() + pos, value);
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}
