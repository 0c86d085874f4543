// The endpoint under several threads at once. Run these under the thread sanitizer too:
//   cmake -S . -B build-midi-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIOMEGA_TSAN=ON -DPIOMEGA_BENCHMARKS=OFF
//   cmake --build build-midi-tsan --target piomega_tests && build-midi-tsan/tests/piomega_tests --gtest_filter='Threaded*'

#include "device/MidiIOManager.h"
#include "support/FakeMidiPorts.h"
#include "support/MidiLogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
using Bytes = std::vector<uint8_t>;

// Fake ports holding one named input and one named output, each with an identifier, for the tests
// that need a connected endpoint.
std::unique_ptr<FakeMidiPorts> synthPorts()
{
    auto ports = std::make_unique<FakeMidiPorts>();
    ports->addInput ("minilogue xd KBD/KNOB", "in-1");
    ports->addOutput ("minilogue xd SOUND", "out-1");
    return ports;
}

TEST (ThreadedMidiIOManager, SendsFromTwoThreadsWhileAScanReplacesTheOutputAllArriveOnce)
{
    auto fake = synthPorts();
    auto* ports = fake.get();
    // The wire is taken before the ports move into the manager; it records what is sent and holds
    // the input callback, while ports stays usable because the manager keeps the object alive.
    auto wire = ports->wire;
    MidiIOManager midi (std::move (fake));
    midi.loggingEnabled = false;

    constexpr int perThread = 1500;
    // Both senders spin on go, so they start together and overlap the scan loop below.
    std::atomic<bool> go { false };
    const auto sender = [&midi, &go] (int cc) {
        while (! go)
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i)
            midi.sendCC (cc, i & 0x7F);
    };
    std::thread a (sender, 10);
    std::thread b (sender, 11);
    go = true;

    // Unplug and replug, and a new identifier each time, so the output object is closed and replaced.
    for (int round = 0; round < 60; ++round)
    {
        // Clearing the outputs and scanning drops the open output; restoring it under a new
        // identifier and scanning again makes the manager open a fresh one, 60 times while both
        // threads keep sending.
        const auto outputs = ports->outputs;
        ports->outputs.clear();
        midi.tryConnectDirectHardwareLink();
        ports->outputs = outputs;
        ports->outputs[0].identifier = "out-" + juce::String (round + 2);
        midi.tryConnectDirectHardwareLink();
    }
    a.join();
    b.join();

    juce::MidiBuffer host;
    // Messages sent while no output is open are collected from the host-bound queue, so each value
    // must show up either on the wire or in the host buffer.
    midi.flushHostBound (host);
    std::map<int, std::vector<int>> valuesPerCc;
    for (const auto& message : wire->sentCopy())
        valuesPerCc[message[1]].push_back (message[2]);
    for (const auto meta : host)
        valuesPerCc[meta.data[1]].push_back (meta.data[2]);

    // Exactly 1500 per controller shows that no send was lost or delivered twice across the
    // replacements.
    ASSERT_EQ (valuesPerCc[10].size(), (size_t) perThread);
    ASSERT_EQ (valuesPerCc[11].size(), (size_t) perThread);
}

