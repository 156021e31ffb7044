#include "app/dashboard/voice/time_stretch.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesh::dashboard {

QList<float> stretchTime(const QList<float>& samples, int sampleRate, double speed) {
  if (!std::isfinite(speed) || speed <= 0 || sampleRate <= 0 || samples.isEmpty()) return samples;
  // The output is sized by the speed: a tiny one would ask for more memory
  // than there is, a huge one for nothing audible.
  speed = std::clamp(speed, kSlowestStretch, kFastestStretch);
  if (std::abs(speed - 1.0) < 1e-6) return samples;
  // 40 ms windows overlapping by half; each may slide up to 10 ms to line up
  // with the waveform already written, which keeps voiced sounds smooth.
  const qsizetype window = std::max<qsizetype>(16, sampleRate / 25) & ~qsizetype(1);
  const qsizetype hop = window / 2;
  const qsizetype slack = sampleRate / 100;
  const qsizetype n = samples.size();
  const qsizetype outLength = qsizetype(std::llround(double(n) / speed));

  std::vector<float> hann(static_cast<size_t>(window));
  for (qsizetype i = 0; i < window; ++i)
    hann[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(window)));
  auto at = [&](qsizetype i) { return i >= 0 && i < n ? samples[i] : 0.0f; };

  std::vector<float> out(size_t(outLength + window), 0.0f);
  std::vector<float> weight(out.size(), 0.0f);
  qsizetype previous = 0;  // where the last window was read
  for (qsizetype written = 0; written < outLength; written += hop) {
    const qsizetype nominal = qsizetype(std::llround(double(written) * speed));
    qsizetype best = nominal;
    if (written > 0) {
      // The natural continuation of the last window, compared with the
      // candidates around the nominal position over the overlapping half.
      double bestScore = -1e300;
      for (qsizetype offset = -slack; offset <= slack; ++offset) {
        const qsizetype start = nominal + offset;
        if (start < 0) continue;
        double score = 0;
        for (qsizetype i = 0; i < hop; i += 2) score += double(at(start + i)) * double(at(previous + hop + i));
        if (score > bestScore) {
          bestScore = score;
          best = start;
        }
      }
    }
    for (qsizetype i = 0; i < window; ++i) {
      out[size_t(written + i)] += at(best + i) * hann[size_t(i)];
      weight[size_t(written + i)] += hann[size_t(i)];
    }
    previous = best;
  }
  QList<float> result(outLength);
  for (qsizetype i = 0; i < outLength; ++i) {
    const float w = weight[size_t(i)];
    result[i] = w > 1e-3f ? out[size_t(i)] / w : out[size_t(i)];
  }
  return result;
}

QByteArray monoWav(const QList<float>& samples, int sampleRate) {
  const quint32 dataBytes = quint32(samples.size()) * 2;
  QByteArray wav;
  wav.reserve(44 + qsizetype(dataBytes));
  auto u32 = [&](quint32 v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    wav.append(bytes, 4);
  };
  auto u16 = [&](quint16 v) {
    char bytes[2];
    qToLittleEndian(v, bytes);
    wav.append(bytes, 2);
  };
  wav.append("RIFF", 4);
  u32(36 + dataBytes);
  wav.append("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(quint32(sampleRate));
  u32(quint32(sampleRate) * 2);
  u16(2);
  u16(16);
  wav.append("data", 4);
  u32(dataBytes);
  for (float s : samples) u16(quint16(qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
  return wav;
}

}  // namespace vesh::dashboard
