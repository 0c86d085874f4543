#pragma once

// Facts about the synthesizer's parameters shared by the panel, the host parameters and the senders.
namespace MinilogueXD::Params
{
// True for the control changes whose parameters have 10 bits on the synthesizer: the coarse control change carries
// the top 7 bits, CC 63 the low 3. False for every other number, also outside 0..127. Any thread; real-time safe.
bool isHighResolution (int cc) noexcept;
} // namespace MinilogueXD::Params