TEST (ThreadedMidiIOManager, HostDrainsWhileTwoThreadsSendAndEachSendersOrderHolds)
{
    MidiIOManager midi (std::make_unique<FakeMidiPorts>());
    midi.loggingEnabled = false;

    constexpr int perThread = 3000;
    std::atomic<int> running { 2 };
    const auto sender = [&midi, &running] (int channel) {
        for (int i = 0; i < perThread; ++i)
        {
            // Each sender waits while the host-bound queue is more than half full.
            while (midi.hostBoundCount() > MidiIOManager::hostQueueCapacity / 2) // stay clear of the overflow rule
                std::this_thread::yield();
            // The controller number carries the high bits of i and the value its low seven: i =
            // 300 sends controller 2 with value 44, and the reader rebuilds 2 * 128 + 44 = 300.
            midi.sendMidiMessage (juce::MidiMessage::controllerEvent (channel, i >> 7, i & 0x7F));
        }
        --running;
    };

    std::map<int, std::vector<int>> seen;
    juce::MidiBuffer block;
    block.ensureSize (MidiIOManager::hostQueueCapacity * 4);
    std::thread audio ([&] {
        // The audio thread keeps draining until both senders are done and the queue is empty, so
        // nothing sent is left unread.
        while (running > 0 || midi.hostBoundCount() > 0)
        {
            block.clear();
            midi.flushHostBound (block);
            for (const auto meta : block)
                seen[meta.data[0] & 0x0F].push_back (meta.data[1] * 128 + meta.data[2]);
        }
    });
    std::thread a (sender, 1);
    std::thread b (sender, 2);
    a.join();
    b.join();
    audio.join();

    // Each sender's 3000 values must appear once and in the order sent, although two threads fill
    // the queue while a third drains it; seen is read only after the audio thread has joined.
    for (int channel : { 0, 1 })
    {
        const auto& values = seen[channel];
        ASSERT_EQ (values.size(), (size_t) perThread);
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ (values[(size_t) i], i);
    }
}

TEST (ThreadedMidiIOManager, ProgramChangeStaysRightAfterItsBankSelectWhileAnotherThreadSendsControlChanges)
{
    MidiIOManager midi (std::make_unique<FakeMidiPorts>());
    midi.loggingEnabled = false;

    constexpr int perThread = 1000; // both threads together stay below the queue's capacity
    constexpr int ccVolume = 7;
    std::atomic<bool> go { false };
    std::atomic<int> running { 2 };
    std::thread programs ([&] {
        while (! go)
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i)
            midi.sendProgramChange (i % 5, i % 100);
        --running;
    });
    std::thread controls ([&] {
        while (! go)
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i)
            midi.sendCC (ccVolume, i & 0x7F);
        --running;
    });

    std::vector<Bytes> stream;
    // Counts flushed blocks whose last message is a bank select; any such block would mean a flush
    // separated a bank select from its program change.
    int blocksEndingInBankSelect = 0;
    juce::MidiBuffer block;
    block.ensureSize (MidiIOManager::hostQueueCapacity * 4);
    go = true;
    while (running > 0 || midi.hostBoundCount() > 0)
    {
        block.clear();
        midi.flushHostBound (block);
        Bytes last;
        for (const auto meta : block)
        {
            stream.emplace_back (meta.data, meta.data + meta.numBytes);
            last = stream.back();
        }
        // Only a bank select can match: the volume controls carry controller 7 and a program
        // change has two bytes.
        if (last.size() == 3 && last[1] == 32)
            ++blocksEndingInBankSelect;
    }
    programs.join();
    controls.join();

    // Each program change yields two messages and each control one, so 1000 of each make 3000.
    ASSERT_EQ (stream.size(), (size_t) perThread * 3);
    EXPECT_EQ (blocksEndingInBankSelect, 0);
    int pairs = 0;
    for (size_t i = 0; i < stream.size(); ++i)
    {
        if (stream[i][0] != 0xB0 || stream[i][1] != 32)
            continue;
        ASSERT_LT (i + 1, stream.size());
        // Only the program thread sends bank selects, so the nth pair must carry bank n % 5 and
        // program n % 100 and be followed at once by its program change.
        const int program = pairs % 100;
        EXPECT_EQ (stream[i][2], pairs % 5);
        EXPECT_EQ (stream[i + 1], (Bytes { 0xC0, (uint8_t) program })) << "pair " << pairs;
        ++pairs;
    }
    EXPECT_EQ (pairs, perThread);
}

