// Changes how fast a recording plays without changing its pitch (overlapped
// windows, each placed where it best continues the last), so a voice at 0.7×
// or 1.2× still sounds like itself. The media player's own rate does not take
// hold on Qt 6.4's GStreamer backend, so the preview plays stretched audio.
#pragma once

#include <QByteArray>
#include <QList>

namespace vesh::dashboard {

// The speeds stretchTime makes; one outside is held to the nearer.
inline constexpr double kSlowestStretch = 0.5;
inline constexpr double kFastestStretch = 2.0;

// Mono samples in [-1, 1] played `speed` times as fast: about
// samples.size() / speed samples long. A speed of 1, or one that is not a
// positive number, returns the input.
QList<float> stretchTime(const QList<float>& samples, int sampleRate, double speed);

// A 16-bit mono WAV file of the samples.
QByteArray monoWav(const QList<float>& samples, int sampleRate);

}  // namespace vesh::dashboard