TEST (ThreadedMidiIOManager, TwoEndpointsLoggingAtOnceWriteWholeLinesWithTheirOwnTags)
{
    // Deleting the shared log file first means only this run's lines are read back.
    MidiLog::defaultFile().deleteFile();
    MidiIOManager first (std::make_unique<FakeMidiPorts>());
    MidiIOManager second (std::make_unique<FakeMidiPorts>());
    ASSERT_NE (first.sessionId, second.sessionId) << "tags are random; a clash makes this run meaningless";

    constexpr int lines = 400;
    const auto writer = [] (MidiIOManager& midi) {
        for (int i = 0; i < lines; ++i)
            midi.logLine ("LINE " + midi.sessionId + " " + juce::String (i) + " " + juce::String::repeatedString ("x", 200));
    };
    std::thread a (writer, std::ref (first));
    std::thread b (writer, std::ref (second));
    a.join();
    b.join();

    for (auto* midi : { &first, &second })
    {
        // The lines tagged with one session must come back as exactly 400 whole lines in the order
        // they were written.
        const auto texts = MidiLogLines::textsOf (midi->sessionId);
        ASSERT_EQ (texts.size(), (size_t) lines);
        for (int i = 0; i < lines; ++i)
            EXPECT_EQ (texts[(size_t) i], "LINE " + midi->sessionId + " " + juce::String (i) + " " + juce::String::repeatedString ("x", 200));
    }
}

TEST (ThreadedMidiIOManager, NoteOnHookClearedWhileTheInputDeliversIsNeverCalledAfterwards)
{
    auto fake = synthPorts();
    auto* ports = fake.get();
    MidiIOManager midi (std::move (fake));
    midi.loggingEnabled = false;

    std::atomic<bool> engineAlive { true };
    std::atomic<int> callsAfterDeath { 0 };
    std::atomic<int> calls { 0 };
    // The hook counts every call and, separately, each call made after the engine has been marked
    // gone.
    midi.onNoteOn = [&] (int) {
        ++calls;
        if (! engineAlive)
            ++callsAfterDeath;
    };

    std::atomic<bool> stop { false };
    // Calling the manager's input callback from a thread of its own delivers notes the way a
    // device's input would.
    auto* callback = ports->wire->callback;
    ASSERT_NE (callback, nullptr);
    std::thread input ([&] {
        const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
        while (! stop)
            callback->handleIncomingMidiMessage (nullptr, note);
    });
    // Waiting for 100 calls makes sure deliveries are already running when the hook is cleared.
    while (calls < 100)
        std::this_thread::yield();
    midi.onNoteOn = nullptr; // the processor's destructor does this before the engine goes
    // The engine is marked gone only after the hook is cleared, so any call counted afterwards
    // means the manager still ran a hook it had been told to drop.
    engineAlive = false;
    // Yielding gives the input thread time for many more deliveries, each of which must find the
    // hook empty.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    stop = true;
    input.join();
    EXPECT_EQ (callsAfterDeath.load(), 0);
}

TEST (ThreadedMidiIOManager, ClockReadersNeverSeeATornUpdate)
{
    MidiIOManager midi (std::make_unique<FakeMidiPorts>());
    midi.loggingEnabled = false;
    std::atomic<bool> stop { false };

    // Start makes ticksSinceStart 0 and lastTickMs the time together; a reader must never see one without the other.
    std::thread input ([&] {
        const uint8_t start = 0xFA;
        const uint8_t stopByte = 0xFC;
        // Each pass queues a Start then a Stop, so the clock state keeps flipping while the main
        // thread reads.
        while (! stop)
        {
            midi.queueIfWanted (&start, 1, 0.0);
            midi.queueIfWanted (&stopByte, 1, 0.0);
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        const auto reading = midi.clock.read();
        // running and valid must match in every reading, which fails if a reader sees part of an
        // update.
        EXPECT_EQ (reading.running, reading.valid);
        if (i % 1000 == 0)
            midi.timerCallback(); // keep the incoming queue short
    }
    stop = true;
    input.join();
}
} // namespace
